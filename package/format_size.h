// The size column of the Files page: decimal with "," between groups of three.
#pragma once

#include <cstdint>

// Writes the text into `out` (at least 14 bytes: "4,294,967,295" + NUL).
void formatSize(uint32_t value, char* out);
