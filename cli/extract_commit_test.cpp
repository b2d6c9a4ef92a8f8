// The commit of `tolvex-cli extract` over an in-memory folder tree whose
// renames fail on demand: whichever step fails, the user's files are all
// back under their own names (or, when even putting them back fails, kept
// under a name the message gives); after a success every file has its new
// content and nothing set aside is left.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/extract_commit.h"

namespace {

struct Entry {
  EntryKind kind;
  std::string data;
};
using Tree = std::map<std::string, Entry>;

// Thrown by the fake where a kill stops the extraction dead.
struct Killed {};

class FakeFiles : public PlacementFiles {
 public:
  explicit FakeFiles(Tree tree) : tree(std::move(tree)) {}

  EntryKind kind(const std::string& relative) override {
    auto it = tree.find(relative);
    return it == tree.end() ? entryMissing : it->second.kind;
  }
  bool rename(const std::string& folder, const std::string& from, const std::string& to,
              std::string* problem) override {
    return move(joinRelative(folder, from), joinRelative(folder, to), problem);
  }
  bool remove(const std::string& relative) override {
    if (fails()) return false;
    return tree.erase(relative) == 1;
  }
  bool removeFolder(const std::string& relative) override { return remove(relative); }
  std::string shown(const std::string& relative) const override { return "out/" + relative; }
  bool createJournal(std::string*) override {
    step();
    if (hasJournal) return false;
    hasJournal = true;
    journal.clear();
    return true;
  }
  bool appendJournal(const std::string& text, bool, std::string*) override {
    step();
    journal += text;
    return true;
  }
  JournalPresence readJournal(std::string* text, std::string*) override {
    *text = journal;
    return hasJournal ? journalPresent : journalAbsent;
  }
  void removeJournal() override {
    step();
    hasJournal = false;
  }
  // What the extraction itself does while it writes: makes a folder or a part file.
  void make(const std::string& relative, Entry entry) {
    step();
    tree[relative] = entry;
  }

  Tree tree;
  std::string journal;
  bool hasJournal = false;
  int failAt = -1;         // the rename or removal (counted from 0) that fails
  bool failLater = false;  // every operation after it fails too
  int operations = 0;
  int killAt = -1;  // the step (counted from 0) at which the extraction is killed
  int steps = 0;

