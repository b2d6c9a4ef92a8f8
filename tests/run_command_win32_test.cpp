// How the package's command is started, through the starter seam: a
// program the system refuses to start without administrator rights is
// started again with the shell's "runas" verb and waited for; a refused
// prompt is the package's exit code 86; other files are opened with the
// shell's "open" verb, and a start that hands back no process succeeds.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "extractor/exit_codes.h"
#include "extractor/run_command.h"
#include "support/wide_files.h"

namespace {

// What the stand-ins saw, and how the shell's one answers.
struct Seen {
  int processStarts = 0;
  std::wstring verb, file, parameters, folder;
  ULONG mask = 0;
  enum { forward, refuse, noProcess } shellAnswer = forward;
};
Seen seen;

BOOL WINAPI elevationRequired(const wchar_t*, wchar_t*, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*, BOOL, DWORD,
                              void*, const wchar_t*, STARTUPINFOW*, PROCESS_INFORMATION*) {
  ++seen.processStarts;
  SetLastError(740);  // ERROR_ELEVATION_REQUIRED, as Windows answers under UAC
  return FALSE;
}

// Records the request; then starts the file as the shell would without a
// prompt (Wine knows no elevation), or answers as a user's No would.
BOOL WINAPI recordingShell(SHELLEXECUTEINFOW* info) {
  seen.verb = info->lpVerb ? info->lpVerb : L"";
  seen.file = info->lpFile;
  seen.parameters = info->lpParameters ? info->lpParameters : L"";
  seen.folder = info->lpDirectory ? info->lpDirectory : L"";
  seen.mask = info->fMask;
  if (seen.shellAnswer == Seen::refuse) {
    SetLastError(ERROR_CANCELLED);
    return FALSE;
  }
  if (seen.shellAnswer == Seen::noProcess) {
    info->hProcess = nullptr;
    return TRUE;
  }
  SHELLEXECUTEINFOW plain = *info;
  plain.lpVerb = nullptr;
  return ShellExecuteExW(&plain) && (info->hProcess = plain.hProcess, true);
}

class RunCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = Seen{};
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    work = std::wstring(temp) + L"tolvex-start-" + std::to_wstring(GetCurrentProcessId());
    removeTree(work);
    CreateDirectoryW(work.c_str(), nullptr);
    helper = work + L"\\helper.exe";
    ASSERT_TRUE(CopyFileW(fromUnix(TOLVEX_CHILD_HELPER_EXE).c_str(), helper.c_str(), FALSE));
  }
  void TearDown() override { removeTree(work); }

  int run(const std::wstring& command, DWORD* error, CreateProcessFn createProcess = elevationRequired) {
    ProcessStarter starter{createProcess, recordingShell};
    return runCommand(command.c_str(), work.c_str(), error, &starter);
  }

  std::wstring work, helper;
};

// The program started through "runas" is waited for (it writes its marker
// 1.5 s after it started) and its exit code is the package's.
TEST_F(RunCommandTest, ElevationRequiredStartsTheProgramWithRunasAndWaits) {
  std::wstring marker = work + L"\\late.txt";
  DWORD error = 1;
  EXPECT_EQ(run(L"helper.exe late \"" + marker + L"\"", &error), exitOk);
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(seen.processStarts, 1);
  EXPECT_EQ(seen.verb, L"runas");
  EXPECT_EQ(seen.file, helper);
  EXPECT_EQ(seen.parameters, L"late \"" + marker + L"\"");
  EXPECT_EQ(seen.folder, work);
  EXPECT_EQ(readAll(marker), "late") << "returned before the elevated program ended";

  EXPECT_EQ(run(L"helper.exe spawn \"" + work + L"\\other.txt\"", &error), 5) << "the program's own exit code";
}

TEST_F(RunCommandTest, RefusedElevationPromptIsExitCode86) {
  seen.shellAnswer = Seen::refuse;
  DWORD error = 0;
  EXPECT_EQ(run(L"helper.exe late x", &error), exitCommandFailed);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_CANCELLED));
  EXPECT_EQ(seen.verb, L"runas");
}

// A batch file that needs rights is elevated as its interpreter's command.
TEST_F(RunCommandTest, ElevatedBatchFileRunsThroughTheInterpreter) {
  ASSERT_TRUE(writeAll(work + L"\\setup.cmd", "@exit /b 4\r\n"));
  DWORD error = 0;
  EXPECT_EQ(run(L"setup.cmd /s", &error), 4);
  wchar_t system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(seen.verb, L"runas");
  EXPECT_EQ(seen.file, std::wstring(system) + L"\\cmd.exe");
  EXPECT_EQ(seen.parameters, L"/c \"\"" + work + L"\\setup.cmd\" /s\"");
}

// Files that are not programs never go to CreateProcess: the shell opens
// them, without a message box of its own, handing back the process.
TEST_F(RunCommandTest, OtherFilesAreOpenedByTheShell) {
  ASSERT_TRUE(writeAll(work + L"\\setup.msi", "not really an installer"));
  seen.shellAnswer = Seen::noProcess;
  DWORD error = 1;
  EXPECT_EQ(run(L"setup.msi /passive", &error), exitOk) << "no process handed back: success";
  EXPECT_EQ(error, 0u);
  EXPECT_EQ(seen.processStarts, 0);
  EXPECT_EQ(seen.verb, L"open");
  EXPECT_EQ(seen.file, work + L"\\setup.msi");
  EXPECT_EQ(seen.parameters, L"/passive");
  EXPECT_EQ(seen.mask & (SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI),
            static_cast<ULONG>(SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI));

  seen.shellAnswer = Seen::refuse;
  EXPECT_EQ(run(L"setup.msi", &error), exitCommandFailed);
  EXPECT_EQ(run(L"missing.msi", &error), exitCommandFailed);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
