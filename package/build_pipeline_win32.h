// The build thread: gathers the Files page's list, compresses it into one
// LZX cabinet, encrypts that when asked, writes the package, and reports
// into the Summary page's controls (builder/res/resource.h) as it goes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "package/progress.h"

struct AppState;

// One cabinet at `cabinetPath` of every path in `fileList` (NUL-separated,
// ended by an empty string), each under its bare name, LZX with a 2 MB
// window. `sizeLimit` bounds the cabinet and its folder. 0 on success,
// otherwise the cabinet writer's error code (errUserAbort after a stop).
int compressToCabinet(const char* cabinetPath, uint32_t sizeLimit, const char* fileList,
                      ProgressFn progress, void* progressArgument);

// The progress function of the build, with the AppState as argument: 1 once
// a stop was requested, else moves the progress bar to bytesDone / 1024.
int reportProgress(void* appState, uint32_t bytesDone);

// The build thread's routine; the argument is the AppState. Always 0.
DWORD WINAPI runBuild(LPVOID appState);
