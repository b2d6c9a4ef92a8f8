// Drives the package window's own controls under Wine's virtual desktop
// (started by extractor_gui_test.sh): the /? and /Z boxes, a window
// without information text, the Browse button's folder picker, the
// question before files are replaced, and a password longer than the
// prompt keeps, given to the prompt and to /Q. Screenshots are asked for as
// in extractor_gui_driver; the outcome goes to result.txt.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "extractor/resource.h"
#include "package/package_assembly.h"
#include "package/package_writer.h"
#include "support/hand_cabinet.h"
#include "support/package_window_driver.h"
#include "support/wide_files.h"

namespace {

std::wstring artifacts;
std::string failure;
std::string skipped;  // cases that could not run here, named after PASS

void fail(const std::string& why) {
  if (failure.empty()) failure = why;
}

using packageWindow::messageText;
using packageWindow::press;
using packageWindow::text;
using packageWindow::waitForWindow;

void screenshot(const char* name) { packageWindow::screenshot(artifacts, name); }

struct Started {
  PROCESS_INFORMATION process{};
  bool ok = false;
  DWORD finish() {
    DWORD code = 999;
    if (!ok) return code;
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 998);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ok = false;
    return code;
  }
};

Started start(const std::wstring& package, const std::wstring& arguments, const std::wstring& work) {
  Started s;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring line = L"\"" + package + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  s.ok = CreateProcessW(package.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, work.c_str(), &startup,
                        &s.process) != 0;
  return s;
}

// A package of two small files; encrypted with `password` when one is given.
std::wstring makePackage(const std::wstring& work, const std::wstring& name, const char* caption, const char* info,
                         const char* extractPath, const std::string* password = nullptr) {
  std::vector<uint8_t> cab = hand::cabinet({{"readme.txt", "Read me first.\r\n"}, {"data\\values.csv", "1,2,3\r\n"}});
  std::string cabinet(cab.begin(), cab.end());
  if (password && !encryptWithCryptoApi(&cabinet, *password)) {
    fail("CryptoAPI encryption failed");
    return L"";
  }
  std::wstring cabPath = work + L"\\" + name + L".cab", package = work + L"\\" + name + L".exe";
  writeAll(cabPath, cabinet);
  PackageJob job{};
  lstrcpyA(job.caption, caption);
  lstrcpyA(job.infoText, info);
  lstrcpyA(job.extractPath, extractPath);
  job.encrypt = password ? 1 : 0;
  std::vector<uint8_t> buffer(43012);
  if (!writePackage(job, narrow(cabPath).c_str(), narrow(package).c_str(), 7, buffer.data())) {
    fail("writePackage failed");
    return L"";
  }
  return package;
}

// /? titled with the package's caption and naming its own file; /Z named
// above the same usage, with exit code 80.
void driveUsageBoxes(const std::wstring& work) {
  std::wstring package = makePackage(work, L"Kit-1.2", "Kit Installer", "Kit files.", "");
  if (package.empty()) return;
  struct Case {
    const wchar_t* arguments;
    const wchar_t* first;  // what the box says first
    DWORD exitCode;
    const char* shot;
  } cases[] = {{L"/?", L"Usage: Kit-1.2.exe [/Q] [/D:folder] [/X]", 0, "extractor-usage.png"},
               {L"/Z", L"Unknown switch /Z", 80, "extractor-unknown-switch.png"}};
  for (const Case& c : cases) {
    Started s = start(package, c.arguments, work);
    if (!s.ok) return fail("the package did not start");
    HWND box = waitForWindow(L"Kit Installer", nullptr, s.process.dwProcessId);
    if (!box) {
      s.finish();
      return fail(narrow(c.arguments) + ": no box with the package's caption");
    }
    std::wstring said = messageText(box);
    if (said.rfind(c.first, 0) != 0) fail(narrow(c.arguments) + ": the box says \"" + narrow(said.substr(0, 60)) + "\"");
    if (said.find(L"Usage: Kit-1.2.exe") == std::wstring::npos) fail(narrow(c.arguments) + ": no usage with the file name");
    screenshot(c.shot);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    DWORD code = s.finish();
    if (code != c.exitCode) fail(narrow(c.arguments) + ": exit code " + std::to_string(code));
  }
}

