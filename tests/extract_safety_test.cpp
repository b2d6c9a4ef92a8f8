// Extraction never costs the user a file and never reaches outside the
// target: `tolvex-cli extract` natively and the package's extractor under
// Wine, on packages whose names collide with what the target holds, on
// targets with planted symbolic links, with names of 255 characters, and
// with the extraction killed halfway.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/extraction_harness.h"
#include "tests/support/hand_cabinet.h"

namespace {

using Tree = std::map<std::string, std::string>;

class ExtractSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    work = harness::scratchFolder("tolvex-safety");
    ASSERT_FALSE(work.empty());
  }
  void TearDown() override { harness::removeTree(work); }

  // The cabinet of `files`, checked by cabextract, and a package of it.
  std::string package(const std::vector<hand::File>& files, const std::string& password, const std::string& name) {
    std::vector<uint8_t> bytes = hand::cabinet(files);
    std::string cabinet(bytes.begin(), bytes.end());
    std::string cab = work + "/" + name + ".cab";
    EXPECT_TRUE(harness::writeFile(cab, cabinet));
    harness::Outcome check = harness::run("cabextract -t " + harness::quote(cab));
    EXPECT_EQ(check.code, 0) << check.output;
    uint32_t total = 0;
    for (const hand::File& f : files) total += static_cast<uint32_t>(f.data.size());
    std::string path = work + "/" + name + ".exe";
    EXPECT_TRUE(harness::writePackage(path, cabinet, password, total));
    return path;
  }

  // A fresh target folder holding `files` (a value "<folder>" makes a folder).
  std::string target(const std::string& name, const Tree& files) {
    std::string folder = work + "/" + name;
    harness::makeFolders(folder);
    for (const auto& f : files) {
      if (f.second == "<folder>")
        harness::makeFolders(folder + "/" + f.first);
      else
        EXPECT_TRUE(harness::writeFile(folder + "/" + f.first, f.second));
    }
    return folder;
  }

  std::string work;
};

// A package whose files cannot all be put in place: a file where the target
// has a folder, or a name that is a file and a folder of the package at once.
TEST_F(ExtractSafety, AFailedExtractionLeavesEveryFileOfTheTargetAsItWas) {
  struct Case {
    const char* what;
    std::vector<hand::File> files;
    Tree before;
  };
  const Tree userFiles = {{"keep.txt", "the user's keep"}, {"d", "<folder>"}, {"d/inner.txt", "the user's inner"}};
  const Tree justKeep = {{"keep.txt", "the user's keep"}};
  std::vector<Case> cases = {
      {"a file over a folder that holds files", {{"keep.txt", "new keep"}, {"d", "new d"}}, userFiles},
      {"a file, then a folder of the same name",
       {{"keep.txt", "new keep"}, {"d", "new d"}, {"d\\x.txt", "x"}},
       justKeep},
      {"a folder, then a file of the same name",
       {{"keep.txt", "new keep"}, {"d\\x.txt", "x"}, {"d", "new d"}},
       justKeep},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const std::string password : {"", "s3cret"}) {
      std::string what = std::string(c.what) + (password.empty() ? "" : ", encrypted");
      std::string pkg = package(c.files, password, "case" + std::to_string(++n));
      std::string native = target("cli" + std::to_string(n), c.before);
      harness::Outcome cli = harness::cliExtract(pkg, native, password);
      EXPECT_EQ(cli.code, 1) << what << "\n" << cli.output;
      EXPECT_EQ(harness::tree(native), c.before) << what << ": tolvex-cli extract changed the target";
      std::string wine = target("pkg" + std::to_string(n), c.before);
      harness::Outcome run = harness::packageExtract(pkg, wine, password);
      EXPECT_EQ(run.code, 84) << what << "\n" << run.output;
      EXPECT_EQ(harness::tree(wine), c.before) << what << ": the package changed the target";
    }
  }
}

