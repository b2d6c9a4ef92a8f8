// The roll-back of an install that fails over what was there before: an
// earlier installation (its registry entries, Start-menu shortcuts, files
// and the user's settings), or a target folder holding files of the same
// names. It puts back what was there and takes away only what it made.
#include "setup_fixture.h"

namespace {

const char uninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Merivel Tolvex 1.10";
const char* const programFiles[] = {"Tolvex.exe", "Tolvex.hlp", "Tolvex.cnt", "manual.html", "license.txt", "history.txt"};

// The registry trees an install writes or an uninstall removes.
std::string registryState() {
  return dumpKeyTree(HKEY_LOCAL_MACHINE, uninstallKey) + dumpKeyTree(HKEY_CLASSES_ROOT, ".tlh") +
         dumpKeyTree(HKEY_CLASSES_ROOT, "TolvexHistoryFile") + dumpKeyTree(HKEY_CURRENT_USER, "Software\\MRV");
}

std::string menuFolder() { return programsMenuFolder() + "\\Tolvex 1.10"; }

// The builder's settings and a saved job, as a user of the earlier
// installation has them.
void addUserState(const std::string& programFolder) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\MRV\\Tolvex 1.10", &key), ERROR_SUCCESS);
  RegSetValueExA(key, "Startup", 0, REG_BINARY, reinterpret_cast<const BYTE*>("\1\2\3\4"), 4);
  RegCloseKey(key);
  ASSERT_TRUE(CreateDirectoryA((programFolder + "\\History").c_str(), nullptr));
  writeFile(programFolder + "\\History\\my job.tlh", "job");
}

// A second source folder whose files differ from the first one's.
std::string makeNewerSource(const std::string& caseFolder) {
  std::string source = caseFolder + "\\newer";
  CreateDirectoryA(source.c_str(), nullptr);
  EXPECT_TRUE(CopyFileA(builtProgram(TOLVEX_SETUP_EXE).c_str(), (source + "\\Setup.exe").c_str(), FALSE));
  for (const char* name : programFiles) writeFile(source + "\\" + name, std::string("newer ") + name);
  return source + "\\Setup.exe";
}

// Opened the way a running program holds its file: others may read it,
// not replace, rename or delete it.
HANDLE holdOpen(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

// Setup run again over a working installation while its Tolvex.exe is in
// use: the copy fails, and the roll-back leaves that installation as it
// was, so that it still uninstalls.
TEST_F(SetupGuiTest, SetupOverARunningInstallationLeavesItWorking) {
  installCompletely();
  addUserState(target());
  const std::string registryBefore = registryState(), menuBefore = dumpFolderTree(menuFolder()),
                    filesBefore = dumpFolderTree(target());
  ASSERT_NE(registryBefore.find("UninstallString"), std::string::npos) << registryBefore;

  HANDLE running = holdOpen(target() + "\\Tolvex.exe");
  ASSERT_NE(running, INVALID_HANDLE_VALUE);
  std::string error = installFailing(makeNewerSource(caseFolder()), target());
  CloseHandle(running);
  EXPECT_EQ(error.substr(0, 26), "Error while copying files!");
  EXPECT_NE(error.find("\nError: "), std::string::npos) << error;

  EXPECT_EQ(registryState(), registryBefore);
  EXPECT_EQ(dumpFolderTree(menuFolder()), menuBefore);
  EXPECT_EQ(dumpFolderTree(target()), filesBefore);
  EXPECT_TRUE(pendingDeletions().empty());

  uninstallCompletely();
  EXPECT_FALSE(keyExists(HKEY_LOCAL_MACHINE, uninstallKey));
  EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, ".tlh"));
  EXPECT_FALSE(folderExists(menuFolder()));
  EXPECT_FALSE(fileExists(target() + "\\Tolvex.exe"));
  EXPECT_EQ(readFile(target() + "\\History\\my job.tlh"), "job");
}

// An install into another folder that fails at its Start-menu step, after
// it has rewritten the uninstall entry and replaced some of the shortcuts:
// the values and shortcuts are put back as they were, and the folder it
// made goes.
TEST_F(SetupGuiTest, RollBackPutsBackTheValuesAndShortcutsItReplaced) {
  installCompletely();
  addUserState(target());
  const std::string registryBefore = registryState(), menuBefore = dumpFolderTree(menuFolder()),
                    filesBefore = dumpFolderTree(target());

  // The last shortcut cannot be replaced: step 3 fails after the others.
  HANDLE held = holdOpen(menuFolder() + "\\Tolvex 1.10 History.lnk");
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string second = caseFolder() + "\\Second";
  std::string error = installFailing(makeNewerSource(caseFolder()), second);
  CloseHandle(held);
  EXPECT_EQ(error.substr(0, 30), "Error writing start menu items");

  EXPECT_EQ(registryState(), registryBefore);
  EXPECT_EQ(dumpFolderTree(menuFolder()), menuBefore);
  EXPECT_EQ(dumpFolderTree(target()), filesBefore);
  EXPECT_FALSE(folderExists(second));
}

// Outside Setup's own folder, a target that held files of the same names
// (an older Tolvex.exe) or nothing at all: after a failed copy it holds
// exactly what it held before, and the folder, which was there, stays.
TEST_F(SetupGuiTest, RollBackRestoresTheFilesOfAnExistingTarget) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"an empty folder", {}},
      {"an older Tolvex.exe and a file of the user's",
       {{"Tolvex.exe", "older Tolvex.exe"}, {"Tolvex.hlp", "older help"}, {"notes.txt", "the user's notes"}}},
  };
  std::string setup = makeSource("history.txt");
  for (const Case& c : cases) {
    const std::string folder = caseFolder() + "\\Existing " + std::to_string(&c - cases);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << c.what;
    for (const auto& file : c.files) writeFile(folder + "\\" + file.first, file.second);
    const std::string before = dumpFolderTree(folder);

    EXPECT_EQ(installFailing(setup, folder).substr(0, 26), "Error while copying files!") << c.what;
    EXPECT_TRUE(folderExists(folder)) << c.what;
    EXPECT_EQ(dumpFolderTree(folder), before) << c.what;
    EXPECT_TRUE(pendingDeletions().empty()) << c.what;
  }
}
