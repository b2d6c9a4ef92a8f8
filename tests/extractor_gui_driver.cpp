// Drives the extractor's window once, the way a user would, inside Wine's
// virtual desktop (started by extractor_gui_test.sh): an encrypted package
// with a caption and information text; the target folder typed in; Extract;
// a wrong password (masked field) refused and asked again; the right one;
// the files checked; then an empty-password package opened with an empty
// OK. At two moments it asks the script for a screenshot
// (writes the file "ready" with the picture's name, waits for "shot-done").
// The outcome goes to result.txt: "PASS" or "FAIL: why".
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "extractor/resource.h"
#include "package/package_writer.h"
#include "support/hand_cabinet.h"
#include "support/package_window_driver.h"
#include "support/wide_files.h"

namespace {

// Set by main from its first argument before any window is opened. The pictures, the work folder
// and result.txt all go below it.
std::wstring artifacts;
// Empty as long as no check has failed. main derives from it the text of result.txt, the exit
// code, and whether the second scenario runs at all.
std::string failure;

// Keeps the first reason only, as later failures are often its consequences. It does not stop the
// scenario: a check without which the next steps make no sense uses `return fail(...)`, the others
// note the failure and go on.
void fail(const std::string& why) {
  if (failure.empty()) failure = why;
}

using packageWindow::messageText;
using packageWindow::press;
using packageWindow::text;
using packageWindow::waitForWindow;

void screenshot(const char* name) { packageWindow::screenshot(artifacts, name); }

void drive(const std::wstring& work) {
  std::vector<uint8_t> cab = hand::cabinet({{"readme.txt", "Read me first.\r\n"}, {"data\\values.csv", "1,2,3\r\n"}});
  std::string cabinet(cab.begin(), cab.end());
  // Encrypts the string in place, so the cabinet file written below already holds the encrypted
  // bytes; job.encrypt has to be set to match.
  if (!encryptWithCryptoApi(&cabinet, "open sesame")) return fail("CryptoAPI encryption failed");
  std::wstring cabPath = work + L"\\gui.cab", package = work + L"\\gui-package.exe";
  writeAll(cabPath, cabinet);
  PackageJob job{};
  lstrcpyA(job.caption, "GUI test package");
  lstrcpyA(job.infoText, "This package was made by the GUI test. It holds two small files.");
  lstrcpyA(job.extractPath, "<TempDir>\\tolvex-gui-default");
  job.encrypt = 1;
  std::vector<uint8_t> buffer(43012);
  // 23 is the unpacked size of both files: 16 bytes of readme.txt and 7 of values.csv, line ends
  // included. It must follow any change to their contents.
  if (!writePackage(job, narrow(cabPath).c_str(), narrow(package).c_str(), 23, buffer.data()))
    return fail("writePackage failed");

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  std::wstring line = L"\"" + package + L"\"";
  // CreateProcessW may write into the command line, hence the pointer into a string of our own
  // instead of a constant.
  if (!CreateProcessW(package.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, work.c_str(), &startup, &process))
    return fail("the package did not start");
  HWND main = waitForWindow(L"GUI test package");
  if (!main) return fail("no window with the package's caption");
  if (text(main, IDC_INFO) != L"This package was made by the GUI test. It holds two small files.")
    fail("the information text is not shown");
  // Only the last part is looked for, because what <TempDir> turns into depends on the system.
  if (text(main, IDC_FOLDER).find(L"tolvex-gui-default") == std::wstring::npos) fail("the target folder is not shown");
  if (!GetDlgItem(main, IDOK) || !GetDlgItem(main, IDCANCEL)) fail("no Extract / Cancel buttons");
  // Has a space in its name and does not exist yet, so the extractor must create it. That also
  // lets the check after the wrong password use its mere existence.
  std::wstring target = work + L"\\typed target";
  SetDlgItemTextW(main, IDC_FOLDER, target.c_str());
  press(main, IDOK);

  HWND prompt = waitForWindow(L"Password");
  if (!prompt) return fail("no password prompt");
  if (!(GetWindowLongW(GetDlgItem(prompt, IDC_PASSWORD), GWL_STYLE) & ES_PASSWORD)) fail("the password field is not masked");
  SetDlgItemTextW(prompt, IDC_PASSWORD, L"not it");
  screenshot("extractor-password.png");
  press(prompt, IDOK);
  // The message box carries the same caption as the main window, so the main window is passed
  // along to tell the two apart.
  HWND wrong = waitForWindow(L"GUI test package", main);
  if (!wrong || messageText(wrong).find(L"password is not correct") == std::wstring::npos)
    return fail("a wrong password was not refused");
  if (exists(target)) fail("something was written after a wrong password");
  // Posted, not sent, so the driver does not block until the other process has handled the click.
  PostMessageW(wrong, WM_COMMAND, IDOK, 0);

  prompt = waitForWindow(L"Password");
  if (!prompt) return fail("the password was not asked again");
  SetDlgItemTextW(prompt, IDC_PASSWORD, L"open sesame");
  press(prompt, IDOK);
  HWND done = nullptr;
  // A box with the right caption but another text, such as the refusal still closing, is passed
  // over and looked for again after 100 ms, for up to 300 rounds.
  for (int i = 0; i < 300 && !done; ++i) {
    HWND box = waitForWindow(L"GUI test package", main);
    if (box && messageText(box).find(L"unpacked to") != std::wstring::npos) done = box;
    else Sleep(100);
  }
  if (!done) return fail("no message that the files were unpacked");
  screenshot("extractor-done.png");
  PostMessageW(done, WM_COMMAND, IDOK, 0);
  WaitForSingleObject(process.hProcess, 30000);
  DWORD exitCode = 1;
  // If the package still runs after the 30 seconds, this yields STILL_ACTIVE (259), which is not 0
  // and so counts as a failure too.
  GetExitCodeProcess(process.hProcess, &exitCode);
  if (exitCode != 0) fail("the package's exit code is " + std::to_string(exitCode));
  if (readAll(target + L"\\readme.txt") != "Read me first.\r\n" || readAll(target + L"\\data\\values.csv") != "1,2,3\r\n")
    fail("the files were not unpacked into the typed folder");
}

// A package encrypted with the empty password (a reloaded wizard job can
// make one): OK on the empty password field opens it.
void driveEmptyPassword(const std::wstring& work) {
  std::vector<uint8_t> cab = hand::cabinet({{"empty-password.txt", "opened\r\n"}});
  std::string cabinet(cab.begin(), cab.end());
  if (!encryptWithCryptoApi(&cabinet, "")) return fail("CryptoAPI encryption with the empty password failed");
  std::wstring cabPath = work + L"\\empty.cab", package = work + L"\\empty-package.exe";
  writeAll(cabPath, cabinet);
  PackageJob job{};
  lstrcpyA(job.caption, "Empty password package");
  job.encrypt = 1;
  std::vector<uint8_t> buffer(43012);
  // 8 is the size of "opened" with its line end.
  if (!writePackage(job, narrow(cabPath).c_str(), narrow(package).c_str(), 8, buffer.data()))
    return fail("writePackage failed for the empty-password package");
  std::wstring target = work + L"\\empty target";
  // The folder is given unquoted although its name holds a space, so everything after /D: has to
  // be taken as the folder.
  std::wstring line = L"\"" + package + L"\" /D:" + target;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessW(package.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, work.c_str(), &startup, &process))
    return fail("the empty-password package did not start");
  HWND main = waitForWindow(L"Empty password package");
  if (!main) return fail("no window of the empty-password package");
  press(main, IDOK);
  HWND prompt = waitForWindow(L"Password");
  if (!prompt) return fail("no password prompt for the empty-password package");
  press(prompt, IDOK);
  HWND done = nullptr;
  // Unlike in drive, no earlier message can still be open here, so a box with any other text is a
  // refusal and ends the wait at once.
  for (int i = 0; i < 300 && !done; ++i) {
    HWND box = waitForWindow(L"Empty password package", main);
    if (box && messageText(box).find(L"unpacked to") != std::wstring::npos) done = box;
    else if (box) return fail("the empty password was refused");
    else Sleep(100);
  }
  if (!done) return fail("no message that the empty-password package was unpacked");
  PostMessageW(done, WM_COMMAND, IDOK, 0);
  WaitForSingleObject(process.hProcess, 30000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (readAll(target + L"\\empty-password.txt") != "opened\r\n") fail("the empty-password package unpacked nothing");
}

}  // namespace

// Exit codes: 0 for a pass, 1 for a failed check, 2 when the artifacts folder is not given, in
// which case no result.txt is written.
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  artifacts = fromUnix(argv[1]);
  std::wstring work = artifacts + L"\\work";
  // Files left by an earlier run could satisfy the content checks, or make the typed target exist
  // too early.
  removeTree(work);
  CreateDirectoryW(work.c_str(), nullptr);
  drive(work);
  if (failure.empty()) driveEmptyPassword(work);
  removeTree(work);
  writeAll(artifacts + L"\\result.txt", failure.empty() ? "PASS\n" : "FAIL: " + failure + "\n");
  return failure.empty() ? 0 : 1;
}
