// Drives a running Tolvex.exe from outside, as a user would: finds the
// wizard and its pages, presses buttons, types into fields, reads and
// answers message boxes and file dialogs, and takes screenshots. It talks
// to the other process only through window messages the system carries
// across processes (button presses, WM_SETTEXT / WM_GETTEXT, WM_CHAR,
// PSM_* messages without pointers).
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace gui {

// Converts a path of the build machine (/work/...) into the one Wine sees.
inline std::string windowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Keeps this thread's own windows (the help-viewer stand-in) answering while
// the test waits, and polls `done` every 20 ms until it holds or time is up.
inline bool waitFor(const std::function<bool()>& done, DWORD milliseconds = 15000) {
  DWORD start = GetTickCount();
  for (;;) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (done()) return true;
    if (GetTickCount() - start > milliseconds) return false;
    Sleep(20);
  }
}

inline void pause(DWORD milliseconds) {
  waitFor([] { return false; }, milliseconds);
}

inline std::string windowText(HWND window) {
  char text[4096] = "";
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                      &result);
  return text;
}

inline std::string className(HWND window) {
  char name[128] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

// The texts of every static child of a dialog, joined by newlines: what a
// message box says.
inline std::string dialogText(HWND dialog) {
  std::string text;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (lstrcmpiA(className(child).c_str(), "Static") != 0) continue;
    std::string part = windowText(child);
    if (part.empty()) continue;
    if (!text.empty()) text += "\n";
    text += part;
  }
  return text;
}

// Writes the screen area `area` as a 24-bit BMP file.
inline bool screenshot(const RECT& area, const std::string& path) {
  int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  int rowSize = (width * 3 + 3) / 4 * 4;
  std::vector<char> pixels(static_cast<size_t>(rowSize) * height);
  GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  std::fwrite(&file, sizeof file, 1, out);
  std::fwrite(&info, sizeof info, 1, out);
  std::fwrite(pixels.data(), 1, pixels.size(), out);
  return std::fclose(out) == 0;
}

// The test's own Wine desktop: a virtual screen of 1024 x 768 in a window of
// its own, where Wine draws captions and frames, so screenshots show the
// wizard as a user sees it. Call before this thread makes any window; the
// programs the Wizard starts join it.
constexpr char desktopName[] = "tolvexgui";

inline void joinTestDesktop() {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Explorer\\Desktops", 0, nullptr, 0, KEY_WRITE, nullptr,
                      &key, nullptr) == ERROR_SUCCESS) {
    RegSetValueExA(key, desktopName, 0, REG_SZ, reinterpret_cast<const BYTE*>("1024x768"), 9);
    RegCloseKey(key);
  }
  HDESK desktop = CreateDesktopA(desktopName, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (desktop) SetThreadDesktop(desktop);
}

// Stands in for the help viewer: WinHelpA looks for a window of the class
// "MS_WINHELP" and hands it each request as WM_COPYDATA, so this window sees
// exactly what the program asked for (command, context, help file).
class HelpViewer {
 public:
  struct Request {
    unsigned command;
    unsigned long context;
    std::string file;
  };

  HelpViewer() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "MS_WINHELP";
    RegisterClassA(&windowClass);
    window_ = CreateWindowA("MS_WINHELP", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~HelpViewer() { DestroyWindow(window_); }

  std::vector<Request> requests;

 private:
  // The request block: size, command, data, reserved, offset of the file
  // name, offset of extra data.
  struct Block {
    WORD size;
    WORD command;
    LONG data;
    LONG reserved;
    WORD fileOffset;
    WORD dataOffset;
  };

  static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
      HelpViewer* self = reinterpret_cast<HelpViewer*>(GetWindowLongPtrA(window, GWLP_USERDATA));
      const COPYDATASTRUCT* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      if (self && copy->cbData >= sizeof(Block)) {
        const Block* block = static_cast<const Block*>(copy->lpData);
        Request request = {block->command, static_cast<unsigned long>(block->data), ""};
        if (block->fileOffset && block->fileOffset < copy->cbData)
          request.file.assign(static_cast<const char*>(copy->lpData) + block->fileOffset,
                              strnlen(static_cast<const char*>(copy->lpData) + block->fileOffset,
                                      copy->cbData - block->fileOffset));
        self->requests.push_back(request);
      }
      return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }

