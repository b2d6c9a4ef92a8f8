// Installs driven through the install dialog: the files, keys and
// shortcuts an install leaves, the skipped Start-menu step, the roll-back
// after a failed copy, and the stop question.
#include "setup_fixture.h"

namespace {

// The file type that ".tlh" names as its default value; it lives under HKEY_CLASSES_ROOT, while
// `uninstallKey` lives under HKEY_LOCAL_MACHINE.
const char classesKey[] = "TolvexHistoryFile";
const char uninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Merivel Tolvex 1.10";

// For comparing paths, whose letter case Windows ignores and may change on the way through the
// shell.
std::string lower(std::string text) {
  if (!text.empty()) CharLowerBuffA(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

// One entry per install step, in step order, as the marks stand at this moment. {true, false,
// false, false} means that step 1 is done and the others are not; the third entry is the
// Start-menu step.
std::vector<bool> doneMarksShown(HWND dialog) {
  std::vector<bool> shown;
  for (int id : idDoneMarks) shown.push_back(IsWindowVisible(GetDlgItem(dialog, id)) != 0);
  return shown;
}

}  // namespace

// Follows one install from the dialog to its results: first the marks and the closing box, then,
// once the process has ended, the files, the registry and the shortcuts.
TEST_F(SetupGuiTest, InstallsFilesKeysAndShortcutsIntoAFolderWithSpaces) {
  std::string source = makeSource();
  start(source);
  HWND dialog = waitForInstallDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(windowText(dialog), "Merivel Tolvex 1.10");
  EXPECT_EQ(doneMarksShown(dialog), std::vector<bool>({false, false, false, false}));
  chooseFolder(dialog, target());
  pressButton(GetDlgItem(dialog, idInstall));

  MessageBoxSeen box = waitForBox();
  EXPECT_EQ(box.text, "Program installed!");
  // Read while the box is still open, because answering it ends the program and takes the dialog
  // with it.
  EXPECT_EQ(doneMarksShown(dialog), std::vector<bool>({true, true, true, true}));
  ASSERT_TRUE(answerMessageBox(box, IDOK));
  EXPECT_EQ(waitForExit(program_, 20000), 0);

  std::string sourceFolder = caseFolder() + "\\source";
  for (const char* name : {"Tolvex.exe", "Tolvex.hlp", "Tolvex.cnt", "manual.html", "license.txt", "history.txt"})
    EXPECT_EQ(readFile(target() + "\\" + name), readFile(sourceFolder + "\\" + name)) << name;
  // The uninstaller is Setup itself under another name, so it is compared with the setup program
  // and not with a file from the source list.
  EXPECT_EQ(readFile(target() + "\\uninst.exe"), readFile(source));

  EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, uninstallKey, "DisplayName"), "Merivel Tolvex 1.10");
  // The path has to be in quotes, since the target contains spaces and the value is run as a
  // command line.
  EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, uninstallKey, "UninstallString"), "\"" + target() + "\\uninst.exe\"");
  EXPECT_EQ(readString(HKEY_CLASSES_ROOT, classesKey, nullptr), "Tolvex History File");
  // The ",1" picks the second icon in the program, as icon indexes count from 0.
  EXPECT_EQ(readString(HKEY_CLASSES_ROOT, std::string(classesKey) + "\\DefaultIcon", nullptr),
            target() + "\\Tolvex.exe,1");
  EXPECT_EQ(readString(HKEY_CLASSES_ROOT, std::string(classesKey) + "\\shell\\open\\command", nullptr),
            "\"" + target() + "\\Tolvex.exe\" %1");
  // This value ties the extension to the key checked above; without it the icon and the open
  // command would never be used for such a file.
  EXPECT_EQ(readString(HKEY_CLASSES_ROOT, ".tlh", nullptr), "TolvexHistoryFile");

  // `file` is the shortcut's name in the menu folder, and `target` is relative to the install
  // folder.
  struct Link {
    const char* file;
    const char* target;
    const char* description;
  } links[] = {
      {"Tolvex 1.10.lnk", "Tolvex.exe", "Tolvex 1.10"},
      {"Uninstall Tolvex 1.10.lnk", "uninst.exe", "Uninstall Tolvex 1.10"},
      {"Tolvex 1.10 License.lnk", "license.txt", "Tolvex 1.10 License"},
      {"Tolvex 1.10 History.lnk", "history.txt", "Tolvex 1.10 History"},
  };
  std::string menu = programsMenuFolder() + "\\Tolvex 1.10";
  for (const Link& link : links) {
    ShortcutSeen seen = readShortcut(menu + "\\" + link.file);
    // Stops here if the shortcut could not be loaded, since its target and description would then
    // say nothing.
    ASSERT_TRUE(seen.loaded) << link.file;
    EXPECT_EQ(lower(seen.target), lower(target() + "\\" + link.target)) << link.file;
    EXPECT_EQ(seen.description, link.description) << link.file;
  }
}

