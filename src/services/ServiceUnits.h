#pragma once
// The SOAP binding units: registered while the library loads, counters reset when it unloads.
void RegisterServiceUnits();
void FinalizeServiceUnits();
