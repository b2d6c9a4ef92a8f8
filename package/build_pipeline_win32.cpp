// The build thread and its cabinet step.
#include "package/build_pipeline_win32.h"

#include <commctrl.h>
#include <prsht.h>

#include <cstring>

#include "builder/app_state.h"
#include "builder/res/resource.h"
#include "cabinet/cabinet_writer.h"
#include "common/path.h"
#include "common/report_error_win32.h"
#include "package/cabinet_callbacks_win32.h"
#include "package/crypto_api_win32.h"
#include "package/package_writer.h"

namespace {

// A floor for the path buffer even when few files are listed, because writePackage is later handed
// the same memory as a byte buffer.
constexpr uint32_t fileListMinimum = 44032;
constexpr uint32_t buildSizeLimit = 0x7FFFFFFF;

// Cuts a long source to size - 1 characters and always terminates the target. `size` must be at
// least 1, since size - 1 would wrap at 0.
void copyBounded(char* target, const char* source, size_t size) {
  size_t length = std::strlen(source);
  if (length >= size) length = size - 1;
  std::memcpy(target, source, length);
  target[length] = '\0';
}

void showControl(HWND page, int id, bool visible) {
  ShowWindow(GetDlgItem(page, id), visible ? SW_SHOW : SW_HIDE);
}

// The history controls and the progress controls take turns: showing one group hides the other.
void showHistoryGroup(HWND page, bool visible) {
  showControl(page, IDC_SUMMARY_ADD_TO_HISTORY, visible);
  showControl(page, IDC_SUMMARY_JOB_NAME, visible);
  showControl(page, IDC_SUMMARY_JOB_NAME_LABEL, visible);
  showControl(page, IDC_SUMMARY_STATE, !visible);
  showControl(page, IDC_SUMMARY_PROGRESS, !visible);
}

void startProgress(HWND page, uint32_t total) {
  HWND bar = GetDlgItem(page, IDC_SUMMARY_PROGRESS);
  // The range is in units of 1024 bytes, the same that reportProgress uses for positions, so the
  // two must change together. A total of 10 MB gives a range of 10240.
  SendMessageA(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(total / 1024));
  SendMessageA(bar, PBM_SETPOS, 0, 0);
}

// A package file that opens for reading is asked about; one that does not
// (absent, or locked by another program) is not.
bool mayWritePackage(HWND page, const char* packageFile) {
  HANDLE existing = CreateFileA(packageFile, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existing == INVALID_HANDLE_VALUE) return true;
  CloseHandle(existing);
  // The fixed text takes 58 characters, so 96 extra bytes hold it and the NUL as long as the path
  // itself fits pathWidth.
  char question[pathWidth + 96];
  wsprintfA(question, "File %s already exist !\nDo you really want to overwrite it ?", packageFile);
  return MessageBoxA(page, question, programTitle, MB_ICONWARNING | MB_YESNO) == IDYES;
}

// Returns 0 when the size cannot be read, which here only spoils the range of the progress bar.
// The low 32 bits are enough because buildSizeLimit keeps the cabinet below 2 GB.
uint32_t fileSize(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD size = GetFileSize(file, nullptr);
  CloseHandle(file);
  return size == INVALID_FILE_SIZE ? 0 : size;
}

// Steps 4 to 12 of a build, once the buffer for `rows` paths exists and the
// package may be written. `cabinet` receives the temporary cabinet's path
// once it exists.
void buildPackage(AppState& state, int rows, char* fileList, char* cabinet) {
  HWND page = state.summaryPage;
  char tempFolder[MAX_PATH];
  DWORD folderLength = GetTempPathA(MAX_PATH, tempFolder);
  // When the buffer is too small, GetTempPathA returns the length it needs and no usable path, so
  // a large result is a failure too.
  if (folderLength == 0 || folderLength >= MAX_PATH) {
    reportError(page, "Error getting temp path !");
    return;
  }
  // With 0 as the number the call also creates the file, so from here on runBuild has something to
  // delete. On failure the name is emptied again to tell it there is nothing.
  if (!GetTempFileNameA(tempFolder, "mrv", 0, cabinet)) {
    cabinet[0] = '\0';
    reportError(page, "Error getting temp filename !");
    return;
  }

  HWND list = GetDlgItem(state.filesPage, IDC_FILES_LIST);
  uint32_t total = 0;
  char* next = fileList;
  for (int row = 0; row < rows; ++row) {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // A skipped row leaves `next` where it is; a gap would read as the empty string that ends the
    // list.
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)) || !item.lParam) continue;
    const FileEntry* entry = reinterpret_cast<const FileEntry*>(item.lParam);
    total += entry->size;
    // Capped so that a path and its NUL take at most pathWidth bytes, the share runBuild reserved
    // for each row.
    size_t length = strnlen(entry->path, pathWidth - 1);
    std::memcpy(next, entry->path, length);
    next += length + 1;  // the buffer is zero-filled: the NUL is there
  }

  showHistoryGroup(page, false);
  startProgress(page, total);
  SetDlgItemTextA(page, IDC_SUMMARY_STATE, "Compressing files...");

  if (compressToCabinet(cabinet, buildSizeLimit, fileList, reportProgress, &state) != 0) {
    // A stop also comes back as a nonzero code. The flag tells it from a real failure, so the user
    // sees no error for their own cancel.
    if (!state.cancelRequested) reportError(page, "Error writing to package !");
    return;
  }

  if (state.job.encrypt) {
    // This pass counts the cabinet's bytes, not those of the source files, so the bar needs a new
    // range.
    startProgress(page, fileSize(cabinet));
    SetDlgItemTextA(page, IDC_SUMMARY_STATE, "Encrypting package...");
    if (!encryptFileInPlace(state.crypto, cabinet, state.job.password, reportProgress, &state)) {
      if (!state.cancelRequested) reportError(page, "Error encrypting package !");
      return;
    }
  }

  SetDlgItemTextA(page, IDC_SUMMARY_STATE, "Writing package...");
  // The path list is no longer needed once the cabinet is made, so its buffer is lent to the
  // package writer.
  if (writePackage(state.job, cabinet, state.job.packageFile, total, reinterpret_cast<uint8_t*>(fileList))) {
    MessageBoxA(page, "Package created successfully !", programTitle, MB_ICONINFORMATION | MB_OK);
  } else {
    reportError(page, "Error writing package !");
  }
}

}  // namespace

