// showHelp: the page's topic in the WinHelp viewer where there is one, the
// same text in the HTML manual where there is not.
#pragma once

#include <windows.h>

#include <string>

// The system's help viewer is usable: winhlp32.exe is in the Windows folder
// and is not the stand-in current Windows ships in its place.
bool winHelpViewerAvailable();

// Whether the program at `path` describes itself as that stand-in.
bool isWinHelpStub(const char* path);

// What showHelp does, as replaceable steps so that a test can watch it.
struct HelpActions {
  bool (*viewerAvailable)();
  BOOL (*winHelp)(HWND owner, const char* file, UINT command, ULONG_PTR data);
  bool (*openManual)(HWND owner, const std::string& url, const std::string& path);
};

const HelpActions& systemHelpActions();

// Opens the help beside `programPath` at `contextId`: WinHelpA with
// HELP_CONTEXT on the .hlp (the program's path with "hlp" for its last three
// characters); when the viewer is missing, is the stand-in, or WinHelpA
// fails, the manual page at the context's anchor.
void showHelpWith(const HelpActions& actions, HWND owner, const char* programPath, DWORD contextId);
