// The system's delayed move, looked up at run time: systems that lack
// MoveFileExA fall back to WININIT.INI.
#include "setup/delete_at_restart.h"

MoveFileExFn lookupDelayedMove(HMODULE* library) {
  *library = LoadLibraryA("kernel32.dll");
  if (!*library) return nullptr;
  return reinterpret_cast<MoveFileExFn>(reinterpret_cast<void*>(GetProcAddress(*library, "MoveFileExA")));
}
