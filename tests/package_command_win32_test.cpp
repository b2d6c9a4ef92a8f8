// The package's command and its password under Wine, end to end: packages
// of hand-made cabinets (checked with cabextract) written by the package
// writer, run in quiet mode. Covers the empty password, the password kept
// out of the command's environment, the setup API's INF command, and the
// wait for a command started by a package that has no console.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "extractor/exit_codes.h"
#include "package/package_writer.h"
#include "support/cabextract_win32.h"
#include "support/hand_cabinet.h"
#include "support/wide_files.h"

namespace {

struct Settings {
  std::string path, command;
  bool encrypt = false;
  std::string password;
};

struct Outcome {
  bool ended = false;
  int exitCode = -1;
  DWORD milliseconds = 0;
};

class PackageCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    work = std::wstring(temp) + L"tolvex-cmd-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           widen(::testing::UnitTest::GetInstance()->current_test_info()->name());
    removeTree(work);
    CreateDirectoryW(work.c_str(), nullptr);
    std::wstring temporary = work + L"\\temp";
    CreateDirectoryW(temporary.c_str(), nullptr);
    SetEnvironmentVariableW(L"TMP", temporary.c_str());
    SetEnvironmentVariableW(L"TEMP", temporary.c_str());
    SetEnvironmentVariableW(L"TOLVEX_PASSWORD", nullptr);
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"TOLVEX_PASSWORD", nullptr);
    removeTree(work);
  }

  // A package of `files` with `s`; its cabinet is checked by cabextract first.
  std::wstring packageOf(const std::vector<hand::File>& files, const Settings& s,
                         const std::wstring& name = L"package.exe") {
    std::vector<uint8_t> bytes = hand::cabinet(files);
    std::string cabinet(bytes.begin(), bytes.end());
    std::wstring cab = work + L"\\package.cab";
    EXPECT_TRUE(writeAll(cab, cabinet));
    testcab::Run check = testcab::cabextract("-t '" + testcab::unixPath(narrow(cab)) + "'", narrow(work) + "\\");
    EXPECT_TRUE(check.finished && check.exitCode == 0) << check.output;
    PackageJob job{};
    lstrcpynA(job.caption, "Command test", sizeof job.caption);
    lstrcpynA(job.extractPath, s.path.c_str(), sizeof job.extractPath);
    lstrcpynA(job.command, s.command.c_str(), sizeof job.command);
    if (s.encrypt) {
      job.encrypt = 1;
      EXPECT_TRUE(encryptWithCryptoApi(&cabinet, s.password));
      EXPECT_TRUE(writeAll(cab, cabinet));
    }
    std::wstring package = work + L"\\" + name;
    std::vector<uint8_t> buffer(43012);
    uint32_t total = 0;
    for (const hand::File& f : files) total += static_cast<uint32_t>(f.data.size());
    EXPECT_NE(writePackage(job, narrow(cab).c_str(), narrow(package).c_str(), total, buffer.data()), 0u);
    return package;
  }

  // Starts `line` and waits at most `limit` ms; a program still running
  // then is ended. `flags` go to CreateProcess (DETACHED_PROCESS: no
  // console, as when Explorer starts a package).
  Outcome start(const std::wstring& line, DWORD flags = 0, DWORD limit = 120000) {
    Outcome outcome;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::vector<wchar_t> text(line.begin(), line.end());
    text.push_back(0);
    if (!CreateProcessW(nullptr, text.data(), nullptr, nullptr, FALSE, flags, nullptr, work.c_str(), &startup,
                        &process))
      return outcome;
    DWORD began = GetTickCount();
    outcome.ended = WaitForSingleObject(process.hProcess, limit) == WAIT_OBJECT_0;
    outcome.milliseconds = GetTickCount() - began;
    if (!outcome.ended) {
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, 10000);
    }
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(process.hProcess, &code);
    outcome.exitCode = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return outcome;
  }

  int runQuiet(const std::wstring& package, const std::wstring& arguments) {
    return start(L"\"" + package + L"\" /Q " + arguments).exitCode;
  }

  std::wstring work;
};

const std::vector<hand::File> sampleFiles = {{"readme.txt", "Read me.\r\n"}, {"data\\values.csv", "1,2,3\r\n"}};

// A package encrypted with the empty password (the wizard makes one from a
// reloaded job that keeps "Encrypt package" and an empty password field):
// a TOLVEX_PASSWORD that is set but empty opens it, an unset one is a
// missing password and a non-empty one a wrong password.
TEST_F(PackageCommandTest, QuietRunTakesASetButEmptyPassword) {
  Settings s;
  s.encrypt = true;
  std::wstring package = packageOf(sampleFiles, s);
  std::wstring target = work + L"\\out";
  struct Case {
    const wchar_t* password;  // null: not set
    int expected;
  };
  const Case cases[] = {{nullptr, exitPassword}, {L"x", exitPassword}, {L" ", exitPassword}, {L"", exitOk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password ? narrow(L"'" + std::wstring(c.password) + L"'") : "not set");
    SetEnvironmentVariableW(L"TOLVEX_PASSWORD", c.password);
    EXPECT_EQ(runQuiet(package, L"/D:" + target), c.expected);
    if (c.expected == exitOk) {
      EXPECT_EQ(readAll(target + L"\\readme.txt"), "Read me.\r\n");
      EXPECT_EQ(readAll(target + L"\\data\\values.csv"), "1,2,3\r\n");
    } else {
      EXPECT_FALSE(exists(target)) << "nothing is written without the right password";
    }
  }
}

