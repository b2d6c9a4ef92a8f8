// The cabinet writer's file callbacks for the CLI, over the platform's own
// file calls (file_callbacks_posix.cpp natively, file_callbacks_win32.cpp in
// the Windows build). Every verb that writes or reads files through the
// writer's conventions shares them. The context argument is unused.
#pragma once

#include <cstdint>
#include <string>

#include "cabinet/cabinet_writer.h"
#include "cli/open_file.h"

CabinetHandle cliOpenFn(const char* path, int flags, int permission, int* detail, void* context);
int cliReadFn(CabinetHandle handle, void* buffer, uint32_t count, int* detail, void* context);
int cliWriteFn(CabinetHandle handle, const void* buffer, uint32_t count, int* detail, void* context);
int cliCloseFn(CabinetHandle handle, int* detail, void* context);
int64_t cliSeekFn(CabinetHandle handle, int64_t distance, int origin, int* detail, void* context);
int cliDeleteFn(const char* path, int* detail, void* context);
// A fresh name in the system's temporary folder.
int cliTempNameFn(char* buffer, int size, void* context);
// A fresh name in `folder` (empty, or ending in its separator).
int cliTempNameIn(const char* folder, char* buffer, int size);
// Opens a source for reading; its modification time as local MS-DOS date
// and time (clamped to 1980..2107), its attributes as cabinet attributes.
CabinetHandle cliOpenInfoFn(const char* path, uint16_t* date, uint16_t* time, uint16_t* attributes, int* detail,
                            void* context);

// What a verb needs around those callbacks.
enum CliFileKind { cliMissing, cliRegularFile, cliDirectory, cliOtherFile };
CliFileKind cliFileKind(const char* path, uint64_t* size);
// What a path names itself, a link not followed: for outputs, which are
// written only as regular files.
enum CliPathKind { pathMissing, pathRegular, pathFolder, pathLink, pathDevice, pathFifo, pathOther };
CliPathKind cliPathKind(const char* path);
// Creates `path` as a new file, open for reading and writing: never an
// existing file, never through a link (O_CREAT|O_EXCL|O_NOFOLLOW, on
// Windows CREATE_NEW). A private file is readable by its owner only.
// *exists tells a name already taken from other failures.
CabinetHandle cliCreateNew(const char* path, bool privateFile, int* detail, bool* exists);
// The size and modification time of an open file, to tell whether it
// changed between two looks.
struct FileStamp {
  uint64_t size = 0;
  int64_t modified = 0;  // in the platform's finest unit
  bool operator==(const FileStamp& other) const { return size == other.size && modified == other.modified; }
};
bool cliFileStamp(CabinetHandle handle, FileStamp* stamp);
bool cliCanRead(const char* path, int* detail);
// Replaces `to` by `from` (same folder).
bool cliRename(const char* from, const char* to, int* detail);
bool cliStderrIsTerminal();
// The system's text for an error detail reported by the callbacks above.
std::string cliErrorText(int detail);
