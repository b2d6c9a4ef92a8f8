// The directory chooser: Save takes the typed path, Cancel keeps the old
// target, and the copy step shows the target cut in the middle of its path.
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

TEST_F(SetupGuiTest, ChooserFieldFollowsTheFolderAndEnterDoesNotTakeIt) {
  start(makeSource());
  HWND dialog = waitForInstallDialog();
  ASSERT_TRUE(dialog);
  pressButton(GetDlgItem(dialog, idDirectory));
  HWND chooser = waitForWindow(program_, "Select Directory", "#32770", 10000);
  ASSERT_TRUE(chooser);
  HWND field = GetDlgItem(chooser, 1002);
  // The default folder does not exist: the field shows the current folder,
  // the folder Setup.exe was started in.
  ASSERT_TRUE(waitUntil([&] { return !windowText(field).empty(); }, 5000));
  std::string source = caseFolder() + "\\source";
  EXPECT_EQ(lstrcmpiA(windowText(field).c_str(), source.c_str()), 0) << windowText(field);

  // Moving to another folder ("[..]", the first entry, opened) replaces
  // what was typed with that folder.
  // A repaint of the lists keeps what the user typed.
  setWindowText(field, "C:\\typed");
  HWND folders = GetDlgItem(chooser, 1121);
  InvalidateRect(folders, nullptr, TRUE);
  Sleep(500);
  EXPECT_EQ(windowText(field), "C:\\typed");
  SendMessageA(folders, LB_SETCURSEL, 0, 0);
  PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(1121, LBN_DBLCLK), reinterpret_cast<LPARAM>(folders));
  EXPECT_TRUE(waitUntil([&] { return lstrcmpiA(windowText(field).c_str(), caseFolder().c_str()) == 0; }, 5000))
      << windowText(field);

  // Command 1 sent while the focus is not on Save (as Enter in the field does).
  setWindowText(field, "C:\\Typed but not saved");
  PostMessageA(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(chooser, IDOK)));
  Sleep(500);
  if (IsWindow(chooser) && IsWindowVisible(chooser)) {
    pressButton(GetDlgItem(chooser, IDCANCEL));
    ASSERT_TRUE(waitForWindowGone(chooser, 10000));
  }
  EXPECT_EQ(windowText(GetDlgItem(dialog, idStepCopy)), "Copy files to C:\\Program Files\\Tolvex 1.10");
  pressButton(GetDlgItem(dialog, idExit));
  EXPECT_EQ(waitForExit(program_, 10000), 0);
}
