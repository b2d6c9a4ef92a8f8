// The wizard used from the keyboard under Wine, keys pressed as a user
// would: Tab through the Welcome page and its links, Enter where Next is
// off, Enter and Esc from the boxes, Alt+R, F1, tabbing into filled fields,
// and the keyboard after a build, when the result box comes up over the
// wizard.
#include <windows.h>
#include <prsht.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "support/hand_history_file.h"
#include "support/wizard_driver_win32.h"

namespace {

using gui::Page;
using gui::Wizard;

// One key for the whole user account, deleted before and after each test, so no test starts with
// settings an earlier one left. Tests of this fixture must not run side by side under one account.
const char settingsKey[] = "Software\\MRV\\Tolvex 1.10";
// The comma expression drops the call's own result and yields true, which lets a namespace-scope
// initializer make the call before the tests run.
const bool onTestDesktop = (gui::joinTestDesktop(), true);

// Gives each test its own folder with its own copy of the program, so packages, job files and
// probes of one test are never seen by another.
class WizardKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // GetTempPathA ends its result with a backslash, so the name is appended directly. The test's
    // name keeps the folders apart, as in tolvex-keys-F1OpensThePagesHelp.
    folder_ = std::string(temp) + "tolvex-keys-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // A run that was killed never reached TearDown, so leftovers are cleared here as well.
    gui::removeTree(folder_);
    CreateDirectoryA(folder_.c_str(), nullptr);
    program_ = folder_ + "\\Tolvex.exe";
    // A fatal failure here makes the framework skip the test body, so no test goes on without a
    // program to start. TearDown still runs.
    ASSERT_TRUE(CopyFileA(gui::windowsPath(TOLVEX_EXE).c_str(), program_.c_str(), FALSE));
    RegDeleteKeyA(HKEY_CURRENT_USER, settingsKey);
  }
  // Runs once the test body has returned, so its local Wizard objects are already destroyed when
  // the folder goes.
  void TearDown() override {
    RegDeleteKeyA(HKEY_CURRENT_USER, settingsKey);
    gui::removeTree(folder_);
  }

  // A job of one small file, on the command line.
  std::string jobFile(const std::string& packageFile) {
    std::string source = folder_ + "\\data.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // wizard reads it.
    std::ofstream(source) << "some data to pack\n";
    HandJob job;
    job.packageFile = packageFile;
    job.paths = {source};
    // The returned path is meant for the second argument of Wizard::start. The name is fixed, so a
    // second call in the same test overwrites the first job.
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
  // Handles go into a set because Tab comes round again, and the order and number of visits do not
  // matter. A control not met within twelve presses counts as unreachable.
  std::set<HWND> reached;
  bool textSelected = false;
  for (int i = 0; i < 12; ++i) {
    HWND before = gui::focusOf(wizard.window());
    gui::pressKey(VK_TAB);
    // The result is ignored on purpose: if the focus does not move, the same handle is inserted
    // again and the expectations after the loop report what was missed.
    gui::waitFor([&] { return gui::focusOf(wizard.window()) != before; }, 5000);
    HWND focus = gui::focusOf(wizard.window());
    reached.insert(focus);
    if (focus == wizard.control(1018)) {
      DWORD_PTR selection = 0;
      // With null pointers EM_GETSEL packs the range into its result, start in the low word and
      // end in the high word. 0x00050000 is characters 0 to 5 selected; equal words are a bare
      // caret. The timeout keeps a hung wizard from blocking the test.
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
  // The wizard runs in another process, where SetFocus from here would not work, so its dialog is
  // asked to move the focus. TRUE says that the first parameter is a window handle. The message is
  // posted, hence the wait that follows.
  PostMessageA(wizard.page(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(name), TRUE);
  ASSERT_TRUE(gui::waitFor([&] { return gui::focusOf(wizard.window()) == name; }, 5000));
  wizard.setText(1015, "");
  // Enter must not be pressed before Next has really gone off, or it would test the wrong state.
  ASSERT_TRUE(gui::waitFor([&] { return !wizard.buttonEnabled(gui::nextButton); }));
  gui::pressKey(VK_RETURN);
  // Nothing happening gives no event to wait for, so the page gets a fixed time in which it could
  // wrongly change.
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
  // An existing package brings up the overwrite question, which N answers. Without one the build
  // runs through and Enter closes the success box.
  struct Case {
    const char* what;
    bool packageExists;
    WORD answerKey;
    const char* said;
  } cases[] = {{"built", false, VK_RETURN, "Package created successfully !"},
               {"overwrite answered No", true, 'N', "already exist !"}};
  for (const Case& c : cases) {
    std::string package = folder_ + "\\kit.exe";
    // The first case leaves a real kit.exe in the same folder. Deleting it makes packageExists
    // alone decide what the wizard finds; when there is no file the call just fails.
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
    PostMessageA(wizard.window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(finish), TRUE);
    ASSERT_TRUE(gui::waitFor([&] { return gui::focusOf(wizard.window()) == finish; }, 5000)) << c.what;
    gui::pressKey(VK_SPACE);

    // The box of the first case appears only when the build is over, hence the long limit.
    HWND box = wizard.waitForMessageBox(60000);
    ASSERT_NE(box, nullptr) << c.what;
    EXPECT_NE(gui::dialogText(box).find(c.said), std::string::npos) << c.what << ": " << gui::dialogText(box);
    EXPECT_TRUE(gui::waitFor([&] { return GetForegroundWindow() == box; }, 3000)) << c.what << ": the box is not active";
    RECT boxArea, wizardArea;
    GetWindowRect(box, &boxArea);
    GetWindowRect(wizard.window(), &wizardArea);
    // Distance between the two centres, in pixels, along each axis.
    LONG dx = (boxArea.left + boxArea.right) / 2 - (wizardArea.left + wizardArea.right) / 2;
    LONG dy = (boxArea.top + boxArea.bottom) / 2 - (wizardArea.top + wizardArea.bottom) / 2;
    // Compares squares, which needs no root: at most 8 pixels off in a straight line. An offset of
    // 5,6 gives 61 and passes; 6,6 gives 72 and fails.
    EXPECT_LE(dx * dx + dy * dy, 8 * 8) << c.what << ": the box is " << dx << "," << dy << " off the wizard's centre";
    // Lets the box finish painting before the picture is taken.
    gui::pause(300);
    wizard.shoot(artifact(std::string("after-build-box-") + (c.packageExists ? "overwrite" : "built") + ".bmp"));
    gui::pressKey(c.answerKey);
    EXPECT_TRUE(gui::waitFor([&] { return !IsWindow(box); }, 5000)) << c.what << ": the key did not answer the box";
    // If the key failed, that is already reported; closing the box directly lets the remaining
    // checks still say something.
    if (IsWindow(box)) Wizard::answer(box, c.packageExists ? IDNO : IDOK);

    // Back being on again is the sign that the wizard has left its building state, so the focus is
    // judged only after that.
    ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::backButton); })) << c.what;
    HWND focus = nullptr;
    // Each try stores the focus in the outer variable, so after success it holds the very control
    // that the Tab check below starts from.
    EXPECT_TRUE(gui::waitFor([&] {
      focus = gui::focusOf(wizard.window());
      return focus && IsWindowEnabled(focus) && IsWindowVisible(focus) && IsChild(wizard.window(), focus);
    }, 3000)) << c.what << ": the focus is on no usable control";
    gui::pressKey(VK_TAB);
    EXPECT_TRUE(gui::waitFor([&] {
      HWND now = gui::focusOf(wizard.window());
      // A focus that vanished to null does not count as having moved.
      return now != focus && now && IsWindowEnabled(now);
    }, 3000)) << c.what << ": Tab moved nothing";
    wizard.close();
  }
}

}  // namespace

