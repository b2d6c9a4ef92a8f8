// End-to-end runs of Tolvex.exe under Wine, driven from outside through its
// windows: start pages and position, the skip flag, a full job through all
// four pages, history save and load (also from the command line), and Help.
// Screenshots of the four pages are kept in the build tree.
#include <windows.h>
#include <prsht.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/hand_history_file.h"
#include "support/wizard_driver_win32.h"

namespace {

using gui::Page;
using gui::Wizard;

// Runs the wizard as a separate process and judges it by what can be seen from outside: control
// texts and states, the stored registry value, and the files it leaves. Wizard starts the program
// from the fixture's own folder, presses and clicks are posted to it, and waitFor then polls until
// the expected state shows. Results kept on exit, such as the settings, are read after the process
// has ended, either through Wizard::close() or through its destructor at the end of a block. The
// registry key belongs to the user and not to a test's folder, so two of these tests must not run
// at the same time under one account.
const char settingsKey[] = "Software\\MRV\\Tolvex 1.10";

// Before any test makes a window.
const bool onTestDesktop = (gui::joinTestDesktop(), true);

// Needs a running test: outside one, current_test_info() returns null. SetUp runs inside the test,
// so its call is fine, but a call from a static initialiser would not be.
std::string testName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Each test gets its own copy of the program in a fresh folder, so its
// History folder (beside the program) starts empty, and no stored settings.
class WizardGui : public ::testing::Test {
 protected:
  // The folder name depends only on the test's name, so a run that was broken off may have left
  // the same folder behind. It is therefore removed before it is made again. The settings key is
  // outside that folder and has to be cleared separately.
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // GetTempPathA returns a path that ends in a backslash, so the name is joined on directly. The
    // result has no backslash at its end, which is why later paths add one themselves.
    folder_ = std::string(temp) + "tolvex-gui-" + testName();
    gui::removeTree(folder_);
    CreateDirectoryA(folder_.c_str(), nullptr);
    program_ = folder_ + "\\Tolvex.exe";
    // A fatal failure here makes gtest skip the test body, so no test goes on without its program.
    // TearDown still runs and clears up.
    ASSERT_TRUE(CopyFileA(gui::windowsPath(TOLVEX_EXE).c_str(), program_.c_str(), FALSE));
    RegDeleteKeyA(HKEY_CURRENT_USER, settingsKey);
  }

  // The Wizard objects are locals of the test bodies, so their destructors have ended the program
  // before this runs. That order matters, because Windows does not delete the file of a program
  // that is still running.
  void TearDown() override {
    RegDeleteKeyA(HKEY_CURRENT_USER, settingsKey);
    gui::removeTree(folder_);
  }

  // Fills the file by repeating the 17 characters of the text, and i % 17 keeps the string's
  // closing null out. A size of 20 gives the whole text once and then "Tol". The stream is closed
  // on return, so the caller gets the path of a finished file.
  std::string makeFile(const std::string& name, size_t size) {
    std::string sources = folder_ + "\\src";
    CreateDirectoryA(sources.c_str(), nullptr);
    std::string path = sources + "\\" + name;
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>("Tolvex test data\n"[i % 17]));
    return path;
  }

  // True for a folder as well as for a file, since both have attributes.
  static bool fileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // The stored settings value, or empty when there is none.
  static std::vector<uint8_t> storedSettings() {
    HKEY key;
    // The buffer is larger than the 280 bytes the tests expect, so a value that is somewhat too
    // long shows its real size instead of being cut. Beyond 400 bytes the query fails and the
    // value counts as missing.
    std::vector<uint8_t> value(400);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    DWORD size = static_cast<DWORD>(value.size()), type = 0;
    LONG result = RegQueryValueExA(key, "Startup", nullptr, &type, value.data(), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_BINARY) return {};
    // The query has replaced `size` with the number of bytes it stored, so this drops the unused
    // tail of the buffer.
    value.resize(size);
    return value;
  }

  // The type is a parameter so that a test can store the right bytes under the wrong registry
  // type. The assertion inside leaves only this function on failure; the calling test goes on.
  static void storeSettings(const std::vector<uint8_t>& value, DWORD type = REG_BINARY) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Startup", 0, type, value.data(), static_cast<DWORD>(value.size()));
    RegCloseKey(key);
  }

  static std::string artifact(const std::string& name) { return gui::artifactPath(TOLVEX_GUI_ARTIFACTS, name); }

  // Full path of the test's folder, without a closing backslash. The program's copy, its History
  // folder and the test's source files all lie beneath it.
  std::string folder_;
  std::string program_;
};