struct ClassSearch {
  const wchar_t* kind;
  HWND found;
};

BOOL CALLBACK matchClass(HWND child, LPARAM p) {
  ClassSearch* s = reinterpret_cast<ClassSearch*>(p);
  wchar_t name[64];
  GetClassNameW(child, name, 64);
  if (lstrcmpiW(name, s->kind) != 0) return TRUE;
  s->found = child;
  return FALSE;
}

HWND findChildOfClass(HWND parent, const wchar_t* kind) {
  ClassSearch search{kind, nullptr};
  EnumChildWindows(parent, matchClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

int clientTop(HWND dialog, int id) {
  RECT area;
  GetWindowRect(GetDlgItem(dialog, id), &area);
  POINT corner = {area.left, area.top};
  ScreenToClient(dialog, &corner);
  return corner.y;
}

// The window without information text is smaller, its folder row at the
// top; Browse opens the picker at the field's folder and the folder chosen
// there (here its parent, one key Left in the tree) comes back into the
// field; Extract over a file that is there already asks once, and No
// leaves it untouched.
void driveWindow(const std::wstring& work) {
  // Near the top of the disk: Wine's picker walks only a few levels down
  // to the folder it is asked to start at.
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::wstring browseRoot = std::wstring(windows, 3) + L"tolvex-browse";
  removeTree(browseRoot);
  CreateDirectoryW(browseRoot.c_str(), nullptr);
  CreateDirectoryW((browseRoot + L"\\inner").c_str(), nullptr);
  std::wstring withInfo = makePackage(work, L"with-info", "Info package", "Some words about the package.", "");
  std::wstring package = makePackage(work, L"no-info", "No info package", "", "<WinDisk>\\tolvex-browse\\inner");
  if (package.empty() || withInfo.empty()) return;

  Started other = start(withInfo, L"", work);
  HWND informed = waitForWindow(L"Info package");
  if (!informed) return fail("no window of the package with information text");
  RECT informedArea;
  GetWindowRect(informed, &informedArea);
  int informedLabel = clientTop(informed, IDC_FOLDER_LABEL);
  PostMessageW(informed, WM_COMMAND, IDCANCEL, 0);
  other.finish();

  Started s = start(package, L"", work);
  if (!s.ok) return fail("the package did not start");
  HWND main = waitForWindow(L"No info package");
  if (!main) return fail("no window of the package without information text");
  RECT area;
  GetWindowRect(main, &area);
  if (IsWindowVisible(GetDlgItem(main, IDC_INFO))) fail("the empty information text still takes its place");
  if (area.bottom - area.top >= informedArea.bottom - informedArea.top) fail("the window did not close up");
  if (clientTop(main, IDC_FOLDER_LABEL) >= informedLabel / 2) fail("the folder row did not move up");
  screenshot("extractor-no-info.png");

  std::wstring resolved = browseRoot + L"\\inner";
  if (lstrcmpiW(text(main, IDC_FOLDER).c_str(), resolved.c_str()) != 0)
    fail("the field does not show the resolved folder: " + narrow(text(main, IDC_FOLDER)));
  press(main, IDC_BROWSE);
  HWND picker = nullptr;
  for (int i = 0; i < 100 && !picker; ++i) {
    HWND candidate = nullptr;
    while ((candidate = FindWindowExW(nullptr, candidate, L"#32770", nullptr)) != nullptr) {
      if (candidate != main && IsWindowVisible(candidate) && GetWindow(candidate, GW_OWNER) == main) break;
    }
    if (candidate && findChildOfClass(candidate, L"SysTreeView32")) picker = candidate;
    else Sleep(100);
  }
  if (!picker) return fail("Browse opened no folder picker");
  // The picker walks its tree to the start folder after it shows: wait
  // until the selected item has stayed put for half a second.
  HWND tree = findChildOfClass(picker, L"SysTreeView32");
  auto caret = [&] { return SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0); };
  LRESULT selected = caret();
  for (int i = 0, still = 0; i < 100 && still < 5; ++i) {
    Sleep(100);
    LRESULT now = caret();
    still = now == selected && now ? still + 1 : 0;
    selected = now;
  }
  screenshot("extractor-browse.png");
  PostMessageW(tree, WM_KEYDOWN, VK_LEFT, 0);
  PostMessageW(tree, WM_KEYUP, VK_LEFT, 0);
  for (int i = 0; i < 50 && caret() == selected; ++i) Sleep(100);
  press(picker, IDOK);
  for (int i = 0; i < 50 && IsWindow(picker); ++i) Sleep(100);
  if (IsWindow(picker)) return fail("the picker did not close on OK");
  for (int i = 0; i < 50 && lstrcmpiW(text(main, IDC_FOLDER).c_str(), browseRoot.c_str()) != 0; ++i) Sleep(100);
  if (lstrcmpiW(text(main, IDC_FOLDER).c_str(), browseRoot.c_str()) != 0)
    fail("the picker did not start at the field's folder or its choice did not come back: " +
         narrow(text(main, IDC_FOLDER)));

  // Two files in the target, one of them there already.
  std::wstring target = work + L"\\replace target";
  CreateDirectoryW(target.c_str(), nullptr);
  writeAll(target + L"\\readme.txt", "the user's own text");
  SetDlgItemTextW(main, IDC_FOLDER, target.c_str());
  for (int round = 0; round < 2; ++round) {
    press(main, IDOK);
    HWND question = waitForWindow(L"No info package", main);
    std::wstring expected = L"1 file in " + target + L" will be replaced.";
    if (!question || messageText(question).find(expected) == std::wstring::npos)
      return fail("no question before replacing: " + (question ? narrow(messageText(question)) : std::string("none")));
    if (round == 0) {
      screenshot("extractor-replace-question.png");
      press(question, IDNO);
      Sleep(500);
      if (readAll(target + L"\\readme.txt") != "the user's own text") fail("No replaced the file");
      if (exists(target + L"\\data")) fail("No unpacked files");
      if (!IsWindow(main)) return fail("No closed the window");
    } else {
      press(question, IDYES);
    }
  }
  HWND done = nullptr;
  for (int i = 0; i < 100 && !done; ++i) {
    HWND box = waitForWindow(L"No info package", main);
    if (box && messageText(box).find(L"unpacked to") != std::wstring::npos) done = box;
    else Sleep(100);
  }
  if (!done) return fail("no message that the files were unpacked after Yes");
  PostMessageW(done, WM_COMMAND, IDOK, 0);
  DWORD code = s.finish();
  if (code != 0) fail("exit code after Yes: " + std::to_string(code));
  if (readAll(target + L"\\readme.txt") != "Read me first.\r\n") fail("Yes did not replace the file");
  removeTree(browseRoot);
}

// A 70-character password: the prompt keeps its first 63 characters, and so
// does /Q with the whole text in TOLVEX_PASSWORD; both open a package made
// with those 63.
void driveLongPassword(const std::wstring& work) {
  std::string longPassword;
  for (int i = 0; i < 70; ++i) longPassword += static_cast<char>('a' + i % 26);
  std::string kept = longPassword.substr(0, 63);
  std::wstring package = makePackage(work, L"long-password", "Long password package", "Protected.", "", &kept);
  if (package.empty()) return;

  std::wstring target = work + L"\\prompt target";
  Started s = start(package, L"/D:" + target, work);
  HWND main = waitForWindow(L"Long password package");
  if (!main) return fail("no window of the long-password package");
  press(main, IDOK);
  HWND prompt = waitForWindow(L"Password");
  if (!prompt) return fail("no password prompt");
  HWND field = GetDlgItem(prompt, IDC_PASSWORD);
  for (char c : longPassword) SendMessageW(field, WM_CHAR, static_cast<WPARAM>(c), 1);
  press(prompt, IDOK);
  HWND done = nullptr;
  for (int i = 0; i < 100 && !done; ++i) {
    HWND box = waitForWindow(L"Long password package", main);
    if (box && messageText(box).find(L"unpacked to") != std::wstring::npos) done = box;
    else if (box) return fail("the prompt refused the long password: " + narrow(messageText(box)));
    else Sleep(100);
  }
  if (!done) return fail("the long password opened nothing at the prompt");
  PostMessageW(done, WM_COMMAND, IDOK, 0);
  s.finish();

  SetEnvironmentVariableA("TOLVEX_PASSWORD", longPassword.c_str());
  Started quiet = start(package, L"/Q /D:\"" + work + L"\\quiet target\"", work);
  DWORD code = quiet.finish();
  SetEnvironmentVariableA("TOLVEX_PASSWORD", nullptr);
  if (code != 0) fail("/Q with the 70-character password exits " + std::to_string(code));
  if (readAll(work + L"\\quiet target\\readme.txt") != "Read me first.\r\n") fail("/Q unpacked nothing");
}

// The test build of the extractor (its resource form at `resource`)
// answers the command's start as Windows does under UAC when the program
// needs administrator rights and the user says No at the prompt: the
// package says so, naming the command, and ends with 86.
void driveRefusedElevation(const std::wstring& work, const std::wstring& resource) {
  std::string extractor = readAll(resource);
  if (extractor.size() != 43012) {
    skipped += " (the refused elevation: the test build of the extractor did not fit a package)";
    return;
  }
  std::vector<uint8_t> cab = hand::cabinet({{"readme.txt", "Read me first.\r\n"}});
  PackageJob job{};
  lstrcpyA(job.caption, "Elevated package");
  lstrcpyA(job.command, "cmd.exe /c exit 3");
  struct Source {
    const std::vector<uint8_t>* data;
    size_t at;
  } source{&cab, 0};
  std::string bytes;
  std::vector<uint8_t> buffer(43012);
  auto read = [](void* context, void* out, uint32_t count) -> long {
    Source* s = static_cast<Source*>(context);
    size_t n = s->data->size() - s->at < count ? s->data->size() - s->at : count;
    CopyMemory(out, s->data->data() + s->at, n);
    s->at += n;
    return static_cast<long>(n);
  };
  auto write = [](void* context, const void* data, uint32_t count) -> int {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), count);
    return 1;
  };
  std::wstring package = work + L"\\elevated.exe";
  if (!assemblePackage(reinterpret_cast<const uint8_t*>(extractor.data()), job, 16, 1, read, &source, write, &bytes,
                       buffer.data()) ||
      !writeAll(package, bytes))
    return fail("cannot write the package of the test build");

  SetEnvironmentVariableW(L"TOLVEX_REFUSE_ELEVATION", L"1");
  Started s = start(package, L"/D:\"" + work + L"\\elevation target\"", work);
  SetEnvironmentVariableW(L"TOLVEX_REFUSE_ELEVATION", nullptr);
  if (!s.ok) return fail("the package of the test build did not start");
  HWND main = waitForWindow(L"Elevated package");
  if (!main) return fail("no window of the package of the test build");
  press(main, IDOK);
  HWND box = waitForWindow(L"Elevated package", main, s.process.dwProcessId);
  std::wstring said = box ? messageText(box) : L"";
  if (said.find(L"needs administrator rights, which were not given") == std::wstring::npos ||
      said.find(L"cmd.exe /c exit 3") == std::wstring::npos)
    fail("the refused elevation is not reported: \"" + narrow(said) + "\"");
  if (box) {
    screenshot("extractor-elevation-refused.png");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
  }
  DWORD code = s.finish();
  if (code != 86) fail("exit code after the refused elevation: " + std::to_string(code));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  artifacts = fromUnix(argv[1]);
  std::wstring work = artifacts + L"\\work";
  removeTree(work);
  CreateDirectoryW(work.c_str(), nullptr);
  driveUsageBoxes(work);
  if (failure.empty()) driveWindow(work);
  if (failure.empty()) driveLongPassword(work);
  if (failure.empty() && argc >= 3) driveRefusedElevation(work, fromUnix(argv[2]));
  removeTree(work);
  writeAll(artifacts + L"\\result.txt", failure.empty() ? "PASS" + skipped + "\n" : "FAIL: " + failure + "\n");
  return failure.empty() ? 0 : 1;
}
