// The directory chooser: Save takes the typed path, Cancel keeps the old
// target, it opens at the target, Enter in its field counts as Save, and
// the copy step shows the target cut in the middle of its path.
#include "setup_fixture.h"

TEST_F(SetupGuiTest, ChooserSaveTakesTheTypedPathAndCancelKeepsTheOld) {
  start(makeSource());
  HWND dialog = waitForInstallDialog();
  ASSERT_TRUE(dialog);
  HWND copyStep = GetDlgItem(dialog, idStepCopy);
  EXPECT_EQ(windowText(copyStep), "Copy files to C:\\Program Files\\Tolvex 1.10");

  chooseFolder(dialog, "D:\\Somewhere else", false);
  EXPECT_EQ(windowText(copyStep), "Copy files to C:\\Program Files\\Tolvex 1.10");

  chooseFolder(dialog, "C:\\Short");
  EXPECT_EQ(windowText(copyStep), "Copy files to C:\\Short");

  const std::string deep = caseFolder() + "\\a rather long folder name\\and another one below it\\Tolvex Final";
  chooseFolder(dialog, deep);
  std::string shown = windowText(copyStep);
  EXPECT_EQ(shown.substr(0, 17), "Copy files to C:\\") << shown;
  EXPECT_NE(shown.find("..."), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 13), "\\Tolvex Final") << shown;
  EXPECT_LT(shown.size(), std::string("Copy files to ").size() + deep.size());

  // The install goes where the chooser said.
  pressButton(GetDlgItem(dialog, idInstall));
  MessageBoxSeen box = waitForBox();
  EXPECT_EQ(box.text, "Program installed!");
  ASSERT_TRUE(answerMessageBox(box, IDOK));
  EXPECT_EQ(waitForExit(program_, 20000), 0);
  EXPECT_TRUE(fileExists(deep + "\\Tolvex.exe"));
}

namespace {
// The window that has the keyboard focus in `window`'s thread.
HWND focusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

HWND openChooser(const RunningProgram& program, HWND dialog) {
  pressButton(GetDlgItem(dialog, idDirectory));
  return waitForWindow(program, "Select Directory", "#32770", 10000);
}
}  // namespace

// The chooser opens showing the target (also one that does not exist yet),
// so Save without typing keeps it; the field follows the folder the user
// moves to; Enter in the field takes its text as Save does.
TEST_F(SetupGuiTest, ChooserStartsAtTheTargetAndEnterInItsFieldTakesThePath) {
  const std::string defaultTarget = "C:\\Program Files\\Tolvex 1.10";
  start(makeSource());
  HWND dialog = waitForInstallDialog();
  ASSERT_TRUE(dialog);
  HWND copyStep = GetDlgItem(dialog, idStepCopy);

  HWND chooser = openChooser(program_, dialog);
  ASSERT_TRUE(chooser);
  HWND field = GetDlgItem(chooser, 1002);
  EXPECT_TRUE(waitUntil([&] { return windowText(field) == defaultTarget; }, 5000)) << windowText(field);
  // A repaint of the lists keeps it.
  HWND folders = GetDlgItem(chooser, 1121);
  InvalidateRect(folders, nullptr, TRUE);
  Sleep(500);
  EXPECT_EQ(windowText(field), defaultTarget);
  pressButton(GetDlgItem(chooser, IDOK));
  ASSERT_TRUE(waitForWindowGone(chooser, 10000));
  EXPECT_EQ(windowText(copyStep), "Copy files to " + defaultTarget);

  // An existing target: the field shows it; moving up ("[..]", the first
  // entry, opened) shows the folder above; a repaint keeps what was typed.
  const std::string source = caseFolder() + "\\source";
  chooseFolder(dialog, source);
  chooser = openChooser(program_, dialog);
  ASSERT_TRUE(chooser);
  field = GetDlgItem(chooser, 1002);
  folders = GetDlgItem(chooser, 1121);
  EXPECT_TRUE(waitUntil([&] { return lstrcmpiA(windowText(field).c_str(), source.c_str()) == 0; }, 5000))
      << windowText(field);
  SendMessageA(folders, LB_SETCURSEL, 0, 0);
  PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(1121, LBN_DBLCLK), reinterpret_cast<LPARAM>(folders));
  EXPECT_TRUE(waitUntil([&] { return lstrcmpiA(windowText(field).c_str(), caseFolder().c_str()) == 0; }, 5000))
      << windowText(field);
  EXPECT_TRUE(IsWindowVisible(chooser)) << "moving to a folder closed the chooser";
  setWindowText(field, "C:\\typed");
  InvalidateRect(folders, nullptr, TRUE);
  Sleep(500);
  EXPECT_EQ(windowText(field), "C:\\typed");

  // Enter with the caret in the field.
  const std::string entered = "C:\\Typed and entered";
  setWindowText(field, entered);
  PostMessageA(chooser, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
  ASSERT_TRUE(waitUntil([&] { return focusOf(chooser) == field; }, 5000));
  PostMessageA(field, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  PostMessageA(field, WM_KEYUP, VK_RETURN, 0xC01C0001);
  EXPECT_TRUE(waitForWindowGone(chooser, 5000)) << "Enter did not close the chooser";
  EXPECT_TRUE(waitUntil([&] { return windowText(copyStep) == "Copy files to " + entered; }, 5000))
      << windowText(copyStep);
  if (IsWindow(chooser) && IsWindowVisible(chooser)) {
    pressButton(GetDlgItem(chooser, IDCANCEL));
    ASSERT_TRUE(waitForWindowGone(chooser, 10000));
  }
  pressButton(GetDlgItem(dialog, idExit));
  EXPECT_EQ(waitForExit(program_, 10000), 0);
}
