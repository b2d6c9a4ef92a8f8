// The extractor end to end under Wine: packages made by the real writers
// (tolvex-cli.exe cab with LZX 2^21, the package writer with the extractor
// from resource "BIN" 110, RC4 through the CryptoAPI as the builder does),
// run in quiet mode, and every file they leave behind checked.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "extractor/exit_codes.h"
#include "package/package_writer.h"
#include "support/hand_cabinet.h"
#include "support/package_probe.h"
#include "support/wide_files.h"

namespace {

// What writePackageOf puts into a package besides the cabinet. The defaults give an unencrypted
// package without a folder or a command of its own.
struct Settings {
  std::string caption = "Test package", info = "Unpacks test files", path, command;
  bool removeAfterRun = false;
  std::string password;  // empty: not encrypted
};

// Builds a package in steps that must keep their order: addSource records each file in `sources`,
// cabinetOfSources packs them, writePackageOf wraps the cabinet, runQuiet runs the result and
// expectSourcesIn compares what came out. Because `sources` also gives the package its total size
// and the expected contents, a source added after the cabinet was made would be missed in the
// target.
class ExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    work = std::wstring(temp) + L"tolvex-ext-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           widen(::testing::UnitTest::GetInstance()->current_test_info()->name());
    removeTree(work);
    CreateDirectoryW(work.c_str(), nullptr);
    CreateDirectoryW((work + L"\\src").c_str(), nullptr);
    // A temporary folder of this test's own for everything it starts, so
    // that the temporary files of tolvex-cli.exe never meet another test's.
    std::wstring temporary = work + L"\\temp";
    CreateDirectoryW(temporary.c_str(), nullptr);
    // Child processes inherit both variables, and GetTempPathW reads TMP first, so the tests' own
    // calls to it name the same folder as the programs they start.
    SetEnvironmentVariableW(L"TMP", temporary.c_str());
    SetEnvironmentVariableW(L"TEMP", temporary.c_str());
  }
  void TearDown() override { removeTree(work); }

  // Source files with known contents and dates.
  void addSource(const std::wstring& name, const std::string& data, WORD year = 2021) {
    std::wstring path = work + L"\\src\\" + name;
    // On failure this leaves only the helper, not the test, and the source is not recorded.
    ASSERT_TRUE(writeAll(path, data));
    SYSTEMTIME when{};
    when.wYear = year;
    when.wMonth = 7;
    when.wDay = 14;
    when.wHour = 10;
    when.wMinute = 30;
    // An even number, since MS-DOS times count seconds in steps of two.
    when.wSecond = 42;
    FILETIME local, utc;
    SystemTimeToFileTime(&when, &local);
    // The time above is meant as local time, while the file system stores UTC.
    LocalFileTimeToFileTime(&local, &utc);
    HANDLE h = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    SetFileTime(h, nullptr, nullptr, &utc);
    CloseHandle(h);
    sources.push_back({name, data});
  }

  void addSampleSources() {
    std::string big(120000, '\0');
    // The factor is odd, so the low byte runs through all 256 values before it repeats, and the
    // shifted part changes the pattern every 2048 bytes: byte 1 is 0xEF, byte 2048 is 0x01. At
    // 120000 bytes the file spans several of the cabinet's 32768-byte blocks.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) ^ (i >> 11));
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + " of the sample text\r\n";
    addSource(L"program.bin", big);
    // A year different from the other samples, so dates given to the wrong file would show.
    addSource(L"readme.txt", text, 2019);
    // Has no data in the cabinet, yet must still be created with its date.
    addSource(L"empty.dat", "");
  }

  // The cabinet of the sources, written by tolvex-cli.exe with LZX 2^21.
  std::string cabinetOfSources(const std::wstring& options = L"") {
    std::wstring line = L"\"" + fromUnix(TOLVEX_CLI_EXE) + L"\" cab -f -o \"" + work + L"\\files.cab\" --method lzx:21" +
                        options;
    for (const auto& source : sources) line += L" \"" + work + L"\\src\\" + source.first + L"\"";
    EXPECT_EQ(runProgram(line), 0) << "tolvex-cli cab";
    return readAll(work + L"\\files.cab");
  }

  // Writes the package with the package writer and returns its path.
  std::wstring writePackageOf(std::string cabinet, const Settings& s, const std::wstring& name = L"package.exe") {
    PackageJob job{};
    // lstrcpynA cuts a longer text to the size of the array, terminating zero included.
    lstrcpynA(job.caption, s.caption.c_str(), sizeof job.caption);
    lstrcpynA(job.infoText, s.info.c_str(), sizeof job.infoText);
    lstrcpynA(job.extractPath, s.path.c_str(), sizeof job.extractPath);
    lstrcpynA(job.command, s.command.c_str(), sizeof job.command);
    job.removeAfterRun = s.removeAfterRun;
    if (!s.password.empty()) {
      job.encrypt = 1;
      // Changes only this function's copy, as the cabinet is taken by value; the caller can use
      // the same cabinet for further packages.
      EXPECT_TRUE(encryptWithCryptoApi(&cabinet, s.password));
    }
    std::wstring cab = work + L"\\package.cab";
    writeAll(cab, cabinet);
    std::wstring package = work + L"\\" + name;
    std::vector<uint8_t> buffer(43012);
    uint32_t total = 0;
    // The total counts unpacked bytes of `sources`, so it is 0 for a cabinet that a test made by
    // hand.
    for (const auto& source : sources) total += static_cast<uint32_t>(source.second.size());
    EXPECT_NE(writePackage(job, narrow(cab).c_str(), narrow(package).c_str(), total, buffer.data()), 0u);
    return package;
  }

  // Returns the package's exit code. `work` is the current folder, which decides where an empty
  // path leads, and the arguments are appended as they are, so a folder with spaces reaches the
  // package unquoted.
  int runQuiet(const std::wstring& package, const std::wstring& arguments) {
    return runProgram(L"\"" + package + L"\" /Q " + arguments, work);
  }

  // Checks the contents and the date of each source, but does not notice extra files; callers
  // compare the number of entries in listTree for that.
  void expectSourcesIn(const std::wstring& folder) {
    for (const auto& source : sources) {
      std::wstring path = folder + L"\\" + source.first;
      EXPECT_EQ(readAll(path), source.second) << narrow(path);
      WIN32_FILE_ATTRIBUTE_DATA extracted, original;
      ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &extracted));
      ASSERT_TRUE(GetFileAttributesExW((work + L"\\src\\" + source.first).c_str(), GetFileExInfoStandard, &original));
      // The two halves of a FILETIME are joined into one 64-bit number, so that the times can be
      // subtracted.
      ULARGE_INTEGER a{{extracted.ftLastWriteTime.dwLowDateTime, extracted.ftLastWriteTime.dwHighDateTime}};
      ULARGE_INTEGER b{{original.ftLastWriteTime.dwLowDateTime, original.ftLastWriteTime.dwHighDateTime}};
      // The values are unsigned, so the smaller is taken from the larger to keep the difference
      // from wrapping around.
      uint64_t difference = a.QuadPart > b.QuadPart ? a.QuadPart - b.QuadPart : b.QuadPart - a.QuadPart;
      // FILETIME counts units of 100 nanoseconds: 20000000 of them are 2 seconds.
      EXPECT_LE(difference, 20000000u) << "date of " << narrow(path);  // MS-DOS times keep 2 seconds
    }
  }

  std::wstring work;
  std::vector<std::pair<std::wstring, std::string>> sources;
};

