// The uninstaller: the mode by file name, the question, what goes and what
// stays, and the deletions left for the next start of Windows (through the
// system's delayed move, and through WININIT.INI where there is none).
#include "setup_fixture.h"

#include <shellapi.h>

#include <algorithm>

namespace {

// Installs into the case folder, runs the uninstaller and then checks files, registry, Start menu
// and the deletions put off until the next start. addUserState must follow installCompletely,
// because it creates History inside the installed program folder. Whether uninst.exe is gone once
// its process has ended is left open: the tests look first and expect a postponed deletion only if
// the file is still there. For the WININIT.INI cases another build is copied over the installed
// uninst.exe before it is started.
const char uninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Merivel Tolvex 1.10";
const char settingsKey[] = "Software\\MRV\\Tolvex 1.10";

std::string upper(std::string text) {
  // Converts in place by length. Both sides of a comparison go through this, since Windows paths
  // ignore case.
  if (!text.empty()) CharUpperBuffA(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

bool contains(const std::vector<std::string>& paths, const std::string& path) {
  return std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return upper(p) == upper(path); });
}

std::string shortOemPath(const std::string& path) {
  char shortPath[MAX_PATH] = {};
  // The path must still exist, or there is no short name to ask for; on failure the path is used
  // as given.
  if (!GetShortPathNameA(path.c_str(), shortPath, MAX_PATH)) lstrcpynA(shortPath, path.c_str(), MAX_PATH);
  // WININIT.INI is processed before Windows itself is up, so its paths are short names in the OEM
  // character set. CharToOemA may convert within one buffer.
  CharToOemA(shortPath, shortPath);
  return shortPath;
}

// The builder's own settings and a history folder, as a user would have them.
void addUserState(const std::string& programFolder) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, settingsKey, &key), ERROR_SUCCESS);
  // Four bytes are stored; the literal's closing zero is left out.
  RegSetValueExA(key, "Startup", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\1\2\3\4"), 4);
  RegCloseKey(key);
  std::string history = programFolder + "\\History";
  // Fails if the program folder is missing or already has a History folder, so this runs once per
  // install.
  ASSERT_TRUE(CreateDirectoryA(history.c_str(), nullptr));
  writeFile(history + "\\my job.tlh", "job");
}

}  // namespace

TEST_F(SetupGuiTest, TheModeFollowsTheProgramsFileName) {
  struct Case {
    const char* name;
    bool uninstalls;
  } cases[] = {{"UNINST.EXE", true}, {"Setup.exe", false}, {"setup2.exe", false}, {"uninst.exe.bak", false}};
  for (const Case& c : cases) {
    // A folder for each copy, such as "UNINST.EXE folder", keeps the programs apart.
    std::string folder = caseFolder() + "\\" + c.name + " folder";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    std::string program = folder + "\\" + c.name;
    ASSERT_TRUE(CopyFileA(builtProgram(TOLVEX_SETUP_EXE).c_str(), program.c_str(), FALSE));
    start(program);
    if (c.uninstalls) {
      MessageBoxSeen question = waitForBox(20000);
      EXPECT_EQ(question.text, "Do you want to remove program?") << c.name;
      // Both buttons must exist: a box with only OK could not be declined.
      EXPECT_TRUE(GetDlgItem(question.window, IDYES) && GetDlgItem(question.window, IDNO));
      EXPECT_TRUE(answerMessageBox(question, IDNO));
    } else {
      HWND dialog = waitForInstallDialog();
      ASSERT_TRUE(dialog) << c.name << " shows no install dialog";
      // Leaves through Exit, so these rounds install nothing.
      pressButton(GetDlgItem(dialog, idExit));
    }
    EXPECT_EQ(waitForExit(program_, 10000), 0) << c.name;
  }
}

TEST_F(SetupGuiTest, UninstallAnsweredNoChangesNothing) {
  installCompletely();
  addUserState(target());
  start(target() + "\\uninst.exe");
  MessageBoxSeen question = waitForBox(20000);
  ASSERT_EQ(question.text, "Do you want to remove program?");
  ASSERT_TRUE(answerMessageBox(question, IDNO));
  EXPECT_EQ(waitForExit(program_, 10000), 0);  // and no further message

  for (const char* name : {"Tolvex.exe", "Tolvex.hlp", "Tolvex.cnt", "manual.html", "license.txt", "history.txt", "uninst.exe"})
    EXPECT_TRUE(fileExists(target() + "\\" + name)) << name;
  EXPECT_TRUE(keyExists(HKEY_LOCAL_MACHINE, uninstallKey));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, settingsKey));
  EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, ".tlh"));
  EXPECT_TRUE(fileExists(programsMenuFolder() + "\\Tolvex 1.10\\Tolvex 1.10.lnk"));
  // Nothing may be scheduled either, or the files would still vanish at the next start.
  EXPECT_TRUE(pendingDeletions().empty());
}

