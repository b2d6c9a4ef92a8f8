// The wizard used from the keyboard under Wine, keys pressed as a user
// would: Tab through the Welcome page, Enter where Next is off, and the
// keyboard after a build, when the result box comes up over the wizard.
#include <windows.h>
#include <prsht.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/hand_history_file.h"
#include "support/wizard_driver_win32.h"

namespace {

using gui::Page;
using gui::Wizard;

// Runs the wizard from its own copy of the program in a temporary folder, sends it keys and checks
// which control or page they lead to. Each test starts a Wizard, with or without a job file, and
// waits for the page and button states it depends on before it presses anything. The wizard is a
// separate process, so results are polled with gui::waitFor rather than read straight after a key.
// The fixture deletes the settings key before and after a test, so settings left by one run do not
// shape the next.
const char settingsKey[] = "Software\\MRV\\Tolvex 1.10";
// Initialised while the program loads, so the desktop is joined before a test body opens a window.
// The comma operator makes the value true whatever the call returns.
const bool onTestDesktop = (gui::joinTestDesktop(), true);

class WizardKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "tolvex-keys-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what a run that ended before TearDown may have left under the same test name.
    gui::removeTree(folder_);
    CreateDirectoryA(folder_.c_str(), nullptr);
    program_ = folder_ + "\\Tolvex.exe";
    // A failed copy is fatal here: the test body is skipped, while TearDown still runs.
    ASSERT_TRUE(CopyFileA(gui::windowsPath(TOLVEX_EXE).c_str(), program_.c_str(), FALSE));
    RegDeleteKeyA(HKEY_CURRENT_USER, settingsKey);
  }
  void TearDown() override {
    RegDeleteKeyA(HKEY_CURRENT_USER, settingsKey);
    gui::removeTree(folder_);
  }

  // A job of one small file, on the command line.
  std::string jobFile(const std::string& packageFile) {
    std::string source = folder_ + "\\data.txt";
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the job names it.
    std::ofstream(source) << "some data to pack\n";
    HandJob job;
    job.packageFile = packageFile;
    job.paths = {source};
    std::string path = folder_ + "\\job.tlh";
    writeHistoryFile(path, job);
    return path;
  }

  static std::string artifact(const std::string& name) { return gui::artifactPath(TOLVEX_GUI_ARTIFACTS, name); }

  std::string folder_;
  std::string program_;
};

TEST_F(WizardKeyboard, TabOnWelcomeReachesEveryButtonAndSelectsNoText) {
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_));
  ASSERT_TRUE(wizard.waitForPage(Page::welcome));
  ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
  ASSERT_TRUE(gui::waitFor([&] { return gui::activeOf(wizard.window()) == wizard.window(); }, 5000));
  std::set<HWND> reached;
  bool textSelected = false;
  // Twelve presses leave room to pass the five controls checked below and to wrap around; the set
  // absorbs repeats.
  for (int i = 0; i < 12; ++i) {
    HWND before = gui::focusOf(wizard.window());
    gui::pressKey(VK_TAB);
    // The result is ignored on purpose: if Tab moves nothing within a second, the same window is
    // recorded again and the checks after the loop decide.
    gui::waitFor([&] { return gui::focusOf(wizard.window()) != before; }, 1000);
    HWND focus = gui::focusOf(wizard.window());
    reached.insert(focus);
    if (focus == wizard.control(1018)) {
      DWORD_PTR selection = 0;
      // EM_GETSEL packs the start of the selection in the low word and its end in the high word.
      // Equal words mean a bare caret; 0 and 5 would mean five selected characters.
      SendMessageTimeoutA(focus, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &selection);
      if (LOWORD(selection) != HIWORD(selection)) textSelected = true;
    }
  }
  for (int id : {gui::nextButton, IDCANCEL, IDHELP})
    EXPECT_TRUE(reached.count(wizard.button(id))) << "Tab never reached button " << id;
  EXPECT_TRUE(reached.count(wizard.control(1020)));
  EXPECT_TRUE(reached.count(wizard.control(1018)));
  EXPECT_FALSE(textSelected) << "tabbing into the welcome text selected it";
}

// Where Next is off the wizard's default button is Back: Enter in the
// package name must not go there. With Next on, Enter takes it.
TEST_F(WizardKeyboard, EnterInThePackageNameGoesNextOnlyWhenNextIsOn) {
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_, jobFile(folder_ + "\\kit.exe")));
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
  ASSERT_TRUE(gui::waitFor([&] { return gui::activeOf(wizard.window()) == wizard.window(); }, 5000));
  HWND name = wizard.control(1015);
  // WM_NEXTDLGCTL lets the dialog move the focus itself and keep its default button in step. It is
  // posted because the window belongs to another process, so the wait below is needed before the
  // focus can be relied on.
  PostMessageA(wizard.page(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(name), TRUE);
  ASSERT_TRUE(gui::waitFor([&] { return gui::focusOf(wizard.window()) == name; }, 5000));
  wizard.setText(1015, "");
  ASSERT_TRUE(gui::waitFor([&] { return !wizard.buttonEnabled(gui::nextButton); }));
  gui::pressKey(VK_RETURN);
  // Nothing is expected to happen, so there is no event to wait for; the pause gives a wrong page
  // change time to show.
  gui::pause(800);
  EXPECT_EQ(wizard.pageKind(), Page::files) << "Enter left the page while Next was off";
  EXPECT_EQ(gui::focusOf(wizard.window()), name);

  wizard.type(1015, "kit");
  ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
  gui::pressKey(VK_RETURN);
  EXPECT_TRUE(wizard.waitForPage(Page::options));
}