TEST_F(ExtractorTest, QuietExtractionIsExactAlsoInAFolderWithSpacesAndForeignScript) {
  addSampleSources();
  std::wstring package = writePackageOf(cabinetOfSources(), Settings{});
  // Greek and Cyrillic letters: outside the ANSI code page of a Western system.
  std::wstring target = work + L"\\out dir \u03a9\u0416\\deeper";
  ASSERT_EQ(runQuiet(package, L"/D:" + target), exitOk);
  expectSourcesIn(target);
  // Each source was found above, so an equal count means that nothing else was left in the target.
  EXPECT_EQ(listTree(target).size(), sources.size());
}

// Cabinets of several folders, each its own LZX stream: a folder closed
// after each file that filled a block (as when a folder ends at the
// format's block limit; the last one holds the empty file and a small
// one), and the folders of --jobs, compressed at once.
TEST_F(ExtractorTest, EveryFolderOfTheCabinetIsExtracted) {
  addSampleSources();
  addSource(L"last.txt", "after the empty file\r\n");
  for (const wchar_t* options : {L" --folder-threshold 0", L" --jobs 3"}) {
    SCOPED_TRACE(narrow(options));
    std::string cabinet = cabinetOfSources(options);
    ASSERT_GE(cabinet.size(), 28u);
    // Bytes 26 and 27 of a cabinet's header hold its number of folders, low byte first: 03 00
    // gives 3. Without at least two folders the test would pass without testing anything.
    EXPECT_GE(static_cast<uint8_t>(cabinet[26]) | static_cast<uint8_t>(cabinet[27]) << 8, 2) << "folders";
    std::wstring package = writePackageOf(cabinet, Settings{});
    // The length of the option text tells the targets apart, out21 and out9, so the second round
    // cannot pass on files of the first.
    std::wstring target = work + L"\\out" + std::to_wstring(std::wcslen(options));
    ASSERT_EQ(runQuiet(package, L"/D:" + target), exitOk);
    expectSourcesIn(target);
    EXPECT_EQ(listTree(target).size(), sources.size());
  }
}