TEST_F(SetupGuiTest, UninstallRemovesTheInstallationAndKeepsTheUsersFiles) {
  installCompletely();
  addUserState(target());
  HKEY other;
  // A neighbour of the settings key, to show that the uninstaller deletes its own key and not all
  // of Software\MRV.
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\MRV\\Other", &other), ERROR_SUCCESS);
  RegCloseKey(other);

  uninstallCompletely(10000);

  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, uninstallKey));
  EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, settingsKey));
  EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, "Software\\MRV\\Other"));
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, ".tlh"));
  // Only the extension's key is expected to go; the file type's key stays.
  EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, "TolvexHistoryFile"));
  EXPECT_FALSE(folderExists(programsMenuFolder() + "\\Tolvex 1.10"));
  for (const char* name : {"Tolvex.exe", "Tolvex.hlp", "Tolvex.cnt", "manual.html", "license.txt", "history.txt"})
    EXPECT_FALSE(fileExists(target() + "\\" + name)) << name;
  EXPECT_EQ(readFile(target() + "\\History\\my job.tlh"), "job");

  // The running uninst.exe cannot go at once, nor the folder that holds it
  // and the History folder: both are left for the next start.
  std::vector<std::string> pending = pendingDeletions();
  if (fileExists(target() + "\\uninst.exe")) {
    EXPECT_TRUE(contains(pending, target() + "\\uninst.exe"));
  }
  EXPECT_TRUE(contains(pending, target())) << "program folder not scheduled";
  // With the delayed move at work, the WININIT.INI way must not be used as well.
  EXPECT_FALSE(fileExists(wininitPath()));
}

TEST_F(SetupGuiTest, WithoutDelayedMoveTheDeletionsGoToAFreshWininitIni) {
  installCompletely();
  addUserState(target());
  // The test build of the uninstaller finds no delayed move.
  ASSERT_TRUE(CopyFileA(builtProgram(TOLVEX_SETUP_NO_DELAYED_MOVE_EXE).c_str(), (target() + "\\uninst.exe").c_str(), FALSE));

  start(target() + "\\uninst.exe");
  MessageBoxSeen question = waitForBox(20000);
  ASSERT_TRUE(answerMessageBox(question, IDYES));
  MessageBoxSeen done = waitForBox(20000);
  EXPECT_EQ(done.text, "Uninstall completed!");
  ASSERT_TRUE(answerMessageBox(done, IDOK));
  EXPECT_EQ(waitForExit(program_, 10000), 0);

  // Entries are added with the line break in front, so the file is expected to end without one.
  // NUL= stands for deleting a file, DIRNUL= for a folder, and the file comes before the folder
  // that holds it.
  std::string expected = "[Rename]";
  if (fileExists(target() + "\\uninst.exe")) expected += "\r\nNUL=" + shortOemPath(target() + "\\uninst.exe");
  expected += "\r\nDIRNUL=" + shortOemPath(target());
  EXPECT_EQ(readFile(wininitPath()), expected);
  // This build must leave the system's own list untouched.
  EXPECT_TRUE(pendingDeletions().empty());
}