 private:
  void step() {
    if (steps++ == killAt) throw Killed{};
  }
  bool fails() {
    step();
    int n = operations++;
    return n == failAt || (failLater && failAt >= 0 && n > failAt);
  }
  bool move(const std::string& from, const std::string& to, std::string* problem) {
    if (fails() || !tree.count(from) || tree.count(to)) {
      *problem = "cannot rename " + from + " to " + to;
      return false;
    }
    tree[to] = tree[from];
    tree.erase(from);
    return true;
  }
};

// The user's files, the parts written for them (keep.txt twice: the last
// one listed wins) and one new file.
Tree before() {
  return {{"keep.txt", {entryFile, "user keep"}},       {"sub", {entryFolder, ""}},
          {"sub/a.txt", {entryFile, "user a"}},         {"other.txt", {entryFile, "user other"}},
          {"1~tolvex-part", {entryFile, "new keep 1"}}, {"sub/2~tolvex-part", {entryFile, "new a"}},
          {"3~tolvex-part", {entryFile, "new fresh"}},  {"4~tolvex-part", {entryFile, "new keep 2"}}};
}

Extraction parts() {
  Extraction e;
  e.parts = {{"", "1~tolvex-part", "keep.txt", "", false},
             {"sub", "2~tolvex-part", "a.txt", "", false},
             {"", "3~tolvex-part", "fresh.txt", "", false},
             {"", "4~tolvex-part", "keep.txt", "", false}};
  return e;
}

TEST(ExtractCommit, SucceedsWithEveryFileNewAndNothingSetAsideLeft) {
  FakeFiles files(before());
  Extraction e = parts();
  std::string problem;
  ASSERT_TRUE(commitExtraction(files, e, &problem)) << problem;
  EXPECT_EQ(problem, "");
  Tree expected = {{"keep.txt", {entryFile, "new keep 2"}},
                   {"sub", {entryFolder, ""}},
                   {"sub/a.txt", {entryFile, "new a"}},
                   {"other.txt", {entryFile, "user other"}},
                   {"fresh.txt", {entryFile, "new fresh"}}};
  ASSERT_EQ(files.tree.size(), expected.size());
  for (const auto& item : expected) EXPECT_EQ(files.tree[item.first].data, item.second.data) << item.first;
}

TEST(ExtractCommit, AFailureAtAnyStepLeavesEveryUserFileAsItWas) {
  FakeFiles probe(before());
  Extraction e = parts();
  std::string problem;
  ASSERT_TRUE(commitExtraction(probe, e, &problem));
  int steps = probe.operations;
  for (int at = 0; at < steps; ++at) {
    FakeFiles files(before());
    files.failAt = at;
    Extraction attempt = parts();
    bool ok = commitExtraction(files, attempt, &problem);
    if (ok) {
      // Only the deletion of a set-aside file failed: the new files are in
      // place and the message names what is left.
      EXPECT_NE(problem.find("could not be removed"), std::string::npos) << "step " << at;
      EXPECT_EQ(files.tree["keep.txt"].data, "new keep 2");
      continue;
    }
    EXPECT_EQ(files.tree.size(), before().size()) << "step " << at;
    for (const auto& item : before()) EXPECT_EQ(files.tree[item.first].data, item.second.data) << "step " << at;
    discardExtraction(files, attempt);
    EXPECT_EQ(files.tree.count("1~tolvex-part") + files.tree.count("4~tolvex-part"), 0u) << "step " << at;
    EXPECT_EQ(files.tree["keep.txt"].data, "user keep") << "step " << at;
  }
}

TEST(ExtractCommit, WhenEvenRestoringFailsNoUserFileIsLostAndTheMessageSaysWhere) {
  FakeFiles probe(before());
  Extraction e = parts();
  std::string problem;
  ASSERT_TRUE(commitExtraction(probe, e, &problem));
  for (int at = 0; at < probe.operations; ++at) {
    FakeFiles files(before());
    files.failAt = at;
    files.failLater = true;
    Extraction attempt = parts();
    if (commitExtraction(files, attempt, &problem)) continue;
    for (const char* data : {"user keep", "user a", "user other"}) {
      std::string where;
      for (const auto& item : files.tree) {
        if (item.second.data == data) where = item.first;
      }
      ASSERT_FALSE(where.empty()) << data << " lost at step " << at;
      bool home = where == "keep.txt" || where == "sub/a.txt" || where == "other.txt";
      if (!home) {
        EXPECT_NE(problem.find("is kept as out/" + where), std::string::npos) << problem;
      }
    }
  }
}

TEST(ExtractCommit, AFolderWhereAFileGoesFailsBeforeAnythingMoves) {
  Tree tree = before();
  tree["fresh.txt"] = {entryFolder, ""};
  FakeFiles files(tree);
  Extraction e = parts();
  std::string problem;
  EXPECT_FALSE(commitExtraction(files, e, &problem));
  EXPECT_NE(problem.find("out/fresh.txt"), std::string::npos) << problem;
  EXPECT_EQ(files.operations, 0) << "nothing was renamed";
}

}  // namespace

namespace {

const Tree userFiles = {{"keep.txt", {entryFile, "user keep"}},
                        {"sub", {entryFolder, ""}},
                        {"sub/a.txt", {entryFile, "user a"}},
                        {"other.txt", {entryFile, "user other"}}};

struct Planned {
  std::string folder, name, data;
};
const std::vector<Planned> planned = {{"", "keep.txt", "new keep 1"}, {"sub", "a.txt", "new a"},
                                      {"", "fresh.txt", "new fresh"}, {"", "keep.txt", "new keep 2"},
                                      {"new/deeper", "b.txt", "new b"}};

// The whole extraction as tolvex-cli extract runs it: the journal, the
// folders and part files as they are written, then the commit.
void extract(FakeFiles& files) {
  std::string problem;
  Extraction e;
  ASSERT_TRUE(startJournal(files, &problem));
  int stem = 0;
  for (const Planned& p : planned) {
    for (size_t at = 0; !p.folder.empty() && at <= p.folder.size();) {
      size_t end = p.folder.find('/', at);
      if (end == std::string::npos) end = p.folder.size();
      std::string folder = p.folder.substr(0, end);
      if (files.kind(folder) == entryMissing) {
        ASSERT_TRUE(journalFolder(files, folder, &problem));
        files.make(folder, {entryFolder, ""});
        e.folders.push_back(folder);
      }
      at = end + 1;
    }
    std::string digits = std::to_string(++stem);
    ASSERT_TRUE(journalPart(files, digits, joinRelative(p.folder, p.name), &problem));
    PartFile part{p.folder, digits + journalPartSuffix, p.name, "", false};
    files.make(joinRelative(p.folder, part.part), {entryFile, p.data});
    e.parts.push_back(part);
  }
  ASSERT_TRUE(commitExtraction(files, e, &problem)) << problem;
}

}  // namespace