// A password longer than the 63 bytes that count opens the package by its
// first 63, however long the variable (up to the most Windows allows).
TEST_F(PackageCommandTest, QuietRunTakesALongPasswordByItsFirst63Bytes) {
  Settings s;
  s.encrypt = true;
  for (int i = 0; i < 63; ++i) s.password += static_cast<char>('a' + i % 26);
  std::wstring package = packageOf(sampleFiles, s);
  const std::wstring kept = widen(s.password);
  struct Case {
    std::wstring password;
    int expected;
  };
  const Case cases[] = {{kept + std::wstring(7, 'x'), exitOk},
                        {kept + std::wstring(237, 'x'), exitOk},
                        {kept + std::wstring(32000, 'x'), exitOk},
                        {kept.substr(0, 62), exitPassword},
                        {L"A" + kept.substr(1) + std::wstring(237, 'x'), exitPassword}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.password.size()) + " characters");
    std::wstring target = work + L"\\out" + std::to_wstring(++n);
    SetEnvironmentVariableW(L"TOLVEX_PASSWORD", c.password.c_str());
    EXPECT_EQ(runQuiet(package, L"/D:" + target), c.expected);
    EXPECT_EQ(readAll(target + L"\\readme.txt"), c.expected == exitOk ? "Read me.\r\n" : "<missing>");
  }
  SetEnvironmentVariableW(L"TOLVEX_PASSWORD", nullptr);
}

TEST_F(PackageCommandTest, CommandEnvironmentLacksThePassword) {
  Settings s;
  s.encrypt = true;
  s.password = "env s3cret";
  s.command = "cmd.exe /c set > env.txt";
  std::wstring package = packageOf(sampleFiles, s);
  std::wstring target = work + L"\\out";
  SetEnvironmentVariableW(L"TOLVEX_PASSWORD", L"env s3cret");
  SetEnvironmentVariableW(L"TOLVEX_OTHER_VALUE", L"kept");
  EXPECT_EQ(runQuiet(package, L"/D:" + target), 0);
  SetEnvironmentVariableW(L"TOLVEX_OTHER_VALUE", nullptr);
  std::string environment = readAll(target + L"\\env.txt");
  EXPECT_NE(environment.find("TOLVEX_OTHER_VALUE=kept"), std::string::npos) << "the rest is passed on:\n"
                                                                            << environment;
  EXPECT_EQ(environment.find("TOLVEX_PASSWORD"), std::string::npos) << environment;
  EXPECT_EQ(environment.find("env s3cret"), std::string::npos) << environment;
}

// The Options page's "Run setupapi.dll" command names the INF by its bare
// name; it must install from the unpacked INF (a registry value and a
// copied file), also when the extraction folder's path has spaces.
TEST_F(PackageCommandTest, InfCommandInstallsTheUnpackedInf) {
  std::string unique = std::to_string(GetCurrentProcessId());
  std::string key = "Software\\TolvexInfTest-" + unique;
  std::string inf =
      "[Version]\r\nSignature=\"$Chicago$\"\r\n\r\n"
      "[DefaultInstall]\r\nAddReg=Test.AddReg\r\nCopyFiles=Test.Files\r\n\r\n"
      "[Test.AddReg]\r\nHKCU,\"" + key + "\",\"Installed\",,\"yes\"\r\n\r\n"
      "[Test.Files]\r\npayload.txt\r\n\r\n"
      "[DestinationDirs]\r\nDefaultDestDir=10,\"tolvex-inf-" + unique + "\"\r\n\r\n"
      "[SourceDisksNames]\r\n1=\"Test files\",,,\r\n\r\n"
      "[SourceDisksFiles]\r\npayload.txt=1\r\n";
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  std::wstring copied = std::wstring(windows) + L"\\tolvex-inf-" + widen(unique);
  for (const wchar_t* folder : {L"inf", L"inf with spaces"}) {
    SCOPED_TRACE(narrow(folder));
    RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    DeleteFileW((copied + L"\\payload.txt").c_str());
    Settings s;
    s.command = "rundll32.exe setupapi.dll,InstallHinfSection DefaultInstall 132 setup.inf";
    std::wstring package = packageOf({{"setup.inf", inf}, {"payload.txt", "installed by the INF\r\n"}}, s);
    EXPECT_EQ(runQuiet(package, L"/D:" + work + L"\\" + folder), 0);
    char value[64] = "";
    DWORD size = sizeof value - 1;
    HKEY opened;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
      RegQueryValueExA(opened, "Installed", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
      RegCloseKey(opened);
    }
    EXPECT_STREQ(value, "yes") << "the INF's registry value";
    EXPECT_EQ(readAll(copied + L"\\payload.txt"), "installed by the INF\r\n");
  }
  RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
  removeTree(copied);
}

