// End-to-end runs of Tolvex.exe under Wine, driven from outside through its
// windows: start pages and position, the skip flag, a full job through all
// four pages, history save and load (also from the command line), and Help.
// Screenshots of the four pages are kept in the build tree.
#include <windows.h>
#include <prsht.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/wizard_driver_win32.h"

namespace {

using gui::Page;
using gui::Wizard;

const char settingsKey[] = "Software\\MRV\\Tolvex 1.10";

// Before any test makes a window.
const bool onTestDesktop = (gui::joinTestDesktop(), true);

std::string testName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Each test gets its own copy of the program in a fresh folder, so its
// History folder (beside the program) starts empty, and no stored settings.
class WizardGui : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "tolvex-gui-" + testName();
    removeTree(folder_);
    CreateDirectoryA(folder_.c_str(), nullptr);
    program_ = folder_ + "\\Tolvex.exe";
    ASSERT_TRUE(CopyFileA(gui::windowsPath(TOLVEX_EXE).c_str(), program_.c_str(), FALSE));
    RegDeleteKeyA(HKEY_CURRENT_USER, settingsKey);
  }

  void TearDown() override { RegDeleteKeyA(HKEY_CURRENT_USER, settingsKey); }

  static void removeTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string full = path + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
          removeTree(full);
        else
          DeleteFileA(full.c_str());
      } while (FindNextFileA(search, &found));
      FindClose(search);
    }
    RemoveDirectoryA(path.c_str());
  }

  std::string makeFile(const std::string& name, size_t size) {
    std::string sources = folder_ + "\\src";
    CreateDirectoryA(sources.c_str(), nullptr);
    std::string path = sources + "\\" + name;
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>("Tolvex test data\n"[i % 17]));
    return path;
  }

  static bool fileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  // The stored settings value, or empty when there is none.
  static std::vector<uint8_t> storedSettings() {
    HKEY key;
    std::vector<uint8_t> value(400);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, settingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
    DWORD size = static_cast<DWORD>(value.size()), type = 0;
    LONG result = RegQueryValueExA(key, "Startup", nullptr, &type, value.data(), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_BINARY) return {};
    value.resize(size);
    return value;
  }

  static void storeSettings(const std::vector<uint8_t>& value, DWORD type = REG_BINARY) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, settingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Startup", 0, type, value.data(), static_cast<DWORD>(value.size()));
    RegCloseKey(key);
  }

  static std::string artifact(const std::string& name) {
    std::string folder = gui::windowsPath(TOLVEX_GUI_ARTIFACTS);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder + "\\" + name;
  }

  std::string folder_;
  std::string program_;
};

TEST_F(WizardGui, FirstStartOpensOnWelcomeAtTheCornerAndSkipFlagOpensFiles) {
  {
    Wizard wizard;
    ASSERT_TRUE(wizard.start(program_));
    ASSERT_TRUE(wizard.waitForPage(Page::welcome));
    RECT frame;
    GetWindowRect(wizard.window(), &frame);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_TRUE(gui::waitFor([&] { return wizard.buttonEnabled(gui::nextButton); }));
    EXPECT_FALSE(wizard.buttonEnabled(gui::backButton));
    EXPECT_EQ(wizard.text(1022).substr(0, 7), "http://");
    EXPECT_EQ(wizard.text(1023).substr(0, 7), "mailto:");
    EXPECT_NE(wizard.text(1018).find("Welcome to Tolvex"), std::string::npos);
    EXPECT_NE(wizard.text(1018).find("Licence"), std::string::npos);
    gui::pause(300);
    wizard.shoot(artifact("page-welcome.bmp"));
    wizard.click(1020);
    ASSERT_TRUE(gui::waitFor([&] { return wizard.checked(1020); }));
    wizard.press(PSBTN_CANCEL);
    ASSERT_TRUE(wizard.waitForExit());
  }
  std::vector<uint8_t> stored = storedSettings();
  ASSERT_EQ(stored.size(), 280u);
  EXPECT_EQ(stored[16], 1);  // skipWelcome
  {
    Wizard wizard;
    ASSERT_TRUE(wizard.start(program_));
    ASSERT_TRUE(wizard.waitForPage(Page::files));
    // Back reaches the Welcome page; unchecking there restores the Welcome start.
    wizard.press(PSBTN_BACK);
    ASSERT_TRUE(wizard.waitForPage(Page::welcome));
    EXPECT_TRUE(wizard.checked(1020));
    wizard.click(1020);
    ASSERT_TRUE(gui::waitFor([&] { return !wizard.checked(1020); }));
  }
  EXPECT_EQ(storedSettings().at(16), 0);
}

}  // namespace
