// The texts the extractor shows, and the message box it shows them in.
#pragma once

#include <windows.h>

// Shows `text` (plain ASCII), followed by `detail` on a line of its own and the system's
// text for `error` when they are given, in a message box with `caption`.
void showMessage(HWND owner, const wchar_t* caption, UINT icon, const char* text, const wchar_t* detail = nullptr,
                 DWORD error = 0);

// The message for a failed unpack (exit code from exit_codes.h).
const char* failureText(int code);

// The /? box: what the switches do, under the package's own file name, in
// a box with the package's caption; led by what was wrong with the
// command line when `badArgument` (the argument refused) is not empty.
void showUsage(const wchar_t* caption, const wchar_t* badArgument);
// The command needs administrator rights and the user said No to the prompt.
extern const char elevationRefusedText[];
