/* For the tests of tolvex-cli.exe on a console of its own, as a user in a
   console window runs it:
     console_run ctrl-c FOLDER COMMAND-LINE
   starts COMMAND-LINE on a new console (its output to this program's,
   FOLDER its temporary folder), waits until FOLDER holds a file with data
   in it, attaches to the run's console and sends Ctrl-C there (Wine sends
   no Ctrl-Break), then waits for the run to end and prints
   "exit XXXXXXXX", its exit code in hexadecimal.
     console_run screen FILE COMMAND-LINE
   runs COMMAND-LINE with this program's new console as its output and
   writes the text the console then shows into FILE, as UTF-8, one line a
   row.
   Exit code 0 when that is done; 2 for bad arguments, 3 when the run could
   not start or Ctrl-C could not be sent, 4 when nothing was staged within
   a minute, 5 when the run did not end within a minute. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

/* Does `folder` hold a file with at least one byte in it? */
static BOOL holdsData(const wchar_t* folder) {
  wchar_t pattern[MAX_PATH];
  WIN32_FIND_DATAW found;
  HANDLE find;
  BOOL data = FALSE;
  if (_snwprintf(pattern, MAX_PATH, L"%ls\\*", folder) < 0) return FALSE;
  find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return FALSE;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && (found.nFileSizeLow || found.nFileSizeHigh)) data = TRUE;
  } while (!data && FindNextFileW(find, &found));
  FindClose(find);
  return data;
}

static int sendCtrlC(const wchar_t* folder, wchar_t* commandLine) {
  STARTUPINFOW start;
  PROCESS_INFORMATION run;
  DWORD code = 0;
  int waited;
  ZeroMemory(&start, sizeof start);
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  SetEnvironmentVariableW(L"TMP", folder);
  SetEnvironmentVariableW(L"TEMP", folder);
  if (!CreateProcessW(NULL, commandLine, NULL, NULL, TRUE, CREATE_NEW_CONSOLE, NULL, NULL, &start, &run)) return 3;
  for (waited = 0; !holdsData(folder); waited += 10) {
    if (waited >= 60000 || WaitForSingleObject(run.hProcess, 10) == WAIT_OBJECT_0) {
      TerminateProcess(run.hProcess, 1);
      return 4;
    }
  }
  /* Ctrl-C goes to every process on a console: this program leaves its
     own, joins the run's and ignores the event itself. */
  FreeConsole();
  if (!AttachConsole(run.dwProcessId) || !SetConsoleCtrlHandler(NULL, TRUE) ||
      !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
    TerminateProcess(run.hProcess, 1);
    return 3;
  }
  if (WaitForSingleObject(run.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(run.hProcess, 1);
    return 5;
  }
  GetExitCodeProcess(run.hProcess, &code);
  printf("exit %08lX\n", (unsigned long)code);
  return 0;
}

static int readScreen(const wchar_t* file, wchar_t* commandLine) {
  STARTUPINFOW start;
  PROCESS_INFORMATION run;
  CONSOLE_SCREEN_BUFFER_INFO screen;
  HANDLE console;
  FILE* out;
  SHORT row;
  FreeConsole();
  if (!AllocConsole()) return 3;
  ZeroMemory(&start, sizeof start);
  start.cb = sizeof start;
  if (!CreateProcessW(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &start, &run)) return 3;
  if (WaitForSingleObject(run.hProcess, 60000) != WAIT_OBJECT_0) {
    TerminateProcess(run.hProcess, 1);
    return 5;
  }
  console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                        OPEN_EXISTING, 0, NULL);
  out = _wfopen(file, L"wb");
  if (!GetConsoleScreenBufferInfo(console, &screen) || !out) return 3;
  for (row = 0; row <= screen.dwCursorPosition.Y; ++row) {
    wchar_t text[1024];
    char utf8[4096];
    DWORD got = 0;
    COORD at = {0, row};
    int n;
    ReadConsoleOutputCharacterW(console, text, screen.dwSize.X < 1024 ? screen.dwSize.X : 1024, at, &got);
    while (got > 0 && text[got - 1] == L' ') --got;
    n = WideCharToMultiByte(CP_UTF8, 0, text, (int)got, utf8, sizeof utf8, NULL, NULL);
    fwrite(utf8, 1, (size_t)n, out);
    fputc('\n', out);
  }
  fclose(out);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && wcscmp(argv[1], L"ctrl-c") == 0) return sendCtrlC(argv[2], argv[3]);
  if (argc == 4 && wcscmp(argv[1], L"screen") == 0) return readScreen(argv[2], argv[3]);
  return 2;
}
