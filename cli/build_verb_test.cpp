// tolvex-cli build from the outside: the program is run on real files, its
// packages are read back with the tests' own parser and extracted with
// cabextract, and the Windows build of the program (under Wine) must write
// the same bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <string>
#include <vector>

#include "history/history_file.h"
#include "tests/support/package_probe.h"
#include "unpack/package_key.h"

namespace {

// A file that cannot be opened gives the same empty vector as an empty file, so a missing package
// shows up in the caller's checks and not here.
std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(f);
  return bytes;
}

// ASSERT_NE needs a void function and returns from this helper alone; the calling test runs on
// with the failure recorded.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A set makes comparisons independent of the order readdir uses. A missing folder looks the same
// as an empty one.
std::set<std::string> listFolder(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.insert(entry->d_name);
  }
  closedir(dir);
  return names;
}

// Repeatable data that compresses partly: in every 50 bytes, 35 come from the phrase and 15 from
// the generator, whose start depends on `salt`. Equal arguments give equal bytes, so tests can
// compare contents without stored files.
std::vector<uint8_t> sample(size_t size, unsigned salt) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 2654435761u * (salt + 1);
  for (size_t i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    // The phrase is indexed by the overall position, not by the place within the block of 50: byte
    // 50 is phrase character 22, the 'a' of "amet".
    bytes[i] = (i % 50 < 35) ? static_cast<uint8_t>("lorem ipsum dolor sit amet, "[i % 28]) : static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

struct Result {
  int exitCode;
  std::string errors;
};

class BuildVerb : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array, and `work`
    // is set only after the call.
    char pattern[] = "/tmp/tolvex-cli-build.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    work = pattern;
    ASSERT_EQ(std::system(("mkdir -p '" + work + "/in/a' '" + work + "/in/b' '" + work + "/tmp'").c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + work + "'").c_str()); }

  // A source file with a fixed modification time, so runs compare equal.
  std::string addFile(const std::string& relative, const std::vector<uint8_t>& bytes) {
    std::string path = work + "/" + relative;
    writeFile(path, bytes);
    // Set after the writing, which itself changes the modification time.
    utimbuf times{1600000000, 1600000000};
    utime(path.c_str(), &times);
    return relative;
  }

  // Runs a command in the work folder with a private TMPDIR; stdin from
  // `input` when given.
  Result run(const std::string& command, const char* input = nullptr) {
    std::string errors = work + "/errors.txt";
    // TZ=UTC makes the MS-DOS times stored in a cabinet independent of the machine's zone, and the
    // private TMPDIR lets a test see forgotten temporary files. The assignments apply to the first
    // program in `command`, which may add more of its own in front.
    std::string line = "cd '" + work + "' && TZ=UTC TMPDIR='" + work + "/tmp' " + command + " 2>'" + errors + "'";
    if (input) {
      writeFile(work + "/stdin.txt", std::vector<uint8_t>(input, input + std::strlen(input)));
      line += " <'" + work + "/stdin.txt'";
    } else {
      // Without input the program meets the end of stdin at once and cannot wait on a terminal.
      line += " </dev/null";
    }
    line += " >/dev/null";
    int status = std::system(line.c_str());
    // Both helper files are removed before returning, so a later listFolder(work) shows only what
    // the command and the test made.
    std::vector<uint8_t> text = readFile(errors);
    unlink(errors.c_str());
    unlink((work + "/stdin.txt").c_str());
    // A program ended by a signal reports -1, which matches none of the exit codes the tests
    // expect.
    return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(text.begin(), text.end())};
  }

  // A run that would wait forever (on a FIFO, say) ends as exit code 124.
  Result cli(const std::string& arguments, const char* input = nullptr) {
    return run(std::string("timeout 60 '") + TOLVEX_CLI + "' build " + arguments, input);
  }

  std::string work;
};

// Read permission is enough, because Wine loads the program as a file and it need not carry the
// execute bit.
bool windowsCliPresent() { return access(TOLVEX_WIN_CLI, X_OK) == 0 || access(TOLVEX_WIN_CLI, R_OK) == 0; }

}  // namespace