namespace {

// A key pressed while `modifier` (Shift, Alt) is held.
void pressChord(WORD modifier, WORD key) {
  // Order matters: modifier down, key down, key up, modifier up. Zeroed flags mean a press, so
  // only the last two entries need KEYEVENTF_KEYUP.
  INPUT input[4] = {};
  for (INPUT& i : input) i.type = INPUT_KEYBOARD;
  input[0].ki.wVk = input[3].ki.wVk = modifier;
  input[1].ki.wVk = input[2].ki.wVk = key;
  input[2].ki.dwFlags = input[3].ki.dwFlags = KEYEVENTF_KEYUP;
  // One call for all four events keeps other input from slipping in between and leaving the key
  // without its modifier.
  SendInput(4, input, sizeof(INPUT));
}

// Returns only when the focus has arrived, so a key pressed next goes to that control. False means
// it did not arrive within 5 seconds.
bool focusOn(Wizard& wizard, HWND control) {
  PostMessageA(wizard.window(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
  return gui::waitFor([&] { return gui::focusOf(wizard.window()) == control; }, 5000);
}

// Keys go to the active window, so this is awaited before the first one is pressed.
bool readyForKeys(Wizard& wizard) {
  return gui::waitFor([&] { return gui::activeOf(wizard.window()) == wizard.window(); }, 5000);
}

// Needs a wizard started with a job that lets Next come on by itself. It returns false at the
// first step that fails, because the ASSERT macros work only in functions returning void; callers
// assert the result.
bool toSummary(Wizard& wizard) {
  if (!wizard.waitForPage(Page::files)) return false;
  if (!gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); })) return false;
  wizard.press(PSBTN_NEXT);
  if (!wizard.waitForPage(Page::options)) return false;
  wizard.press(PSBTN_NEXT);
  if (!wizard.waitForPage(Page::summary)) return false;
  wizard.click(1055);  // no history
  // The click toggles the box, so this counts on it having been ticked before.
  return gui::waitFor([&] { return !wizard.checked(1055); });
}

