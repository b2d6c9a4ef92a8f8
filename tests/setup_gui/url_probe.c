/* Stands in for the web browser in the setup GUI tests: writes the command
   line it was started with into url_probe.txt beside itself and ends. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR arguments, int show) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
  (void)instance; (void)previous; (void)arguments; (void)show;
  while (length > 0 && path[length - 1] != '\\') --length;
  if (length == 0 || length + 14 >= MAX_PATH) return 1;
  lstrcpyA(path + length, "url_probe.txt");
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const char* line = GetCommandLineA();
  DWORD written = 0;
  WriteFile(file, line, (DWORD)lstrlenA(line), &written, NULL);
  CloseHandle(file);
  return 0;
}
