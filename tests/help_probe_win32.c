/* Opens a help file at a context the way the wizard's Help button does,
   leaves the viewer up for a moment (long enough for a screenshot), then
   closes it again so no viewer outlives the test.
   usage: help_probe FILE.hlp CONTEXT [SECONDS] */
#include <windows.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  HWND owner = CreateWindowA("STATIC", "help probe", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL, NULL, NULL);
  BOOL ok = WinHelpA(owner, argv[1], HELP_CONTEXT, (ULONG_PTR)atoi(argv[2]));
  Sleep(argc > 3 ? 1000 * atoi(argv[3]) : 3000);
  WinHelpA(owner, argv[1], HELP_QUIT, 0);
  Sleep(500);
  DestroyWindow(owner);
  return ok ? 0 : 1;
}
