// The setup GUI tests' fresh state and readers.
#include "setup_fixture.h"

#include <objbase.h>
#include <shlobj.h>

#include <cstring>

#include "../support/win32_files.h"

// Gives each test case a fresh machine state, drives the setup program through its windows, and
// reads back the files, registry keys and shortcuts it leaves. The free functions do the plain
// Win32 work; the string readers return "<missing>" for what is not there, so a comparison fails
// with a readable text. The fixture methods build on them and share program_ and caseFolder_.
// SetUp must run before makeSource or target() is used, and start must set program_ before the
// dialogs are awaited and answered.
const char setupCaption[] = "Merivel Tolvex 1.10";

namespace {
const char uninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Merivel Tolvex 1.10";
const char sessionManagerKey[] = "System\\CurrentControlSet\\Control\\Session Manager";
const char* const programFiles[] = {"Tolvex.exe", "Tolvex.hlp", "Tolvex.cnt", "manual.html", "license.txt", "history.txt"};

// Windows folders that the shell opens for the Start-menu folder.
BOOL CALLBACK closeMenuFolderWindow(HWND window, LPARAM) {
  // Zero-filled, so a window without a title gives an empty text and matches nothing.
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  // Setup's own windows are titled "Merivel Tolvex 1.10" and contain the folder's name too, hence
  // the second test. Posting instead of sending keeps the enumeration from waiting for a busy
  // window.
  if (std::strstr(text, "Tolvex 1.10") && !std::strstr(text, "Merivel")) PostMessageA(window, WM_CLOSE, 0, 0);
  return TRUE;
}
}  // namespace

// Wine shows the Unix root as drive Z:, so "/build/setup.exe" becomes "Z:\build\setup.exe". The
// path must be absolute, as the drive is simply put in front.
std::string builtProgram(const char* unixPath) {
  std::string path = std::string("Z:") + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

bool fileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so without the first test a
  // missing path would count as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string readFile(const std::string& path) {
  // Sharing for writing lets this open a file that another process still holds open for writing.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  // Content is taken byte for byte, with line ends and zeros kept. An empty file gives "", which
  // differs from "<missing>".
  std::string content(GetFileSize(file, nullptr), '\0');
  DWORD got = 0;
  if (!content.empty()) ReadFile(file, &content[0], static_cast<DWORD>(content.size()), &got, nullptr);
  CloseHandle(file);
  return content;
}

void writeFile(const std::string& path, const std::string& content) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // A fatal assertion only leaves this function; the calling test goes on with the failure
  // recorded.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}

void removeTree(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      // Following these two would recurse into the same folder without end, or climb into the
      // parent.
      if (name == "." || name == "..") continue;
      std::string entry = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        removeTree(entry);
      } else {
        // DeleteFileA refuses read-only files, so the attributes are reset first.
        SetFileAttributesA(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(entry.c_str());
      }
    } while (FindNextFileA(search, &found));
    // The search handle keeps the folder in use, so it is closed before the folder is removed.
    FindClose(search);
  }
  // Works only on an empty folder, hence contents first. Failures are not reported; a caller that
  // depends on the removal checks folderExists afterwards, as SetUp does.
  RemoveDirectoryA(path.c_str());
}