TEST_F(WizardGui, FirstStartOpensOnWelcomeAtTheCornerAndSkipFlagOpensFiles) {
  {
    // The block sets the program's lifetime: the settings are read after it, when the process has
    // written them and gone.
    Wizard wizard;
    ASSERT_TRUE(wizard.start(program_));
    // Wizard::control() looks on the page now showing, and the pages reuse the same ids. 1018, for
    // example, is the document here, the encryption box on the Files page and the summary text on
    // the last page. Waiting for the right page must therefore come before a control is used.
    ASSERT_TRUE(wizard.waitForPage(Page::welcome));
    RECT frame;
    GetWindowRect(wizard.window(), &frame);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
    EXPECT_FALSE(wizard.buttonEnabled(gui::backButton));
    EXPECT_EQ(wizard.text(1022).substr(0, 7), "http://");
    EXPECT_EQ(wizard.text(1023).substr(0, 7), "mailto:");
    EXPECT_NE(wizard.text(1018).find("Welcome to Tolvex"), std::string::npos);
    // The document is longer than one piece of the stream: its end arrived too.
    EXPECT_NE(wizard.text(1018).find("not the files you pack."), std::string::npos);
    // The link's Copy puts its exact text on the clipboard. The test keeps
    // off the clipboard while the program copies (a busy clipboard makes
    // Copy do nothing), so it asks again after each look.
    std::string copied;
    // Gives up after ten rounds of about 300 ms, and a round in which the clipboard cannot be
    // opened counts too. The comparison after the loop then reports what was last read.
    for (int attempt = 0; attempt < 10 && copied != wizard.text(1022); ++attempt) {
      PostMessageA(wizard.control(1022), WM_COMMAND, 102, 0);
      gui::pause(300);
      if (!OpenClipboard(nullptr)) continue;
      HANDLE data = GetClipboardData(CF_TEXT);
      const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
      // The text is copied while the memory is locked and the clipboard still open. The handle
      // belongs to the clipboard, so the pointer must not be used after that.
      copied = text ? text : "";
      if (text) GlobalUnlock(data);
      CloseClipboard();
    }
    EXPECT_EQ(copied, wizard.text(1022));
    gui::pause(300);
    wizard.shoot(artifact("page-welcome.bmp"));
    wizard.click(1020);
    // click() only posts its message, so the box has to be seen checked before Cancel is pressed.
    ASSERT_TRUE(gui::waitFor([&] { return wizard.checked(1020); }));
    wizard.press(PSBTN_CANCEL);
    ASSERT_TRUE(wizard.waitForExit());
  }
  std::vector<uint8_t> stored = storedSettings();
  // The value is one block of 280 bytes: left at byte 0, top at 4, the skip flag at 16 and the
  // history path from 20 on, which leaves 260 bytes for the path. Asserting the size first also
  // keeps the index below in range.
  ASSERT_EQ(stored.size(), 280u);
  EXPECT_EQ(stored[16], 1);  // skipWelcome
  {
    // This run presses no Cancel itself. The destructor at the end of the block does so through
    // close(), and the check after the block relies on the settings saved by that exit.
    Wizard wizard;
    ASSERT_TRUE(wizard.start(program_));
    ASSERT_TRUE(wizard.waitForPage(Page::files));
    // Back reaches the Welcome page; unchecking there restores the Welcome start.
    wizard.press(PSBTN_BACK);
    ASSERT_TRUE(wizard.waitForPage(Page::welcome));
    EXPECT_TRUE(wizard.checked(1020));
    wizard.click(1020);
    ASSERT_TRUE(gui::waitFor([&] { return !wizard.checked(1020); }));
  }
  // at() throws when no value was stored, so a missing value fails the test instead of reading
  // past an empty vector.
  EXPECT_EQ(storedSettings().at(16), 0);
}

// What the wizard makes of stored settings it did not write itself, and of
// a corner off the screen (the test desktop is 1024 x 768).
TEST_F(WizardGui, StoredSettingsAreClampedOrIgnored) {
  // Builds a settings value with the three fields under test and zeros elsewhere, so the history
  // path from byte 20 on is empty. `size` must be at least 20, since the flag takes up bytes 16 to
  // 19. The numbers go in as this machine stores them: 5000 becomes 88 13 00 00.
  auto settings = [](int32_t left, int32_t top, int32_t skip, size_t size) {
    std::vector<uint8_t> value(size, 0);
    std::memcpy(&value[0], &left, 4);
    std::memcpy(&value[4], &top, 4);
    std::memcpy(&value[16], &skip, 4);
    return value;
  };
  // One stored value and the start it should lead to. A left edge of 5000 is expected back as 924,
  // which keeps 100 of the 1024 pixels on the screen, and a top of -40 as 0. The last three cases
  // ask for 120, 80 and the Files page, but their size or type is wrong, so the wizard should
  // start as if nothing were stored: at 0, 0 on Welcome.
  struct Case {
    const char* what;
    std::vector<uint8_t> value;
    DWORD type;
    LONG left, top;
    Page first;
  } cases[] = {
      {"off the screen", settings(5000, -40, 0, 280), REG_BINARY, 924, 0, Page::welcome},
      {"inside, skipping Welcome", settings(120, 80, 1, 280), REG_BINARY, 120, 80, Page::files},
      {"one byte longer", settings(120, 80, 1, 281), REG_BINARY, 0, 0, Page::welcome},
      {"one byte shorter", settings(120, 80, 1, 279), REG_BINARY, 0, 0, Page::welcome},
      {"not binary", settings(120, 80, 1, 280), REG_NONE + 4 /* REG_DWORD */, 0, 0, Page::welcome},
  };
  for (const Case& c : cases) {
    // The program of the case before may have saved settings of its own when the loop's Wizard was
    // destroyed, so the key is cleared before the next value goes in.
    RegDeleteKeyA(HKEY_CURRENT_USER, settingsKey);
    storeSettings(c.value, c.type);
    Wizard wizard;
    ASSERT_TRUE(wizard.start(program_)) << c.what;
    EXPECT_TRUE(wizard.waitForPage(c.first)) << c.what;
    // The frame takes its place while the first page comes up: read it once
    // it is there, or after two seconds.
    RECT frame;
    // The result is not used: `frame` keeps the last position read, so after a timeout the
    // expectations below show where the window really was.
    gui::waitFor([&] {
      GetWindowRect(wizard.window(), &frame);
      return frame.left == c.left && frame.top == c.top;
    }, 2000);
    EXPECT_EQ(frame.left, c.left) << c.what << " (screen " << GetSystemMetrics(SM_CXSCREEN) << ")";
    EXPECT_EQ(frame.top, c.top) << c.what << " (screen " << GetSystemMetrics(SM_CYSCREEN) << ")";
  }
}

