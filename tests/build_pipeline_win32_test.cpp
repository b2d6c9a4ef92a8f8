// The build thread under Wine, driven through a stand-in wizard that carries
// the Summary and Files pages' controls. Packages are read back with the
// test's own parser and their cabinets extracted with cabextract.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lzx/lzx_compressor.h"
#include "support/build_window_win32.h"
#include "support/cabextract_win32.h"
#include "support/package_probe.h"
#include "support/win32_files.h"
#include "unpack/package_key.h"

extern const char programTitle[] = "Tolvex 1.10";

namespace {

void* testAlloc(uint32_t size) { return calloc(1, size); }
void testFree(void* block) { free(block); }
int ignoreFrame(void*, const uint8_t*, int, int) { return 0; }

// Until the LZX encoder exists every cabinet of the builder fails at the
// compressor's creation; the tests that need a package wait for it.
bool lzxEncoderPresent() {
  uint32_t block = 32768, maxOutput = 0;
  LzxCompressor* handle = nullptr;
  if (lzxCreate(&block, LzxConfig{1u << 21, 1u << 21}, testAlloc, testFree, &maxOutput, &handle,
                ignoreFrame, nullptr) != resultOk)
    return false;
  lzxDestroy(handle);
  return true;
}

#define REQUIRE_LZX() \
  if (!lzxEncoderPresent()) GTEST_SKIP() << "the LZX encoder is still a stand-in"

std::vector<uint8_t> sample(size_t size, unsigned salt) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 0x9E3779B9u * (salt + 1);
  for (size_t i = 0; i < size; ++i) {
    // Text-like with repeats, so that LZX finds matches, plus some noise.
    x = x * 1664525u + 1013904223u;
    bytes[i] = (i % 97 < 60) ? static_cast<uint8_t>("the quick brown fox "[i % 20]) : static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

class BuildPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    work = testfiles::makeTempFolder("tolvex-build");
    temp = work + "temp\\";
    CreateDirectoryA(temp.c_str(), nullptr);
    // The build's temporary files go to a folder of this test alone, so
    // that what is left behind can be counted.
    GetEnvironmentVariableA("TMP", savedTmp, sizeof savedTmp);
    SetEnvironmentVariableA("TMP", temp.c_str());
    CreateDirectoryA((work + "a").c_str(), nullptr);
    CreateDirectoryA((work + "b").c_str(), nullptr);
  }
  void TearDown() override {
    SetEnvironmentVariableA("TMP", savedTmp[0] ? savedTmp : nullptr);
    testfiles::removeFolder(work);
  }

  // Writes a source file and lists it on the Files page.
  void addFile(testbuild::BuildWindow& window, const std::string& relative, const std::vector<uint8_t>& bytes) {
    std::string path = work + relative;
    testfiles::writeBytes(path, bytes);
    window.addRow(path, static_cast<uint32_t>(bytes.size()));
  }

  void setJob(testbuild::BuildWindow& window, const std::string& package) {
    PackageJob& job = window.state().job;
    lstrcpyA(job.packageFile, (work + package).c_str());
    lstrcpyA(job.caption, "Pipeline test");
    lstrcpyA(job.infoText, "Unpacking");
    lstrcpyA(job.extractPath, "<TempDir>\\pipe");
    lstrcpyA(job.command, "readme.txt");
  }

  std::vector<std::string> messages(const testbuild::BuildWindow& window) {
    std::vector<std::string> texts;
    for (const auto& box : window.boxes) {
      EXPECT_EQ(box.caption, "Tolvex 1.10");
      texts.push_back(box.text);
    }
    return texts;
  }

  void expectEndedAlone(const testbuild::BuildWindow& window) {
    ASSERT_FALSE(window.buttons.empty());
    EXPECT_EQ(window.buttons.back(), 9);
    EXPECT_EQ(window.state().buildThread, nullptr);
    EXPECT_TRUE(window.visible(IDC_SUMMARY_ADD_TO_HISTORY));
    EXPECT_TRUE(window.visible(IDC_SUMMARY_JOB_NAME));
    EXPECT_TRUE(window.visible(IDC_SUMMARY_JOB_NAME_LABEL));
    EXPECT_FALSE(window.visible(IDC_SUMMARY_STATE));
    EXPECT_FALSE(window.visible(IDC_SUMMARY_PROGRESS));
    EXPECT_TRUE(testfiles::listFolder(temp).empty());
  }

  std::string work, temp;
  char savedTmp[MAX_PATH] = "";
};

}  // namespace