TEST_F(BuildVerb, PackageFromOptionsHoldsTheSettingsAndExtractsWithCabextract) {
  const std::vector<uint8_t> one = sample(120000, 1), two = sample(7000, 2), three = sample(40000, 3);
  addFile("in/a/readme.txt", one);
  addFile("in/b/notes.txt", two);
  addFile("in/b/setup.bin", three);
  Result result = cli("-o out.exe --caption 'My caption' --info 'Some info' --extract-to '<TempDir>\\x' "
                      "--run setup.bin --remove-after-run --seed 4242 in/a/readme.txt in/b/notes.txt in/b/setup.bin");
  ASSERT_EQ(result.exitCode, 0) << result.errors;

  probe::Package package = probe::readPackage(readFile(work + "/out.exe"));
  ASSERT_TRUE(package.valid);
  EXPECT_EQ(package.storedImageCrc, probe::bitwiseCrc32(package.image.data(), package.image.size()));
  EXPECT_TRUE(package.config.crcOk);
  EXPECT_EQ(package.config.seed, 4242u);
  EXPECT_EQ(package.config.totalSize, one.size() + two.size() + three.size());
  EXPECT_EQ(package.config.caption, "My caption");
  EXPECT_EQ(package.config.infoText, "Some info");
  EXPECT_EQ(package.config.extractPath, "<TempDir>\\x");
  EXPECT_EQ(package.config.command, "setup.bin");
  EXPECT_EQ(package.config.encrypted, 0);
  EXPECT_EQ(package.config.removeAfterRun, 1);

  ASSERT_EQ(run("cabextract -q -d x out.exe").exitCode, 0);
  EXPECT_EQ(listFolder(work + "/x"), (std::set<std::string>{"notes.txt", "readme.txt", "setup.bin"}));
  EXPECT_EQ(readFile(work + "/x/readme.txt"), one);
  EXPECT_EQ(readFile(work + "/x/notes.txt"), two);
  EXPECT_EQ(readFile(work + "/x/setup.bin"), three);
  EXPECT_EQ(listFolder(work + "/tmp"), std::set<std::string>{});
  EXPECT_EQ(listFolder(work), (std::set<std::string>{"in", "out.exe", "tmp", "x"}));
}

TEST_F(BuildVerb, EncryptedPackageOpensWithTheDerivedKey) {
  const std::vector<uint8_t> data = sample(70000, 4);
  addFile("in/data.bin", data);
  // Both ways of giving the password write the same enc.exe, which is why the commands carry -f.
  for (const char* way : {"stdin", "env"}) {
    SCOPED_TRACE(way);
    bool fromStdin = std::strcmp(way, "stdin") == 0;
    // The environment variable reaches the program through the shell.
    Result result = fromStdin ? cli("-o enc.exe -f --password-stdin in/data.bin", "p\xE4ss w0rd\n")
                              : run(std::string("SECRET='p\xE4ss w0rd' '") + TOLVEX_CLI +
                                    "' build -o enc.exe -f --password-env SECRET in/data.bin");
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    std::vector<uint8_t> file = readFile(work + "/enc.exe");
    probe::Package package = probe::readPackage(file);
    ASSERT_TRUE(package.valid);
    EXPECT_EQ(package.config.encrypted, 1);
    // Looks for a piece of the password in the raw package, which must not carry it in readable
    // form.
    EXPECT_EQ(std::string(file.begin(), file.end()).find("w0rd"), std::string::npos);

    std::vector<uint8_t> plain = package.cabinet;
    Rc4 rc4;
    // The key comes from the 9 bytes of the password without the newline that ended the stdin
    // line. \xE4 is a single byte, so the bytes must reach the key derivation unconverted.
    packageCipherInit(&rc4, "p\xE4ss w0rd", 9);
    // RC4 combines the data with a key stream by XOR, so the same call that encrypts also
    // decrypts.
    rc4Crypt(&rc4, plain.data(), plain.size());
    writeFile(work + "/plain.cab", plain);
    // The folder from the previous pass is removed first, so the file compared below must come
    // from this package.
    ASSERT_EQ(run("rm -rf x && cabextract -q -d x plain.cab").exitCode, 0);
    EXPECT_EQ(readFile(work + "/x/data.bin"), data);
  }
}