  HWND window_;
};

// Runs a console program to its end; its exit code (or -1), with what it
// wrote to its standard output and error in `output`.
inline int runProgram(const std::string& commandLine, std::string* output) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                &startup, &process);
  CloseHandle(writeEnd);
  if (!started) {
    CloseHandle(readEnd);
    return -1;
  }
  char chunk[4096];
  DWORD got;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0) output->append(chunk, got);
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

// The keyboard focus and the active window of `window`'s thread (another
// process's thread too).
inline GUITHREADINFO threadInfo(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
  return info;
}
inline HWND focusOf(HWND window) { return threadInfo(window).hwndFocus; }
inline HWND activeOf(HWND window) { return threadInfo(window).hwndActive; }

// A key pressed and let go on the keyboard: it goes to the window that has
// the focus in the foreground window.
inline void pressKey(WORD key) {
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[1].ki.wVk = key;
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, input, sizeof(INPUT));
}

// A file of the tests' artifacts folder (a Unix path), which is made when missing.
inline std::string artifactPath(const std::string& unixFolder, const std::string& name) {
  std::string folder = windowsPath(unixFolder);
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder + "\\" + name;
}

inline void removeTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string full = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        removeTree(full);
      else
        DeleteFileA(full.c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

enum class Page { none, welcome, files, options, summary };

// Wizard buttons by their control ids in the property sheet.
constexpr int backButton = 0x3023;
constexpr int nextButton = 0x3024;
constexpr int finishButton = 0x3025;

class Wizard {
 public:
  ~Wizard() { close(); }

  // The program gets `folder` as its temporary folder, so the test can see
  // every temporary file it leaves.
  void useTempFolder(const std::string& folder) { tempFolder_ = folder; }

  // Starts `program` with `arguments` (appended after a space when given)
  // and, unless told otherwise, waits for its wizard window.
  bool start(const std::string& program, const std::string& arguments = "", bool waitForWizard = true) {
    std::string commandLine = "\"" + program + "\"";
    if (!arguments.empty()) commandLine += " " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string desktop = desktopName;
    startup.lpDesktop = &desktop[0];
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    std::vector<char> environment;
    if (!tempFolder_.empty()) {
      // This process's environment with TMP and TEMP replaced.
      char* block = GetEnvironmentStringsA();
      for (const char* entry = block; *entry; entry += std::strlen(entry) + 1) {
        if (_strnicmp(entry, "TMP=", 4) == 0 || _strnicmp(entry, "TEMP=", 5) == 0) continue;
        environment.insert(environment.end(), entry, entry + std::strlen(entry) + 1);
      }
      FreeEnvironmentStringsA(block);
      for (const char* name : {"TMP=", "TEMP="}) {
        std::string entry = name + tempFolder_;
        environment.insert(environment.end(), entry.begin(), entry.end());
        environment.push_back('\0');
      }
      environment.push_back('\0');
    }
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                        environment.empty() ? nullptr : environment.data(), nullptr, &startup, &process_))
      return false;
    started_ = true;
    return !waitForWizard || attach();
  }

  // Waits for the wizard window, which shows once its first page is made.
  bool attach() {
    return waitFor([&] { return (window_ = findWindow([&](HWND w) { return isWizard(w); })) != nullptr; });
  }

  HWND window() const { return window_; }
  DWORD processId() const { return process_.dwProcessId; }

  HWND page() const {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window_, PSM_GETCURRENTPAGEHWND, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    return reinterpret_cast<HWND>(result);
  }

  Page pageKind() const {
    HWND p = page();
    if (!p) return Page::none;
    if (GetDlgItem(p, 1022)) return Page::welcome;
    if (GetDlgItem(p, 1012)) return Page::files;
    if (GetDlgItem(p, 1019)) return Page::options;
    if (GetDlgItem(p, 1055)) return Page::summary;
    return Page::none;
  }

  bool waitForPage(Page kind) {
    return waitFor([&] { return pageKind() == kind; });
  }

  HWND control(int id) const { return GetDlgItem(page(), id); }
  HWND button(int id) const { return GetDlgItem(window_, id); }
  bool buttonEnabled(int id) const {
    HWND b = button(id);
    return b && IsWindowVisible(b) && IsWindowEnabled(b);
  }

  // PSBTN_BACK, PSBTN_NEXT, PSBTN_FINISH, PSBTN_CANCEL, PSBTN_HELP.
  void press(int which) { PostMessageA(window_, PSM_PRESSBUTTON, which, 0); }
  void click(int id) { PostMessageA(control(id), BM_CLICK, 0, 0); }
  bool checked(int id) const { return SendMessageA(control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

  void setText(int id, const std::string& text) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000,
                        &result);
  }
  // Types into a field key by key, as the keyboard would.
  void type(int id, const std::string& text) {
    HWND field = control(id);
    for (char c : text) {
      DWORD_PTR result = 0;
      SendMessageTimeoutA(field, WM_CHAR, static_cast<unsigned char>(c), 1, SMTO_ABORTIFHUNG, 5000, &result);
    }
  }
  std::string text(int id) const { return windowText(control(id)); }
  int listCount(int id) const { return static_cast<int>(SendMessageA(control(id), LVM_GETITEMCOUNT, 0, 0)); }

  // Chooses command `command` of a page's pop-up menu as the menu would.
  void menuCommand(int command) { PostMessageA(page(), WM_COMMAND, MAKEWPARAM(command, 0), 0); }

  // A visible dialog of the program other than the wizard that `accept`
  // likes (a message box, a file dialog), or null after the time is up.
  HWND waitForDialog(const std::function<bool(HWND)>& accept, DWORD milliseconds = 15000) {
    HWND found = nullptr;
    waitFor([&] { return (found = findWindow([&](HWND w) {
                            return w != window_ && className(w) == "#32770" && IsWindowVisible(w) && accept(w);
                          })) != nullptr; },
            milliseconds);
    return found;
  }
  HWND waitForMessageBox(DWORD milliseconds = 15000) {
    return waitForDialog([](HWND w) { return !dialogText(w).empty() && !GetDlgItem(w, 0x480) && !GetDlgItem(w, 0x47c); },
                         milliseconds);
  }
  // Answers a dialog with IDOK, IDYES, IDNO or IDCANCEL.
  static void answer(HWND dialog, int id) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }

  bool waitForExit(DWORD milliseconds = 15000) {
    return waitFor([&] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }, milliseconds);
  }

  // Cancel, answering no questions; then makes sure the process is gone.
  void close() {
    if (!started_) return;
    if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) {
      press(PSBTN_CANCEL);
      if (!waitForExit(5000)) TerminateProcess(process_.hProcess, 1);
      WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    started_ = false;
  }

  bool shoot(const std::string& path) const {
    RECT area;
    return GetWindowRect(window_, &area) && screenshot(area, path);
  }

 private:
  bool isWizard(HWND w) const {
    return className(w) == "#32770" && IsWindowVisible(w) && windowText(w) == "Tolvex 1.10" &&
           PropSheet_GetTabControl(w) != nullptr;
  }

  struct Search {
    DWORD process;
    const std::function<bool(HWND)>* accept;
    HWND found;
  };

  static BOOL CALLBACK collectWindow(HWND w, LPARAM p) {
    Search* s = reinterpret_cast<Search*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == s->process && (*s->accept)(w)) {
      s->found = w;
      return FALSE;
    }
    return TRUE;
  }

  HWND findWindow(const std::function<bool(HWND)>& accept) const {
    Search search = {process_.dwProcessId, &accept, nullptr};
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  PROCESS_INFORMATION process_ = {};
  std::string tempFolder_;
  bool started_ = false;
  HWND window_ = nullptr;
};

}  // namespace gui
