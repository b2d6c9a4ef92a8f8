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
bool cliCanRead(const char* path, int* detail);
// Replaces `to` by `from` (same folder).
bool cliRename(const char* from, const char* to, int* detail);
bool cliStderrIsTerminal();
// The system's text for an error detail reported by the callbacks above.
std::string cliErrorText(int detail);