TEST_F(ExtractorTest, EncryptedPackageTakesThePasswordFromTheEnvironmentOnly) {
  addSampleSources();
  Settings s;
  s.password = "s3cret pass";
  std::wstring package = writePackageOf(cabinetOfSources(), s);
  std::wstring target = work + L"\\out";
  // A null value removes the variable, so one inherited from the caller's environment cannot
  // supply a password.
  SetEnvironmentVariableW(L"TOLVEX_PASSWORD", nullptr);
  EXPECT_EQ(runQuiet(package, L"/D:" + target), exitPassword) << "no password";
  // Differs from the right password in the case of one letter only.
  SetEnvironmentVariableW(L"TOLVEX_PASSWORD", L"s3cret Pass");
  EXPECT_EQ(runQuiet(package, L"/D:" + target), exitPassword) << "wrong password";
  // Covers both refused runs: not even the target folder may have been made.
  EXPECT_FALSE(exists(target)) << "nothing written for a wrong password";
  SetEnvironmentVariableW(L"TOLVEX_PASSWORD", L"s3cret pass");
  EXPECT_EQ(runQuiet(package, L"/D:" + target), exitOk);
  // Removed again, because the variable would otherwise stay set for whatever this process starts
  // next.
  SetEnvironmentVariableW(L"TOLVEX_PASSWORD", nullptr);
  expectSourcesIn(target);
}