bool keyExists(HKEY root, const std::string& key) {
  HKEY opened;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

std::string readString(HKEY root, const std::string& key, const char* value) {
  HKEY opened;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return "<missing>";
  char data[1024] = {};
  // One byte is held back so that the text ends in a zero even if the value was stored without
  // one.
  DWORD size = sizeof data - 1, type = 0;
  LONG result = RegQueryValueExA(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(opened);
  // A value of another type, or one longer than the buffer, also counts as missing.
  if (result != ERROR_SUCCESS || type != REG_SZ) return "<missing>";
  return data;
}

void deleteKeyTree(HKEY root, const std::string& key) {
  HKEY opened;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) return;
  std::vector<std::string> subkeys;
  char name[256];
  // Names are collected before anything is deleted. Deleting "A" at index 0 would move "B" to
  // index 0 while the loop goes on to 1, and "B" would be skipped.
  for (DWORD i = 0; RegEnumKeyA(opened, i, name, sizeof name) == ERROR_SUCCESS; ++i) subkeys.push_back(name);
  // RegDeleteKeyA does not delete a key that still has subkeys, so the children go first.
  for (const std::string& subkey : subkeys) deleteKeyTree(opened, subkey);
  RegCloseKey(opened);
  RegDeleteKeyA(root, key.c_str());
}

std::string dumpKeyTree(HKEY root, const std::string& key) {
  HKEY opened;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return "<missing>";
  std::string text = "[" + key + "]\n";
  char name[256];
  BYTE data[2048];
  for (DWORD i = 0;; ++i) {
    // RegEnumValueA overwrites both sizes with the actual lengths, so they must be reset for each
    // value.
    DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
    if (RegEnumValueA(opened, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS) break;
    // The type number tells apart values with equal bytes but different types. String data
    // normally includes its closing zero, which stays in the dump.
    text += std::string(name, nameSize) + " (" + std::to_string(type) + ") = " +
            std::string(reinterpret_cast<char*>(data), dataSize) + "\n";
  }
  std::vector<std::string> subkeys;
  for (DWORD i = 0; RegEnumKeyA(opened, i, name, sizeof name) == ERROR_SUCCESS; ++i) subkeys.push_back(name);
  RegCloseKey(opened);
  // Recursion starts from the root with the full path, so each "[...]" heading names the whole
  // key.
  for (const std::string& subkey : subkeys) text += dumpKeyTree(root, key + "\\" + subkey);
  return text;
}

std::string dumpFolderTree(const std::string& folder) {
  if (!folderExists(folder)) return "<missing>";
  std::string text;
  for (const std::string& name : testfiles::listFolder(folder + "\\")) {
    std::string entry = folder + "\\" + name;
    // A subfolder "a" gives the line "a\" followed directly by its contents; an empty one adds
    // nothing after that line.
    if (folderExists(entry))
      text += name + "\\\n" + dumpFolderTree(entry);
    else
      text += name + ": " + readFile(entry) + "\n";
  }
  return text;
}

std::string programsMenuFolder() {
  char path[MAX_PATH] = {};
  // FALSE asks the shell not to create the folder if it is absent.
  SHGetSpecialFolderPathA(nullptr, path, CSIDL_COMMON_PROGRAMS, FALSE);
  return path;
}

std::string wininitPath() {
  char path[MAX_PATH] = {};
  GetWindowsDirectoryA(path, MAX_PATH);
  return std::string(path) + "\\WININIT.INI";
}

std::vector<std::string> pendingDeletions() {
  std::vector<std::string> paths;
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, sessionManagerKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return paths;
  std::vector<char> data(65536);
  // The last two bytes are never filled and stay zero, so the last string ends inside the buffer.
  DWORD size = static_cast<DWORD>(data.size() - 2), type = 0;
  if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
      ERROR_SUCCESS) {
    // Pairs of "source", "new name"; an empty new name means delete.
    std::vector<std::string> items;
    for (size_t at = 0; at < size;) {
      std::string item(&data[at]);
      items.push_back(item);
      at += item.size() + 1;
    }
    // In that example the first two items form the pair and yield "C:\a"; the third, the list's
    // own end mark, has no partner and is dropped.
    for (size_t i = 0; i + 1 < items.size(); i += 2) {
      if (!items[i + 1].empty()) continue;
      std::string path = items[i];
      if (path.compare(0, 4, "\\??\\") == 0) path = path.substr(4);
      paths.push_back(path);
    }
  }
  RegCloseKey(key);
  return paths;
}

ShortcutSeen readShortcut(const std::string& linkPath) {
  ShortcutSeen seen;
  CoInitialize(nullptr);
  IShellLinkA* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    // The same object has two interfaces: IPersistFile loads the link, IShellLinkA then reads it.
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      WCHAR wide[MAX_PATH];
      MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, MAX_PATH);
      if (SUCCEEDED(file->Load(wide, STGM_READ))) {
        char text[MAX_PATH] = {};
        WIN32_FIND_DATAA found;
        // SLGP_RAWPATH returns the path as stored, with environment variables not expanded.
        link->GetPath(text, MAX_PATH, &found, SLGP_RAWPATH);
        seen.target = text;
        // Cleared so that the target cannot turn up as the description.
        text[0] = '\0';
        link->GetDescription(text, MAX_PATH);
        seen.description = text;
        seen.loaded = true;
      }
      file->Release();
    }
    link->Release();
  }
  // Comes after both interfaces are released, as COM requires.
  CoUninitialize();
  return seen;
}

