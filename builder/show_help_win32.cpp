/*
 * Shows a help topic in the WinHelp viewer, or in the HTML manual when that fails. showHelpWith
 * makes the choice and, apart from the warning beep, reaches the system only through the
 * HelpActions it is given. systemHelpActions supplies the real steps: a check of the viewer's file
 * and version description, the WinHelpA call, and the opening of the manual.
 */
#include "builder/show_help_win32.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <cstring>
#include <vector>

#include "builder/help_rules.h"

bool isWinHelpStub(const char* path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return false;
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path, 0, size, data.data())) return false;
  struct Translation {
    WORD language, codePage;
  };
  Translation* translations = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length))
    return false;
  for (UINT i = 0; i < length / sizeof(Translation); ++i) {
    char key[64];
    // Each language and code page pair names its own string table: 0x0409 and 0x04b0 give the
    // table 040904b0. The finished key has 40 characters, so 64 bytes are enough.
    wsprintfA(key, "\\StringFileInfo\\%04x%04x\\FileDescription", translations[i].language, translations[i].codePage);
    char* description = nullptr;
    UINT textLength = 0;
    if (VerQueryValueA(data.data(), key, reinterpret_cast<void**>(&description), &textLength) && description &&
        isWinHelpStubDescription(description))
      return true;
  }
  return false;
}

bool winHelpViewerAvailable() {
  char viewer[MAX_PATH];
  UINT length = GetWindowsDirectoryA(viewer, MAX_PATH);
  // The 14 covers the longer suffix, 13 characters, and the terminating null, so strcat stays
  // inside the buffer.
  if (length == 0 || length + 14 >= MAX_PATH) return false;
  std::strcat(viewer, viewer[length - 1] == '\\' ? "winhlp32.exe" : "\\winhlp32.exe");
  if (GetFileAttributesA(viewer) == INVALID_FILE_ATTRIBUTES) return false;
  return !isWinHelpStub(viewer);
}

namespace {

BOOL callWinHelp(HWND owner, const char* file, UINT command, ULONG_PTR data) {
  return WinHelpA(owner, file, command, data);
}

// A browser keeps the anchor only when it is given the URL itself; opening
// the file through its association would drop it. So the program that opens
// web addresses is asked for, and the file is opened plainly only without one.
bool openManualInBrowser(HWND owner, const std::string& url, const std::string& path) {
  if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  char browser[MAX_PATH];
  DWORD size = MAX_PATH;
  std::string argument = "\"" + url + "\"";
  // A browser path too long for the buffer is an error here, not a cut-off path. That, or a
  // ShellExecuteA result of 32 or less, which means failure, leads to the plain opening below.
  if (AssocQueryStringA(ASSOCF_NOTRUNCATE, ASSOCSTR_EXECUTABLE, "http", "open", browser, &size) == S_OK &&
      reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", browser, argument.c_str(), nullptr, SW_SHOWNORMAL)) > 32)
    return true;
  return reinterpret_cast<INT_PTR>(ShellExecuteA(owner, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

}  // namespace

const HelpActions& systemHelpActions() {
  static const HelpActions actions = {winHelpViewerAvailable, callWinHelp, openManualInBrowser};
  return actions;
}

void showHelpWith(const HelpActions& actions, HWND owner, const char* programPath, DWORD contextId) {
  size_t length = std::strlen(programPath);
  if (length < 3) return;
  std::string helpFile(programPath);
  helpFile.replace(length - 3, 3, "hlp");
  if (actions.viewerAvailable() && actions.winHelp(owner, helpFile.c_str(), HELP_CONTEXT, contextId)) return;
  std::string folder(programPath);
  size_t cut = folder.find_last_of("\\/");
  // The separator is kept, so C:\Tools\Tolvex.exe gives C:\Tools\, while a bare program name gives
  // an empty folder and the relative path manual.html.
  folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
  if (!actions.openManual(owner, manualUrl(programPath, helpAnchor(contextId)), folder + "manual.html"))
    MessageBeep(MB_ICONWARNING);
}
