// The progress function of a build: the cabinet step and the encryption step
// report the bytes done so far through it, and a non-zero answer stops them.
#pragma once

#include <cstdint>

using ProgressFn = int (*)(void* argument, uint32_t bytesDone);
