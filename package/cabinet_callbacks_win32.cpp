// The builder's cabinet-writer callbacks on Win32.
#include "package/cabinet_callbacks_win32.h"

#include <windows.h>

#include <cstring>

namespace {

HANDLE fromCabinet(CabinetHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// Failure becomes -1, the value the open callbacks return for it.
CabinetHandle toCabinet(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<CabinetHandle>(handle);
}

}  // namespace

int builderFilePlaced(const CabinetParameters*, const char*, uint32_t, int, void*) { return 0; }

// GMEM_FIXED makes the returned handle the memory address itself, so no lock is needed and
// builderFree can pass the pointer straight to GlobalFree.
void* builderAlloc(uint32_t size) { return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size); }

void builderFree(void* block) { GlobalFree(block); }

CabinetHandle builderOpen(const char* path, int flags, int permission, int* detail, void*) {
  DWORD access = GENERIC_READ;
  if (flags & 0x0001) {
    access = GENERIC_WRITE;
  } else if (flags & 0x0002) {
    access = GENERIC_READ | GENERIC_WRITE;
  }
  DWORD creation = OPEN_EXISTING;
  // The order of these tests matters: 0x0200 wins over 0x0100, and 0x0400 counts only beside
  // 0x0100. Flags 0x0302 thus open for reading and writing and empty an existing file, while
  // 0x0502 fails if the file exists.
  if (flags & 0x0200) {
    creation = CREATE_ALWAYS;
  } else if (flags & 0x0100) {
    creation = (flags & 0x0400) ? CREATE_NEW : OPEN_ALWAYS;
  }
  // With neither permission bit set the file is opened exclusively, and a second open fails until
  // it is closed.
  DWORD share = 0;
  if (permission & 0x0100) share |= FILE_SHARE_READ;
  if (permission & 0x0080) share |= FILE_SHARE_WRITE;
  HANDLE file = CreateFileA(path, access, share, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *detail = detailOpenFailed;
    return -1;
  }
  // Moves to the end once, at opening; a later seek can still move the position elsewhere.
  if (flags & 0x0008) SetFilePointer(file, 0, nullptr, FILE_END);
  return toCabinet(file);
}

int builderRead(CabinetHandle handle, void* buffer, uint32_t count, int* detail, void*) {
  DWORD got = 0;
  if (!ReadFile(fromCabinet(handle), buffer, count, &got, nullptr)) {
    *detail = detailIoFailed;
    return -1;
  }
  // At the end of the file ReadFile succeeds with a count of 0, so 0 means no more data and -1 a
  // failure.
  return static_cast<int>(got);
}

int builderWrite(CabinetHandle handle, const void* buffer, uint32_t count, int* detail, void*) {
  DWORD put = 0;
  if (!WriteFile(fromCabinet(handle), buffer, count, &put, nullptr)) {
    *detail = detailIoFailed;
    return -1;
  }
  return static_cast<int>(put);
}

int builderClose(CabinetHandle handle, int* detail, void*) {
  if (!CloseHandle(fromCabinet(handle))) {
    *detail = detailIoFailed;
    return -1;
  }
  return 0;
}

// Only a 32-bit distance is passed on, so offsets must stay below 2 GB, which the build's size
// limit ensures for the cabinet. Below that, INVALID_SET_FILE_POINTER cannot be a real position.
int64_t builderSeek(CabinetHandle handle, int64_t distance, int origin, int*, void*) {
  // FILE_BEGIN, FILE_CURRENT and FILE_END are 0, 1 and 2, the writer's origins.
  DWORD position = SetFilePointer(fromCabinet(handle), static_cast<LONG>(distance), nullptr,
                                  static_cast<DWORD>(origin));
  return position == INVALID_SET_FILE_POINTER ? -1 : static_cast<int64_t>(position);
}

int builderDelete(const char* path, int* detail, void*) {
  if (!DeleteFileA(path)) {
    *detail = detailOpenFailed;
    return -1;
  }
  return 0;
}

int builderTempName(char* buffer, int size, void*) {
  if (size <= 0) return 0;
  DWORD length = GetTempPathA(static_cast<DWORD>(size), buffer);
  if (length == 0 || length >= static_cast<DWORD>(size)) return 0;
  // `buffer` holds the folder while the name is being made, so the name needs its own space before
  // it replaces the folder.
  char name[MAX_PATH];
  if (!GetTempFileNameA(buffer, "mrv", 0, name)) return 0;
  // The service created the file; the writer creates its own under the name.
  DeleteFileA(name);
  size_t nameLength = std::strlen(name);
  // Equality fails too, since the NUL needs one more byte.
  if (nameLength >= static_cast<size_t>(size)) return 0;
  std::memcpy(buffer, name, nameLength + 1);
  return 1;
}

int builderNextCabinet(CabinetParameters* next, uint32_t, void*) {
  size_t length = std::strlen(next->cabinetName);
  // Each further cabinet gets one more underscore, as "a.tmp", "a.tmp_", "a.tmp__". The test keeps
  // room for the added character and its NUL.
  if (length + 1 < sizeof next->cabinetName) {
    next->cabinetName[length] = '_';
    next->cabinetName[length + 1] = '\0';
  }
  return 1;
}

int32_t builderStatus(int type, uint32_t, uint32_t count2, void* context) {
  BuildProgress* progress = static_cast<BuildProgress*>(context);
  // Only file data moves the total: two reports of 32768 bytes make 65536, which reportProgress
  // shows as 64. Other status types still call the progress function with the old total, so a stop
  // is noticed during them as well.
  if (type == statusFileData) progress->total += count2;
  if (progress->progress && progress->progress(progress->argument, progress->total)) return -1;
  return 0;
}

// On success the file stays open and its handle goes to the caller; each failure path leaves
// nothing open.
CabinetHandle builderOpenInfo(const char* path, uint16_t* date, uint16_t* time, uint16_t* attributes,
                              int*, void*) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    CloseHandle(file);
    return -1;
  }
  FILETIME local;
  WORD dosDate = 0, dosTime = 0;
  // File times are kept in UTC while DOS stamps are local, hence the two conversions. If the first
  // fails, date and time stay 0 and the file is still added.
  if (FileTimeToLocalFileTime(&info.ftLastWriteTime, &local)) FileTimeToDosDateTime(&local, &dosDate, &dosTime);
  *date = dosDate;
  *time = dosTime;
  // Unreadable attributes count as none instead of failing the file. The mask keeps read-only,
  // hidden, system and archive, so 0x2021 becomes 0x21.
  DWORD found = GetFileAttributesA(path);
  *attributes = found == INVALID_FILE_ATTRIBUTES ? 0 : static_cast<uint16_t>(found & 0x27);
  return toCabinet(file);
}