TEST_F(SetupGuiTest, WithoutStartMenuItemsNoShortcutAndNoDoneMarkForThatStep) {
  start(makeSource());
  HWND dialog = waitForInstallDialog();
  ASSERT_TRUE(dialog);
  chooseFolder(dialog, target());
  HWND startMenuBox = GetDlgItem(dialog, idStepStartMenu);
  pressButton(startMenuBox);
  // The click is only posted, so the box is polled until it has really changed before the test
  // goes on.
  ASSERT_TRUE(waitUntil([&] { return SendMessageA(startMenuBox, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }, 5000));
  // The other step boxes cannot be toggled by the user.
  HWND copyBox = GetDlgItem(dialog, idStepCopy);
  pressButton(copyBox);
  // No change is expected, so there is nothing to poll for; the pause gives the posted click time
  // to have an effect if it had one.
  Sleep(300);
  EXPECT_EQ(SendMessageA(copyBox, BM_GETCHECK, 0, 0), BST_CHECKED);

  pressButton(GetDlgItem(dialog, idInstall));
  MessageBoxSeen box = waitForBox();
  EXPECT_EQ(box.text, "Program installed!");
  // Only the third mark is missing: the step after the skipped one still runs and gets its own.
  EXPECT_EQ(doneMarksShown(dialog), std::vector<bool>({true, true, false, true}));
  ASSERT_TRUE(answerMessageBox(box, IDOK));
  EXPECT_EQ(waitForExit(program_, 20000), 0);

  EXPECT_FALSE(folderExists(programsMenuFolder() + "\\Tolvex 1.10"));
  EXPECT_TRUE(fileExists(target() + "\\Tolvex.exe"));
  EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, uninstallKey, "DisplayName"), "Merivel Tolvex 1.10");
  EXPECT_EQ(readString(HKEY_CLASSES_ROOT, ".tlh", nullptr), "TolvexHistoryFile");
}

TEST_F(SetupGuiTest, AFailedCopyRollsBackWithoutQuestions) {
  // What an earlier install left: the roll-back undoes only what this
  // install did, so these stay.
  std::string menu = programsMenuFolder() + "\\Tolvex 1.10";
  // The assertion also requires that no such folder exists yet, so the test begins from a known
  // state.
  ASSERT_TRUE(CreateDirectoryA(menu.c_str(), nullptr));
  // Not a real shortcut on purpose: if the install wrote the link anew and did not restore it, the
  // text would differ.
  writeFile(menu + "\\Tolvex 1.10.lnk", "old link");
  HKEY key;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, uninstallKey, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // 17 is the length of "TolvexHistoryFile" without its closing null.
  ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".tlh", REG_SZ, "TolvexHistoryFile", 17), ERROR_SUCCESS);

  // The source lacks history.txt, which makes the copy step fail.
  std::string error = installFailing(makeSource("history.txt"), target());
  // Only the fixed first 26 characters are compared, then the start of the "Error: " line, because
  // the rest depends on the system's own message.
  EXPECT_EQ(error.substr(0, 26), "Error while copying files!");
  EXPECT_NE(error.find("\nError: "), std::string::npos) << error;

  EXPECT_FALSE(folderExists(target()));
  EXPECT_FALSE(folderExists(caseFolder() + "\\Program Files"));
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, uninstallKey));
  EXPECT_EQ(readString(HKEY_CLASSES_ROOT, ".tlh", nullptr), "TolvexHistoryFile");
  EXPECT_EQ(readFile(menu + "\\Tolvex 1.10.lnk"), "old link");
}