TEST_F(BuildVerb, JobFileGivesPackageSettingsAndFiles) {
  const std::vector<uint8_t> one = sample(30000, 5), two = sample(9000, 6);
  addFile("in/one.txt", one);
  addFile("in/two.txt", two);
  PackageJob job{};
  std::snprintf(job.packageFile, sizeof job.packageFile, "%s/job.exe", work.c_str());
  std::strcpy(job.caption, "From the job");
  std::strcpy(job.command, "one.txt");
  job.removeAfterRun = 1;
  std::vector<uint8_t> history(historyHeaderSize);
  encodeHistoryHeader(job, 77, 2, history.data());
  for (const char* name : {"one.txt", "two.txt"}) {
    FileEntry entry{};
    std::snprintf(entry.path, sizeof entry.path, "%s/in/%s", work.c_str(), name);
    uint8_t record[historyRecordSize];
    encodeHistoryRecord(entry, record);
    history.insert(history.end(), record, record + historyRecordSize);
  }
  writeFile(work + "/Nightly.tlh", history);

  Result result = cli("Nightly.tlh --info 'Set here' --seed 1");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  probe::Package package = probe::readPackage(readFile(work + "/job.exe"));
  ASSERT_TRUE(package.valid);
  EXPECT_EQ(package.config.caption, "From the job");
  EXPECT_EQ(package.config.infoText, "Set here");
  EXPECT_EQ(package.config.command, "one.txt");
  EXPECT_EQ(package.config.removeAfterRun, 1);
  EXPECT_EQ(package.config.totalSize, one.size() + two.size());
  ASSERT_EQ(run("cabextract -q -d x job.exe").exitCode, 0);
  EXPECT_EQ(readFile(work + "/x/one.txt"), one);
  EXPECT_EQ(readFile(work + "/x/two.txt"), two);

  // The package's own resources from a job too.
  result = cli("Nightly.tlh -o own.exe --file-version 3.1 --execution-level highestAvailable");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(run("sh -c \"'" TOLVEX_CLI "' info own.exe >info.txt\"").exitCode, 0);
  std::vector<uint8_t> shown = readFile(work + "/info.txt");
  std::string info(shown.begin(), shown.end());
  for (const char* line : {"file version:     3.1.0.0\n", "product version:  3.1.0.0\n",
                           "execution level:  highestAvailable\n", "caption:          From the job\n"})
    EXPECT_NE(info.find(line), std::string::npos) << info;

  // -o overrides the job's package; a job one byte short is refused.
  EXPECT_EQ(cli("Nightly.tlh -o other.exe").exitCode, 0);
  EXPECT_TRUE(probe::readPackage(readFile(work + "/other.exe")).valid);
  history.pop_back();
  writeFile(work + "/Short.tlh", history);
  result = cli("Short.tlh -o short.exe");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.errors.find("damaged"), std::string::npos) << result.errors;
  EXPECT_EQ(listFolder(work).count("short.exe"), 0u);

  // A list is never a job, whatever its name ends in.
  writeFile(work + "/files.tlh", {'i', 'n', '/', 'o', 'n', 'e', '.', 't', 'x', 't', '\n'});
  result = cli("-o listed.exe @files.tlh");
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_TRUE(probe::readPackage(readFile(work + "/listed.exe")).valid);
}