// Tests may also call this themselves to start over within one case; everything an earlier install
// left is removed again.
void SetupGuiTest::SetUp() {
  deleteKeyTree(HKEY_LOCAL_MACHINE, uninstallKey);
  deleteKeyTree(HKEY_CLASSES_ROOT, ".tlh");
  deleteKeyTree(HKEY_CLASSES_ROOT, "TolvexHistoryFile");
  deleteKeyTree(HKEY_CURRENT_USER, "Software\\MRV");
  HKEY session;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, sessionManagerKey, 0, KEY_ALL_ACCESS, &session) == ERROR_SUCCESS) {
    RegDeleteValueA(session, "PendingFileRenameOperations");
    RegCloseKey(session);
  }
  removeTree(programsMenuFolder() + "\\Tolvex 1.10");
  char userPrograms[MAX_PATH] = {};
  if (SHGetSpecialFolderPathA(nullptr, userPrograms, CSIDL_PROGRAMS, FALSE))
    removeTree(std::string(userPrograms) + "\\Tolvex 1.10");
  DeleteFileA(wininitPath().c_str());
  removeTree("C:\\Program Files\\Tolvex 1.10");  // the default target
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Fails when an earlier case has made the folder already, so the result is not checked.
  CreateDirectoryA("C:\\tolvex setup tests", nullptr);
  caseFolder_ = std::string("C:\\tolvex setup tests\\") + info->test_suite_name() + " " + info->name();
  removeTree(caseFolder_);
  // Stops here if an earlier run's files could not be removed, for example because one is still in
  // use.
  ASSERT_FALSE(folderExists(caseFolder_));
  ASSERT_TRUE(CreateDirectoryA(caseFolder_.c_str(), nullptr));
}

void SetupGuiTest::TearDown() {
  closeProgram(program_);
  EnumWindows(closeMenuFolderWindow, 0);
}

void SetupGuiTest::uninstallCompletely(DWORD exitMilliseconds) {
  start(target() + "\\uninst.exe");
  confirmUninstall(exitMilliseconds);
}

// Works on program_, whether start or the test itself has set it. A wrong question stops the case
// before Yes is pressed.
void SetupGuiTest::confirmUninstall(DWORD exitMilliseconds) {
  MessageBoxSeen question = waitForBox(20000);
  ASSERT_EQ(question.text, "Do you want to remove program?");
  ASSERT_TRUE(answerMessageBox(question, IDYES));
  MessageBoxSeen done = waitForBox(20000);
  EXPECT_EQ(done.text, "Uninstall completed!");
  ASSERT_TRUE(answerMessageBox(done, IDOK));
  EXPECT_EQ(waitForExit(program_, exitMilliseconds), 0);
}

