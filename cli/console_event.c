/* For the tests of tolvex-cli.exe: Ctrl-C, sent as a console sends it, to a
   run that has begun to stage its output. (Wine sends no Ctrl-Break.)
     console_event FOLDER COMMAND-LINE
   starts COMMAND-LINE on a console of its own (its output to this
   program's, FOLDER its temporary folder), waits until FOLDER holds a file
   with data in it, attaches to the run's console and sends Ctrl-C
   there, then waits for the run to end and prints "exit XXXXXXXX", its
   exit code in hexadecimal. Exit code 0 once it has printed that; 2 for
   bad arguments, 3 when the run could not start or Ctrl-C could not be
   sent, 4 when nothing was staged within a minute, 5 when the run did not
   end within a minute of Ctrl-C. */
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

int wmain(int argc, wchar_t** argv) {
  STARTUPINFOW start;
  PROCESS_INFORMATION run;
  DWORD code = 0;
  int waited;
  if (argc != 3) return 2;
  ZeroMemory(&start, sizeof start);
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  SetEnvironmentVariableW(L"TMP", argv[1]);
  SetEnvironmentVariableW(L"TEMP", argv[1]);
  if (!CreateProcessW(NULL, argv[2], NULL, NULL, TRUE, CREATE_NEW_CONSOLE, NULL, NULL, &start, &run)) return 3;
  for (waited = 0; !holdsData(argv[1]); waited += 10) {
    if (waited >= 60000 || WaitForSingleObject(run.hProcess, 10) == WAIT_OBJECT_0) {
      TerminateProcess(run.hProcess, 1);
      return 4;
    }
  }
  /* Ctrl-C goes to every process on a console: this program leaves its
     own, joins the run's and ignores the event itself. */
  FreeConsole();
  if (!AttachConsole(run.dwProcessId) || !SetConsoleCtrlHandler(NULL, TRUE) || !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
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
