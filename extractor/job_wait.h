// Runs the package's command in a job of its own and waits until the
// command and every process it started have ended, and no longer.
#pragma once

#include <windows.h>

typedef BOOL(WINAPI* CreateProcessFn)(const wchar_t*, wchar_t*, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*, BOOL,
                                      DWORD, void*, const wchar_t*, STARTUPINFOW*, PROCESS_INFORMATION*);

// Starts the process of `application` with `line` through `createProcess`
// (suspended, in a new job) in `folder` and waits for it and the processes
// it starts. A console host the system starts for a console command, and
// the shell that Wine starts as the desktop's process for the first program
// to use the desktop, join the job too but are not waited for: they serve
// the command and outlive it (the shell lives as long as the desktop).
// Without a job (the package may run in one that forbids nesting) only the
// command is waited for. False when the process could not be started;
// otherwise *exitCode is the command's exit code.
bool runAndWait(CreateProcessFn createProcess, const wchar_t* application, wchar_t* line, const wchar_t* folder,
                DWORD* exitCode);

// Waits for a process that the shell started (already running): it joins
// a new job where the system allows it, so that what it starts from then
// on is waited for too; otherwise only the process itself is. Takes over
// `process` and closes it; *exitCode is its exit code.
void waitForStarted(HANDLE process, DWORD* exitCode);
