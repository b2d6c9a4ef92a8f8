/* Stand-in stub until the real extractor is built: it says so plainly
   instead of failing silently. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
  MessageBoxA(NULL, "This package has no working extractor yet.", "Tolvex package", MB_OK | MB_ICONSTOP);
  return 1;
}