// A job reloaded with "Encrypt package" ticked has no password (history
// keeps none): Next stays off until one is typed, and the field has the
// focus.
TEST_F(WizardKeyboard, EncryptTickedWithoutAPasswordKeepsNextOffAndFocusesThePassword) {
  std::string source = folder_ + "\\data.txt";
  std::ofstream(source) << "secret data\n";
  HandJob job;
  job.packageFile = folder_ + "\\locked.exe";
  job.paths = {source};
  // The shared jobFile leaves this at its default, which is why the job is put together here.
  job.encrypt = 1;
  std::string path = folder_ + "\\locked.tlh";
  writeHistoryFile(path, job);
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_, path));
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  // Waits for both the row and the tick, so the checks below see a fully loaded job. Control
  // numbers repeat between pages: 1018 is the encryption box here but the text box on the Welcome
  // and summary pages.
  ASSERT_TRUE(gui::waitFor([&] { return wizard.listCount(1012) == 1 && wizard.checked(1018); }));
  EXPECT_TRUE(gui::waitFor([&] { return gui::focusOf(wizard.window()) == wizard.control(1017); }, 5000))
      << "the password field does not have the focus";
  // Gives Next time to come on wrongly; checked at once, the expectation could pass too early.
  gui::pause(500);
  EXPECT_FALSE(wizard.buttonEnabled(gui::nextButton)) << "Next with encryption ticked and no password";
  wizard.shoot(artifact("files-encrypt-without-password.bmp"));
  wizard.type(1017, "pw");
  EXPECT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
  wizard.setText(1017, "");
  EXPECT_TRUE(gui::waitFor([&] { return !wizard.buttonEnabled(gui::nextButton); }));
  wizard.click(1018);  // no encryption: no password needed
  EXPECT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
}

