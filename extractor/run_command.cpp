#include "extractor/run_command.h"

#include "extractor/wide_text.h"

namespace {

bool hasFolder(const wchar_t* name) {
  for (const wchar_t* p = name; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') return true;
  }
  return false;
}

bool endsWithNoCase(const wchar_t* s, const wchar_t* suffix) {
  int n = wideLength(s), m = wideLength(suffix);
  return n >= m && wideStartsWithNoCase(s + n - m, suffix);
}

// Finds `program` in `folder`, as named or with ".exe" added.
bool findIn(const wchar_t* folder, const wchar_t* program, wchar_t* out) {
  DWORD n = SearchPathW(folder, program, L".exe", pathCapacity, out, nullptr);
  return n > 0 && n < static_cast<DWORD>(pathCapacity);
}

// The full path of the program: relative names are taken relative to the
// extraction folder; bare names searched as described in run_command.h.
bool locateProgram(const wchar_t* program, const wchar_t* folder, wchar_t* out) {
  if (hasFolder(program)) {
    wchar_t saved[pathCapacity];
    GetCurrentDirectoryW(pathCapacity, saved);
    SetCurrentDirectoryW(folder);
    DWORD n = GetFullPathNameW(program, pathCapacity, out, nullptr);
    SetCurrentDirectoryW(saved);
    return n > 0 && n < static_cast<DWORD>(pathCapacity) && GetFileAttributesW(out) != INVALID_FILE_ATTRIBUTES;
  }
  if (findIn(folder, program, out)) return true;
  wchar_t system[pathCapacity];
  UINT n = GetSystemDirectoryW(system, pathCapacity);
  if (n > 0 && n < static_cast<UINT>(pathCapacity) && findIn(system, program, out)) return true;
  n = GetWindowsDirectoryW(system, pathCapacity);
  if (n > 0 && n < static_cast<UINT>(pathCapacity) && findIn(system, program, out)) return true;
  wchar_t* searchPath = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, 32768 * sizeof(wchar_t)));
  bool found = false;
  if (searchPath) {
    DWORD length = GetEnvironmentVariableW(L"PATH", searchPath, 32768);
    found = length > 0 && length < 32768 && findIn(searchPath, program, out);
    HeapFree(GetProcessHeap(), 0, searchPath);
  }
  if (!found) SetLastError(ERROR_FILE_NOT_FOUND);
  return found;
}

// Waits until the process and everything it started in the job have ended.
void waitForJob(HANDLE job, HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  if (!job) return;
  for (;;) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting;
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr) ||
        accounting.ActiveProcesses == 0)
      return;
    Sleep(100);
  }
}

}  // namespace

bool runCommand(const wchar_t* command, const wchar_t* folder, DWORD* exitCode) {
  // Split off the program: quoted, or up to the first space.
  const wchar_t* p = command;
  while (*p == ' ' || *p == '\t') ++p;
  wchar_t program[pathCapacity];
  program[0] = 0;
  const wchar_t* rest;
  if (*p == '"') {
    const wchar_t* end = ++p;
    while (*end && *end != '"') ++end;
    wideAppend(program, pathCapacity, p, static_cast<int>(end - p));
    rest = *end ? end + 1 : end;
  } else {
    const wchar_t* end = p;
    while (*end && *end != ' ' && *end != '\t') ++end;
    wideAppend(program, pathCapacity, p, static_cast<int>(end - p));
    rest = end;
  }
  wchar_t application[pathCapacity];
  if (!program[0]) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  if (!locateProgram(program, folder, application)) return false;

  // The command line names the program by its full path, quoted. Batch
  // files run through the system's command interpreter.
  static wchar_t line[32768];
  line[0] = 0;
  bool batch = endsWithNoCase(application, L".bat") || endsWithNoCase(application, L".cmd");
  if (batch) {
    wchar_t interpreter[pathCapacity];
    UINT n = GetSystemDirectoryW(interpreter, pathCapacity);
    if (n == 0 || n >= static_cast<UINT>(pathCapacity)) return false;
    wideAppend(interpreter, pathCapacity, L"\\cmd.exe");
    wideAppend(line, 32768, L"\"");
    wideAppend(line, 32768, interpreter);
    wideAppend(line, 32768, L"\" /c \"\"");
    wideAppend(line, 32768, application);
    wideAppend(line, 32768, L"\"");
    wideAppend(line, 32768, rest);
    wideAppend(line, 32768, L"\"");
    wideCopy(application, pathCapacity, interpreter);
  } else {
    wideAppend(line, 32768, L"\"");
    wideAppend(line, 32768, application);
    wideAppend(line, 32768, L"\"");
    wideAppend(line, 32768, rest);
  }

  STARTUPINFOW startup;
  for (unsigned i = 0; i < sizeof startup; ++i) reinterpret_cast<char*>(&startup)[i] = 0;
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessW(application, line, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, folder, &startup,
                      &process))
    return false;
  // Everything the command starts joins its job, so that the wait covers
  // children that outlive it. Without a job (the package itself may run in
  // one that forbids nesting) only the command is waited for.
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job && !AssignProcessToJobObject(job, process.hProcess)) {
    CloseHandle(job);
    job = nullptr;
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  waitForJob(job, process.hProcess);
  GetExitCodeProcess(process.hProcess, exitCode);
  CloseHandle(process.hProcess);
  if (job) CloseHandle(job);
  return true;
}
