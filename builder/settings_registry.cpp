/*
 * Keeps the StartupSettings record as one binary registry value, read and written as the raw image
 * of the struct. Both functions open and close the key themselves and return without a message on
 * failure.
 */
#include "builder/settings_registry.h"

#include <cstring>

#include "builder/shell_rules.h"

namespace {
const char settingsKey[] = "Software\\MRV\\Tolvex 1.10";
const char settingsValue[] = "Startup";
}  // namespace

void readStartupSettings(StartupSettings* settings) {
  static_assert(sizeof(StartupSettings) == startupSettingsSize, "the value is the record's image");
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
  // Read into a local copy first, so a rejected value never touches the caller's record.
  StartupSettings stored;
  DWORD type = 0;
  DWORD size = sizeof stored;
  LONG result = RegQueryValueExA(key, settingsValue, nullptr, &type, reinterpret_cast<BYTE*>(&stored), &size);
  RegCloseKey(key);
  // A longer value (ERROR_MORE_DATA), a shorter one or one of another type
  // was not written by this program: use none of it.
  if (result != ERROR_SUCCESS || !startupValueUsable(type, size)) return;
  // The stored bytes may lack a terminator; this one keeps string functions inside historyFile.
  stored.historyFile[sizeof stored.historyFile - 1] = '\0';
  *settings = stored;
}

void writeStartupSettings(const StartupSettings& settings) {
  HKEY key;
  DWORD disposition;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey, 0, const_cast<char*>("Data"), REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &key, &disposition) != ERROR_SUCCESS)
    return;
  RegSetValueExA(key, settingsValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&settings), sizeof settings);
  // Asks for the change to reach the disk before returning.
  RegFlushKey(key);
  RegCloseKey(key);
}