// Refused runs: a clear message, a non-zero exit, and the folder as it was.
TEST_F(BuildVerb, RefusedRunsLeaveNothingBehind) {
  addFile("in/file.txt", sample(5000, 7));
  writeFile(work + "/kept.exe", {1, 2, 3});
  writeFile(work + "/Plain.tlh", {'n', 'o', 't'});
  PackageJob encrypted{};
  std::strcpy(encrypted.packageFile, "enc.exe");
  encrypted.encrypt = 1;
  std::vector<uint8_t> header(historyHeaderSize);
  encodeHistoryHeader(encrypted, 5, 1, header.data());
  FileEntry entry{};
  std::strcpy(entry.path, "in/file.txt");
  uint8_t record[historyRecordSize];
  encodeHistoryRecord(entry, record);
  header.insert(header.end(), record, record + historyRecordSize);
  writeFile(work + "/Encrypted.tlh", header);
  ASSERT_EQ(mkfifo((work + "/Fifo.tlh").c_str(), 0600), 0);
  std::set<std::string> before = listFolder(work);

  struct Case {
    const char* arguments;
    const char* input;
    int exitCode;
    const char* message;
  };
  const Case cases[] = {
      {"-o kept.exe in/file.txt", nullptr, 1, "give --force"},
      {"-o new.exe in/missing.txt", nullptr, 1, "in/missing.txt"},
      {"-o new.exe /dev/null", nullptr, 1, "not a regular file"},
      {"-o new.exe --password secret in/file.txt", nullptr, 2, "never taken from the command line"},
      {"-o new.exe --password-env TOLVEX_UNSET_VARIABLE in/file.txt", nullptr, 3, "not set"},
      {"-o new.exe --password-stdin in/file.txt", "0123456789012345678901234567890123456789012345678901234567890123\n",
       1, "longer than 63"},
      {"-o new.exe --password-stdin in/file.txt", "\n", 1, "password is empty"},
      {"-o new.exe --remove-after-run in/file.txt", nullptr, 2, "--run"},
      {"-o new.exe --caption '................................................................................"
       "................................................' in/file.txt",
       nullptr, 2, "127"},
      {"-o new.exe --seed 4294967296 in/file.txt", nullptr, 2, "--seed"},
      {"-o new.exe", nullptr, 2, "no files"},
      {"in/file.txt", nullptr, 2, "-o"},
      {"Plain.tlh -o new.exe", nullptr, 1, "damaged"},
      {"Encrypted.tlh", nullptr, 3, "--password-stdin"},
      {"Fifo.tlh", nullptr, 1, "'Fifo.tlh' is not a regular file"},
      {"-o missing/folder/new.exe in/file.txt", nullptr, 1, "cannot"},
      {"-o new.exe --icon in/file.txt in/file.txt", nullptr, 1, "cannot be the package's icon"},
      {"-o new.exe --icon in/none.ico in/file.txt", nullptr, 1, "cannot open the icon"},
      {"-o new.exe --file-version 1.2.3.4.5 in/file.txt", nullptr, 2, "--file-version needs"},
      {"-o new.exe --file-version 1.65536 in/file.txt", nullptr, 2, "--file-version needs"},
      {"-o new.exe --product-version 1..2 in/file.txt", nullptr, 2, "--product-version needs"},
      {"-o new.exe --version-string ProductName in/file.txt", nullptr, 2, "NAME=VALUE"},
      {"-o new.exe --version-string =x in/file.txt", nullptr, 2, "NAME=VALUE"},
      {"-o new.exe --execution-level admin in/file.txt", nullptr, 2, "requireAdministrator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    Result result = cli(c.arguments, c.input);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    EXPECT_EQ(listFolder(work), before);
    EXPECT_EQ(listFolder(work + "/tmp"), std::set<std::string>{});
  }
  EXPECT_EQ(readFile(work + "/kept.exe"), (std::vector<uint8_t>{1, 2, 3}));
  // With --force the existing package is replaced.
  EXPECT_EQ(cli("-o kept.exe --force in/file.txt").exitCode, 0);
  EXPECT_TRUE(probe::readPackage(readFile(work + "/kept.exe")).valid);
}

// The seed fixes the package: the same inputs give the same bytes, from
// the native program and from the Windows one alike.
TEST_F(BuildVerb, SameSeedGivesTheSameBytesNativeAndUnderWine) {
  if (!windowsCliPresent()) GTEST_SKIP() << "no Windows build of tolvex-cli";
  addFile("in/a.txt", sample(90000, 8));
  addFile("in/b.bin", sample(33000, 9));
  const std::string windows = std::string("'") + TOLVEX_WINE_RUN + "' '" + TOLVEX_WIN_CLI + "' build ";
  for (const char* password : {static_cast<const char*>(nullptr), "s3cret"}) {
    SCOPED_TRACE(password ? "encrypted" : "plain");
    std::string options = password ? "--password-stdin " : "";
    std::string input = password ? std::string(password) + "\n" : std::string();
    options += "--caption Same --seed 99 -f in/a.txt in/b.bin";
    ASSERT_EQ(cli("-o native.exe " + options, password ? input.c_str() : nullptr).exitCode, 0);
    ASSERT_EQ(cli("-o again.exe " + options, password ? input.c_str() : nullptr).exitCode, 0);
    Result result = run(windows + "-o windows.exe " + options, password ? input.c_str() : nullptr);
    ASSERT_EQ(result.exitCode, 0) << result.errors;
    std::vector<uint8_t> native = readFile(work + "/native.exe");
    ASSERT_TRUE(probe::readPackage(native).valid);
    EXPECT_EQ(native, readFile(work + "/again.exe"));
    EXPECT_EQ(native, readFile(work + "/windows.exe"));
    if (!password) {
      EXPECT_EQ(run("cabextract -t windows.exe").exitCode, 0);
    }
  }
  // A package with resources of its own: the icon read and the stub
  // rebuilt alike (an icon of one PNG image, 256 px).
  std::vector<uint8_t> icon = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0, 48, 0, 0, 0, 22, 0, 0, 0,
                               0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  icon.resize(22 + 48, 0x5A);
  writeFile(work + "/in/app.ico", icon);
  const std::string options = "--icon in/app.ico --file-version 4.3.2.1 --version-string 'ProductName=Same ☃' "
                              "--execution-level highestAvailable --seed 99 -f in/a.txt";
  ASSERT_EQ(cli("-o native.exe " + options).exitCode, 0);
  Result result = run(windows + "-o windows.exe " + options);
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  std::vector<uint8_t> native = readFile(work + "/native.exe");
  EXPECT_EQ(native, readFile(work + "/windows.exe"));
}

// SOURCE_DATE_EPOCH (the reproducible-builds convention): the seed when
// --seed is not given, and file times later than it stored as it, so that
// builds of the same files touched at different times are byte-identical.
TEST_F(BuildVerb, SourceDateEpochGivesByteIdenticalPackages) {
  addFile("in/a.txt", sample(20000, 10));
  addFile("in/b.bin", sample(9000, 11));
  addFile("in/old.txt", sample(100, 12));
  const long epoch = 1700000000;  // 2023-11-14 22:13:20 UTC
  // Earlier than the epoch, so this file must keep its own time. It shows that times are capped
  // and not simply overwritten.
  utimbuf old{1500000000, 1500000000};
  utime((work + "/in/old.txt").c_str(), &old);
  const std::string build = std::string("SOURCE_DATE_EPOCH=") + std::to_string(epoch) + " '" + TOLVEX_CLI + "' build ";
  std::vector<std::vector<uint8_t>> packages;
  // One hour and 400 days past the epoch. Both are later than the limit, so the two builds must
  // store the same time for a.txt and b.bin.
  for (long later : {3600L, 86400L * 400}) {
    for (const char* name : {"/in/a.txt", "/in/b.bin"}) {
      utimbuf times{epoch + later, epoch + later};
      utime((work + name).c_str(), &times);
    }
    // The output name stays the same in both passes, so the files' times are what changes between
    // them. No --seed is given, which leaves the seed to the epoch.
    ASSERT_EQ(run(build + "-f -o same.exe in/a.txt in/b.bin in/old.txt").exitCode, 0);
    packages.push_back(readFile(work + "/same.exe"));
  }
  EXPECT_EQ(packages[0], packages[1]);
  probe::Package package = probe::readPackage(packages[0]);
  ASSERT_TRUE(package.valid);
  EXPECT_EQ(package.config.seed, static_cast<uint32_t>(epoch));
  // The file records' dates and times, read from the cabinet's bytes (run() sets TZ=UTC).
  const std::vector<uint8_t>& cab = package.cabinet;
  // In the cabinet header, offset 16 holds the position of the first file record and offset 28 the
  // low byte of the number of files, which is enough for three.
  uint32_t at = probe::le32(&cab[16]);
  std::vector<std::pair<std::string, uint32_t>> stamps;
  for (int i = 0; i < cab[28]; ++i) {
    // In a file record the date lies at offset 10 and the time at 12, both little-endian, and the
    // zero-terminated name begins at 16. The date goes to the high half, as in the expected values
    // below.
    uint32_t stamp = static_cast<uint32_t>(cab[at + 10] | cab[at + 11] << 8) << 16 | (cab[at + 12] | cab[at + 13] << 8);
    std::string name(reinterpret_cast<const char*>(&cab[at + 16]));
    stamps.emplace_back(name, stamp);
    // Records vary in length with the name: "a.txt" takes 16 + 5 + 1 = 22 bytes.
    at += 16 + static_cast<uint32_t>(name.size()) + 1;
  }
  // An MS-DOS date packs the years since 1980, the month and the day; a time packs hours, minutes
  // and seconds halved. 22:13:20 therefore ends in 10, and the whole value is 0x576EB1AA.
  const uint32_t atEpoch = ((2023u - 1980) << 9 | 11u << 5 | 14u) << 16 | (22u << 11 | 13u << 5 | 10u);
  // 1500000000 is 2017-07-14 02:40:00 UTC, the unchanged time of old.txt.
  const uint32_t oldStamp = ((2017u - 1980) << 9 | 7u << 5 | 14u) << 16 | (2u << 11 | 40u << 5 | 0u);
  EXPECT_EQ(stamps, (std::vector<std::pair<std::string, uint32_t>>{
                        {"a.txt", atEpoch}, {"b.bin", atEpoch}, {"old.txt", oldStamp}}));
  EXPECT_EQ(run("cabextract -t same.exe").exitCode, 0);

  // --seed still decides the seed; a value that is no number is refused.
  ASSERT_EQ(run(build + "-f -o seeded.exe --seed 5 in/a.txt").exitCode, 0);
  EXPECT_EQ(probe::readPackage(readFile(work + "/seeded.exe")).config.seed, 5u);
  // The value begins with digits, so a parser that stops at the first other character would take
  // it as 17. It has to be refused as a whole.
  Result bad = run(std::string("SOURCE_DATE_EPOCH=17e8 '") + TOLVEX_CLI + "' build -o bad.exe in/a.txt");
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.errors.find("SOURCE_DATE_EPOCH"), std::string::npos) << bad.errors;
  EXPECT_EQ(listFolder(work).count("bad.exe"), 0u);
}

