#include "extractor/run_command.h"

#include "extractor/exit_codes.h"
#include "extractor/inf_command.h"
#include "extractor/wide_text.h"

namespace {

// From the system's headers, which show them only to newer targets.
constexpr DWORD elevationRequired = 740;  // ERROR_ELEVATION_REQUIRED
constexpr DWORD apartmentThreaded = 0x2, noOle1Dde = 0x4;  // COINIT_APARTMENTTHREADED, COINIT_DISABLE_OLE1DDE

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

// The shell's start, from shell32 (loaded from the system folder only, as
// every DLL the package loads). The shell may hand the file to an
// extension, which needs COM on the calling thread.
ShellExecuteFn systemShellExecute() {
  typedef HRESULT(WINAPI * InitializeFn)(void*, DWORD);
  HMODULE com = LoadLibraryW(L"ole32.dll");
  InitializeFn initialize =
      com ? reinterpret_cast<InitializeFn>(reinterpret_cast<void*>(GetProcAddress(com, "CoInitializeEx"))) : nullptr;
  if (initialize) initialize(nullptr, apartmentThreaded | noOle1Dde);
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  return shell ? reinterpret_cast<ShellExecuteFn>(reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteExW")))
               : nullptr;
}

// Opens `file` with the shell's `verb` and waits for the process that
// handles it, as runCommand describes.
int shellStart(const ProcessStarter& starter, const wchar_t* verb, const wchar_t* file, const wchar_t* parameters,
               const wchar_t* folder, DWORD* error) {
  ShellExecuteFn shellExecute = starter.shellExecute ? starter.shellExecute : systemShellExecute();
  SHELLEXECUTEINFOW info;
  for (unsigned i = 0; i < sizeof info; ++i) reinterpret_cast<char*>(&info)[i] = 0;
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = verb;
  info.lpFile = file;
  while (*parameters == ' ' || *parameters == '\t') ++parameters;
  info.lpParameters = *parameters ? parameters : nullptr;
  info.lpDirectory = folder;
  info.nShow = SW_SHOWNORMAL;
  if (!shellExecute || !shellExecute(&info)) {
    *error = shellExecute ? GetLastError() : ERROR_PROC_NOT_FOUND;
    if (!*error) *error = ERROR_FILE_NOT_FOUND;
    return exitCommandFailed;
  }
  if (!info.hProcess) return exitOk;
  DWORD exitCode = 0;
  waitForStarted(info.hProcess, &exitCode);
  return static_cast<int>(exitCode);
}

}  // namespace

int runCommand(const wchar_t* command, const wchar_t* folder, DWORD* error, const ProcessStarter* starter) {
  ProcessStarter system = {CreateProcessW, nullptr};
  if (!starter) starter = &system;
  *error = 0;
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
  if (!program[0] || !locateProgram(program, folder, application)) {
    *error = program[0] ? GetLastError() : ERROR_FILE_NOT_FOUND;
    return exitCommandFailed;
  }
  // The password of a quiet run is the package's business only: the
  // command and what it starts never see it in their environment.
  SetEnvironmentVariableW(L"TOLVEX_PASSWORD", nullptr);

  bool batch = endsWithNoCase(application, L".bat") || endsWithNoCase(application, L".cmd");
  if (!batch && !endsWithNoCase(application, L".exe") && !endsWithNoCase(application, L".com"))
    return shellStart(*starter, L"open", application, rest, folder, error);

  // The command line names the program by its full path, quoted. Batch
  // files run through the system's command interpreter.
  static wchar_t line[32768];
  line[0] = 0;
  if (batch) {
    wchar_t interpreter[pathCapacity];
    UINT n = GetSystemDirectoryW(interpreter, pathCapacity);
    if (n == 0 || n >= static_cast<UINT>(pathCapacity)) {
      *error = GetLastError();
      return exitCommandFailed;
    }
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
  // The program's arguments follow its quoted path in the line.
  const wchar_t* arguments = line + wideLength(application) + 2;

  DWORD exitCode = 0;
  if (runAndWait(starter->createProcess, application, line, folder, &exitCode)) return static_cast<int>(exitCode);
  // Under UAC a program whose manifest asks for administrator rights starts
  // only through the shell, which shows the elevation prompt.
  if (GetLastError() == elevationRequired)
    return shellStart(*starter, L"runas", application, arguments, folder, error);
  *error = GetLastError();
  return exitCommandFailed;
}

#ifdef TOLVEX_KILL_SEAM
namespace {

BOOL WINAPI needsElevation(const wchar_t*, wchar_t*, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*, BOOL, DWORD, void*,
                           const wchar_t*, STARTUPINFOW*, PROCESS_INFORMATION*) {
  SetLastError(elevationRequired);
  return FALSE;
}

BOOL WINAPI promptRefused(SHELLEXECUTEINFOW*) {
  SetLastError(ERROR_CANCELLED);
  return FALSE;
}

}  // namespace

const ProcessStarter* testStarter() {
  static const ProcessStarter refusing = {needsElevation, promptRefused};
  return GetEnvironmentVariableW(L"TOLVEX_REFUSE_ELEVATION", nullptr, 0) ? &refusing : nullptr;
}
#endif
