// reportError: the one way both Windows programs show a failure to the user.
#pragma once

#include <windows.h>

// The caption of the program's message boxes; each program defines it
// ("Tolvex 1.10" for the builder, "Merivel Tolvex 1.10" for setup).
extern const char programTitle[];

// Shows the formatted message (printf-style, within 511 characters), then a
// line "Error: " with the system's text for the calling thread's last error
// when there is one, in a modal error box owned by `owner` (may be null).
void reportError(HWND owner, const char* format, ...);