// Edit controls end their lines with "\r\n". Taking out the returns lets the expected texts be
// written with plain "\n".
std::string withoutReturns(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

// Adds files through the Files page's Add button and its file dialog: first
// the folder, then the names in quotes, as a user types them.
void addFilesByDialog(Wizard& wizard, const std::string& folder, const std::vector<std::string>& names) {
  wizard.click(1013);
  // The name field can carry either of two ids, depending on the dialog's layout, and 0x47c is
  // preferred when both exist. Wizard::waitForMessageBox uses the same two ids to rule file
  // dialogs out, so the two places have to agree.
  auto isFileDialog = [](HWND w) { return GetDlgItem(w, 0x47c) || GetDlgItem(w, 0x480); };
  HWND dialog = wizard.waitForDialog(isFileDialog);
  // A fatal assertion in a helper returns from the helper only. The calling test carries on, and
  // its own wait for the list or for the Next button then fails too.
  ASSERT_NE(dialog, nullptr) << "no file dialog";
  HWND field = GetDlgItem(dialog, 0x47c) ? GetDlgItem(dialog, 0x47c) : GetDlgItem(dialog, 0x480);
  // SendMessageA returns once the field has taken the text, so the OK posted afterwards finds it
  // there. The system carries the string of a WM_SETTEXT over to the other process.
  SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
  Wizard::answer(dialog, IDOK);
  // OK on a folder name moves the dialog into that folder and leaves it open. The test has no
  // outside sign to poll for that, hence a fixed pause and a check that the window still exists.
  gui::pause(500);
  ASSERT_TRUE(IsWindow(dialog)) << "the dialog closed on a folder";
  // Builds the form the dialog takes for several names, such as "alpha.txt" "beta.dat" with each
  // name in its own quotes. The names count from the folder entered in the first step, so they
  // carry no path.
  std::string quoted;
  for (const std::string& name : names) quoted += "\"" + name + "\" ";
  SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(quoted.c_str()));
  Wizard::answer(dialog, IDOK);
  ASSERT_TRUE(gui::waitFor([&] { return !IsWindow(dialog); })) << "the file dialog stayed open";
}

TEST_F(WizardGui, FullJobShowsTheSummaryBuildsAndIsKeptInTheHistory) {
  std::string alpha = makeFile("alpha.txt", 3000), beta = makeFile("beta.dat", 70000), inf = makeFile("setup.inf", 200);
  std::string package = folder_ + "\\kit";
  const std::string command = "rundll32.exe setupapi.dll,InstallHinfSection DefaultInstall 132 setup.inf";
  {
    Wizard wizard;
    ASSERT_TRUE(wizard.start(program_));
    ASSERT_TRUE(wizard.waitForPage(Page::welcome));
    wizard.press(PSBTN_NEXT);
    ASSERT_TRUE(wizard.waitForPage(Page::files));
    EXPECT_TRUE(gui::waitFor([&] { return !wizard.buttonEnabled(gui::nextButton); }));
    // Wine has the CryptoAPI: encryption is offered, the password waits for the box.
    EXPECT_TRUE(IsWindowEnabled(wizard.control(1018)));
    EXPECT_FALSE(IsWindowEnabled(wizard.control(1017)));
    // Typed without an extension on purpose: the summary, the built file and the reloaded job are
    // all expected to carry kit.exe.
    wizard.type(1015, package);
    addFilesByDialog(wizard, folder_ + "\\src", {"alpha.txt", "beta.dat", "setup.inf"});
    ASSERT_TRUE(gui::waitFor([&] { return wizard.listCount(1012) == 3; })) << wizard.listCount(1012);
    ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
    gui::pause(300);
    wizard.shoot(artifact("page-files.bmp"));

    wizard.press(PSBTN_NEXT);
    ASSERT_TRUE(wizard.waitForPage(Page::options));
    EXPECT_EQ(wizard.text(1015).empty(), true);  // no such control on this page
    wizard.setText(1019, "Kit Setup");
    wizard.setText(1020, "First line\r\nSecond line");
    wizard.setText(1030, "kit");
    wizard.menuCommand(4000);  // "Temporary directory"
    // The menu command is posted, so its effect has to be waited for. The chosen place goes in
    // front of what the field already holds: "kit" becomes "<TempDir>\kit".
    ASSERT_TRUE(gui::waitFor([&] { return wizard.text(1030) == "<TempDir>\\kit"; })) << wizard.text(1030);
    // The box for removing the extracted files stays disabled while the command field is empty. It
    // is checked again below, once a command has been put in.
    EXPECT_FALSE(IsWindowEnabled(wizard.control(1021)));
    wizard.menuCommand(4009);  // "Run setupapi.dll"
    wizard.menuCommand(4102);  // the third file in list order: setup.inf
    ASSERT_TRUE(gui::waitFor([&] { return wizard.text(1005) == command; })) << wizard.text(1005);
    ASSERT_TRUE(gui::waitFor([&] { return IsWindowEnabled(wizard.control(1021)) != FALSE; }));
    wizard.click(1021);
    ASSERT_TRUE(gui::waitFor([&] { return wizard.checked(1021); }));
    gui::pause(300);
    wizard.shoot(artifact("page-options.bmp"));

    wizard.press(PSBTN_NEXT);
    ASSERT_TRUE(wizard.waitForPage(Page::summary));
    // The summary gives each heading on a line of its own, with the value beneath it. This job has
    // no password, so "Window Name" follows the file name directly; an encrypted job has a
    // password section between the two.
    const std::string expected = "File Name\n" + package + ".exe\nWindow Name\nKit Setup\nInfo Text\nFirst line\n"
                                 "Second line\nExtract To\n<TempDir>\\kit\nCommand to Run\n" + command +
                                 "\nOptions\nRemove extracted files after install.\n";
    ASSERT_TRUE(gui::waitFor([&] { return withoutReturns(wizard.text(1018)) == expected; }))
        << withoutReturns(wizard.text(1018));
    EXPECT_TRUE(wizard.checked(1055));
    wizard.setText(1015, "Nightly");
    gui::pause(300);
    wizard.shoot(artifact("page-summary.bmp"));

    wizard.press(PSBTN_FINISH);
    // The message comes at the end of the build, so the wait covers the whole packing and is much
    // longer than the default 15 seconds.
    HWND box = wizard.waitForMessageBox(120000);
    ASSERT_NE(box, nullptr);
    std::string said = gui::dialogText(box);
    // Checked while the message box is still open: the history file has to be written before
    // success is reported, not after the user's answer.
    EXPECT_TRUE(fileExists(folder_ + "\\History\\Nightly.tlh"));
    EXPECT_NE(said.find("Package created successfully !"), std::string::npos) << said;
    Wizard::answer(box, IDOK);
    // The build hands back Back with a disabled Finish.
    EXPECT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::backButton); }));
    EXPECT_FALSE(wizard.buttonEnabled(gui::finishButton));
    wizard.press(PSBTN_CANCEL);
    ASSERT_TRUE(wizard.waitForExit());
  }
  std::vector<uint8_t> stored = storedSettings();
  ASSERT_EQ(stored.size(), 280u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&stored[20]), (folder_ + "\\History\\Nightly.tlh").c_str());
  ASSERT_TRUE(fileExists(package + ".exe"));
