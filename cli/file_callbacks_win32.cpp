// The writer's file callbacks over Win32 file handles. Paths arrive as
// UTF-8 and go to the wide API.
// GetFinalPathNameByHandleW came with Windows Vista.
#if !defined(_WIN32_WINNT) || _WIN32_WINNT < 0x0600
#undef _WIN32_WINNT
// Carries the cabinet writer's file callbacks and the CLI's own file checks over Win32 handles,
// cast to and from CabinetHandle. A failing callback stores the GetLastError code in *detail, and
// cliErrorText turns it into words. The sharing mode given at each open decides what other
// programs may do meanwhile: files being written can be deleted by others, sources can be read by
// them. cliOpenRegularIn compares resolved paths from finalPath, then leaves the opening to
// cliOpenRegular, which wraps the handle in a C descriptor and that in a FILE.
#define _WIN32_WINNT 0x0600
#endif
#include <windows.h>
#include <io.h>
#include <fcntl.h>

#include <cstdio>
#include <cwchar>

#include "cli/console_output.h"
#include "cli/file_callbacks.h"
#include "cli/text_convert.h"
#include "cli/regular_file.h"

namespace {

// The full path the system resolves `path` to (links followed), or empty.
std::wstring finalPath(const std::wstring& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. Access 0 asks for no data,
  // so a file that others hold open can still be resolved.
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::wstring();
  std::wstring name(32768, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, &name[0], static_cast<DWORD>(name.size()), 0);
  CloseHandle(h);
  // On success n is the length without the terminator; a buffer too small gives the size needed,
  // and failure gives 0. Both of the latter end as an empty string.
  name.resize(n < name.size() ? n : 0);
  return name;
}

CabinetHandle fromHandle(HANDLE h) { return reinterpret_cast<CabinetHandle>(h); }
HANDLE toHandle(CabinetHandle h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

CabinetHandle cliOpenFn(const char* path, int flags, int, int* detail, void*) {
  // Creation flags are tested from the strictest down, so create with exclusive gives CREATE_NEW
  // even if truncate is set too. With none of the flags the file must already exist.
  DWORD disposition = OPEN_EXISTING;
  if ((flags & openCreate) && (flags & openExclusive)) disposition = CREATE_NEW;
  else if ((flags & openCreate) && (flags & openTruncate)) disposition = CREATE_ALWAYS;
  else if (flags & openCreate) disposition = OPEN_ALWAYS;
  else if (flags & openTruncate) disposition = TRUNCATE_EXISTING;
  // Others may delete, never read or write: a stop by Ctrl-C removes the
  // run's files while they are still open.
  HANDLE h = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *detail = static_cast<int>(GetLastError());
    return -1;
  }
  return fromHandle(h);
}

// Repeats short reads until `count` bytes are in. A successful read of 0 bytes is the end of the
// file, so a smaller result means just that; an error returns -1 even after some bytes.
int cliReadFn(CabinetHandle handle, void* buffer, uint32_t count, int* detail, void*) {
  uint32_t done = 0;
  while (done < count) {
    DWORD got = 0;
    if (!ReadFile(toHandle(handle), static_cast<char*>(buffer) + done, count - done, &got, nullptr)) {
      *detail = static_cast<int>(GetLastError());
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int>(done);
}

// Returns the bytes written on failure too, so a caller sees trouble as a result below `count` and
// finds the reason in *detail.
int cliWriteFn(CabinetHandle handle, const void* buffer, uint32_t count, int* detail, void*) {
  DWORD put = 0;
  if (!WriteFile(toHandle(handle), buffer, count, &put, nullptr)) {
    *detail = static_cast<int>(GetLastError());
    return static_cast<int>(put);
  }
  return static_cast<int>(put);
}

int cliCloseFn(CabinetHandle handle, int* detail, void*) {
  if (!CloseHandle(toHandle(handle))) {
    *detail = static_cast<int>(GetLastError());
    return -1;
  }
  return 0;
}

int64_t cliSeekFn(CabinetHandle handle, int64_t distance, int origin, int* detail, void*) {
  LARGE_INTEGER move, at;
  // The 64-bit distance allows offsets beyond 4 GB, and negative ones from the current position or
  // the end.
  move.QuadPart = distance;
  DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
  if (!SetFilePointerEx(toHandle(handle), move, &at, method)) {
    *detail = static_cast<int>(GetLastError());
    return -1;
  }
  return at.QuadPart;
}

int cliDeleteFn(const char* path, int* detail, void*) {
  // A file this program still has open can be deleted because cliOpenFn and cliCreateNew open with
  // FILE_SHARE_DELETE.
  if (!DeleteFileW(wideFromUtf8(path).c_str())) {
    *detail = static_cast<int>(GetLastError());
    return -1;
  }
  return 0;
}

int cliTempNameIn(const char* folder, char* buffer, int size) {
  static unsigned counter = 0;
  // The tick count moves in steps of several milliseconds, so it is the counter that separates
  // names made in quick succession; the process id separates processes.
  unsigned salt = GetTickCount() ^ (++counter * 2654435761u);
  int n = std::snprintf(buffer, static_cast<size_t>(size), "%stvx%lu-%u-%08x.tmp", folder,
                        static_cast<unsigned long>(GetCurrentProcessId()), counter, salt);
  // snprintf returns the length the whole name needs, so a name that was cut off is reported as 0.
  return n > 0 && n < size;
}

int cliTempNameFn(char* buffer, int size, void*) {
  wchar_t folder[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  // 0 is a failure, and a length above MAX_PATH is the size a larger buffer would need. A folder
  // that was returned ends in a backslash, as cliTempNameIn expects.
  if (length == 0 || length > MAX_PATH) return 0;
  return cliTempNameIn(utf8FromWide(folder).c_str(), buffer, size);
}

CabinetHandle cliOpenInfoFn(const char* path, uint16_t* date, uint16_t* time, uint16_t* attributes, int* detail,
                            void*) {
  // Sharing only reading keeps others from writing the source while it is open; the open fails if
  // somebody already has it open for writing.
  HANDLE h = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *detail = static_cast<int>(GetLastError());
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info;
  FILETIME local;
  WORD d = 0x21, t = 0;
  if (!GetFileInformationByHandle(h, &info)) {
    *detail = static_cast<int>(GetLastError());
    CloseHandle(h);
    return -1;
  }
  // If either conversion fails, date and time are reset together, so no half-converted pair is
  // passed on. In 0x21 the year is 0, the month 1 (32) and the day 1.
  if (!FileTimeToLocalFileTime(&info.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &d, &t)) {
    d = 0x21;  // 1 January 1980
    t = 0;
  }
  *date = d;
  *time = t;
  *attributes = static_cast<uint16_t>(info.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
  return fromHandle(h);
}

CliFileKind cliFileKind(const char* path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wideFromUtf8(path).c_str(), GetFileExInfoStandard, &data)) return cliMissing;
  // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32: high
  // 1 and low 5 give 4294967301.
  if (size) *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return cliDirectory;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return cliOtherFile;
  return cliRegularFile;
}

CliPathKind cliPathKind(const char* path) {
  std::wstring wide = wideFromUtf8(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    DWORD error = GetLastError();
    // Only these two errors mean that nothing is there. After others the name may still be a
    // device, so it is opened and asked for its type.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return pathMissing;
    // NUL, CON, COM1 and the like answer as devices once opened.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return pathOther;
    DWORD type = GetFileType(h);
    CloseHandle(h);
    return type == FILE_TYPE_CHAR ? pathDevice : type == FILE_TYPE_PIPE ? pathFifo : pathOther;
  }
  // Tested before the folder attribute, because a junction or a link to a folder carries both.
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return pathLink;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return pathFolder;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return pathDevice;
  HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  // Attributes alone may not reveal a device or a pipe, so the handle's type is asked as well. If
  // the open fails, the attributes decide and the path counts as regular.
  if (h != INVALID_HANDLE_VALUE) {
    DWORD type = GetFileType(h);
    CloseHandle(h);
    if (type == FILE_TYPE_CHAR) return pathDevice;
    if (type == FILE_TYPE_PIPE) return pathFifo;
  }
  return pathRegular;
}

CabinetHandle cliCreateNew(const char* path, bool, int* detail, bool* exists) {
  HANDLE h = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Read once and at once, since a later system call may replace the code; both results come
    // from this copy.
    DWORD error = GetLastError();
    *exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    *detail = static_cast<int>(error);
    return -1;
  }
  *exists = false;
  return fromHandle(h);
}

bool cliFileStamp(CabinetHandle handle, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(toHandle(handle), &info)) return false;
  stamp->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // Joins the two halves of the FILETIME, which counts in units of 100 nanoseconds.
  stamp->modified = static_cast<int64_t>((static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                         info.ftLastWriteTime.dwLowDateTime);
  return true;
}

bool cliCanRead(const char* path, int* detail) {
  // Tests by really opening, so the answer is also false while another program has the file open
  // for writing.
  HANDLE h = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *detail = static_cast<int>(GetLastError());
    return false;
  }
  CloseHandle(h);
  return true;
}

RegularOpen cliOpenRegular(const char* path, std::FILE** file, std::string* problem) {
  *file = nullptr;
  HANDLE h = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Kept before cliFileKind runs, whose own system calls may change the last error.
    int error = static_cast<int>(GetLastError());
    // CreateFileW refuses a folder when opened this way, so a failed open is checked for one
    // before it is reported as an error.
    if (cliFileKind(path, nullptr) == cliDirectory) return regularNotRegular;
    *problem = cliErrorText(error);
    return regularCannotOpen;
  }
  // Consoles, NUL and pipes can open without error; only a disk file goes on.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return regularNotRegular;
  }
  // From here on the descriptor owns the handle, so the next failure closes the descriptor and not
  // the handle. After _fdopen succeeds, fclose closes all three.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    *problem = "no file descriptor left";
    return regularCannotOpen;
  }
  *file = _fdopen(fd, "rb");
  if (!*file) {
    _close(fd);
    *problem = "not enough memory";
    return regularCannotOpen;
  }
  return regularOpened;
}

