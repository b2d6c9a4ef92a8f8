// What the drivers of the package window share: finding its dialogs and
// message boxes, reading and pressing their controls, and asking the
// test script for a screenshot (the file "ready" with the picture's name,
// answered by "shot-done" in the artifacts folder).
#pragma once

#include <windows.h>

#include <string>

#include "support/wide_files.h"

namespace packageWindow {

// A visible dialog with `caption` other than `other` (of `process` when
// given), or null after 30 seconds.
inline HWND waitForWindow(const wchar_t* caption, HWND other = nullptr, DWORD process = 0) {
  for (int i = 0; i < 300; ++i) {
    HWND found = nullptr;
    while ((found = FindWindowExW(nullptr, found, L"#32770", caption)) != nullptr) {
      DWORD owner = 0;
      GetWindowThreadProcessId(found, &owner);
      if (found != other && IsWindowVisible(found) && (!process || owner == process)) return found;
    }
    Sleep(100);
  }
  return nullptr;
}

inline void screenshot(const std::wstring& artifacts, const char* name) {
  writeAll(artifacts + L"\\ready", name);
  std::wstring done = artifacts + L"\\shot-done";
  for (int i = 0; i < 300 && !exists(done); ++i) Sleep(100);
  DeleteFileW(done.c_str());
}

inline std::wstring text(HWND dialog, int id) {
  wchar_t buffer[1024];
  GetDlgItemTextW(dialog, id, buffer, 1024);
  return buffer;
}

// Presses a dialog button as a click does.
inline void press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Every static text of a message box, one after the other: what it says.
inline std::wstring messageText(HWND box) {
  std::wstring all;
  HWND child = nullptr;
  while ((child = FindWindowExW(box, child, L"Static", nullptr)) != nullptr) {
    wchar_t buffer[2048];
    GetWindowTextW(child, buffer, 2048);
    all += buffer;
  }
  return all;
}

}  // namespace packageWindow
