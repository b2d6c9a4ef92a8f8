#include "extractor/unpacker.h"

#include "extractor/exit_codes.h"
#include "extractor/free_space.h"
#include "extractor/paths.h"
#include "unpack/cabinet_extract.h"
#include "unpack/commit_journal.h"
#include "unpack/link_check.h"
#include "unpack/safe_name.h"
#include "unpack/unpacked_size.h"

namespace {

void* heapAlloc(uint32_t size) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size ? size : 1); }
void heapFree(void* block) { HeapFree(GetProcessHeap(), 0, block); }

int exitFor(CabinetStatus status, const Cabinet& cabinet) {
  switch (status) {
    case cabOk: return exitOk;
    case cabSinkFailed: return cabinet.sinkCode;
    case cabOutOfMemory: return exitOutOfMemory;
    default: return exitDamaged;
  }
}

// The file's name in the cabinet as a path below the target folder (in
// its "\\?\" form): UTF-8 or ANSI as its attribute says, '/' turned into
// '\'. False when the name does not decode, could leave the folder, or the
// path is too long.
bool targetPath(Unpacker* u, const CabinetFile& file, wchar_t* out) {
  wchar_t name[cabinetNameWidth * 2];
  if (!toWide(file.name, (file.attributes & cabFileNameIsUtf8) ? CP_UTF8 : CP_ACP, name, cabinetNameWidth * 2))
    return false;
  for (wchar_t* p = name; *p; ++p) {
    if (*p == '/') *p = '\\';
  }
  wideCopy(u->detail, pathCapacity, name);
  NameProblem problem = nameProblem(name);
  if (problem == nameDevice) wideAppend(u->detail, pathCapacity, L"\nWindows keeps this name for a device.");
  if (problem != nameOk) return false;
  // Names ending like the extractor's own files are kept for its own use.
  if (isWorkName(name)) return false;
  const wchar_t* target = u->longTarget;
  out[0] = 0;
  return wideAppend(out, pathCapacity, target) &&
         (target[wideLength(target) - 1] == '\\' || wideAppend(out, pathCapacity, L"\\")) &&
         wideAppend(out, pathCapacity, name);
}

// Remembers what failed; a path is shown as the user knows it, without
// the "\\?\" of its long form.
int failWrite(Unpacker* u, const wchar_t* what) {
  u->error = GetLastError();
  if (wideStartsWithNoCase(what, L"\\\\?\\") && what[4] && what[5] == ':') what += 4;
  wideCopy(u->detail, pathCapacity, what);
  return exitWriteFailed;
}

int beginFile(void* context, uint32_t, const CabinetFile& file) {
  Unpacker* u = static_cast<Unpacker*>(context);
  if (!targetPath(u, file, u->path)) return exitUnsafeName;
  // The folders of a name such as "sub\file.txt".
  wchar_t folder[pathCapacity];
  wideCopy(folder, pathCapacity, u->path);
  int cut = wideLength(folder);
  while (cut > 0 && folder[cut - 1] != '\\') --cut;
  folder[cut > 0 ? cut - 1 : 0] = 0;
  if (!createFolders(folder, &u->items)) return failWrite(u, folder);
  u->file = createPartFile(&u->items, u->path, u->partPath);
  if (u->file == INVALID_HANDLE_VALUE) {
    u->file = nullptr;
    if (GetLastError() == ERROR_NOT_ENOUGH_MEMORY) return exitOutOfMemory;
    return failWrite(u, u->path);
  }
  return 0;
}

int writeFile(void* context, const uint8_t* data, uint32_t length) {
  Unpacker* u = static_cast<Unpacker*>(context);
  DWORD written = 0;
  if (!WriteFile(u->file, data, length, &written, nullptr) || written != length) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
    return failWrite(u, u->path);
  }
  return 0;
}

int endFile(void* context, uint32_t, const CabinetFile& file) {
  Unpacker* u = static_cast<Unpacker*>(context);
  FILETIME local, utc;
  if (DosDateTimeToFileTime(file.date, file.time, &local) && LocalFileTimeToFileTime(&local, &utc))
    SetFileTime(u->file, &utc, nullptr, &utc);
  BOOL closed = CloseHandle(u->file);
  u->file = nullptr;
  if (!closed) return failWrite(u, u->path);
  DWORD attributes = file.attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                        FILE_ATTRIBUTE_ARCHIVE);
  // Read-only goes on last: on some file systems (Wine's among them) a file
  // that is already read-only no longer takes its other attribute bits.
  DWORD others = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  SetFileAttributesW(u->partPath, others ? others : FILE_ATTRIBUTE_NORMAL);
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(u->partPath, attributes);
  return 0;
}

