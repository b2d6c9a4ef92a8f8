// StartupSettings in the registry value "Startup" (REG_BINARY, 280 bytes)
// under HKEY_CURRENT_USER\Software\MRV\Tolvex 1.10.
#pragma once

#include "builder/app_state.h"

// Leaves `settings` as it is (all zero at start) when the key or value is
// missing, unreadable, not binary or not exactly 280 bytes long.
void readStartupSettings(StartupSettings* settings);
// Silent on failure: the next start finds the previous value.
void writeStartupSettings(const StartupSettings& settings);
