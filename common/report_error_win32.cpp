// reportError: formatted message plus the system's text for the last error.
#include "common/report_error_win32.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

void reportError(HWND owner, const char* format, ...) {
  // Taken first, before any call below can change it.
  DWORD code = GetLastError();

  char* systemText = nullptr;
  if (code != 0) {
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<char*>(&systemText), 0, nullptr);
  }
  size_t systemLength = systemText ? std::strlen(systemText) : 0;
  // Trailing line ends of the system text would leave an empty line in the box.
  while (systemLength > 0 && (systemText[systemLength - 1] == '\n' || systemText[systemLength - 1] == '\r'))
    systemText[--systemLength] = '\0';

  size_t size = 512 + systemLength + 16;
  char* text = static_cast<char*>(LocalAlloc(LPTR, size));
  if (!text) {
    if (systemText) LocalFree(systemText);
    return;
  }
  va_list arguments;
  va_start(arguments, format);
  // Bounded: a caller's overlong text is cut instead of overrunning the buffer.
  std::vsnprintf(text, 512, format, arguments);
  va_end(arguments);
  if (systemLength > 0) {
    std::strcat(text, "\nError: ");
    std::strcat(text, systemText);
  }
  MessageBoxA(owner, text, programTitle, MB_OK | MB_ICONERROR);
  LocalFree(text);
  if (systemText) LocalFree(systemText);
}
