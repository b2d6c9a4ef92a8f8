// The package's exit codes. When the command runs, its own exit code is
// the package's; these are the package's own outcomes. Kept in step with
// the /? text (usage_text.cpp) and the README.
#pragma once

enum ExitCode : int {
  exitOk = 0,
  exitBadCommandLine = 80,
  exitDamaged = 81,         // a CRC or a checksum does not match, or the cabinet is unreadable
  exitPassword = 82,        // the password is wrong or missing
  exitCancelled = 83,
  exitWriteFailed = 84,     // a folder or file could not be created or written (disk full, no access)
  exitUnsafeName = 85,      // a file name would leave the target folder
  exitCommandFailed = 86,   // the command could not be started
  exitOutOfMemory = 87,
};
