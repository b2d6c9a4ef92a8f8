/* A command for the extractor tests that leaves a child behind:
     child_helper spawn MARKER   starts "child_helper late MARKER" and exits with 5 at once
     child_helper late MARKER    waits 1.5 s, then writes MARKER and exits
   A package that waits for everything its command started finds MARKER
   written when it returns. */
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && lstrcmpW(argv[1], L"spawn") == 0) {
    wchar_t self[MAX_PATH], line[3 * MAX_PATH];
    GetModuleFileNameW(NULL, self, MAX_PATH);
    wsprintfW(line, L"\"%s\" late \"%s\"", self, argv[2]);
    STARTUPINFOW startup = {sizeof startup};
    PROCESS_INFORMATION process;
    if (!CreateProcessW(self, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) return 1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 5;
  }
  if (argc == 3 && lstrcmpW(argv[1], L"late") == 0) {
    Sleep(1500);
    HANDLE h = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD written;
    WriteFile(h, "late", 4, &written, NULL);
    CloseHandle(h);
    return 0;
  }
  return 2;
}
