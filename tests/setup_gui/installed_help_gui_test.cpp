// An installed copy of the real builder: the manual is installed beside it,
// Help opens it at the page's topic where there is no WinHelp viewer (as on
// current Windows), and the uninstaller removes it again.
#include "setup_fixture.h"

#include <prsht.h>

#if defined(TOLVEX_EXE) && defined(TOLVEX_MANUAL_HTML) && defined(TOLVEX_URL_PROBE_EXE)

namespace {

std::string windowsFolder() {
  char path[MAX_PATH] = {};
  GetWindowsDirectoryA(path, MAX_PATH);
  return path;
}

// Moves a file of the prefix out of the way for the test's life (one left
// aside by an interrupted run is put back first). Wine answers for its own
// programs by name, so a stand-in under the viewer's name would not be seen:
// the viewer is taken away instead, as on a Windows without it.
class FileAside {
 public:
  explicit FileAside(const std::string& path) : path_(path), aside_(path + ".tolvex-aside") {
    if (GetFileAttributesA(aside_.c_str()) != INVALID_FILE_ATTRIBUTES)
      MoveFileExA(aside_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
    moved_ = MoveFileExA(path_.c_str(), aside_.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  }
  ~FileAside() {
    if (moved_) MoveFileExA(aside_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  bool moved() const { return moved_; }

 private:
  std::string path_, aside_;
  bool moved_ = false;
};

// Makes `program` the one the shell opens web addresses with.
class BrowserStandIn {
 public:
  explicit BrowserStandIn(const std::string& program) {
    previous_ = readString(HKEY_CLASSES_ROOT, key, nullptr);
    std::string command = "\"" + program + "\" \"%1\"";
    RegSetValueA(HKEY_CLASSES_ROOT, key, REG_SZ, command.c_str(), static_cast<DWORD>(command.size()));
  }
  ~BrowserStandIn() {
    if (previous_ == "<missing>")
      deleteKeyTree(HKEY_CLASSES_ROOT, key);
    else
      RegSetValueA(HKEY_CLASSES_ROOT, key, REG_SZ, previous_.c_str(), static_cast<DWORD>(previous_.size()));
  }

 private:
  static constexpr const char* key = "http\\shell\\open\\command";
  std::string previous_;
};

}  // namespace

TEST_F(SetupGuiTest, TheManualIsInstalledHelpOpensItWithoutWinHelpAndUninstallRemovesIt) {
  std::string setup = makeSource();
  std::string source = caseFolder() + "\\source";
  ASSERT_TRUE(CopyFileA(builtProgram(TOLVEX_EXE).c_str(), (source + "\\Tolvex.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(builtProgram(TOLVEX_MANUAL_HTML).c_str(), (source + "\\manual.html").c_str(), FALSE));
  installCompletely(setup);
  ASSERT_EQ(readFile(target() + "\\manual.html"), readFile(builtProgram(TOLVEX_MANUAL_HTML)));

  // No WinHelp viewer, and a browser that notes what it was given.
  std::string probe = caseFolder() + "\\url_probe.exe";
  ASSERT_TRUE(CopyFileA(builtProgram(TOLVEX_URL_PROBE_EXE).c_str(), probe.c_str(), FALSE));
  {
    FileAside viewer(windowsFolder() + "\\winhlp32.exe");
    ASSERT_TRUE(viewer.moved());
    BrowserStandIn browser(probe);
    start(target() + "\\Tolvex.exe");
    HWND wizard = waitForWindow(program_, "Tolvex 1.10", "#32770", 20000);
    ASSERT_TRUE(wizard) << "the installed builder shows no wizard";
    Sleep(500);
    PostMessageA(wizard, PSM_PRESSBUTTON, PSBTN_HELP, 0);
    std::string opened;
    EXPECT_TRUE(waitUntil([&] { return (opened = readFile(caseFolder() + "\\url_probe.txt")) != "<missing>"; }, 15000))
        << "Help opened nothing";
    std::string url = "file:///";
    for (char c : target() + "\\manual.html#welcome") url += c == '\\' ? "/" : c == ' ' ? "%20" : std::string(1, c);
    EXPECT_NE(opened.find("\"" + url + "\""), std::string::npos) << opened;
    PostMessageA(wizard, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    EXPECT_EQ(waitForExit(program_, 10000), 0);
    closeProgram(program_);
  }

  uninstallCompletely();
  EXPECT_FALSE(fileExists(target() + "\\manual.html"));
}

#endif
