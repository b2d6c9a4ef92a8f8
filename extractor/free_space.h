// The free space of the volume a package unpacks to, asked before anything
// is written so that files which cannot fit are refused up front.
#pragma once

#include <windows.h>

#include <cstdint>

// Bytes free to this user on the volume of `folder`, or of its nearest
// existing parent when it does not exist yet. False when no part of the
// path can be asked.
bool volumeFreeSpace(const wchar_t* folder, uint64_t* bytes);