int progress(void* context, uint32_t done) {
  Unpacker* u = static_cast<Unpacker*>(context);
  if (u->progress && !u->progress(u->progressContext, done, u->total)) return exitCancelled;
  return 0;
}

}  // namespace

int openPackageCabinet(Unpacker* u, const char* password, int passwordLength) {
  closePackageCabinet(u);
  const StreamCipher* cipher = nullptr;
  if (u->info.encrypted) {
    packageCipherSetup(&u->cipher, password, static_cast<size_t>(passwordLength));
    cipher = &u->cipher.stream;
  }
  CabinetStatus status = openCabinet(&u->cabinet, u->source, u->info.cabinetOffset, cipher, heapAlloc, heapFree);
  u->cabinetOpen = true;
  if (status == cabNotCabinet && u->info.encrypted) return exitPassword;
  return exitFor(status, u->cabinet);
}

int unpackFiles(Unpacker* u) {
  // Every name is checked before the first byte is written, and so is
  // every folder and file on its way below the target: a link there
  // (planted by someone else in a folder others may write to) could lead
  // a write, or the setting aside of a replaced file, outside it.
  // The long form ends in '\\' (as a drive's root does anyway), so that
  // names below it are simply appended.
  int rootLength = 0;
  if (longPathForm(u->target, u->longTarget, pathCapacity)) rootLength = wideLength(u->longTarget);
  if (!rootLength || (u->longTarget[rootLength - 1] != '\\' && !wideAppend(u->longTarget, pathCapacity, L"\\")))
    return exitWriteFailed;
  u->total = 0;
  for (uint32_t i = 0; i < u->cabinet.header.fileCount; ++i) {
    wchar_t path[pathCapacity];
    if (!targetPath(u, u->cabinet.files[i], path)) return exitUnsafeName;
    int link = linkOnTheWay(path, wideLength(u->longTarget));
    if (link) {
      path[link] = 0;
      SetLastError(ERROR_SUCCESS);
      failWrite(u, path);
      wideAppend(u->detail, pathCapacity, L" is a link");
      return exitWriteFailed;
    }
    u->total += u->cabinet.files[i].size;
  }
  // Files that cannot fit are refused before anything is created.
  uint64_t available = 0;
  if (volumeFreeSpace(u->target, &available) && unpackedSize(u->cabinet) > available) {
    SetLastError(ERROR_DISK_FULL);
    return failWrite(u, u->target);
  }
  // An extraction into the target that was killed is finished or undone
  // first; then this one keeps its own journal there.
  wchar_t* failed = u->partPath;
  failed[0] = 0;
  if (!createFolders(u->longTarget, &u->items) || !recoverTarget(u->longTarget, failed) ||
      !startJournal(&u->items, u->longTarget)) {
    int code = failWrite(u, failed[0] ? failed : u->target);
    removeItems(&u->items);
    return code;
  }
  CabinetSink sink{u, beginFile, writeFile, endFile, progress};
  int code = exitFor(extractCabinet(&u->cabinet, sink), u->cabinet);
  if (u->file) {
    CloseHandle(u->file);
    u->file = nullptr;
  }
  if (code == exitOk && !commitFiles(&u->items, failed)) code = failWrite(u, failed);
  if (code != exitOk) removeItems(&u->items);
  endJournal(&u->items);
  return code;
}

int existingFileCount(Unpacker* u) {
  if (!longPathForm(u->target, u->longTarget, pathCapacity)) return 0;
  int count = 0;
  for (uint32_t i = 0; i < u->cabinet.header.fileCount; ++i) {
    wchar_t path[pathCapacity];
    if (!targetPath(u, u->cabinet.files[i], path)) continue;
    DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
  }
  return count;
}

void closePackageCabinet(Unpacker* u) {
  if (u->cabinetOpen) closeCabinet(&u->cabinet);
  u->cabinetOpen = false;
}