#ifdef TOLVEX_CLI_EXE
  std::string cli = "\"" + gui::windowsPath(TOLVEX_CLI_EXE) + "\" ";
  std::string said;
  EXPECT_EQ(gui::runProgram(cli + "verify \"" + package + ".exe\"", &said), 0) << said;
  // runProgram appends to its output, so without this the searches below could be satisfied by
  // what verify printed.
  said.clear();
  EXPECT_EQ(gui::runProgram(cli + "info \"" + package + ".exe\"", &said), 0) << said;
  for (const char* shown : {"Kit Setup", "First line", "<TempDir>\\kit", "setup.inf", "alpha.txt", "beta.dat"})
    EXPECT_NE(said.find(shown), std::string::npos) << shown << " not in:\n" << said;
#endif
  {
    // The next start loads the job again.
    Wizard wizard;
    ASSERT_TRUE(wizard.start(program_));
    wizard.press(PSBTN_NEXT);
    ASSERT_TRUE(wizard.waitForPage(Page::files));
    // The job comes back through the path remembered at byte 20 of the settings. The name now
    // includes ".exe", although it was typed without it.
    EXPECT_EQ(wizard.text(1015), package + ".exe");
    EXPECT_EQ(wizard.listCount(1012), 3);
    wizard.press(PSBTN_NEXT);
    ASSERT_TRUE(wizard.waitForPage(Page::options));
    EXPECT_EQ(wizard.text(1019), "Kit Setup");
    EXPECT_EQ(wizard.text(1005), command);
    EXPECT_TRUE(wizard.checked(1021));
    wizard.press(PSBTN_NEXT);
    ASSERT_TRUE(wizard.waitForPage(Page::summary));
    EXPECT_EQ(wizard.text(1015), "Nightly");
  }
}

TEST_F(WizardGui, CommandLineHistoryOpensOnFilesWithTheJobLoaded) {
  std::string jobs = folder_ + "\\My jobs";
  CreateDirectoryA(jobs.c_str(), nullptr);
  HandJob job;
  job.packageFile = folder_ + "\\out.exe";
  job.caption = "From the shell";
  job.paths = {makeFile("one.txt", 10), makeFile("two.txt", 20)};
  writeHistoryFile(jobs + "\\My job.tlh", job);
  Wizard wizard;
  // Unquoted, with spaces, as the shell's registration hands it over.
  ASSERT_TRUE(wizard.start(program_, jobs + "\\My job.tlh"));
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  EXPECT_EQ(wizard.text(1015), job.packageFile);
  EXPECT_EQ(wizard.listCount(1012), 2);
  wizard.press(PSBTN_NEXT);
  ASSERT_TRUE(wizard.waitForPage(Page::options));
  EXPECT_EQ(wizard.text(1019), "From the shell");
  wizard.press(PSBTN_NEXT);
  ASSERT_TRUE(wizard.waitForPage(Page::summary));
  // The job now counts as the history job of that name.
  EXPECT_EQ(wizard.text(1015), "My job");
  // Closed here by hand so that the settings are written before they are read. The destructor
  // calls close() again, which does nothing once the process has been let go.
  wizard.close();
  std::vector<uint8_t> stored = storedSettings();
  ASSERT_EQ(stored.size(), 280u);
  // The remembered path points into the History folder, although the job was opened from "My
  // jobs": the file's name is kept and its folder is not.
  EXPECT_STREQ(reinterpret_cast<const char*>(&stored[20]), (folder_ + "\\History\\My job.tlh").c_str());
}

TEST_F(WizardGui, MissingCommandLineHistoryIsReportedAndTheRememberedFileKept) {
  std::string history = folder_ + "\\History";
  CreateDirectoryA(history.c_str(), nullptr);
  HandJob job;
  job.paths = {makeFile("kept.txt", 10)};
  writeHistoryFile(history + "\\Last.tlh", job);
  std::vector<uint8_t> settings(280, 0);
  std::string remembered = history + "\\Last.tlh";
  // Copies the path without its closing null; the zero-filled block supplies that. The path must
  // therefore stay shorter than the 260 bytes left after offset 20.
  std::memcpy(&settings[20], remembered.c_str(), remembered.size());
  storeSettings(settings);

  std::string missing = folder_ + "\\gone.tlh";
  Wizard wizard;
  // The report comes while the Files page is made, before the wizard shows.
  ASSERT_TRUE(wizard.start(program_, missing, false));
  // No wizard window has been attached yet, so window_ is still null and excludes nothing. The box
  // is recognised by its dialog class and its static texts. attach() can follow only after the
  // answer, because the program is held up by the box until then.
  HWND box = wizard.waitForMessageBox();
  ASSERT_NE(box, nullptr);
  std::string said = gui::dialogText(box);
  EXPECT_NE(said.find("Error loading history file " + missing), std::string::npos) << said;
  EXPECT_NE(said.find("Error: "), std::string::npos) << said;
  Wizard::answer(box, IDOK);
  ASSERT_TRUE(wizard.attach());
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  // An empty list shows that the remembered job was not loaded in place of the missing one,
  // although its file is still there.
  EXPECT_EQ(wizard.listCount(1012), 0);
  EXPECT_TRUE(fileExists(remembered));
}

