// The package stub: every package starts with this program. It checks the
// package, unpacks the cabinet that follows its configuration block, runs
// the package's command and, when asked, removes the files afterwards. It
// links no C runtime (entry point below) to stay within its 43,008 bytes.
#include <windows.h>

#include "extractor/exit_codes.h"
#include "extractor/messages.h"
#include "extractor/paths.h"
#include "extractor/run_command.h"
#include "extractor/session.h"
#include "unpack/package_key.h"

namespace {

const wchar_t defaultCaption[] = L"Tolvex package";

HANDLE packageFile;

uint32_t readPackageFile(void*, uint32_t offset, void* buffer, uint32_t length) {
  LONG high = 0;
  if (SetFilePointer(packageFile, static_cast<LONG>(offset), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR)
    return 0;
  DWORD got = 0;
  if (!ReadFile(packageFile, buffer, length, &got, nullptr)) return 0;
  return got;
}

// Loads DLLs only from the system folder: no DLL planted beside a
// downloaded package, or in the current folder, is ever loaded.
void restrictDllSearch() {
  typedef BOOL(WINAPI * SetDirectoriesFn)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  SetDirectoriesFn setDirectories = reinterpret_cast<SetDirectoriesFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDirectories) setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  typedef BOOL(WINAPI * SetDirectoryFn)(const wchar_t*);
  SetDirectoryFn setDirectory =
      reinterpret_cast<SetDirectoryFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetDllDirectoryW")));
  if (setDirectory) setDirectory(L"");
}

bool openOwnFile(ByteSource* source) {
  wchar_t self[pathCapacity];
  DWORD n = GetModuleFileNameW(nullptr, self, pathCapacity);
  if (n == 0 || n >= static_cast<DWORD>(pathCapacity)) return false;
  packageFile = CreateFileW(self, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (packageFile == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD low = GetFileSize(packageFile, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return false;
  *source = ByteSource{nullptr, readPackageFile, high ? 0xFFFFFFFFu : low};
  return true;
}

// Quiet mode: the password from TOLVEX_PASSWORD, no window, no message.
int unpackQuietly(Session* s) {
  char bytes[256];
  int length = 0;
  if (s->unpacker.info.encrypted) {
    // Set but empty is the empty password; not set at all is a missing one.
    // Room for the longest variable there can be (zeroed memory, no room
    // in the file): a longer password counts by its first 63 bytes.
    static wchar_t typed[32768];
    typed[0] = 0;
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(L"TOLVEX_PASSWORD", typed, 32768);
    if (n >= 32768 || (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND)) return exitPassword;
    length = passwordBytes(typed, bytes, sizeof bytes);
    SecureZeroMemory(typed, sizeof typed);
  }
  int code = openPackageCabinet(&s->unpacker, bytes, length);
  SecureZeroMemory(bytes, sizeof bytes);
  if (code != exitOk) return code;
  return unpackFiles(&s->unpacker);
}

// Runs the command in the extraction folder and removes the files
// afterwards when the package asks for it, also when the command failed.
int runAndRemove(Session* s) {
  int code = exitOk;
  if (s->command[0]) {
    wchar_t command[pathCapacity];
    DWORD error = 0;
    if (!expandPlaceholders(s->command, false, command, pathCapacity)) {
      code = exitCommandFailed;
    } else {
      code = runCommand(command, s->unpacker.target, &error, testStarter());
      if (error && !s->options.quiet) {
        bool refused = error == ERROR_CANCELLED;
        showMessage(nullptr, s->caption, MB_ICONERROR, refused ? elevationRefusedText : failureText(code), command,
                    refused ? 0 : error);
      }
    }
    if (s->unpacker.info.removeAfterRun) removeItems(&s->unpacker.items);
  } else if (!s->options.quiet) {
    showMessage(nullptr, s->caption, MB_ICONINFORMATION, "The files have been unpacked to:", s->unpacker.target);
  }
  return code;
}

int run() {
  restrictDllSearch();
  static Session session;
  Session* s = &session;
  parseCommandLine(GetCommandLineW(), &s->options);
  PackageStatus status = packageReadFailed;
  if (openOwnFile(&s->unpacker.source)) status = readPackage(s->unpacker.source, &s->unpacker.info);
  const PackageInfo& info = s->unpacker.info;
  if (status == packageOk) toWide(info.caption, CP_ACP, s->caption, 128);
  if (!s->caption[0]) wideCopy(s->caption, 128, defaultCaption);
  if (s->options.help || s->options.bad) {
    if (!s->options.quiet || s->options.help) showUsage(s->caption, s->options.badArgument);
    return s->options.help ? exitOk : exitBadCommandLine;
  }
  if (status != packageOk) {
    if (!s->options.quiet) showMessage(nullptr, defaultCaption, MB_ICONERROR, failureText(exitDamaged));
    return exitDamaged;
  }
  toWide(info.infoText, CP_ACP, s->infoText, 256);
  toWide(info.command, CP_ACP, s->command, pathCapacity);
  wchar_t path[pathCapacity];
  bool fromSwitch = s->options.folder[0] != 0;
  if (!fromSwitch) toWide(info.extractPath, CP_ACP, path, pathCapacity);
  if (!resolveTargetFolder(fromSwitch ? s->options.folder : path, !fromSwitch, s->unpacker.target, pathCapacity)) {
    if (!s->options.quiet)
      showMessage(nullptr, s->caption, MB_ICONERROR, "The folder to unpack into is not valid.", path);
    return exitWriteFailed;
  }
  int code = s->options.quiet ? unpackQuietly(s) : runWindow(s);
  closePackageCabinet(&s->unpacker);
  CloseHandle(packageFile);
  if (code != exitOk) return code;
  if (s->options.extractOnly) return exitOk;
  return runAndRemove(s);
}

}  // namespace

int passwordBytes(const wchar_t* password, char* out, int capacity) {
  // Its first 63 characters give at least the 63 bytes that count.
  int length = 0;
  while (password[length] && length < static_cast<int>(packagePasswordLimit)) ++length;
  if (!length) return 0;
  int n = WideCharToMultiByte(CP_ACP, 0, password, length, out, capacity, nullptr, nullptr);
  return n > 0 ? static_cast<int>(usablePasswordLength(static_cast<size_t>(n))) : 0;
}

extern "C" void WinMainCRTStartup() { ExitProcess(static_cast<UINT>(run())); }
