// Runs the package's command after unpacking, in the extraction folder,
// and waits for it and for every process it starts.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include "extractor/job_wait.h"

typedef BOOL(WINAPI* ShellExecuteFn)(SHELLEXECUTEINFOW*);

// How the command's process is started: the system's functions, or a
// test's stand-ins that answer as the system would (an elevation that is
// required, a prompt that is refused).
struct ProcessStarter {
  CreateProcessFn createProcess;
  ShellExecuteFn shellExecute;
};

// `command` has its placeholders replaced already. A program named without
// a folder is looked for in `folder` first, then in the system folders and
// on PATH, never in the folder the package was started from.
//
// Programs (.exe, .com) start directly and batch files (.bat, .cmd) through
// the command interpreter, in a job that is waited for; a program the
// system refuses to start without administrator rights is started again
// through the shell's "runas" verb, which asks the user for them. Any other
// file (an .msi, a document) is opened as Explorer opens it, by the shell's
// "open" verb; the process that handles it is waited for, and when no
// process is handed back (a program already running took it) the command
// has succeeded.
//
// Returns the package's exit code: the command's own, or exitCommandFailed
// when it could not be started, with *error saying why (ERROR_CANCELLED:
// the user said No to the elevation prompt); *error is 0 when it ran. The
// command's environment is the package's, without TOLVEX_PASSWORD. A
// setup-API INF installation naming a bare INF of the extraction folder
// gets its full path (inf_command.h). `starter` null: the system's.
int runCommand(const wchar_t* command, const wchar_t* folder, DWORD* error, const ProcessStarter* starter = nullptr);

// The test build (TOLVEX_KILL_SEAM) answers, when TOLVEX_REFUSE_ELEVATION
// is set, as Windows does under UAC for a program that needs rights and a
// user who says No at the prompt, so that the package's message can be
// seen under Wine, which never asks; otherwise, and in release builds,
// null: the system's starter.
#ifdef TOLVEX_KILL_SEAM
const ProcessStarter* testStarter();
#else
inline const ProcessStarter* testStarter() { return nullptr; }
#endif
