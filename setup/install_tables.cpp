// The names an install writes and an uninstall removes (portable).
#include "setup/install_tables.h"

#include "setup/text_compare.h"

// The position in this list is the bit number in InstallRecord's copiedFiles, so the list may not
// outgrow the bits of an unsigned.
const char* const ProgramFileList[] = {"Tolvex.exe", "Tolvex.hlp", "Tolvex.cnt", "manual.html", "license.txt", "history.txt"};
const size_t programFileCount = sizeof ProgramFileList / sizeof ProgramFileList[0];

// ShortcutList repeats this name as a target; the two must stay the same or the uninstall shortcut
// points at nothing.
const char uninstallerName[] = "uninst.exe";

const Shortcut ShortcutList[] = {
    {"Tolvex.exe", "Tolvex 1.10.lnk", "Tolvex 1.10"},
    {"uninst.exe", "Uninstall Tolvex 1.10.lnk", "Uninstall Tolvex 1.10"},
    {"license.txt", "Tolvex 1.10 License.lnk", "Tolvex 1.10 License"},
    {"history.txt", "Tolvex 1.10 History.lnk", "Tolvex 1.10 History"},
};
const size_t shortcutCount = sizeof ShortcutList / sizeof ShortcutList[0];

// Besides being the caption of dialogs and messages, this is the name passed to
// writeUninstallEntry.
const char setupTitle[] = "Merivel Tolvex 1.10";
const char menuFolderName[] = "Tolvex 1.10";
// The same text as the initial value of installFolder, so both change together.
const char defaultInstallFolder[] = "C:\\Program Files\\Tolvex 1.10";
const char uninstallRootKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
const char builderSettingsRootKey[] = "Software\\MRV";
const char builderSettingsKey[] = "Tolvex 1.10";
const char historyFileClass[] = "TolvexHistoryFile";
const char historyFileClassName[] = "Tolvex History File";
const char historyFileExtension[] = ".tlh";

// Expects a bare file name. The uninstaller is tested apart, as it is not in ProgramFileList.
bool isInstalledFileName(const char* name) {
  if (equalsIgnoringCase(name, uninstallerName)) return true;
  for (size_t i = 0; i < programFileCount; ++i) {
    if (equalsIgnoringCase(name, ProgramFileList[i])) return true;
  }
  return false;
}
