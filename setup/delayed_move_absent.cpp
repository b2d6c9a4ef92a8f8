// For the test build of the uninstaller: a system without a delayed move,
// so that every scheduled deletion goes through WININIT.INI.
#include "setup/delete_at_restart.h"

MoveFileExFn lookupDelayedMove(HMODULE* library) {
  *library = nullptr;
  return nullptr;
}