TEST_F(WizardGui, HistoryMenuLoadsAGoodFileAndDeletesADamagedOne) {
  std::string history = folder_ + "\\History";
  CreateDirectoryA(history.c_str(), nullptr);
  HandJob good;
  good.packageFile = folder_ + "\\good.exe";
  good.paths = {makeFile("g1.txt", 10), makeFile("g2.txt", 10)};
  HandJob broken = good;
  broken.packageFile = folder_ + "\\broken.exe";
  broken.recordsShortBy = 1;
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_));
  wizard.press(PSBTN_NEXT);
  ASSERT_TRUE(wizard.waitForPage(Page::files));

  // One file at a time, so entry 0 is the one meant.
  writeHistoryFile(history + "\\Good.tlh", good);
  // The file has to be complete before the command is posted. The same id loads Good.tlh here and
  // meets Broken.tlh further down, so the number stands for a place in the folder's present
  // contents and not for a certain file.
  wizard.menuCommand(4200);
  ASSERT_TRUE(gui::waitFor([&] { return wizard.listCount(1012) == 2; }));
  EXPECT_EQ(wizard.text(1015), good.packageFile);
  DeleteFileA((history + "\\Good.tlh").c_str());

  writeHistoryFile(history + "\\Broken.tlh", broken);
  wizard.menuCommand(4200);
  // The disappearance of the damaged file serves as the sign that the command has been dealt with;
  // the list is looked at after that.
  ASSERT_TRUE(gui::waitFor([&] { return !fileExists(history + "\\Broken.tlh"); }));
  EXPECT_EQ(wizard.listCount(1012), 0);
  EXPECT_EQ(wizard.text(1015), good.packageFile);  // the header was accepted: only the list went
}

TEST_F(WizardGui, OptionsPageRulesAndUnsavedEditsLostOnBack) {
  HandJob job;
  job.packageFile = folder_ + "\\o.exe";
  job.caption = "Stored caption";
  job.paths = {makeFile("o.txt", 10)};
  std::string path = folder_ + "\\o.tlh";
  writeHistoryFile(path, job);
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_, path));
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
  wizard.press(PSBTN_NEXT);
  ASSERT_TRUE(wizard.waitForPage(Page::options));
  EXPECT_EQ(wizard.text(1019), "Stored caption");
  EXPECT_FALSE(IsWindowEnabled(wizard.control(1021)));
  // "Extract directory" with an empty extraction field appends nothing.
  wizard.menuCommand(4004);
  wizard.type(1005, "run.exe");
  ASSERT_TRUE(gui::waitFor([&] { return IsWindowEnabled(wizard.control(1021)) != FALSE; }));
  // The field holds the typed text and nothing more, which shows that the menu command added
  // nothing of its own.
  EXPECT_EQ(wizard.text(1005), "run.exe");
  wizard.click(1021);
  ASSERT_TRUE(gui::waitFor([&] { return wizard.checked(1021); }));
  // Emptying the command must do two things to the box that depends on it: disable it and take its
  // check mark away.
  wizard.setText(1005, "");
  EXPECT_TRUE(gui::waitFor([&] { return !IsWindowEnabled(wizard.control(1021)) && !wizard.checked(1021); }));
  // Edits made before going Back are not kept.
  wizard.setText(1019, "Unsaved caption");
  wizard.press(PSBTN_BACK);
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  wizard.press(PSBTN_NEXT);
  ASSERT_TRUE(wizard.waitForPage(Page::options));
  EXPECT_EQ(wizard.text(1019), "Stored caption");
}

// Walks a job from a hand-made history file to the Summary page, with
// "Add To History" off, ready for Finish.
void openJobOnSummary(Wizard& wizard) {
  // Also works when the Files page is already showing, since the wait then ends at once. The
  // caller must have given the wizard a package name and at least one file, or Next stays disabled
  // and the second wait runs out.
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
  wizard.press(PSBTN_NEXT);
  ASSERT_TRUE(wizard.waitForPage(Page::options));
  wizard.press(PSBTN_NEXT);
  ASSERT_TRUE(wizard.waitForPage(Page::summary));
  // A click toggles the box, so this counts on it being checked when the page opens.
  wizard.click(1055);
  ASSERT_TRUE(gui::waitFor([&] { return !wizard.checked(1055); }));
}

// Returns bare names, without the path, and leaves subfolders out. A folder that cannot be listed
// gives the same empty result as an empty one, so a caller that expects no files should make sure
// the folder exists.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

TEST_F(WizardGui, FinishOverAnExistingPackageAnsweredNoBuildsNothing) {
  HandJob job;
  job.packageFile = folder_ + "\\exists.exe";
  job.paths = {makeFile("x.txt", 100)};
  std::string path = folder_ + "\\job.tlh";
  writeHistoryFile(path, job);
  {
    // The block closes the stream, so the old package is complete and no longer held open when the
    // program looks at it.
    std::ofstream old(job.packageFile, std::ios::binary);
    old << "an older package";
  }
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_, path));
  openJobOnSummary(wizard);
  wizard.press(PSBTN_FINISH);
  HWND question = wizard.waitForMessageBox();
  ASSERT_NE(question, nullptr);
  std::string said = gui::dialogText(question);
  EXPECT_NE(said.find("File " + job.packageFile + " already exist !"), std::string::npos) << said;
  Wizard::answer(question, IDNO);
  EXPECT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::backButton); }));
  EXPECT_FALSE(wizard.buttonEnabled(gui::finishButton));
  // No box is expected, so a passing test spends the full 1.5 seconds here.
  EXPECT_EQ(wizard.waitForMessageBox(1500), nullptr) << "a message after No";
  std::ifstream kept(job.packageFile, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "an older package");
}

