/* A command for the extractor tests that leaves a child behind:
     child_helper spawn MARKER   starts "child_helper late MARKER" and exits with 5 at once
     child_helper late MARKER    waits 1.5 s, then writes MARKER and exits
   A package that waits for everything its command started finds MARKER
   written when it returns.
     child_helper console-pid FILE   writes its process id to FILE, waits (at
                                     most 10 s) for FILE.held, exits with 7
     child_helper hold-console FILE  waits for FILE, attaches to the console of
                                     that process, writes FILE.held and stays
                                     attached for 20 s
   Together they keep the console host of a package's command alive after
   the command ended, from outside the command's job. */
#include <windows.h>

static BOOL writeText(const wchar_t* path, const wchar_t* text) {
  HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  char bytes[32];
  int n = WideCharToMultiByte(CP_ACP, 0, text, -1, bytes, sizeof bytes, NULL, NULL) - 1;
  DWORD written;
  BOOL ok = n > 0 && WriteFile(h, bytes, (DWORD)n, &written, NULL);
  CloseHandle(h);
  return ok;
}

static DWORD readNumber(const wchar_t* path) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return 0;
  char bytes[16];
  DWORD got = 0, value = 0;
  ReadFile(h, bytes, sizeof bytes - 1, &got, NULL);
  CloseHandle(h);
  for (DWORD i = 0; i < got && bytes[i] >= '0' && bytes[i] <= '9'; ++i) value = value * 10 + (DWORD)(bytes[i] - '0');
  return value;
}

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
  if (argc == 3 && lstrcmpW(argv[1], L"console-pid") == 0) {
    wchar_t text[16], held[MAX_PATH + 8];
    wsprintfW(text, L"%lu", GetCurrentProcessId());
    wsprintfW(held, L"%s.held", argv[2]);
    if (!writeText(argv[2], text)) return 1;
    for (int i = 0; i < 500 && GetFileAttributesW(held) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(20);
    return 7;
  }
  if (argc == 3 && lstrcmpW(argv[1], L"hold-console") == 0) {
    wchar_t held[MAX_PATH + 8];
    wsprintfW(held, L"%s.held", argv[2]);
    DWORD id = 0;
    for (int i = 0; i < 1000 && !id; ++i) {
      id = readNumber(argv[2]);
      if (!id) Sleep(20);
    }
    FreeConsole();
    if (!id || !AttachConsole(id)) return 1;
    writeText(held, L"held");
    Sleep(20000);
    return 0;
  }
  return 2;
}
