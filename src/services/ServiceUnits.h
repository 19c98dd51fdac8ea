#pragma once
// The SOAP binding units: registered while the library loads, unregistered when it unloads.
void RegisterServiceUnits();
void FinalizeServiceUnits();