TEST_F(BuildPipeline, BuildsAPackageWhoseCabinetHoldsEveryFile) {
  REQUIRE_LZX();
  testbuild::BuildWindow window;
  // Two files of the same name from different folders are both stored.
  const std::vector<uint8_t> first = sample(70000, 1), second = sample(5000, 2), third = sample(150001, 3);
  addFile(window, "a\\readme.txt", first);
  addFile(window, "b\\readme.txt", second);
  window.addEmptyRow();
  addFile(window, "b\\data.bin", third);
  setJob(window, "out.exe");
  uint32_t total = static_cast<uint32_t>(first.size() + second.size() + third.size());

  ASSERT_TRUE(window.run());

  EXPECT_EQ(messages(window), std::vector<std::string>{"Package created successfully !"});
  EXPECT_EQ(window.stateTexts,
            (std::vector<std::string>{"Compressing files...", "Writing package..."}));
  ASSERT_EQ(window.ranges.size(), 1u);
  EXPECT_EQ(window.ranges[0], static_cast<LPARAM>(total / 1024));
  ASSERT_FALSE(window.positions.empty());
  EXPECT_EQ(window.positions.front(), 0u);
  EXPECT_EQ(window.positions.back(), total / 1024);
  for (size_t i = 1; i < window.positions.size(); ++i) EXPECT_GE(window.positions[i], window.positions[i - 1]);
  expectEndedAlone(window);

  probe::Package package = probe::readPackage(testfiles::readBytes(work + "out.exe"));
  ASSERT_TRUE(package.valid);
  EXPECT_TRUE(package.config.crcOk);
  EXPECT_EQ(package.config.totalSize, total);
  EXPECT_EQ(package.config.caption, "Pipeline test");
  EXPECT_EQ(package.config.command, "readme.txt");
  EXPECT_EQ(package.config.encrypted, 0);

  // cabextract on the package itself (it finds the cabinet after the
  // extractor) and the cabinet cut out by the test's parser.
  testfiles::writeBytes(work + "cut.cab", package.cabinet);
  for (const char* input : {"out.exe", "cut.cab"}) {
    SCOPED_TRACE(input);
    std::string target = work + "x-" + input + "\\";
    CreateDirectoryA(target.c_str(), nullptr);
    testcab::Run run = testcab::extract(work + input, target, work);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The later file of the same name is extracted over the earlier one.
    EXPECT_EQ(testfiles::listFolder(target), (std::vector<std::string>{"data.bin", "readme.txt"}));
    EXPECT_EQ(testfiles::readBytes(target + "readme.txt"), second);
    EXPECT_EQ(testfiles::readBytes(target + "data.bin"), third);
  }
  testcab::Run listing = testcab::cabextract("-l '" + testcab::unixPath(work + "cut.cab") + "'", work);
  EXPECT_EQ(listing.exitCode, 0);
  size_t at = listing.output.find("readme.txt");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(listing.output.find("readme.txt", at + 1), std::string::npos) << listing.output;
}

TEST_F(BuildPipeline, EncryptedPackageTakesTheEncryptionStepAndTheCabinetDecrypts) {
  REQUIRE_LZX();
  testbuild::BuildWindow window;
  loadCryptoApi(window.state().crypto);
  ASSERT_EQ(window.state().crypto.available, 1);
  const std::vector<uint8_t> bytes = sample(90000, 4);
  addFile(window, "a\\payload.dat", bytes);
  setJob(window, "secret.exe");
  window.state().job.encrypt = 1;
  lstrcpyA(window.state().job.password, "open sesame");

  ASSERT_TRUE(window.run());

  EXPECT_EQ(messages(window), std::vector<std::string>{"Package created successfully !"});
  EXPECT_EQ(window.stateTexts, (std::vector<std::string>{"Compressing files...", "Encrypting package...",
                                                         "Writing package..."}));
  expectEndedAlone(window);
  probe::Package package = probe::readPackage(testfiles::readBytes(work + "secret.exe"));
  ASSERT_TRUE(package.valid);
  EXPECT_EQ(package.config.encrypted, 1);
  ASSERT_EQ(window.ranges.size(), 2u);
  EXPECT_EQ(window.ranges[1], static_cast<LPARAM>(package.cabinet.size() / 1024));
  EXPECT_EQ(window.positions.back(), package.cabinet.size() / 1024);
  EXPECT_NE(std::string(package.cabinet.begin(), package.cabinet.begin() + 4), "MSCF");

  // Decrypt with RC4 under the first five bytes of MD5(password) and eleven
  // zero bytes, then let cabextract read the result.
  std::vector<uint8_t> plain = package.cabinet;
  Rc4 rc4;
  packageCipherInit(&rc4, "open sesame", 11);
  rc4Crypt(&rc4, plain.data(), plain.size());
  testfiles::writeBytes(work + "plain.cab", plain);
  std::string target = work + "x\\";
  CreateDirectoryA(target.c_str(), nullptr);
  testcab::Run run = testcab::extract(work + "plain.cab", target, work);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(testfiles::readBytes(target + "payload.dat"), bytes);
  releaseCryptoApi(window.state().crypto);
}

