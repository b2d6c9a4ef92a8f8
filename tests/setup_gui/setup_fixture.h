// What the setup GUI tests share: a fresh state before each case (no keys,
// no Start-menu folder, no WININIT.INI, no pending deletions, an empty case
// folder), a source folder holding Setup.exe and the files it copies, and
// readers for files, registry values and shortcuts.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui_driver.h"

extern const char setupCaption[];  // "Merivel Tolvex 1.10"
const int idInstall = 1, idExit = 2, idStepCopy = 1002, idStepStartMenu = 1004, idDirectory = 1024;
const int idDoneMarks[] = {1006, 1007, 1008, 1009};

// The Windows path of a program built beside this driver's sources.
std::string builtProgram(const char* unixPath);

bool fileExists(const std::string& path);
bool folderExists(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
void removeTree(const std::string& path);

bool keyExists(HKEY root, const std::string& key);
// The string value, or "<missing>" when the key or value does not exist.
std::string readString(HKEY root, const std::string& key, const char* value);
void deleteKeyTree(HKEY root, const std::string& key);
// Every subkey and value below `key`, with their data, as text; "<missing>"
// when the key does not exist.
std::string dumpKeyTree(HKEY root, const std::string& key);
// Every file and folder below `folder`, with the files' contents, as text.
std::string dumpFolderTree(const std::string& folder);

std::string programsMenuFolder();  // the all-users Programs folder
std::string wininitPath();
std::vector<std::string> pendingDeletions();  // paths the delayed move will delete

struct ShortcutSeen {
  bool loaded = false;
  std::string target;
  std::string description;
};
ShortcutSeen readShortcut(const std::string& linkPath);

class SetupGuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Case folder "C:\tolvex setup tests\<case>" and in it a "source"
  // folder with Setup.exe (or `program` under `programName`) and the five
  // program files, all but `leaveOut`.
  std::string makeSource(const char* leaveOut = nullptr, const std::string& program = "",
                         const char* programName = "Setup.exe");
  std::string caseFolder() const { return caseFolder_; }
  std::string target() const { return caseFolder_ + "\\Program Files\\Tolvex 1.10"; }

  RunningProgram& start(const std::string& path);
  HWND waitForInstallDialog(DWORD milliseconds = 20000);
  // Through "&Directory...": types `folder` into the path field and presses
  // Save (or Cancel).
  void chooseFolder(HWND dialog, const std::string& folder, bool save = true);
  MessageBoxSeen waitForBox(DWORD milliseconds = 30000);
  // A whole install into target() by `setup` (default: from a fresh source
  // folder).
  void installCompletely(const std::string& setup = "");
  // An install into `folder` by `setup` that fails: the error's text, once
  // answered and the program has ended (exit code 0).
  std::string installFailing(const std::string& setup, const std::string& folder);
  // uninst.exe from target(), answered Yes and OK: "Uninstall completed!".
  void uninstallCompletely(DWORD exitMilliseconds = 20000);
  // The same for an uninstaller already started (program_) and asking.
  void confirmUninstall(DWORD exitMilliseconds = 20000);

  RunningProgram program_;
  std::string caseFolder_;
};