TEST_F(WizardGui, CancelDuringABuildAskedAndStoppedLeavesNoTemporaryFile) {
  // Enough data that the build is still compressing while the test asks.
  HandJob job;
  job.packageFile = folder_ + "\\big.exe";
  CreateDirectoryA((folder_ + "\\src").c_str(), nullptr);
  for (int i = 0; i < 4; ++i) {
    std::string name = folder_ + "\\src\\big" + std::to_string(i) + ".bin";
    std::ofstream out(name, std::ios::binary);
    // A xorshift generator gives bytes that hardly compress, and the same ones on every run. The
    // seed differs from file to file, so the four files are not copies of each other. It must not
    // be zero, because the generator would then stay at zero. Together the files hold 4 x 24 MiB =
    // 96 MiB.
    uint32_t x = 0x12345678u + i;
    std::vector<char> block(1 << 20);
    for (int mb = 0; mb < 24; ++mb) {
      for (char& c : block) {
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        c = static_cast<char>(x);
      }
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    job.paths.push_back(name);
  }
  std::string path = folder_ + "\\big.tlh";
  writeHistoryFile(path, job);
  std::string temp = folder_ + "\\tmp";
  CreateDirectoryA(temp.c_str(), nullptr);

  Wizard wizard;
  // Has to come before start(), which builds the new process's environment from it. With a
  // temporary folder of its own, whatever is left in it came from this run.
  wizard.useTempFolder(temp);
  ASSERT_TRUE(wizard.start(program_, path));
  openJobOnSummary(wizard);
  wizard.press(PSBTN_FINISH);
  // Control 1028 shows on the Summary page while a build is running, and the history box 1055
  // takes its place again afterwards. Its visibility is the test's sign that packing goes on.
  ASSERT_TRUE(gui::waitFor([&] { return IsWindowVisible(wizard.control(1028)) != FALSE; }));
  EXPECT_FALSE(wizard.buttonEnabled(gui::backButton));

  wizard.press(PSBTN_CANCEL);
  HWND question = wizard.waitForMessageBox();
  ASSERT_NE(question, nullptr);
  EXPECT_NE(gui::dialogText(question).find("Do you really want to stop packing ?"), std::string::npos);
  Wizard::answer(question, IDNO);
  // After No the build must carry on. The test waits for the question to close, gives the program
  // a moment, and then looks for the same signs of a running build as before.
  ASSERT_TRUE(gui::waitFor([&] { return !IsWindow(question); }));
  gui::pause(300);
  EXPECT_TRUE(IsWindowVisible(wizard.control(1028))) << "the build ended: too little data to stop it";
  EXPECT_FALSE(wizard.buttonEnabled(gui::backButton));

  wizard.press(PSBTN_CANCEL);
  question = wizard.waitForMessageBox();
  ASSERT_NE(question, nullptr);
  Wizard::answer(question, IDYES);
  // Back and Finish again, the history group back in place, and no message.
  ASSERT_TRUE(gui::waitFor([&] {
    return wizard.buttonEnabled(gui::backButton) && wizard.buttonEnabled(gui::finishButton);
  }, 60000));
  EXPECT_TRUE(IsWindowVisible(wizard.control(1055)));
  EXPECT_FALSE(IsWindowVisible(wizard.control(1028)));
  EXPECT_EQ(wizard.waitForMessageBox(1500), nullptr);
  EXPECT_EQ(wizard.text(1029), "Terminating...");
  // front() would not be allowed on an empty list, but gtest evaluates the streamed message only
  // when the expectation fails, and then there is at least one name.
  EXPECT_TRUE(filesIn(temp).empty()) << filesIn(temp).front();
  EXPECT_FALSE(fileExists(job.packageFile));
}

TEST_F(WizardGui, EncryptedJobShowsAsterisksAndItsHistoryKeepsNoPassword) {
  HandJob job;
  job.packageFile = folder_ + "\\secret.exe";
  job.paths = {makeFile("s.txt", 500)};
  std::string path = folder_ + "\\secret.tlh";
  writeHistoryFile(path, job);
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_, path));
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  wizard.click(1018);
  ASSERT_TRUE(gui::waitFor([&] { return IsWindowEnabled(wizard.control(1017)) != FALSE; }));
  wizard.type(1017, "seven77");
  ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
  wizard.press(PSBTN_NEXT);
  ASSERT_TRUE(wizard.waitForPage(Page::options));
  wizard.press(PSBTN_NEXT);
  ASSERT_TRUE(wizard.waitForPage(Page::summary));
  ASSERT_TRUE(gui::waitFor([&] {
    // The seven characters of the password appear as seven asterisks. The surrounding text also
    // fixes the section's place, directly before the window name.
    return withoutReturns(wizard.text(1018)).find("Encoding Password\n*******\nWindow Name") != std::string::npos;
  })) << wizard.text(1018);
  wizard.setText(1015, "Secret");
  wizard.press(PSBTN_FINISH);
  HWND box = wizard.waitForMessageBox(60000);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(gui::dialogText(box).find("Package created successfully !"), std::string::npos) << gui::dialogText(box);
  Wizard::answer(box, IDOK);
  wizard.close();

  // The saved job: encryption on, the password field all zeros.
  std::ifstream in(folder_ + "\\History\\Secret.tlh", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 1768 bytes of header and 276 more for the single file of this job. The check must stay fatal,
  // because the loops below index the header without looking at the size.
  ASSERT_EQ(bytes.size(), 1768u + 276u);
  // Undoes the header's masking. Bytes 0 to 7 are plain, and bytes 4 to 7 hold the starting state,
  // lowest byte first. From byte 8 on the state is stepped once per byte, modulo 2^32, and its
  // lowest byte is XORed in. With a starting state of 0 the first two steps give 0x39 and 0x7E for
  // bytes 8 and 9.
  uint32_t state = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (static_cast<uint32_t>(bytes[7]) << 24);
  for (size_t i = 8; i < 1768; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] ^= static_cast<uint8_t>(state);
  }
  // The field runs from byte 788 to 851, 64 bytes: room for the 63 characters the password field
  // takes and a closing null. The byte after it is the encryption flag.
  for (size_t i = 788; i < 852; ++i) ASSERT_EQ(bytes[i], 0) << "password byte " << i;
  EXPECT_EQ(bytes[852], 1);
  std::string all(bytes.begin(), bytes.end());
  EXPECT_EQ(all.find("seven77"), std::string::npos);
}

