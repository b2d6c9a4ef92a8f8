#include "extractor/run_command.h"

#include "extractor/inf_command.h"
#include "extractor/job_wait.h"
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

}  // namespace

bool runCommand(const wchar_t* command, const wchar_t* folder, DWORD* exitCode) {
  static wchar_t adjusted[pathCapacity];
  if (infCommandWithFullPath(command, folder, adjusted, pathCapacity)) command = adjusted;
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

  // The password of a quiet run is the package's business only: the
  // command and what it starts never see it in their environment.
  SetEnvironmentVariableW(L"TOLVEX_PASSWORD", nullptr);
  return runAndWait(application, line, folder, exitCode);
}