// After a build, the result (or the overwrite question) comes up active and
// centred over the wizard and takes the keyboard; once it is answered the
// keyboard works in the wizard again.
TEST_F(WizardKeyboard, AfterABuildTheResultBoxIsActiveOverTheWizardAndTheKeyboardWorks) {
  // The two cases take different paths through Finish: with no package the build ends in the
  // success box, and with an older file in place the overwrite question comes up and is answered
  // No.
  struct Case {
    const char* what;
    bool packageExists;
    WORD answerKey;
    const char* said;
  } cases[] = {{"built", false, VK_RETURN, "Package created successfully !"},
               {"overwrite answered No", true, 'N', "already exist !"}};
  for (const Case& c : cases) {
    std::string package = folder_ + "\\kit.exe";
    // The first case builds kit.exe in this same folder, so it must be removed before the next
    // case sets up its own starting state.
    DeleteFileA(package.c_str());
    if (c.packageExists) std::ofstream(package) << "an older package";
    Wizard wizard;
    ASSERT_TRUE(wizard.start(program_, jobFile(package))) << c.what;
    ASSERT_TRUE(wizard.waitForPage(Page::files));
    ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
    wizard.press(PSBTN_NEXT);
    ASSERT_TRUE(wizard.waitForPage(Page::options));
    wizard.press(PSBTN_NEXT);
    ASSERT_TRUE(wizard.waitForPage(Page::summary));
    wizard.click(1055);  // no history
    ASSERT_TRUE(gui::waitFor([&] { return !wizard.checked(1055); }));
    // Finish pressed from the keyboard: the focus is on it as it goes off.
    HWND finish = wizard.button(gui::finishButton);
    // Puts the focus on Finish without pressing it, so that Space below is what starts the build.
    PostMessageA(wizard.window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(finish), TRUE);
    ASSERT_TRUE(gui::waitFor([&] { return gui::focusOf(wizard.window()) == finish; }, 5000)) << c.what;
    gui::pressKey(VK_SPACE);

    HWND box = wizard.waitForMessageBox(60000);
    ASSERT_NE(box, nullptr) << c.what;
    EXPECT_NE(gui::dialogText(box).find(c.said), std::string::npos) << c.what << ": " << gui::dialogText(box);
    EXPECT_TRUE(gui::waitFor([&] { return GetForegroundWindow() == box; }, 3000)) << c.what << ": the box is not active";
    RECT boxArea, wizardArea;
    GetWindowRect(box, &boxArea);
    GetWindowRect(wizard.window(), &wizardArea);
    // Compares the midpoints of both windows. The squared distance may be at most 64, so an offset
    // of 5,6 passes with 61 and 6,6 fails with 72.
    LONG dx = (boxArea.left + boxArea.right) / 2 - (wizardArea.left + wizardArea.right) / 2;
    LONG dy = (boxArea.top + boxArea.bottom) / 2 - (wizardArea.top + wizardArea.bottom) / 2;
    EXPECT_LE(dx * dx + dy * dy, 8 * 8) << c.what << ": the box is " << dx << "," << dy << " off the wizard's centre";
    gui::pause(300);
    wizard.shoot(artifact(std::string("after-build-box-") + (c.packageExists ? "overwrite" : "built") + ".bmp"));
    gui::pressKey(c.answerKey);
    EXPECT_TRUE(gui::waitFor([&] { return !IsWindow(box); }, 5000)) << c.what << ": the key did not answer the box";
    // If the key did not work, the box is answered directly, so the failed expectation does not
    // leave the wizard blocked for the steps that follow.
    if (IsWindow(box)) Wizard::answer(box, c.packageExists ? IDNO : IDOK);

    ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::backButton); })) << c.what;
    // Set by each poll below, so it ends up holding the control that had the focus last; the Tab
    // check then compares against it. IsChild rules out focus resting on the wizard's own frame.
    HWND focus = nullptr;
    EXPECT_TRUE(gui::waitFor([&] {
      focus = gui::focusOf(wizard.window());
      return focus && IsWindowEnabled(focus) && IsWindowVisible(focus) && IsChild(wizard.window(), focus);
    }, 3000)) << c.what << ": the focus is on no usable control";
    gui::pressKey(VK_TAB);
    EXPECT_TRUE(gui::waitFor([&] {
      HWND now = gui::focusOf(wizard.window());
      return now != focus && now && IsWindowEnabled(now);
    }, 3000)) << c.what << ": Tab moved nothing";
    wizard.close();
  }
}

}  // namespace