TEST_F(SetupGuiTest, StopQuestionAnsweredNoGoesOnFromTheNextCheckPoint) {
  start(makeSource());
  HWND dialog = waitForInstallDialog();
  ASSERT_TRUE(dialog);
  chooseFolder(dialog, target());
  pressButton(GetDlgItem(dialog, idInstall));
  // Posted right behind the Install click without waiting. The dialog takes the two in order, so
  // the question comes up while the install is under way.
  pressButton(GetDlgItem(dialog, idExit));
  MessageBoxSeen question = waitForBox(10000);
  ASSERT_EQ(question.text, "Terminate install ?");
  // With the question open, a second install must not be startable.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, idInstall)));

  // Step 1 finishes, then the worker waits at the check point.
  ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(GetDlgItem(dialog, idDoneMarks[0])) != 0; }, 10000));
  // Gives a worker that did not wait enough time to go on to step 2; without the pause, the
  // missing marks below would prove little.
  Sleep(2500);
  EXPECT_EQ(doneMarksShown(dialog), std::vector<bool>({true, false, false, false}));
  // The uninstall entry belongs to a later step, so its absence confirms from outside the dialog
  // that the worker stands still.
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, uninstallKey));

  // The answer releases the waiting worker, and the remaining steps then run to the normal closing
  // box.
  ASSERT_TRUE(answerMessageBox(question, IDNO));
  MessageBoxSeen box = waitForBox();
  EXPECT_EQ(box.text, "Program installed!");
  EXPECT_EQ(doneMarksShown(dialog), std::vector<bool>({true, true, true, true}));
  ASSERT_TRUE(answerMessageBox(box, IDOK));
  EXPECT_EQ(waitForExit(program_, 20000), 0);
  EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, uninstallKey, "DisplayName"), "Merivel Tolvex 1.10");
  EXPECT_TRUE(fileExists(programsMenuFolder() + "\\Tolvex 1.10\\Tolvex 1.10.lnk"));
}

TEST_F(SetupGuiTest, StopQuestionAnsweredYesRollsBackAndEnds) {
  start(makeSource());
  HWND dialog = waitForInstallDialog();
  ASSERT_TRUE(dialog);
  chooseFolder(dialog, target());
  pressButton(GetDlgItem(dialog, idInstall));
  // Exit is pressed only after step 1 is done, so that there are copied files for the roll-back to
  // remove.
  ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(GetDlgItem(dialog, idDoneMarks[0])) != 0; }, 10000));
  pressButton(GetDlgItem(dialog, idExit));
  MessageBoxSeen question = waitForBox(10000);
  ASSERT_EQ(question.text, "Terminate install ?");
  // Shows that the file was there, so that its absence later is the work of the roll-back.
  ASSERT_TRUE(fileExists(target() + "\\Tolvex.exe"));
  ASSERT_TRUE(answerMessageBox(question, IDYES));

  // The roll-back asks nothing and says nothing; the process ends after it.
  EXPECT_EQ(waitForExit(program_, 20000), 0);
  EXPECT_FALSE(folderExists(target()));
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, uninstallKey));
  EXPECT_FALSE(folderExists(programsMenuFolder() + "\\Tolvex 1.10"));
  // Nothing was there before this install, so the whole key has to be absent, unlike in the failed
  // copy over earlier entries.
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, ".tlh"));
}

namespace {
// `found` is the address of an HWND that receives the match. The title is put in lower case first,
// so "License.txt - Notepad" matches too. Windows of every process are looked at, because the
// viewer is a program of its own, not part of Setup.
BOOL CALLBACK findLicenseViewer(HWND window, LPARAM found) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  CharLowerA(text);
  if (IsWindowVisible(window) && std::string(text).find("license") != std::string::npos) {
    *reinterpret_cast<HWND*>(found) = window;
    // Ends the enumeration with a zero result, which the waiting test reads as a match together
    // with the filled handle.
    return FALSE;
  }
  return TRUE;
}
}  // namespace