// Started without a console (as from Explorer), a package's console
// command gets a console host of the system's making, which joins the
// command's job and may outlive it: the package must still return the
// command's exit code as soon as the command has ended.
TEST_F(PackageCommandTest, DetachedPackagesReturnTheCommandsExitCodePromptly) {
  std::wstring direct = packageOf(sampleFiles, Settings{"", "cmd /c exit 7"}, L"direct.exe");
  std::wstring batch =
      packageOf({{"run.bat", "@echo off\r\nexit /b 7\r\n"}}, Settings{"", "run.bat"}, L"batch.exe");
  for (const std::wstring& package : {direct, batch}) {
    for (int run = 0; run < 20; ++run) {
      Outcome outcome = start(L"\"" + package + L"\" /Q /D:" + work + L"\\out", DETACHED_PROCESS, 10000);
      ASSERT_TRUE(outcome.ended) << narrow(package) << ": run " << run << " did not return within 10 s";
      ASSERT_EQ(outcome.exitCode, 7) << narrow(package) << ": run " << run;
    }
  }
}

// The console host of the command kept alive from outside the job (a
// process attached to that console): the package returns as soon as the
// command has ended, not when the console host does.
TEST_F(PackageCommandTest, ConsoleHostThatOutlivesTheCommandIsNotWaitedFor) {
  std::wstring helper = fromUnix(TOLVEX_CHILD_HELPER_EXE);
  std::wstring pidFile = work + L"\\command.pid";
  Settings s;
  s.command = "helper.exe console-pid \"" + narrow(pidFile) + "\"";
  std::wstring package = packageOf({{"helper.exe", readAll(helper)}}, s);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION holder;
  std::wstring line = L"\"" + helper + L"\" hold-console \"" + pidFile + L"\"";
  ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                             &startup, &holder));
  Outcome outcome = start(L"\"" + package + L"\" /Q /D:" + work + L"\\out", DETACHED_PROCESS, 10000);
  EXPECT_EQ(readAll(pidFile + L".held"), "held") << "the holder did not attach to the command's console";
  EXPECT_TRUE(outcome.ended) << "the package waited for the console host";
  EXPECT_EQ(outcome.exitCode, 7);
  TerminateProcess(holder.hProcess, 0);
  WaitForSingleObject(holder.hProcess, 10000);
  CloseHandle(holder.hThread);
  CloseHandle(holder.hProcess);
}

// The process that owns the desktop window of the desktop `name`: under
// Wine the shell serving that desktop. 0 when there is none.
DWORD desktopOwner(const std::wstring& name) {
  HDESK desktop = OpenDesktopW(name.c_str(), 0, FALSE, GENERIC_ALL);
  if (!desktop) return 0;
  DWORD owner = 0;
  std::thread([&] {
    if (SetThreadDesktop(desktop)) GetWindowThreadProcessId(GetDesktopWindow(), &owner);
  }).join();
  CloseDesktop(desktop);
  return owner;
}

// Wine starts the shell as the desktop's process for the first program that
// uses a desktop, and that shell joins the job of the program that needed
// it and lives as long as the desktop: the package must not wait for it.
// The desktop has the GUI tests' screen size: a shell started for a desktop
// sets the screen size that every Wine program of the prefix then reads.
TEST_F(PackageCommandTest, TheShellServingADesktopIsNotWaitedFor) {
  std::wstring desktop = L"tolvex-job-" + std::to_wstring(GetCurrentProcessId());
  Settings s;
  s.command = "cmd /c start \"\" /b explorer.exe /desktop=" + narrow(desktop) + ",1024x768";
  std::wstring package = packageOf(sampleFiles, s);
  Outcome outcome = start(L"\"" + package + L"\" /Q /D:" + work + L"\\out", DETACHED_PROCESS, 10000);
  DWORD shell = 0;
  for (int i = 0; i < 50 && !shell; ++i, Sleep(100)) shell = desktopOwner(desktop);
  EXPECT_NE(shell, 0u) << "the command did not start a shell for its desktop";
  EXPECT_TRUE(outcome.ended) << "the package waited for the desktop's shell";
  EXPECT_EQ(outcome.exitCode, 0);
  if (HANDLE process = shell ? OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, shell) : nullptr) {
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
}

// ... while a real child that outlives the command is still waited for.
TEST_F(PackageCommandTest, DetachedPackageWaitsForAChildThatOutlivesTheCommand) {
  std::wstring marker = work + L"\\late.txt";
  Settings s;
  s.command = "helper.exe spawn \"" + narrow(marker) + "\"";
  std::wstring package = packageOf({{"helper.exe", readAll(fromUnix(TOLVEX_CHILD_HELPER_EXE))}}, s);
  Outcome outcome = start(L"\"" + package + L"\" /Q /D:" + work + L"\\out", DETACHED_PROCESS, 30000);
  EXPECT_TRUE(outcome.ended);
  EXPECT_EQ(outcome.exitCode, 5);
  EXPECT_EQ(readAll(marker), "late") << "the package returned before the command's child ended";
}

}  // namespace
