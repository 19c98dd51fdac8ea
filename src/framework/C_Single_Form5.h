#pragma once
// TF_Single_Form5 lives in its unit C_Form5.
#include "framework/C_Form5.h"
