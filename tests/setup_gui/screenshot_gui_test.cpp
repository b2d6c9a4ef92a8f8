// Pictures of the install dialog before and during an install, kept with
// the build as test artifacts. Run inside a Wine desktop window (see
// screenshots.sh) so that the pictures show the frames too; the folder for
// them comes in TOLVEX_SHOT_DIR.
#include "screenshot.h"
#include "setup_fixture.h"

#include <cstdlib>

TEST_F(SetupGuiTest, ScreenshotsBeforeAndDuringAnInstall) {
  const char* folder = std::getenv("TOLVEX_SHOT_DIR");
  ASSERT_TRUE(folder && *folder) << "TOLVEX_SHOT_DIR not set";
  std::string shots = folder;

  start(makeSource());
  HWND dialog = waitForInstallDialog();
  ASSERT_TRUE(dialog);
  Sleep(700);  // let it paint
  EXPECT_TRUE(saveScreenBitmap(shots + "\\install-before.bmp"));

  // The chooser opens at the target, which does not exist yet.
  pressButton(GetDlgItem(dialog, idDirectory));
  HWND chooser = waitForWindow(program_, "Select Directory", "#32770", 10000);
  ASSERT_TRUE(chooser);
  ASSERT_TRUE(waitUntil([&] { return !windowText(GetDlgItem(chooser, 1002)).empty(); }, 10000));
  Sleep(500);
  EXPECT_TRUE(saveScreenBitmap(shots + "\\chooser-at-target.bmp"));
  pressButton(GetDlgItem(chooser, IDCANCEL));
  ASSERT_TRUE(waitForWindowGone(chooser, 10000));

  chooseFolder(dialog, target());
  pressButton(GetDlgItem(dialog, idInstall));
  // Step 1 done, step 2 running (in bold) during its pause; Install and
  // Directory are off.
  ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(GetDlgItem(dialog, idDoneMarks[0])) != 0; }, 15000));
  Sleep(400);
  EXPECT_TRUE(saveScreenBitmap(shots + "\\install-during.bmp"));

  MessageBoxSeen box = waitForBox();
  EXPECT_EQ(box.text, "Program installed!");
  Sleep(400);
  EXPECT_TRUE(saveScreenBitmap(shots + "\\install-done.bmp"));
  ASSERT_TRUE(answerMessageBox(box, IDOK));
  EXPECT_EQ(waitForExit(program_, 20000), 0);
}