// Enter in the summary box presses Finish; Esc in it, in the Options
// page's information box and during a build cancels as from a button.
TEST_F(WizardKeyboard, EnterAndEscFromTheSummaryBoxTheInformationBoxAndDuringABuild) {
  std::string package = folder_ + "\\kit.exe";
  {
    // The inner scope ends this wizard before the next one is started.
    Wizard wizard;
    ASSERT_TRUE(wizard.start(program_, jobFile(package)));
    ASSERT_TRUE(toSummary(wizard));
    ASSERT_TRUE(readyForKeys(wizard));
    ASSERT_TRUE(focusOn(wizard, wizard.control(1018)));
    gui::pressKey(VK_RETURN);
    HWND box = wizard.waitForMessageBox(60000);
    ASSERT_NE(box, nullptr) << "Enter in the summary box did not press Finish";
    EXPECT_NE(gui::dialogText(box).find("Package created successfully !"), std::string::npos) << gui::dialogText(box);
    Wizard::answer(box, IDOK);
  }
  // The summary box lies one Next beyond the Options page, which is what onSummary decides.
  struct Case {
    const char* where;
    bool onSummary;
    int control;
  } cases[] = {{"the summary box", true, 1018}, {"the information box", false, 1020}};
  for (const Case& c : cases) {
    Wizard wizard;
    ASSERT_TRUE(wizard.start(program_, jobFile(package))) << c.where;
    ASSERT_TRUE(wizard.waitForPage(Page::files));
    ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
    wizard.press(PSBTN_NEXT);
    ASSERT_TRUE(wizard.waitForPage(Page::options));
    if (c.onSummary) {
      wizard.press(PSBTN_NEXT);
      ASSERT_TRUE(wizard.waitForPage(Page::summary));
    }
    ASSERT_TRUE(readyForKeys(wizard));
    ASSERT_TRUE(focusOn(wizard, wizard.control(c.control))) << c.where;
    gui::pressKey(VK_ESCAPE);
    // Cancelling is judged by the program ending, not just by its window going away.
    EXPECT_TRUE(wizard.waitForExit(5000)) << "Esc in " << c.where << " did not cancel";
  }

  // During a build: a file big enough to be still compressing.
  std::string big = folder_ + "\\big.bin";
  {
    std::ofstream out(big, std::ios::binary);
    // A fixed seed gives the same file on every run. It must not be zero, since the shifts and
    // XORs below would then yield only zeros.
    uint32_t x = 0x2468ACE1u;
    // Blocks of 1 << 20 bytes, 1 MiB, written 32 times make a 32 MiB file.
    std::vector<char> block(1 << 20);
    for (int mb = 0; mb < 32; ++mb) {
      for (char& ch : block) {
        // A xorshift step: its noise hardly compresses, so the build has real work to do and is
        // still running when Esc comes.
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        ch = static_cast<char>(x);
      }
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  HandJob job;
  job.packageFile = folder_ + "\\big.exe";
  job.paths = {big};
  std::string path = folder_ + "\\big.tlh";
  writeHistoryFile(path, job);
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_, path));
  ASSERT_TRUE(toSummary(wizard));
  ASSERT_TRUE(readyForKeys(wizard));
  wizard.press(PSBTN_FINISH);
  // The control becoming visible is taken as the sign that the build runs. An Esc sent earlier
  // would cancel the wizard, as in the cases above, and bring no question.
  ASSERT_TRUE(gui::waitFor([&] { return IsWindowVisible(wizard.control(1028)) != FALSE; }));
  gui::pressKey(VK_ESCAPE);
  HWND question = wizard.waitForMessageBox(5000);
  ASSERT_NE(question, nullptr) << "Esc during the build asked nothing";
  EXPECT_NE(gui::dialogText(question).find("Do you really want to stop packing ?"), std::string::npos);
  Wizard::answer(question, IDYES);
  // Both buttons on again means the stopped build returned to the wizard instead of closing it.
  EXPECT_TRUE(gui::waitFor([&] {
    return wizard.buttonEnabled(gui::backButton) && wizard.buttonEnabled(gui::finishButton);
  }, 60000));
}

// Alt+R removes the selected row and leaves the focus on the list, where
// the keyboard goes on working, not on the Remove button that went off.
TEST_F(WizardKeyboard, AltRRemovingTheLastSelectedRowLeavesTheFocusOnTheList) {
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_, jobFile(folder_ + "\\kit.exe")));
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  ASSERT_TRUE(gui::waitFor([&] { return wizard.listCount(1012) == 1; }));
  ASSERT_TRUE(readyForKeys(wizard));
  HWND list = wizard.control(1012);
  ASSERT_TRUE(focusOn(wizard, list));
  // Home goes to the only row and Space selects it; Remove, control 1014, turning on confirms the
  // selection.
  gui::pressKey(VK_HOME);
  gui::pressKey(VK_SPACE);
  ASSERT_TRUE(gui::waitFor([&] { return IsWindowEnabled(wizard.control(1014)) != FALSE; }, 5000)) << "no row selected";
  pressChord(VK_MENU, 'R');
  ASSERT_TRUE(gui::waitFor([&] { return wizard.listCount(1012) == 0; }, 5000)) << "Alt+R removed nothing";
  EXPECT_TRUE(gui::waitFor([&] { return gui::focusOf(wizard.window()) == list; }, 3000))
      << "the focus is not on the list";
  EXPECT_FALSE(IsWindowEnabled(wizard.control(1014)));
  // Read only after the removal has settled, so the move seen below is due to Tab alone.
  HWND before = gui::focusOf(wizard.window());
  gui::pressKey(VK_TAB);
  EXPECT_TRUE(gui::waitFor([&] { return gui::focusOf(wizard.window()) != before; }, 3000)) << "Tab moved nothing";
}