TEST_F(SetupGuiTest, LicenseOpensTheLicenceBesideSetupAndExitBeforeInstallAsksNothing) {
  // A fresh Wine prefix does not always tie ".txt" to Notepad.
  if (!keyExists(HKEY_CLASSES_ROOT, ".txt")) RegSetValueA(HKEY_CLASSES_ROOT, ".txt", REG_SZ, "txtfile", 7);
  start(makeSource());
  HWND dialog = waitForInstallDialog();
  ASSERT_TRUE(dialog);
  pressButton(GetDlgItem(dialog, 1000));
  HWND viewer = nullptr;
  // The zero result alone could also mean a failed enumeration, so the handle has to be set as
  // well.
  EXPECT_TRUE(waitUntil([&] { return !EnumWindows(findLicenseViewer, reinterpret_cast<LPARAM>(&viewer)) && viewer; }, 15000))
      << "no window shows license.txt";
  // The viewer is a separate process that would outlive Setup, so the test closes it here.
  if (viewer) PostMessageA(viewer, WM_CLOSE, 0, 0);

  pressButton(GetDlgItem(dialog, idExit));
  // If Setup asked a question here it would stay open, and this wait would give -1 instead of 0.
  EXPECT_EQ(waitForExit(program_, 10000), 0);
  EXPECT_FALSE(folderExists(target()));
}

// Source and target are the same folder here, so a plain copy would write each file onto itself.
TEST_F(SetupGuiTest, InstallIntoTheSetupProgramsOwnFolderKeepsItsFiles) {
  std::string setup = makeSource();
  std::string source = caseFolder() + "\\source";
  start(setup);
  HWND dialog = waitForInstallDialog();
  ASSERT_TRUE(dialog);
  chooseFolder(dialog, source);
  pressButton(GetDlgItem(dialog, idInstall));
  MessageBoxSeen box = waitForBox();
  EXPECT_EQ(box.text, "Program installed!");
  ASSERT_TRUE(answerMessageBox(box, IDOK));
  EXPECT_EQ(waitForExit(program_, 20000), 0);
  // Compares with the text the files were made with, not with the source folder, which is the same
  // place and would match even if the files were damaged.
  for (const char* name : {"Tolvex.exe", "Tolvex.hlp", "Tolvex.cnt", "manual.html", "license.txt", "history.txt"})
    EXPECT_EQ(readFile(source + "\\" + name), std::string("contents of ") + name + "\r\n") << name;
  // uninst.exe has a name of its own, so it is made even when the other files are already in
  // place.
  EXPECT_EQ(readFile(source + "\\uninst.exe"), readFile(setup));
  EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, uninstallKey, "UninstallString"), "\"" + source + "\\uninst.exe\"");
}

// Installed into Setup's own folder, nothing is copied but uninst.exe: a
// failed or stopped install takes that away again and keeps every file
// that was there before.
TEST_F(SetupGuiTest, RollBackAfterAnInPlaceInstallKeepsEveryFile) {
  const char* const files[] = {"Tolvex.exe", "Tolvex.hlp", "Tolvex.cnt", "manual.html", "license.txt", "history.txt"};
  // One way for the install to end early. With `leaveOut` set, step 1 fails by itself; with `stop`
  // set, the source is complete and the test presses Exit after step 1.
  struct Case {
    const char* what;
    const char* leaveOut;  // missing beside Setup.exe: step 1 fails
    bool stop;             // else: stopped after step 1
  } cases[] = {{"a file missing", "history.txt", false}, {"stopped after step 1", nullptr, true}};
  for (const Case& c : cases) {
    // Built anew in each round: the first goes without history.txt, the second needs all six
    // files.
    std::string setup = makeSource(c.leaveOut);
    std::string source = caseFolder() + "\\source";
    start(setup);
    HWND dialog = waitForInstallDialog();
    ASSERT_TRUE(dialog) << c.what;
    chooseFolder(dialog, source);
    pressButton(GetDlgItem(dialog, idInstall));
    if (c.stop) {
      ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(GetDlgItem(dialog, idDoneMarks[0])) != 0; }, 10000));
      // Proves that step 1 made uninst.exe, so that the check for its absence below tests the
      // roll-back.
      ASSERT_TRUE(fileExists(source + "\\uninst.exe")) << c.what;
      pressButton(GetDlgItem(dialog, idExit));
      MessageBoxSeen question = waitForBox(10000);
      ASSERT_EQ(question.text, "Terminate install ?") << c.what;
      ASSERT_TRUE(answerMessageBox(question, IDYES));
    } else {
      // A failure is reported in a box that must be answered before the process can end; the
      // stopped case has only its question.
      MessageBoxSeen box = waitForBox();
      EXPECT_EQ(box.text.substr(0, 26), "Error while copying files!") << c.what;
      ASSERT_TRUE(answerMessageBox(box, IDOK));
    }
    EXPECT_EQ(waitForExit(program_, 20000), 0) << c.what;
    for (const char* name : files) {
      // The file left out was never there, so it has no contents to compare.
      if (c.leaveOut && std::string(name) == c.leaveOut) continue;
      EXPECT_EQ(readFile(source + "\\" + name), std::string("contents of ") + name + "\r\n") << c.what << ": " << name;
    }
    EXPECT_TRUE(fileExists(setup)) << c.what;
    EXPECT_FALSE(fileExists(source + "\\uninst.exe")) << c.what;
    EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, uninstallKey)) << c.what;
    // Nothing left to delete at the next start of Windows: the folder was there before.
    for (const std::string& pending : pendingDeletions())
      EXPECT_EQ(lower(pending).find(lower(source)), std::string::npos) << c.what << ": " << pending;
    // `program_` is used again in the next round, so this round's handles are closed first.
    closeProgram(program_);
  }
}