// A package that replaces files, adds a folder and lists a name twice,
// and the target before and after it.
std::vector<hand::File> replacingFiles() {
  return {{"keep.txt", "new keep"},
          {"sub\\old.txt", "new old"},
          {"sub\\deeper\\new.txt", "new new"},
          {"twice.txt", "first"},
          {"twice.txt", "second"}};
}
const Tree targetBefore = {{"keep.txt", "the user's keep"},
                           {"mine.txt", "the user's own"},
                           {"sub", "<folder>"},
                           {"sub/old.txt", "the user's old"}};
const Tree targetAfter = {{"keep.txt", "new keep"},   {"mine.txt", "the user's own"}, {"sub", "<folder>"},
                          {"sub/old.txt", "new old"}, {"sub/deeper", "<folder>"},     {"sub/deeper/new.txt", "new new"},
                          {"twice.txt", "second"}};

TEST_F(ExtractSafety, ASuccessReplacesFilesAndLeavesNothingSetAside) {
  std::vector<hand::File> files = replacingFiles();
  files[0].attributes = 0x21;  // read-only
  for (const std::string password : {"", "pass word"}) {
    std::string pkg = package(files, password, password.empty() ? "plain" : "secret");
    std::string native = target("cli" + password, targetBefore);
    chmod((native + "/keep.txt").c_str(), 0444);
    harness::Outcome cli = harness::cliExtract(pkg, native, password);
    EXPECT_EQ(cli.code, 0) << cli.output;
    EXPECT_EQ(harness::tree(native), targetAfter);
    struct stat st;
    ASSERT_EQ(stat((native + "/keep.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u) << "keep.txt is stored read-only";
    std::string wine = target("pkg" + password, targetBefore);
    chmod((wine + "/keep.txt").c_str(), 0444);
    harness::Outcome run = harness::packageExtract(pkg, wine, password);
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_EQ(harness::tree(wine), targetAfter);
  }
}

// Links planted in the target by someone else (in a folder that others may
// write to) never lead a write, a mode, a date or a deletion outside it:
// tolvex-cli natively, tolvex-cli.exe and the package under Wine. Wine
// shows a Unix link to a folder as a reparse point and a link to a file as
// a plain file (it cannot show a junction, so none is planted); the
// Windows programs refuse both before anything is written, while natively
// a link under a packaged name is replaced as the link it is. The target
// the user names may itself be a link.
TEST_F(ExtractSafety, PlantedLinksNeverLeadOutOfTheTarget) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // in the target: name, link text
    std::vector<hand::File> files;
    int native, windowsCli, package;  // exit codes
    const char* written;              // the packaged file, where it is written
    bool dangling = false;            // Wine shows no dangling link: refused, but not as a link
  };
  hand::File readOnly{"ok.txt", "packaged ok"};
  readOnly.attributes = 0x21;
  hand::File inSub{"sub\\ok.txt", "packaged ok"};
  std::vector<Case> cases = {
      {"a folder that is a link", {{"link", "../O"}}, {{"link\\evil.txt", "evil"}}, 1, 1, 84, ""},
      {"a folder that is a dangling link", {{"sub", "../O/made"}}, {{"sub\\x.txt", "evil"}}, 1, 1, 84, "", true},
      {"a link under the old part name", {{"ok.txt~tolvex-part", "../O/victim.txt"}}, {readOnly}, 0, 0, 0, "ok.txt"},
      {"the file's own name is a link", {{"ok.txt", "../O/victim.txt"}}, {readOnly}, 0, 1, 84, "ok.txt"},
      {"a link deeper down", {{"a", "<folder>"}, {"a/b", "../../O"}}, {{"a\\b\\c\\evil.txt", "evil"}}, 1, 1, 84, ""},
      {"a file link in a subfolder", {{"sub", "<folder>"}, {"sub/ok.txt", "../../O/victim.txt"}}, {inSub}, 0, 1, 84,
       "sub/ok.txt"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string pkg = package(c.files, "", "links" + std::to_string(++n));
    const char* programs[] = {"tolvex-cli", "tolvex-cli.exe", "the package"};
    for (int program = 0; program < 3; ++program) {
      std::string what = std::string(c.what) + ", " + programs[program];
      std::string base = work + "/case" + std::to_string(n) + "-" + std::to_string(program);
      std::string outside = base + "/O", out = base + "/out";
      harness::makeFolders(outside);
      harness::makeFolders(out);
      ASSERT_TRUE(harness::writeFile(outside + "/victim.txt", "the victim's"));
      chmod((outside + "/victim.txt").c_str(), 0640);
      for (const auto& link : c.links) {
        if (link.second == "<folder>")
          harness::makeFolders(out + "/" + link.first);
        else
          ASSERT_EQ(symlink(link.second.c_str(), (out + "/" + link.first).c_str()), 0);
      }
      struct stat before;
      ASSERT_EQ(stat((outside + "/victim.txt").c_str(), &before), 0);
      Tree planted = harness::tree(out);
      harness::Outcome run = program == 0   ? harness::cliExtract(pkg, out)
                             : program == 1 ? harness::winCliExtract(pkg, out)
                                            : harness::packageExtract(pkg, out);
      int expected = program == 0 ? c.native : program == 1 ? c.windowsCli : c.package;
      EXPECT_EQ(run.code, expected) << what << "\n" << run.output;
      EXPECT_EQ(harness::tree(outside), (Tree{{"victim.txt", "the victim's"}})) << what;
      struct stat after;
      ASSERT_EQ(stat((outside + "/victim.txt").c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode) << what;
      EXPECT_EQ(after.st_mtime, before.st_mtime) << what;
      if (expected != 0) {
        EXPECT_EQ(harness::tree(out), planted) << what << ": refused, yet written";
        if (program == 1 && !c.dangling)
          EXPECT_NE(run.output.find(" is a link"), std::string::npos) << what << "\n" << run.output;
      } else {
        EXPECT_EQ(harness::tree(out)[c.written], "packaged ok") << what << ": a file of its own";
      }
    }
  }
}

TEST_F(ExtractSafety, ATargetThatIsItselfALinkIsTheUsersChoice) {
  std::string pkg = package({{"sub\\ok.txt", "packaged ok"}}, "", "target");
  const Tree after = {{"sub", "<folder>"}, {"sub/ok.txt", "packaged ok"}};
  const char* programs[] = {"tolvex-cli", "tolvex-cli.exe", "the package"};
  for (int program = 0; program < 3; ++program) {
    std::string real = work + "/real" + std::to_string(program), link = work + "/link" + std::to_string(program);
    harness::makeFolders(real);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    harness::Outcome run = program == 0   ? harness::cliExtract(pkg, link)
                           : program == 1 ? harness::winCliExtract(pkg, link)
                                          : harness::packageExtract(pkg, link);
    EXPECT_EQ(run.code, 0) << programs[program] << "\n" << run.output;
    EXPECT_EQ(harness::tree(real), after) << programs[program];
  }
}

// A drive's root as the target, whose path ends in its separator: the
// journal and every name below it are found there too. The drive is C: of
// the tests' Wine prefix; the names are the test's own.
TEST_F(ExtractSafety, ADriveRootIsATargetLikeAnyOther) {
  std::string env = std::string(TOLVEX_WINE_RUN);
  env = env.substr(0, env.rfind("/cmake/")) + "/scripts/wine-env.sh";
  harness::Outcome prefix = harness::run("bash -c " + harness::quote(". " + harness::quote(env) +
                                                                   " && tolvex_wine_prepare && echo \"$WINEPREFIX\""));
  ASSERT_EQ(prefix.code, 0) << prefix.output;
  std::string root = prefix.output.substr(0, prefix.output.find_last_not_of("\n") + 1) + "/drive_c";
  std::string mine = "tolvex-root-" + work.substr(work.rfind('.') + 1);
  std::string pkg = package({{mine + ".txt", "a"}, {mine + "\\b.txt", "b"}}, "", "root");
  const std::string wine = std::string(TOLVEX_WINE_RUN) + " ";
  for (int program = 0; program < 2; ++program) {
    const char* what = program == 0 ? "the package" : "tolvex-cli.exe";
    harness::Outcome run = harness::run(
        program == 0 ? wine + harness::quote(pkg) + " /Q " + harness::quote("/D:C:\\")
                     : wine + harness::quote(TOLVEX_WIN_CLI) + " extract " + harness::quote(harness::windowsPath(pkg)) +
                           " -d " + harness::quote("C:\\"));
    EXPECT_EQ(run.code, 0) << what << "\n" << run.output;
    EXPECT_EQ(harness::readFile(root + "/" + mine + ".txt"), "a") << what;
    EXPECT_EQ(harness::tree(root + "/" + mine), (Tree{{"b.txt", "b"}})) << what;
    EXPECT_EQ(harness::readFile(root + "/~tolvex-journal"), "<missing>") << what;
    harness::removeTree(root + "/" + mine);
    std::remove((root + "/" + mine + ".txt").c_str());
  }
}

TEST_F(ExtractSafety, NamesOf255CharactersUnpack) {
  // 255 characters, the most a cabinet stores, alone and with its folder.
  std::string name = std::string(251, 'n') + ".txt", inner = std::string(247, 'i') + ".txt";
  std::vector<hand::File> files = {{name, "long name"}, {"sub\\" + inner, "long name in a folder"}};
  std::string pkg = package(files, "", "long");
  const Tree after = {{name, "long name"}, {"sub", "<folder>"}, {"sub/" + inner, "long name in a folder"}};
  std::string native = target("cli", {});
  harness::Outcome cli = harness::cliExtract(pkg, native);
  EXPECT_EQ(cli.code, 0) << cli.output;
  EXPECT_EQ(harness::tree(native), after);
  std::string wine = target("pkg", {});
  harness::Outcome run = harness::packageExtract(pkg, wine);
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(harness::tree(wine), after);
}

// SIGINT (Ctrl-C) and SIGTERM while the files are written: the part files
// go, the target is as before. Thirty thousand small files take the
// extraction long enough (about a second) to be caught halfway.
TEST_F(ExtractSafety, AKilledExtractionRemovesItsPartFiles) {
  std::vector<hand::File> files;
  for (int i = 0; i < 30000; ++i) files.push_back({"f" + std::to_string(i) + ".txt", "x"});
  files.push_back({"big.bin", "new"});
  std::vector<uint8_t> bytes = hand::cabinet(files);
  std::string cab = work + "/many.cab";
  ASSERT_TRUE(harness::writeFile(cab, std::string(bytes.begin(), bytes.end())));
  EXPECT_EQ(harness::run("cabextract -q -t " + harness::quote(cab)).code, 0);
  for (int number : {SIGINT, SIGTERM, SIGKILL}) {
    std::string out = target("out" + std::to_string(number), {{"big.bin", "the user's"}});
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl(TOLVEX_CLI, TOLVEX_CLI, "extract", cab.c_str(), "-d", out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // Wait for the part file, then interrupt.
    bool seen = false;
    for (int i = 0; i < 200000 && !seen; ++i) {
      for (const auto& entry : harness::tree(out)) seen |= entry.first.find("~tolvex-part") != std::string::npos;
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ASSERT_TRUE(seen) << "no part file appeared";
    kill(child, number);
    int status = 0;
    waitpid(child, &status, 0);
    if (number == SIGKILL) {
      // Killed dead while writing: the part files and the journal stay
      // until the next extraction, or --recover, removes them.
      EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(harness::tree(out).count("~tolvex-journal"), 1u);
      harness::Outcome recover = harness::run(std::string(TOLVEX_CLI) + " extract --recover " + harness::quote(out));
      EXPECT_EQ(recover.code, 0) << recover.output;
      EXPECT_NE(recover.output.find("the files it had written are removed"), std::string::npos) << recover.output;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "signal " << number << ", status " << status;
    }
    EXPECT_EQ(harness::tree(out), (Tree{{"big.bin", "the user's"}})) << "signal " << number;
  }
}

// The package killed dead at every step from its journal's creation to
// its removal (the test build of the extractor stops itself at step
// TOLVEX_KILL_AT): tolvex-cli extract --recover, natively or as
// tolvex-cli.exe, then leaves the old or the new files, and the package run
// again recovers by itself and unpacks; never is a file of the
// extraction's own left behind.
TEST_F(ExtractSafety, AKilledPackageIsFinishedOrUndoneByTheNextExtraction) {
  std::vector<hand::File> files = replacingFiles();
  if (harness::readFile(TOLVEX_KILL_SEAM_BIN).size() != extractorResourceSize)
    GTEST_SKIP() << "the extractor with the kill seam did not fit a package (see the build's warning)";
  std::vector<uint8_t> bytes = hand::cabinet(files);
  std::string cabinet(bytes.begin(), bytes.end());
  std::string plain = work + "/plain.exe", seam = work + "/seam.exe";
  ASSERT_TRUE(harness::writePackage(plain, cabinet, "", 100));
  ASSERT_TRUE(harness::writePackage(seam, cabinet, "", 100, TOLVEX_KILL_SEAM_BIN));
  // Every step at once, eight Wine processes at a time, each into its own
  // target; the exit codes come back as files.
  const int tries = 40;
  for (int step = 0; step < tries; ++step) target("out" + std::to_string(step), targetBefore);
  auto runAll = [&](const std::string& line) {
    std::string script = "seq 0 " + std::to_string(tries - 1) + " | xargs -P 8 -I@ sh -c " +
                         harness::quote(line + "; echo $? >" + harness::quote(work) + "/code@");
    return harness::run(script);
  };
  runAll("TOLVEX_KILL_AT=@ " + harness::quote(TOLVEX_WINE_RUN) + " " + harness::quote(seam) + " /Q " +
         harness::quote("/D:" + harness::windowsPath(work) + "\\out@"));
  int finished = 0, undone = 0, steps = 0;
  std::vector<int> rerun;
  for (int step = 0; step < tries; ++step) {
    std::string out = work + "/out" + std::to_string(step);
    int code = std::atoi(harness::readFile(work + "/code" + std::to_string(step)).c_str());
    if (code == 0) {
      EXPECT_EQ(harness::tree(out), targetAfter) << "step " << step << ": not killed, so unpacked";
      continue;
    }
    ++steps;
    ASSERT_EQ(code, 99) << "step " << step;
    if (step % 3 == 1) {
      rerun.push_back(step);
      continue;
    }
    // tolvex-cli natively or, every third step, tolvex-cli.exe under Wine.
    harness::Outcome recover =
        harness::run(step % 3 == 0 ? std::string(TOLVEX_CLI) + " extract --recover " + harness::quote(out)
                                   : std::string(TOLVEX_WINE_RUN) + " " + harness::quote(TOLVEX_WIN_CLI) +
                                         " extract --recover " + harness::quote(harness::windowsPath(out)));
    EXPECT_EQ(recover.code, 0) << "step " << step << "\n" << recover.output;
    Tree now = harness::tree(out);
    EXPECT_TRUE(now == targetBefore || now == targetAfter) << "step " << step << ": a mixed tree\n" << recover.output;
    (now == targetAfter ? finished : undone) += 1;
  }
  ASSERT_LT(steps, tries) << "the extraction never ran to its end";
  for (int step : rerun) harness::run("rm -f " + harness::quote(work + "/code" + std::to_string(step)));
  runAll("[ -e " + harness::quote(work) + "/code@ ] && exit 0; " + harness::quote(TOLVEX_WINE_RUN) + " " +
         harness::quote(plain) + " /Q " + harness::quote("/D:" + harness::windowsPath(work) + "\\out@"));
  for (int step : rerun) {
    EXPECT_EQ(harness::readFile(work + "/code" + std::to_string(step)), "0\n") << "step " << step;
    EXPECT_EQ(harness::tree(work + "/out" + std::to_string(step)), targetAfter) << "step " << step;
  }
  int step = steps;
  EXPECT_GT(step, 20) << "every folder, part, rename and removal is a step";
  EXPECT_GT(finished, 2);
  EXPECT_GT(undone, 2);
}

}  // namespace