int compressToCabinet(const char* cabinetPath, uint32_t sizeLimit, const char* fileList,
                      ProgressFn progress, void* progressArgument) {
  // builderStatus adds up the bytes in this local, so it must outlive the writer; each return
  // after creation destroys the writer first.
  BuildProgress context{progress, progressArgument, 0};
  CabinetParameters parameters{};
  CabinetError error{};
  parameters.maxCabinetSize = sizeLimit;
  parameters.folderThreshold = sizeLimit;
  copyBounded(parameters.cabinetName, fileNamePart(cabinetPath), sizeof parameters.cabinetName);
  // The full path is copied first, then folderPart cuts it down to the folder in place.
  copyBounded(parameters.cabinetPath, cabinetPath, sizeof parameters.cabinetPath);
  folderPart(parameters.cabinetPath);

  CabinetWriter* writer = cabinetCreate(&error, builderFilePlaced, builderAlloc, builderFree, builderOpen,
                                        builderRead, builderWrite, builderClose, builderSeek,
                                        builderDelete, builderTempName, &parameters, &context);
  if (!writer) return error.code;
  // Steps over each path and its NUL: for "a", "b" and the closing empty string it moves 2 bytes
  // twice and stops.
  for (const char* path = fileList; *path; path += std::strlen(path) + 1) {
    if (!cabinetAddFile(writer, path, fileNamePart(path), 0, builderNextCabinet, builderStatus,
                        builderOpenInfo, lzxCompression(21))) {
      cabinetDestroy(writer);
      return error.code;
    }
  }
  if (!cabinetFlush(writer, 0, builderNextCabinet, builderStatus)) {
    cabinetDestroy(writer);
    return error.code;
  }
  // The cabinet counts as made only if destroying the writer succeeds as well.
  return cabinetDestroy(writer) ? 0 : error.code;
}

int reportProgress(void* appState, uint32_t bytesDone) {
  AppState* state = static_cast<AppState*>(appState);
  // The 1 travels back through builderStatus as -1, which is how a stop set elsewhere reaches the
  // cabinet writer.
  if (state->cancelRequested) return 1;
  SendDlgItemMessageA(state->summaryPage, IDC_SUMMARY_PROGRESS, PBM_SETPOS, bytesDone / 1024, 0);
  return 0;
}

DWORD WINAPI runBuild(LPVOID argument) {
  AppState& state = *static_cast<AppState*>(argument);
  HWND page = state.summaryPage;
  HWND list = GetDlgItem(state.filesPage, IDC_FILES_LIST);
  int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  if (rows < 0) rows = 0;
  // One slot of pathWidth per row, plus one byte for the empty string that ends the list.
  uint32_t size = static_cast<uint32_t>(rows) * pathWidth + 1;
  if (size < fileListMinimum) size = fileListMinimum;
  // Stays empty until a temporary file exists, which the cleanup below relies on.
  char cabinet[MAX_PATH] = "";

  // LPTR zero-fills, which supplies the NUL after each path and the end of the list.
  char* fileList = static_cast<char*>(LocalAlloc(LPTR, size));
  if (!fileList) {
    reportError(page, "Error allocating memory !");
  } else if (mayWritePackage(page, state.job.packageFile)) {
    buildPackage(state, rows, fileList, cabinet);
  }

  if (fileList) LocalFree(fileList);
  // The package writer removes the temporary cabinet once it has opened it
  // and the package; after any earlier failure or a stop it is removed here.
  if (cabinet[0]) DeleteFileA(cabinet);
  showHistoryGroup(page, true);
  // After a stop the thread leaves its handle alone and posts nothing to the wizard.
  if (!state.cancelRequested) {
    // A stop confirmed just now may have taken the handle; then it is closed
    // over there.
    HANDLE own = takeBuildThread(&state);
    // Closing the handle only gives up the reference; the thread itself runs on to its return.
    if (own) CloseHandle(own);
    // Posted, not sent, so the build thread does not wait for the window's thread to handle it.
    PostMessageA(GetParent(page), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_DISABLEDFINISH);
    PostMessageA(page, buildEndedMessage, 0, 0);
  }
  return 0;
}