// Tabbing into a filled single-line field selects its text, so that typing
// replaces it, as in any dialog.
TEST_F(WizardKeyboard, TabbingIntoAFilledFieldSelectsItsText) {
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_, jobFile(folder_ + "\\kit.exe")));
  ASSERT_TRUE(wizard.waitForPage(Page::files));
  ASSERT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
  ASSERT_TRUE(readyForKeys(wizard));
  // The order of the cases counts: the first plays on the files page, the second moves the same
  // wizard on to Options and does not come back.
  struct Case {
    const char* field;
    int from;     // the control before or after it
    bool back;    // Shift+Tab from there
    int control;
  } cases[] = {{"package name", 1054, true, 1015}, {"command", 1024, false, 1005}};
  for (const Case& c : cases) {
    if (c.control == 1005) {
      wizard.press(PSBTN_NEXT);
      ASSERT_TRUE(wizard.waitForPage(Page::options));
      // The job fills the package name but not this field, and an empty field would have nothing
      // to select.
      wizard.setText(1005, "setup.exe /quiet");
    }
    ASSERT_TRUE(focusOn(wizard, wizard.control(c.from))) << c.field;
    if (c.back)
      pressChord(VK_SHIFT, VK_TAB);
    else
      gui::pressKey(VK_TAB);
    HWND field = wizard.control(c.control);
    ASSERT_TRUE(gui::waitFor([&] { return gui::focusOf(wizard.window()) == field; }, 3000)) << c.field;
    // The dialog selects the text right after it moves the focus.
    DWORD_PTR selection = 0;
    gui::waitFor([&] {
      SendMessageTimeoutA(field, EM_GETSEL, 0, 0, SMTO_ABORTIFHUNG, 5000, &selection);
      return HIWORD(selection) != LOWORD(selection);
    }, 3000);
    // Everything selected means start 0 and end equal to the text length: for "setup.exe /quiet"
    // the words are 0 and 16.
    EXPECT_EQ(LOWORD(selection), 0) << c.field;
    EXPECT_EQ(HIWORD(selection), wizard.text(c.control).size()) << c.field << ": the text is not selected";
  }
}

// F1 asks for the page's help as Help does, wherever the focus is.
TEST_F(WizardKeyboard, F1OpensThePagesHelp) {
  // Declared before the wizard, so it is there before the first request and is destroyed after the
  // wizard.
  gui::HelpViewer viewer;
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_));
  ASSERT_TRUE(wizard.waitForPage(Page::welcome));
  ASSERT_TRUE(readyForKeys(wizard));
  // Each page must ask for its own context number. The focus is on a button in the first case and
  // in an edit field in the second.
  struct Case {
    Page page;
    unsigned long context;
  } cases[] = {{Page::welcome, 2}, {Page::files, 3}};
  for (const Case& c : cases) {
    if (c.page == Page::files) {
      wizard.press(PSBTN_NEXT);
      ASSERT_TRUE(wizard.waitForPage(Page::files));
      ASSERT_TRUE(focusOn(wizard, wizard.control(1015)));
    } else {
      ASSERT_TRUE(focusOn(wizard, wizard.button(gui::nextButton)));
    }
    // Counting first keeps the request of the previous case from being taken for this one.
    size_t before = viewer.requests.size();
    gui::pressKey(VK_F1);
    ASSERT_TRUE(gui::waitFor([&] { return viewer.requests.size() > before; }, 5000)) << "F1 asked for no help";
    EXPECT_EQ(viewer.requests.back().command, static_cast<unsigned>(HELP_CONTEXT));
    EXPECT_EQ(viewer.requests.back().context, c.context);
  }
}

}  // namespace

