// Byte copies and fills for the readers. They compile to the compiler's own
// memcpy and memset, which the extractor (linking no C runtime) provides
// itself.
#pragma once

#include <cstdint>

inline void copyBytes(void* to, const void* from, uint32_t length) { __builtin_memcpy(to, from, length); }

inline void fillBytes(void* to, uint8_t value, uint32_t length) { __builtin_memset(to, value, length); }