TEST_F(BuildPipeline, ExistingPackageAnsweredNoBuildsNothingAndSaysNothing) {
  testbuild::BuildWindow window;
  addFile(window, "a\\one.txt", sample(3000, 5));
  setJob(window, "existing.exe");
  testfiles::writeBytes(work + "existing.exe", {1, 2, 3});
  window.yesNoAnswer = IDNO;

  ASSERT_TRUE(window.run());

  ASSERT_EQ(window.boxes.size(), 1u);
  EXPECT_TRUE(window.boxes[0].yesNo);
  EXPECT_EQ(window.boxes[0].text, "File " + work + "existing.exe already exist !\nDo you really want to overwrite it ?");
  EXPECT_TRUE(window.stateTexts.empty());
  EXPECT_EQ(testfiles::readBytes(work + "existing.exe"), (std::vector<uint8_t>{1, 2, 3}));
  expectEndedAlone(window);
}

TEST_F(BuildPipeline, ExistingPackageAnsweredYesIsReplaced) {
  REQUIRE_LZX();
  testbuild::BuildWindow window;
  addFile(window, "a\\one.txt", sample(3000, 6));
  setJob(window, "existing.exe");
  testfiles::writeBytes(work + "existing.exe", {1, 2, 3});

  ASSERT_TRUE(window.run());

  ASSERT_EQ(window.boxes.size(), 2u);
  EXPECT_TRUE(window.boxes[0].yesNo);
  EXPECT_EQ(window.boxes[1].text, "Package created successfully !");
  EXPECT_TRUE(probe::readPackage(testfiles::readBytes(work + "existing.exe")).valid);
  expectEndedAlone(window);
}

// Failures the user is told about, each ending with the buttons handed back
// and nothing left in the temporary folder.
TEST_F(BuildPipeline, FailuresAreReportedAndLeaveNothingBehind) {
  REQUIRE_LZX();
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"package held open", "Error writing package !"},
      {"encryption unavailable", "Error encrypting package !"},
      {"source file missing", "Error writing to package !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testbuild::BuildWindow window;
    addFile(window, "a\\one.txt", sample(20000, 7));
    setJob(window, "failed.exe");
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (c.message == cases[0].message) {
      // Another program holds the package open without sharing: no question
      // (it cannot be opened), and the write fails with the system's reason.
      holder = CreateFileA((work + "failed.exe").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           0, nullptr);
      ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    } else if (c.message == cases[1].message) {
      window.state().job.encrypt = 1;  // with CryptoApi.available still 0
    } else {
      window.addRow(work + "a\\missing.txt", 10);
    }

    ASSERT_TRUE(window.run());
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);

    ASSERT_EQ(window.boxes.size(), 1u);
    EXPECT_EQ(window.boxes[0].text.rfind(c.message, 0), 0u) << window.boxes[0].text;
    if (c.message == cases[0].message) {
      // reportError appends the system's text for the sharing violation.
      EXPECT_NE(window.boxes[0].text.find("\nError: "), std::string::npos) << window.boxes[0].text;
    }
    expectEndedAlone(window);
    DeleteFileA((work + "failed.exe").c_str());
  }
}

// A stop at every progress report in turn: no message unless the stop came
// after the last report (then the package is still written), the buttons
// are left to the waiting user-interface thread, and no temporary file
// stays behind.
TEST_F(BuildPipeline, StopAtEveryProgressReportEndsQuietly) {
  REQUIRE_LZX();
  for (int encrypt = 0; encrypt <= 1; ++encrypt) {
    // stopAt -1 is the uninterrupted run that counts the reports.
    size_t reports = 0;
    for (long stopAt = -1; stopAt < static_cast<long>(reports); ++stopAt) {
      SCOPED_TRACE(testing::Message() << "encrypt " << encrypt << " stop at " << stopAt);
      testbuild::BuildWindow window;
      loadCryptoApi(window.state().crypto);
      addFile(window, "a\\one.txt", sample(40000, 8));
      addFile(window, "b\\two.txt", sample(33000, 9));
      setJob(window, "stopped.exe");
      window.state().job.encrypt = encrypt;
      AppState* state = &window.state();
      window.onPosition = [state, stopAt](size_t index, WPARAM) {
        if (static_cast<long>(index) == stopAt) state->cancelRequested = 1;
      };

      ASSERT_TRUE(window.run());
      releaseCryptoApi(window.state().crypto);
      bool written = !testfiles::readBytes(work + "stopped.exe").empty();
      DeleteFileA((work + "stopped.exe").c_str());
      EXPECT_TRUE(testfiles::listFolder(temp).empty());
      EXPECT_TRUE(window.visible(IDC_SUMMARY_ADD_TO_HISTORY));
      if (stopAt < 0) {
        reports = window.positions.size();
        EXPECT_EQ(messages(window), std::vector<std::string>{"Package created successfully !"});
        continue;
      }
      if (stopAt == 0) {
        EXPECT_TRUE(window.boxes.empty());
      }
      if (window.boxes.empty()) {
        EXPECT_FALSE(written);
      } else {
        EXPECT_EQ(messages(window), std::vector<std::string>{"Package created successfully !"});
        EXPECT_TRUE(written);
      }
      EXPECT_TRUE(window.buttons.empty());
    }
    EXPECT_GE(reports, 3u);
  }
}