TEST_F(SetupGuiTest, WininitIniWithOtherSectionsKeepsThem) {
  installCompletely();
  addUserState(target());
  ASSERT_TRUE(CopyFileA(builtProgram(TOLVEX_SETUP_NO_DELAYED_MOVE_EXE).c_str(), (target() + "\\uninst.exe").c_str(), FALSE));
  // [Rename] stands in the middle, already has an entry and is followed by the next section
  // without a blank line. New entries must therefore be inserted, not appended to the file.
  const std::string before = "[boot]\r\nshell=explorer.exe\r\n\r\n[Rename]\r\nNUL=C:\\OLD.TXT\r\n[386Enh]\r\nwoafont=dosapp.fon\r\n";
  // Written after the install and before the uninstaller starts, since SetUp deletes any
  // WININIT.INI.
  writeFile(wininitPath(), before);

  start(target() + "\\uninst.exe");
  // The texts of the two boxes are checked in other tests; here only the answers matter.
  ASSERT_TRUE(answerMessageBox(waitForBox(20000), IDYES));
  ASSERT_TRUE(answerMessageBox(waitForBox(20000), IDOK));
  EXPECT_EQ(waitForExit(program_, 10000), 0);

  std::string entries;
  if (fileExists(target() + "\\uninst.exe")) entries += "\r\nNUL=" + shortOemPath(target() + "\\uninst.exe");
  entries += "\r\nDIRNUL=" + shortOemPath(target());
  // The whole file is compared: the new lines belong after NUL=C:\OLD.TXT and before [386Enh], and
  // everything else must stay byte for byte.
  EXPECT_EQ(readFile(wininitPath()),
            "[boot]\r\nshell=explorer.exe\r\n\r\n[Rename]\r\nNUL=C:\\OLD.TXT" + entries + "\r\n[386Enh]\r\nwoafont=dosapp.fon\r\n");
}

// Started through its Start-menu shortcut, the uninstaller runs in
// whatever folder the shell gives it: start.exe and the shell's folder
// windows run a shortcut's program in the shortcut's own folder. It
// removes the Start-menu folder all the same and takes uninst.exe away or
// leaves it for the next start of Windows, as when started directly.
TEST_F(SetupGuiTest, UninstallThroughTheStartMenuShortcutRemovesAsStartedDirectly) {
  struct Launch {
    const char* what;
    bool throughStart;  // else: the shell's "open" from another program
  } launches[] = {{"start.exe in the shortcut's folder", true}, {"the shell's open", false}};
  for (const Launch& launch : launches) {
    SCOPED_TRACE(launch.what);
    // GoogleTest calls SetUp and TearDown once per test, so each round calls them itself to begin
    // with a fresh install.
    SetUp();
    installCompletely();
    addUserState(target());
    const std::string menu = programsMenuFolder() + "\\Tolvex 1.10";
    const std::string link = menu + "\\Uninstall Tolvex 1.10.lnk";
    ASSERT_TRUE(fileExists(link));
    if (launch.throughStart) {
      // The quotes are needed because the link's path contains spaces.
      std::string command = "start.exe \"" + link + "\"";
      STARTUPINFOA startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION starter{};
      // CreateProcessA may write to its command line, hence the modifiable string. The shortcut's
      // folder is passed as the current folder.
      ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, menu.c_str(), &startup,
                                 &starter));
      // Waits for start.exe alone; the uninstaller is a separate process, found below by its
      // window.
      WaitForSingleObject(starter.hProcess, 20000);
      CloseHandle(starter.hThread);
      CloseHandle(starter.hProcess);
    } else {
      ShellExecuteA(nullptr, "open", link.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    HWND box = waitForAnyWindow(setupCaption, "#32770", 20000);
    ASSERT_TRUE(box) << "the shortcut started no uninstaller";
    // start was not used here, so program_ is taken from the window found; confirmUninstall and
    // TearDown both rely on it.
    program_ = programOfWindow(box);
    ASSERT_TRUE(program_.started);
    confirmUninstall();

    std::vector<std::string> pending = pendingDeletions();
    // Must be gone at once, even though the uninstaller may have been started with this as its
    // current folder.
    EXPECT_FALSE(folderExists(menu));
    EXPECT_FALSE(contains(pending, menu)) << "the Start-menu folder was left for the next start";
    for (const char* name : {"Tolvex.exe", "Tolvex.hlp", "license.txt", "history.txt"})
      EXPECT_FALSE(fileExists(target() + "\\" + name)) << name;
    std::string uninstaller = target() + "\\uninst.exe";
    // Either outcome will do: deleted already, or listed for the next start.
    EXPECT_TRUE(!fileExists(uninstaller) || contains(pending, uninstaller)) << "uninst.exe stays for good";
    // History keeps the program folder from being empty, so the folder is still there and must be
    // on the list.
    EXPECT_TRUE(contains(pending, target()));
    EXPECT_EQ(readFile(target() + "\\History\\my job.tlh"), "job");
    TearDown();
  }
}