RegularOpen cliOpenRegularIn(const std::string& folder, const char* name, std::FILE** file, std::string* problem) {
  *file = nullptr;
  std::string path = folder + name;
  // Asked of every file, not only of reparse points: Wine shows a Unix
  // link as a plain file.
  if (GetFileAttributesW(wideFromUtf8(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
    // An empty result means the file could not be resolved; it then passes the comparison, and
    // cliOpenRegular reports the reason.
    std::wstring target = finalPath(wideFromUtf8(path));
    std::wstring within = finalPath(wideFromUtf8(folder.empty() ? "." : folder));
    // The last backslash must fall exactly where the folder's path ends: with \\?\C:\a (8
    // characters), \\?\C:\a\b.cab has it at 8 and goes on to the comparison, which ignores case;
    // \\?\C:\a\d\b.cab has it at 10 and is refused.
    size_t cut = target.find_last_of(L'\\');
    if (!target.empty() && (within.empty() || cut != within.size() ||
                            _wcsnicmp(target.c_str(), within.c_str(), cut) != 0))
      return regularOutside;
  }
  return cliOpenRegular(path.c_str(), file, problem);
}

bool cliRename(const char* from, const char* to, int* detail) {
  // Without MOVEFILE_REPLACE_EXISTING the move would fail when `to` exists. Copying is not allowed
  // for, so both names must be on one volume.
  if (!MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    *detail = static_cast<int>(GetLastError());
    return false;
  }
  return true;
}

bool cliStderrIsTerminal() { return errorsGoToConsole(); }

std::string cliErrorText(int detail) {
  // Code 0 has a system text of its own, about success, which must not appear as an error.
  if (!detail) return std::string();
  char text[512];
  // No arguments are passed, so insert marks such as %1 must be left as they are.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           static_cast<DWORD>(detail), 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) --n;
  // A code without a system text, or with one too long for the buffer, is shown by its number.
  return n ? std::string(text, n) : "error " + std::to_string(detail);
}

std::FILE* cliOpenFile(const char* path, const char* mode) {
  return _wfopen(wideFromUtf8(path).c_str(), wideFromUtf8(mode).c_str());
}