// A package encrypted with the empty password (the wizard can make one; the
// CLI refuses to): an empty line on stdin and a variable that is set but
// empty open it in verify and extract, natively and in the Windows program;
// no line at all, an unset variable and a wrong password do not.
TEST_F(BuildVerb, EmptyPasswordPackageOpensWithTheEmptyPasswordOnly) {
  const std::vector<uint8_t> data = sample(50000, 13);
  addFile("in/data.bin", data);
  // An ordinary package serves as raw material: it is turned into an encrypted one by editing its
  // bytes below.
  ASSERT_EQ(cli("-o plain.exe --seed 3 in/data.bin").exitCode, 0);
  std::vector<uint8_t> file = readFile(work + "/plain.exe");
  probe::Package package = probe::readPackage(file);
  ASSERT_TRUE(package.valid);
  // Set the encrypted flag (XOR reaches through the scrambling), store the
  // block's CRC again and encrypt the cabinet under the empty password's key.
  uint32_t block = 43012, length = package.config.length;
  // Flipping the lowest bit of the stored byte flips it in the plain value too. If 0 were stored
  // as 0x5A, it becomes 0x5B and reads back as 1.
  file[block + 8 + length - 2] ^= 1;
  // Worked out after the flip, over the 8 leading bytes and the settings. The loop stores it right
  // behind them, lowest byte first.
  uint32_t crc = probe::bitwiseCrc32(&file[block], 8 + length);
  for (int i = 0; i < 4; ++i) file[block + 8 + length + i] = static_cast<uint8_t>(crc >> (8 * i));
  Rc4 rc4;
  packageCipherInit(&rc4, "", 0);
  rc4Crypt(&rc4, &file[block + package.config.blockSize], package.cabinet.size());
  writeFile(work + "/empty.exe", file);
  // Checks the hand-made edit itself, so a changed block layout fails here and not as a puzzling
  // password error later.
  ASSERT_EQ(probe::readPackage(file).config.encrypted, 1);

  std::vector<std::string> programs = {std::string("'") + TOLVEX_CLI + "'"};
  // Where the Windows program is absent the native one is still tested, so the test is not
  // skipped.
  if (windowsCliPresent()) programs.push_back(std::string("'") + TOLVEX_WINE_RUN + "' '" + TOLVEX_WIN_CLI + "'");
  struct Case {
    const char* options;
    const char* input;  // null: nothing on stdin
    int exitCode;
  };
  // An empty line ended by either "\n" or "\r\n" is an empty password, while a null input gives no
  // line at all and must end with code 3, like a wrong password.
  const Case cases[] = {
      {"--password-stdin", "\n", 0},
      {"--password-stdin", "\r\n", 0},
      {"--password-env EMPTY_PASSWORD", nullptr, 0},
      {"--password-stdin", nullptr, 3},
      {"--password-env UNSET_PASSWORD", nullptr, 3},
      {"--password-stdin", "x\n", 3},
  };
  for (const std::string& program : programs) {
    for (const Case& c : cases) {
      for (const char* verb : {"verify empty.exe", "extract empty.exe -d out"}) {
        SCOPED_TRACE(program + " " + verb + " " + c.options + (c.input ? " with a line" : ""));
        // Clears the output of the previous extraction, which could otherwise make a failed one
        // look good.
        run("rm -rf out");
        Result result = run("EMPTY_PASSWORD= " + program + " " + verb + " " + c.options, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.errors;
        // Tells the verbs apart by their second letter, 'x' in "extract" and 'e' in "verify"; only
        // the former writes a file to compare.
        if (c.exitCode == 0 && verb[1] == 'x') {
          EXPECT_EQ(readFile(work + "/out/data.bin"), data);
        }
      }
    }
  }
}