namespace {

// Makes `program` the one the shell opens web addresses with, for the
// test's length.
class BrowserStandIn {
 public:
  // Saves the present command, if there is one, before replacing it; had_ tells a missing value
  // from an empty one.
  explicit BrowserStandIn(const std::string& program) {
    char value[1024];
    LONG size = sizeof value;
    had_ = RegQueryValueA(HKEY_CLASSES_ROOT, key, value, &size) == ERROR_SUCCESS;
    if (had_) previous_ = value;
    // The shell puts the address in place of %1. The quotes keep a program path or address with
    // spaces in one piece.
    std::string command = "\"" + program + "\" \"%1\"";
    RegSetValueA(HKEY_CLASSES_ROOT, key, REG_SZ, command.c_str(), static_cast<DWORD>(command.size()));
  }
  // Being a destructor, it also runs when a failed ASSERT leaves the test early. A command that
  // was there is put back; otherwise the key that was added is deleted.
  ~BrowserStandIn() {
    if (had_)
      RegSetValueA(HKEY_CLASSES_ROOT, key, REG_SZ, previous_.c_str(), static_cast<DWORD>(previous_.size()));
    else
      RegDeleteKeyA(HKEY_CLASSES_ROOT, key);
  }

 private:
  static constexpr const char* key = "http\\shell\\open\\command";
  bool had_ = false;
  std::string previous_;
};

// A file that cannot be opened gives an empty string, so a search in it simply finds nothing.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The Welcome page's links are tab stops: Tab reaches them, a focus
// rectangle shows which, and Enter or Space opens the link as a click does.
TEST_F(WizardKeyboard, WelcomeLinksAreTabStopsThatEnterAndSpaceFollow) {
  std::string probe = folder_ + "\\link_probe.exe";
  ASSERT_TRUE(CopyFileA(gui::windowsPath(TOLVEX_LINK_PROBE_EXE).c_str(), probe.c_str(), FALSE));
  std::string opened = folder_ + "\\url_probe.txt";
  // Set up before the wizard starts and, being declared first, undone only after the wizard is
  // destroyed.
  BrowserStandIn browser(probe);
  Wizard wizard;
  ASSERT_TRUE(wizard.start(program_));
  ASSERT_TRUE(wizard.waitForPage(Page::welcome));
  ASSERT_TRUE(readyForKeys(wizard));
  std::set<HWND> reached;
  for (int i = 0; i < 12; ++i) {
    HWND before = gui::focusOf(wizard.window());
    gui::pressKey(VK_TAB);
    gui::waitFor([&] { return gui::focusOf(wizard.window()) != before; }, 5000);
    reached.insert(gui::focusOf(wizard.window()));
  }
  EXPECT_TRUE(reached.count(wizard.control(1022))) << "Tab never reached the web link";
  EXPECT_TRUE(reached.count(wizard.control(1023))) << "Tab never reached the mail link";

  for (WORD key : {static_cast<WORD>(VK_RETURN), static_cast<WORD>(VK_SPACE)}) {
    // Removes the file from the Enter round, so that Space has to produce its own.
    DeleteFileA(opened.c_str());
    HWND link = wizard.control(1022);
    // Goes to the link by Tab as a user would, and presses nothing if the focus is still there
    // from the round before. The limit ends the walk if the link is never reached.
    for (int i = 0; i < 12 && gui::focusOf(wizard.window()) != link; ++i) {
      HWND before = gui::focusOf(wizard.window());
      gui::pressKey(VK_TAB);
      gui::waitFor([&] { return gui::focusOf(wizard.window()) != before; }, 5000);
    }
    ASSERT_EQ(gui::focusOf(wizard.window()), link);
    if (key == VK_RETURN) {
      gui::pause(300);
      wizard.shoot(artifact("welcome-link-focus.bmp"));
    }
    gui::pressKey(key);
    EXPECT_TRUE(gui::waitFor([&] { return GetFileAttributesA(opened.c_str()) != INVALID_FILE_ATTRIBUTES; }, 15000))
        << (key == VK_RETURN ? "Enter" : "Space") << " did not open the link";
    // The file can exist before its text is written, so a moment is left before reading it.
    gui::pause(300);
    EXPECT_NE(fileText(opened).find(wizard.text(1022)), std::string::npos) << fileText(opened);
    // In a dialog Enter also presses the default button, so a link that let the key through would
    // have changed the page.
    EXPECT_EQ(wizard.pageKind(), Page::welcome) << "the key went to the wizard's buttons too";
  }
}

}  // namespace
