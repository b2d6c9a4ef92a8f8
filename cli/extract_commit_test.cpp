// The commit of `tolvex-cli extract` over an in-memory folder tree whose
// renames fail on demand: whichever step fails, the user's files are all
// back under their own names (or, when even putting them back fails, kept
// under a name the message gives); after a success every file has its new
// content and nothing set aside is left.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli/extract_commit.h"

namespace {

struct Entry {
  EntryKind kind;
  std::string data;
};
using Tree = std::map<std::string, Entry>;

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
  bool moveAside(const std::string& folder, const std::string& name, const char* suffix, std::string* aside,
                 std::string* problem) override {
    *aside = "0000000" + std::to_string(++asides) + suffix;
    return move(joinRelative(folder, name), joinRelative(folder, *aside), problem);
  }
  bool remove(const std::string& relative) override {
    if (fails()) return false;
    return tree.erase(relative) == 1;
  }
  bool removeFolder(const std::string& relative) override { return remove(relative); }
  std::string shown(const std::string& relative) const override { return "out/" + relative; }

  Tree tree;
  int failAt = -1;         // the operation (counted from 0) that fails
  bool failLater = false;  // every operation after it fails too
  int operations = 0;
  int asides = 0;

 private:
  bool fails() {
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