// While the worker runs the target cannot change: "&Directory..." is off,
// and a folder chosen all the same (by the command itself) changes nothing
// of the install under way.
TEST_F(SetupGuiTest, DirectoryIsDisabledDuringTheInstallAndTheTargetKept) {
  start(makeSource());
  HWND dialog = waitForInstallDialog();
  ASSERT_TRUE(dialog);
  chooseFolder(dialog, target());
  HWND directory = GetDlgItem(dialog, idDirectory);
  // Checked before the install as well, so that the disabled state afterwards is known to come
  // from the install.
  EXPECT_TRUE(IsWindowEnabled(directory));
  pressButton(GetDlgItem(dialog, idInstall));
  EXPECT_TRUE(waitUntil([&] { return !IsWindowEnabled(directory); }, 5000)) << "Directory usable during the install";

  const std::string other = caseFolder() + "\\Other target";
  // Sent to the dialog itself, since a click on the disabled button would not get through.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(idDirectory, BN_CLICKED), reinterpret_cast<LPARAM>(directory));
  HWND chooser = waitForWindow(program_, "Select Directory", "#32770", 5000);
  // Both outcomes are accepted: the chooser may open or the command may be ignored. What counts is
  // where the install ends up.
  if (chooser) {
    HWND field = GetDlgItem(chooser, 1002);
    // Waits until the chooser has filled its field, or its own text could replace the path typed
    // next.
    ASSERT_TRUE(waitUntil([&] { return !windowText(field).empty(); }, 10000));
    setWindowText(field, other);
    pressButton(GetDlgItem(chooser, IDOK));
    ASSERT_TRUE(waitForWindowGone(chooser, 10000));
  }
  MessageBoxSeen box = waitForBox();
  EXPECT_EQ(box.text, "Program installed!");
  ASSERT_TRUE(answerMessageBox(box, IDOK));
  EXPECT_EQ(waitForExit(program_, 20000), 0);
  for (const char* name : {"Tolvex.exe", "license.txt", "history.txt", "uninst.exe"})
    EXPECT_TRUE(fileExists(target() + "\\" + name)) << name;
  EXPECT_FALSE(folderExists(other));
  // The uninstall entry and the shortcut are written after the copy step, so they would show a
  // target that changed halfway even if the files had gone to the right folder.
  EXPECT_EQ(readString(HKEY_LOCAL_MACHINE, uninstallKey, "UninstallString"), "\"" + target() + "\\uninst.exe\"");
  EXPECT_EQ(lower(readShortcut(programsMenuFolder() + "\\Tolvex 1.10\\Tolvex 1.10.lnk").target),
            lower(target() + "\\Tolvex.exe"));
}