std::string SetupGuiTest::makeSource(const char* leaveOut, const std::string& program, const char* programName) {
  std::string source = caseFolder_ + "\\source";
  CreateDirectoryA(source.c_str(), nullptr);
  std::string setup = program.empty() ? builtProgram(TOLVEX_SETUP_EXE) : program;
  std::string copy = source + "\\" + programName;
  // EXPECT, not ASSERT, because fatal assertions cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(CopyFileA(setup.c_str(), copy.c_str(), FALSE)) << setup;
  for (const char* name : programFiles) {
    if (leaveOut && std::strcmp(name, leaveOut) == 0) continue;
    // Each file's text names the file, so an installed copy can be recognised by its contents.
    writeFile(source + "\\" + name, std::string("contents of ") + name + "\r\n");
  }
  return copy;
}

RunningProgram& SetupGuiTest::start(const std::string& path) {
  // program_ holds one program at a time, so the previous one is closed before it is overwritten.
  closeProgram(program_);
  program_ = startProgram(path);
  EXPECT_TRUE(program_.started) << path;
  return program_;
}

HWND SetupGuiTest::waitForInstallDialog(DWORD milliseconds) {
  // Setup's message boxes have the same caption and window class as this dialog, so a control's id
  // is passed as well.
  return waitForWindow(program_, setupCaption, "#32770", milliseconds, idStepCopy);
}

void SetupGuiTest::chooseFolder(HWND dialog, const std::string& folder, bool save) {
  pressButton(GetDlgItem(dialog, idDirectory));
  HWND chooser = waitForWindow(program_, "Select Directory", "#32770", 10000);
  ASSERT_TRUE(chooser) << "no Select Directory dialog";
  // The same number as idStepCopy, but here it is the chooser's path field.
  HWND field = GetDlgItem(chooser, 1002);
  ASSERT_TRUE(field);
  // Typed once the dialog shows its folder, as a user would.
  ASSERT_TRUE(waitUntil([&] { return !windowText(field).empty(); }, 10000));
  setWindowText(field, folder);
  // Leaves the chooser time to react to the text; the next check then catches a path it has
  // changed back.
  Sleep(300);
  EXPECT_EQ(windowText(field), folder) << "the typed path was replaced";
  pressButton(GetDlgItem(chooser, save ? IDOK : IDCANCEL));
  ASSERT_TRUE(waitForWindowGone(chooser, 10000)) << "Select Directory did not close";
}

MessageBoxSeen SetupGuiTest::waitForBox(DWORD milliseconds) {
  return waitForMessageBox(program_, setupCaption, milliseconds, idStepCopy);
}

std::string SetupGuiTest::installFailing(const std::string& setup, const std::string& folder) {
  start(setup);
  HWND dialog = waitForInstallDialog();
  EXPECT_TRUE(dialog) << "no install dialog";
  // The empty text cannot match an expected error message, so the caller's comparison fails too.
  if (!dialog) return std::string();
  chooseFolder(dialog, folder);
  pressButton(GetDlgItem(dialog, idInstall));
  MessageBoxSeen box = waitForBox();
  EXPECT_TRUE(answerMessageBox(box, IDOK)) << "no message";
  // No further question or message: the process ends by itself.
  EXPECT_EQ(waitForExit(program_, 20000), 0);
  closeProgram(program_);
  return box.text;
}

void SetupGuiTest::installCompletely(const std::string& setup) {
  start(setup.empty() ? makeSource() : setup);
  HWND dialog = waitForInstallDialog();
  ASSERT_TRUE(dialog);
  chooseFolder(dialog, target());
  pressButton(GetDlgItem(dialog, idInstall));
  MessageBoxSeen box = waitForBox();
  ASSERT_EQ(box.text, "Program installed!");
  ASSERT_TRUE(answerMessageBox(box, IDOK));
  ASSERT_EQ(waitForExit(program_, 20000), 0);
  closeProgram(program_);
  // A folder window the shell opened during the install could otherwise still show the Start-menu
  // folder when a test uninstalls.
  EnumWindows(closeMenuFolderWindow, 0);
}