TEST_F(ExtractorTest, ResolvesEveryPlaceholderOfPathAndCommand) {
  addSource(L"hello.txt", "hello\r\n");
  std::string cabinet = cabinetOfSources();
  wchar_t temp[MAX_PATH], windows[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  GetWindowsDirectoryW(windows, MAX_PATH);
  // Some of these folders lie outside `work`, in the Windows folder and at the drive's root, so
  // the process id keeps them apart from those of another run.
  std::wstring unique = L"tolvex-ph-" + std::to_wstring(GetCurrentProcessId());
  struct Case {
    std::string path;
    std::wstring expected;
  };
  // GetTempPathW ends its result with a backslash and GetWindowsDirectoryW does not, hence the one
  // added for <WinDir>. For C:\windows the first three characters, C:\, are the root that
  // <WinDisk> must give.
  std::vector<Case> cases = {
      {"<StartDir>\\" + narrow(unique), work + L"\\" + unique},
      {"<TempDir>\\" + narrow(unique), std::wstring(temp) + unique},
      {"<WinDir>\\" + narrow(unique), std::wstring(windows) + L"\\" + unique},
      {"<WinDisk>\\" + narrow(unique), std::wstring(windows).substr(0, 3) + unique},
      {"", work},  // the current folder (runQuiet starts the package in `work`)
  };
  for (const Case& c : cases) {
    Settings s;
    s.path = c.path;
    // The command runs in the extraction folder and has its placeholders replaced too.
    s.command = "cmd.exe /c copy hello.txt \"<TempDir>\\" + narrow(unique) + "-copied.txt\"";
    std::wstring package = writePackageOf(cabinet, s);
    std::wstring copied = std::wstring(temp) + unique + L"-copied.txt";
    // A copy left by the previous case would hide a command that did not run.
    DeleteFileW(copied.c_str());
    EXPECT_EQ(runQuiet(package, L""), 0) << c.path;
    EXPECT_EQ(readAll(c.expected + L"\\hello.txt"), "hello\r\n") << c.path;
    EXPECT_EQ(readAll(copied), "hello\r\n") << c.path;
    DeleteFileW((c.expected + L"\\hello.txt").c_str());
    // With the empty path the expected folder is `work` itself, which must stay for the cases and
    // the cleanup that follow.
    if (!c.path.empty()) RemoveDirectoryW(c.expected.c_str());
    DeleteFileW(copied.c_str());
  }
}

TEST_F(ExtractorTest, CommandExitCodeIsPassedOnAndFilesAreRemovedAfterwards) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // Lies outside the extraction folder, because that folder is gone by the time the marker is
  // read.
  std::wstring marker = std::wstring(temp) + L"tolvex-marker-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  DeleteFileW(marker.c_str());
  // Writes its current folder into the marker and ends with 7, which shows both where the command
  // ran and that its exit code comes through; the file of the same name beside the package would
  // give 9.
  addSource(L"run.bat", "@echo ran from %CD%> \"" + narrow(marker) + "\"\r\n@exit 7\r\n");
  addSource(L"data.txt", "payload");
  std::string cabinet = cabinetOfSources();
  // A program of the same name beside the package must not be the one that runs.
  writeAll(work + L"\\run.bat", "@exit 9\r\n");
  Settings s;
  s.path = "<StartDir>\\installed";
  s.command = "run.bat";
  s.removeAfterRun = true;
  std::wstring package = writePackageOf(cabinet, s);
  EXPECT_EQ(runQuiet(package, L""), 7);
  EXPECT_NE(readAll(marker).find("installed"), std::string::npos) << readAll(marker);
  EXPECT_FALSE(exists(work + L"\\installed")) << "extracted files and the folder made for them are removed";
  DeleteFileW(marker.c_str());

  // /X: extract only, no command, nothing removed.
  EXPECT_EQ(runQuiet(package, L"/X"), exitOk);
  EXPECT_FALSE(exists(marker));
  EXPECT_EQ(readAll(work + L"\\installed\\data.txt"), "payload");
}

TEST_F(ExtractorTest, WaitsForEveryProcessTheCommandStarts) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring marker = std::wstring(temp) + L"tolvex-late-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  DeleteFileW(marker.c_str());
  addSource(L"helper.exe", readAll(fromUnix(TOLVEX_CHILD_HELPER_EXE)));
  Settings s;
  s.path = "<StartDir>\\unpacked";
  s.command = "helper.exe spawn \"" + narrow(marker) + "\"";
  std::wstring package = writePackageOf(cabinetOfSources(), s);
  EXPECT_EQ(runQuiet(package, L""), 5);
  // Read right after the package returns, without any delay, since waiting here would hide a
  // package that returned too early.
  EXPECT_EQ(readAll(marker), "late") << "the package returned before the command's child ended";
  DeleteFileW(marker.c_str());
}