// Runs a list-view message whose argument points at `size` bytes, through
// memory taken in the program's own process: `fill` writes the bytes for
// the address they will have there, and gets them back as the list left
// them.
LRESULT remoteListMessage(HWND list, UINT message, WPARAM wParam, size_t size,
                          const std::function<void(char* bytes, char* there)>& fill) {
  DWORD process = 0;
  GetWindowThreadProcessId(list, &process);
  HANDLE other = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process);
  if (!other) return -1;
  char* there = static_cast<char*>(VirtualAllocEx(other, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  std::vector<char> bytes(size);
  // Stays -1 when the memory could not be taken or written. In both cases the second call of
  // `fill` is left out, so a caller that collects text ends up with none.
  LRESULT result = -1;
  if (there) {
    fill(bytes.data(), there);
    if (WriteProcessMemory(other, there, bytes.data(), size, nullptr)) {
      // The system does not translate pointers for list-view messages, so the address has to be
      // valid in the list's own process. SendMessageA returns after the list has handled the
      // message, so the bytes read back next are final.
      result = SendMessageA(list, message, wParam, reinterpret_cast<LPARAM>(there));
      ReadProcessMemory(other, there, bytes.data(), size, nullptr);
      fill(bytes.data(), nullptr);
    }
    VirtualFreeEx(other, there, 0, MEM_RELEASE);
  }
  CloseHandle(other);
  return result;
}

std::string listCellText(HWND list, int row, int column) {
  std::string text;
  remoteListMessage(list, LVM_GETITEMTEXTA, row, sizeof(LVITEMA) + 64, [&](char* bytes, char* there) {
    // A null address marks the second call, when the list has filled the buffer. The buffer is an
    // LVITEMA followed by 64 bytes of text, so the text begins right after the structure.
    if (!there) {
      text.assign(bytes + sizeof(LVITEMA), strnlen(bytes + sizeof(LVITEMA), 63));
      return;
    }
    // The structure is laid out as this process sees it, and it contains a pointer. The test and
    // the program must therefore be built for the same pointer size. pszText gets the address in
    // the other process, not the one in the local buffer.
    LVITEMA item = {};
    item.iSubItem = column;
    item.cchTextMax = 64;
    item.pszText = there + sizeof(LVITEMA);
    std::memcpy(bytes, &item, sizeof item);
  });
  return text;
}

int listStringWidth(HWND list, const std::string& text) {
  // The width is the message's return value, so there is nothing to collect on the second call and
  // it is passed over.
  return static_cast<int>(remoteListMessage(list, LVM_GETSTRINGWIDTHA, 0, text.size() + 1, [&](char* bytes, char* there) {
    if (there) std::memcpy(bytes, text.c_str(), text.size() + 1);
  }));
}

// A 200 MB file's size is shown whole: the Size column is as wide as its
// widest value needs in the list's font.
TEST_F(WizardGui, SizeColumnShowsTheWidestSizeWhole) {
  CreateDirectoryA((folder_ + "\\src").c_str(), nullptr);
  std::string big = folder_ + "\\src\\big.bin";
  HANDLE file = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LONG high = 0;
  // Moves to 200,000,000 and sets the file's end there, which gives the file its size without the
  // test writing that much data.
  SetFilePointer(file, 200000000, &high, FILE_BEGIN);
  SetEndOfFile(file);
  CloseHandle(file);
  HandJob job;
  job.packageFile = folder_ + "\\big.exe";
  job.paths = {big, makeFile("small.txt", 10)};
  std::string path = folder_ + "\\big.tlh";
  writeHistoryFile(path, job);
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_, path));
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  ASSERT_TRUE(gui::waitFor([&] { return wizard.listCount(1012) == 2; }));
  HWND list = wizard.control(1012);
  std::string shown;
  int widest = 0;
  // Measures both rows with the list's own font and keeps the wider text, so the column is
  // compared with what it really has to show.
  for (int row = 0; row < 2; ++row) {
    std::string text = listCellText(list, row, 1);
    int width = listStringWidth(list, text);
    if (width > widest) {
      widest = width;
      shown = text;
    }
  }
  EXPECT_EQ(shown, "200,000,000");
  int column = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0));
  // A list cell draws its text inside a margin on either side.
  EXPECT_GE(column, widest + 12) << "the Size column is " << column << " pixels for a text of " << widest;
  wizard.shoot(artifact("files-size-column.bmp"));
}

// A password longer than the field takes: the field keeps 63 characters
// and says so; the package opens with the whole long text given to /Q and
// to tolvex-cli verify, which count it by the same 63.
TEST_F(WizardGui, ALongPasswordOpensThePackageThroughTheFieldQuietAndTheCli) {
  HandJob job;
  job.packageFile = folder_ + "\\long.exe";
  job.paths = {makeFile("l.txt", 300)};
  std::string path = folder_ + "\\long.tlh";
  writeHistoryFile(path, job);
  std::string password;
  // Gives the alphabet twice and then A to R, 70 characters. The 63 that count end with the K of
  // the third round.
  for (int i = 0; i < 70; ++i) password += static_cast<char>('A' + i % 26);
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_, path));
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  wizard.click(1018);
  ASSERT_TRUE(gui::waitFor([&] { return IsWindowEnabled(wizard.control(1017)) != FALSE; }));
  wizard.type(1017, password);
  HWND balloon = nullptr;
  EXPECT_TRUE(gui::waitFor([&] {
    balloon = nullptr;
    // The notice is not a child of the page but a top-level tooltip window, so the desktop's
    // windows are walked. The process id keeps out tooltips of other programs, and the search
    // starts afresh on each poll.
    for (HWND w = GetTopWindow(nullptr); w && !balloon; w = GetWindow(w, GW_HWNDNEXT)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == wizard.processId() && gui::className(w) == "tooltips_class32" && IsWindowVisible(w)) balloon = w;
    }
    return balloon != nullptr;
  }, 5000)) << "nothing said the password field is full";
  wizard.shoot(artifact("files-password-limit.bmp"));
  openJobOnSummary(wizard);
  ASSERT_TRUE(gui::waitFor([&] { return withoutReturns(wizard.text(1018)).find(std::string(63, '*') + "\n") != std::string::npos; }))
      << wizard.text(1018);
  wizard.press(PSBTN_FINISH);
  HWND box = wizard.waitForMessageBox(60000);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(gui::dialogText(box).find("Package created successfully !"), std::string::npos) << gui::dialogText(box);
  Wizard::answer(box, IDOK);
  wizard.close();

  // Neither command line below contains the password. Both programs inherit this process's
  // environment through runProgram and find the full 70 characters there.
  SetEnvironmentVariableA("TOLVEX_PASSWORD", password.c_str());
  std::string said;
  EXPECT_EQ(gui::runProgram("\"" + job.packageFile + "\" /Q /D:" + folder_ + "\\out", &said), 0) << said;
  EXPECT_TRUE(fileExists(folder_ + "\\out\\l.txt"));
