// showHelp's choice between the WinHelp viewer and the HTML manual, watched
// through its replaceable steps, and the recognition of the stand-in viewer.
#include "builder/show_help_win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the fakes answer and what they were asked. HelpActions holds plain function pointers, which
// carry no state, so the fakes share the one global below and the tests using them reset it first.
struct Calls {
  bool viewer = true;
  BOOL winHelpResult = TRUE;
  std::vector<std::string> winHelpFiles;
  std::vector<ULONG_PTR> contexts;
  std::vector<std::string> urls, paths;
};
Calls calls;

bool fakeViewer() { return calls.viewer; }
BOOL fakeWinHelp(HWND, const char* file, UINT command, ULONG_PTR data) {
  EXPECT_EQ(command, static_cast<UINT>(HELP_CONTEXT));
  calls.winHelpFiles.push_back(file);
  calls.contexts.push_back(data);
  return calls.winHelpResult;
}
bool fakeManual(HWND, const std::string& url, const std::string& path) {
  calls.urls.push_back(url);
  calls.paths.push_back(path);
  return true;
}
const HelpActions fakes = {fakeViewer, fakeWinHelp, fakeManual};

}  // namespace

TEST(ShowHelp, UsesTheViewerWhenThereIsOne) {
  calls = Calls();
  showHelpWith(fakes, nullptr, "C:\\Tools\\Tolvex.exe", 3);
  // Ends the test when nothing was recorded, as the next lines index the first entry.
  ASSERT_EQ(calls.winHelpFiles.size(), 1u);
  EXPECT_EQ(calls.winHelpFiles[0], "C:\\Tools\\Tolvex.hlp");
  EXPECT_EQ(calls.contexts[0], 3u);
  EXPECT_TRUE(calls.urls.empty());
}

TEST(ShowHelp, OpensTheManualAtThePageWithoutAViewerOrWhenWinHelpFails) {
  // Without a viewer WinHelp must not be called at all; with one that fails it is called once per
  // topic before the manual opens. The four contexts therefore give 0 and 4 calls.
  const struct { bool viewer; BOOL result; size_t winHelpCalls; } cases[] = {{false, TRUE, 0}, {true, FALSE, 1}};
  for (const auto& c : cases) {
    calls = Calls();
    calls.viewer = c.viewer;
    calls.winHelpResult = c.result;
    for (DWORD context = 2; context <= 5; ++context) showHelpWith(fakes, nullptr, "C:\\My Tools\\Tolvex.exe", context);
    EXPECT_EQ(calls.winHelpFiles.size(), 4 * c.winHelpCalls);
    ASSERT_EQ(calls.urls.size(), 4u);
    // The URL has forward slashes and %20 for the space, while the path passed beside it keeps its
    // Windows form.
    EXPECT_EQ(calls.urls[0], "file:///C:/My%20Tools/manual.html#welcome");
    EXPECT_EQ(calls.urls[1], "file:///C:/My%20Tools/manual.html#files");
    EXPECT_EQ(calls.urls[2], "file:///C:/My%20Tools/manual.html#options");
    EXPECT_EQ(calls.urls[3], "file:///C:/My%20Tools/manual.html#summary");
    EXPECT_EQ(calls.paths[0], "C:\\My Tools\\manual.html");
  }
}

TEST(ShowHelp, TellsTheStandInViewerFromTheRealOne) {
  EXPECT_TRUE(isWinHelpStub(TOLVEX_FAKE_WINHLP32));
  char viewer[MAX_PATH];
  GetWindowsDirectoryA(viewer, MAX_PATH);
  lstrcatA(viewer, "\\winhlp32.exe");
  EXPECT_FALSE(isWinHelpStub(viewer));
  EXPECT_TRUE(winHelpViewerAvailable());
}