TEST_F(ExtractorTest, RefusesDamageAnywhereLeavingNothingAndLosingNothing) {
  addSampleSources();
  std::wstring package = writePackageOf(cabinetOfSources(), Settings{});
  std::string sound = readAll(package);
  probe::Package parsed = probe::readPackage(std::vector<uint8_t>(sound.begin(), sound.end()));
  ASSERT_TRUE(parsed.valid);
  // The cabinet is the last part of the package, so its start follows from the two sizes.
  size_t cabinetAt = sound.size() - parsed.cabinet.size();
  struct Case {
    const char* what;
    size_t at;
  };
  // One place in each part of the package. Offsets in the cabinet are computed, since its start is
  // not fixed. Damage near the end is met only after earlier data has been read, so it also tests
  // that files already unpacked are taken back.
  Case cases[] = {{"image byte", 1000},
                  {"image CRC", 43009},
                  {"configuration byte", 43012 + 14},
                  {"cabinet header", cabinetAt + 9},
                  {"cabinet data late in the folder", sound.size() - 100}};
  for (const Case& c : cases) {
    std::string damaged = sound;
    // Flips a single bit, so the byte is sure to change whatever its value: 0x41 becomes 0x49.
    damaged[c.at] = static_cast<char>(damaged[c.at] ^ 0x08);
    std::wstring copy = work + L"\\damaged.exe";
    writeAll(copy, damaged);
    // A file of the user's where a packaged file of the same name goes.
    std::wstring target = work + L"\\out";
    CreateDirectoryW(target.c_str(), nullptr);
    ASSERT_TRUE(writeAll(target + L"\\readme.txt", "the user's own"));
    EXPECT_EQ(runQuiet(copy, L"/D:" + target), exitDamaged) << c.what;
    std::vector<std::wstring> left = listTree(target);
    EXPECT_EQ(left, std::vector<std::wstring>{L"readme.txt"}) << c.what << ": something was left behind";
    EXPECT_EQ(readAll(target + L"\\readme.txt"), "the user's own") << c.what << ": an existing file was lost";
    // Gives the next case a target without remains of this one.
    removeTree(target);
  }
}

TEST_F(ExtractorTest, AWriteFailureStopsAndRemovesWhatWasWritten) {
  addSampleSources();
  std::wstring package = writePackageOf(cabinetOfSources(), Settings{});
  // A folder where the second file should go: it cannot be created.
  std::wstring target = work + L"\\out";
  CreateDirectoryW(target.c_str(), nullptr);
  CreateDirectoryW((target + L"\\readme.txt").c_str(), nullptr);
  EXPECT_EQ(runQuiet(package, L"/D:" + target), exitWriteFailed);
  std::vector<std::wstring> left = listTree(target);
  // An assertion, because the next line reads the first entry.
  ASSERT_EQ(left.size(), 1u) << "the first file, written before the failure, is removed again";
  EXPECT_EQ(left[0], L"readme.txt");
}

TEST_F(ExtractorTest, RefusesANameThatLeavesTheTargetFolder) {
  std::vector<uint8_t> cabinet =
      hand::cabinet({{"good.txt", "fine"}, {"..\\evil.txt", "evil"}, {"last.txt", "also fine"}});
  std::wstring package = writePackageOf(std::string(cabinet.begin(), cabinet.end()), Settings{});
  CreateDirectoryW((work + L"\\out").c_str(), nullptr);
  std::wstring target = work + L"\\out\\inner";
  EXPECT_EQ(runQuiet(package, L"/D:" + target), exitUnsafeName);
  EXPECT_FALSE(exists(work + L"\\out\\evil.txt"));
  // Neither good.txt, which comes before the bad name in the cabinet, nor the folder `inner` may
  // exist: one bad name has to stop the extraction before the first write.
  EXPECT_TRUE(listTree(work + L"\\out").empty()) << "nothing written at all";
}

TEST_F(ExtractorTest, ToleratesBytesAppendedAfterTheCabinet) {
  addSampleSources();
  std::wstring package = writePackageOf(cabinetOfSources(), Settings{});
  std::string bytes = readAll(package);
  // With 64 KB behind it the cabinet no longer ends where the file does, so the extractor must not
  // take the file's end for the cabinet's.
  for (int i = 0; i < 65536; ++i) bytes += static_cast<char>(i * 37);
  writeAll(package, bytes);
  std::wstring target = work + L"\\out";
  ASSERT_EQ(runQuiet(package, L"/D:" + target), exitOk);
  expectSourcesIn(target);
}

TEST_F(ExtractorTest, RejectsUnknownSwitchesQuietly) {
  addSource(L"a.txt", "a");
  std::wstring package = writePackageOf(cabinetOfSources(), Settings{});
  EXPECT_EQ(runQuiet(package, L"/Z"), exitBadCommandLine);
  // A /D: without a folder is an error and does not fall back to the package's own folder.
  EXPECT_EQ(runQuiet(package, L"/D:"), exitBadCommandLine);
}

}  // namespace