#ifdef TOLVEX_CLI_EXE
  said.clear();
  std::string cli = "\"" + gui::windowsPath(TOLVEX_CLI_EXE) + "\" ";
  EXPECT_EQ(gui::runProgram(cli + "verify --password-env TOLVEX_PASSWORD \"" + job.packageFile + "\"", &said), 0) << said;
#endif
  // Taken out again so that programs started by later tests do not inherit it. Only non-fatal
  // expectations stand since it was set, so a failure among them does not skip this line.
  SetEnvironmentVariableA("TOLVEX_PASSWORD", nullptr);
}

TEST_F(WizardGui, NewPackageDialogFillsTheCompletedName) {
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_));
  wizard.press(PSBTN_NEXT);
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  wizard.menuCommand(4010);  // "New..."
  HWND dialog = wizard.waitForDialog([](HWND w) { return GetDlgItem(w, 0x47c) || GetDlgItem(w, 0x480); });
  ASSERT_NE(dialog, nullptr);
  HWND field = GetDlgItem(dialog, 0x47c) ? GetDlgItem(dialog, 0x47c) : GetDlgItem(dialog, 0x480);
  std::string chosen = folder_ + "\\archive.gz";
  SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.c_str()));
  Wizard::answer(dialog, IDOK);
  ASSERT_TRUE(gui::waitFor([&] { return !IsWindow(dialog); }));
  // The extension is added and not exchanged: archive.gz becomes archive.gz.exe.
  EXPECT_TRUE(gui::waitFor([&] { return wizard.text(1015) == chosen + ".exe"; })) << wizard.text(1015);
  // A name but no files yet: still only Back.
  EXPECT_FALSE(wizard.buttonEnabled(gui::nextButton));
}

TEST_F(WizardGui, HelpOnEachPageAsksForItsContext) {
  // Has to exist before Help is pressed, and its window belongs to this thread. The requests
  // arrive while waitFor handles messages; a plain sleep would not let them in.
  gui::HelpViewer viewer;
  makeFile("h.txt", 5);
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_));
  const Page pages[] = {Page::welcome, Page::files, Page::options, Page::summary};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(wizard.waitForPage(pages[i])) << i;
    if (pages[i] == Page::files) {
      wizard.type(1015, folder_ + "\\help.exe");
      addFilesByDialog(wizard, folder_ + "\\src", {"h.txt"});
      ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
    }
    wizard.press(PSBTN_HELP);
    // The viewer keeps the earlier requests, so the count grows by one per page: after Help on
    // page i there must be i + 1.
    ASSERT_TRUE(gui::waitFor([&] { return viewer.requests.size() == static_cast<size_t>(i + 1); }))
        << "no help request on page " << i;
    const gui::HelpViewer::Request& request = viewer.requests.back();
    EXPECT_EQ(request.command, static_cast<unsigned>(HELP_CONTEXT));
    // The contexts follow the order of the pages: 2 for Welcome, 3 for Files, 4 for Options and 5
    // for Summary.
    EXPECT_EQ(request.context, static_cast<unsigned long>(i + 2));
    EXPECT_EQ(lstrcmpiA(request.file.c_str(), (folder_ + "\\Tolvex.hlp").c_str()), 0) << request.file;
    if (i < 3) wizard.press(PSBTN_NEXT);
  }
}

}  // namespace

namespace {

// The text the real help viewer shows: Wine's viewer lays the topic out in
// a rich edit control inside its main window.
std::string viewerTopicText(HWND viewer) {
  // Looks at direct children only and matches the beginning of the class name, so the different
  // versions of the rich edit class are all accepted.
  for (HWND child = GetWindow(viewer, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (gui::className(child).rfind("RichEdit", 0) == 0) return gui::windowText(child);
  return "";
}

TEST_F(WizardGui, HelpOnEachPageShowsThatPagesTopicInTheViewer) {
  // The real viewer, with the help file beside the copied program.
  std::string built = gui::windowsPath(TOLVEX_EXE);
  // Exchanges the last three letters, "exe" for "hlp", so the help file is expected beside the
  // built program and under the same name.
  std::string builtHelp = built.substr(0, built.size() - 3) + "hlp";
  ASSERT_TRUE(CopyFileA(builtHelp.c_str(), (folder_ + "\\Tolvex.hlp").c_str(), FALSE));
  makeFile("h.txt", 5);
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_));
  const Page pages[] = {Page::welcome, Page::files, Page::options, Page::summary};
  // Runs in step with `pages`: the same index picks the page and the title its topic must begin
  // with.
  const char* titles[] = {"Welcome", "Choosing files", "Package options", "Summary and build"};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(wizard.waitForPage(pages[i])) << i;
    if (pages[i] == Page::files) {
      wizard.type(1015, folder_ + "\\help.exe");
      addFilesByDialog(wizard, folder_ + "\\src", {"h.txt"});
      ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
    }
    wizard.press(PSBTN_HELP);
    HWND viewer = nullptr;
    std::string shown;
    // The first line of the laid-out topic is its heading: the topic's title.
    bool found = gui::waitFor([&] {
      viewer = FindWindowA("MS_WINHELP", nullptr);
      shown = viewer ? viewerTopicText(viewer) : "";
      return shown.rfind(titles[i], 0) == 0;
    }, 20000);
    EXPECT_TRUE(found) << "page " << i << ": the viewer shows \"" << shown.substr(0, 60) << "\"";
    if (viewer) {
      RECT area;
      GetWindowRect(viewer, &area);
      gui::screenshot(area, gui::windowsPath(TOLVEX_GUI_ARTIFACTS) + "\\help-page-" + std::to_string(i + 2) + ".bmp");
      // The viewer is closed and waited for before the next page, so the window found there is not
      // the one still showing this topic.
      PostMessageA(viewer, WM_CLOSE, 0, 0);
      gui::waitFor([] { return FindWindowA("MS_WINHELP", nullptr) == nullptr; }, 5000);
    }
    if (i < 3) wizard.press(PSBTN_NEXT);
  }
}

}  // namespace