// Killed at every step from the journal's creation to its removal, then
// recovered as the next extraction into the folder would: the folder holds
// either the user's old files or all the new ones, and nothing of the
// extraction's own.
TEST(ExtractCommit, AKillAtAnyStepIsFinishedOrUndoneByTheNextRun) {
  Tree newFiles = userFiles;
  newFiles["keep.txt"].data = "new keep 2";
  newFiles["sub/a.txt"].data = "new a";
  newFiles["fresh.txt"] = {entryFile, "new fresh"};
  newFiles["new"] = newFiles["new/deeper"] = {entryFolder, ""};
  newFiles["new/deeper/b.txt"] = {entryFile, "new b"};
  FakeFiles probe(userFiles);
  extract(probe);
  ASSERT_EQ(probe.tree.size(), newFiles.size());
  ASSERT_FALSE(probe.hasJournal);
  int finished = 0, undone = 0;
  for (int at = 0; at < probe.steps; ++at) {
    FakeFiles files(userFiles);
    files.killAt = at;
    EXPECT_THROW(extract(files), Killed) << "step " << at;
    files.killAt = -1;
    std::string message;
    RecoveryResult result = recoverTarget(files, &message);
    ASSERT_TRUE(result == recoveryFinished || result == recoveryUndone || (at == 0 && result == recoveryNone))
        << "step " << at << ": " << message;
    EXPECT_FALSE(files.hasJournal) << "step " << at;
    const Tree& expected = result == recoveryFinished ? newFiles : userFiles;
    (result == recoveryFinished ? finished : undone) += 1;
    EXPECT_EQ(files.tree.size(), expected.size()) << "step " << at;
    for (const auto& item : files.tree) {
      EXPECT_EQ(item.first.find("~tolvex-"), std::string::npos) << "step " << at << " left " << item.first;
      auto want = expected.find(item.first);
      EXPECT_TRUE(want != expected.end() && want->second.data == item.second.data && want->second.kind == item.second.kind)
          << "step " << at << ": " << item.first;
    }
  }
  EXPECT_GT(finished, 5);
  EXPECT_GT(undone, 5);
}

// A journal this program did not write, or cannot act on safely, changes
// nothing and stays.
TEST(ExtractCommit, ARecoveryThatCannotBeDoneSafelyChangesNothing) {
  struct Case {
    const char* what;
    std::string journal;
    Tree extra;
  };
  const std::string header = journalHeaderLine;
  const std::vector<Case> cases = {
      {"another header", "tolvex journal 2\ncommit\n", {}},
      {"a file shorter than the header, not its start", "a note\n", {}},
      {"a name that leaves the folder", header + "p\t1\t../x.txt\ncommit\n", {}},
      {"a stem that is no stem", header + "p\tq/1\tx.txt\ncommit\n", {}},
      {"an entry after the commit", header + "commit\np\t1\tx.txt\n", {}},
      {"a link where a file goes", header + "p\t1\tkeep.txt\ncommit\n",
       {{"1~tolvex-part", {entryFile, "new"}}, {"keep.txt", {entryLink, ""}}}},
  };
  for (const Case& c : cases) {
    Tree tree = userFiles;
    tree.erase("keep.txt");
    for (const auto& item : c.extra) tree[item.first] = item.second;
    FakeFiles files(tree);
    files.hasJournal = true;
    files.journal = c.journal;
    std::string message;
    EXPECT_EQ(recoverTarget(files, &message), recoveryFailed) << c.what;
    EXPECT_TRUE(files.hasJournal) << c.what;
    EXPECT_EQ(files.tree.size(), tree.size()) << c.what;
    EXPECT_EQ(files.steps, 0) << c.what << ": something was changed";
  }
}

// A last line without its line end was being written when the kill came:
// it counts as not written.
TEST(ExtractCommit, ALineCutShortByTheKillCountsAsNotWritten) {
  Tree tree = userFiles;
  tree["1~tolvex-part"] = {entryFile, "new keep"};
  FakeFiles files(tree);
  files.hasJournal = true;
  files.journal = std::string(journalHeaderLine) + "p\t1\tkeep.txt\ncomm";
  std::string message;
  EXPECT_EQ(recoverTarget(files, &message), recoveryUndone) << message;
  EXPECT_FALSE(files.hasJournal);
  EXPECT_EQ(files.tree.size(), userFiles.size());
  EXPECT_EQ(files.tree["keep.txt"].data, "user keep");
}
