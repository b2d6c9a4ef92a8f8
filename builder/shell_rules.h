// Start-up rules of the builder that need no window: the command-line
// argument, the stored window position and the stored settings value.
// Portable, so native tests call them.
#pragma once

#include <cstddef>
#include <cstdint>

// The history-file argument of a command line: everything after the program
// path (quoted or not) and the spaces behind it, unchanged to its end. Null
// when there is none, also when a quoted program path is never closed.
const char* commandLineArgument(const char* commandLine);

// Keeps a stored corner on the screen: at most the screen size minus 100,
// and a value of 0 or less becomes 0.
int32_t clampWindowCoordinate(int32_t value, int32_t screenSize);

// The registry value "Startup" is used only when it is binary and exactly
// 280 bytes; anything else counts as never stored.
constexpr size_t startupSettingsSize = 280;
constexpr uint32_t registryTypeBinary = 3;
bool startupValueUsable(uint32_t type, size_t size);
