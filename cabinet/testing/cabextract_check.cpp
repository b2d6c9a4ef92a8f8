// Runs cabextract over cabinets the tests wrote and compares what it lists
// and extracts with what went in.
#include "cabinet/testing/cabextract_check.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Moves cabinets from memory to disk, runs cabextract on them through the shell and compares its
// listing and extracted files with the expected ones. cabextractMatches drives the check in three
// steps, integrity test, listing, extraction, and stops at the first mismatch with a message. The
// cabinets must already be in the directory, which is what saveCabinets is for. Paths are quoted
// here before they enter a command line, since runCommand hands its text to a shell.
std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char ch : text) {
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    if (ch == '\'') quoted += "'\\''";
    else quoted += ch;
  }
  return quoted + "'";
}

// Strips spaces only, not tabs or line ends. Text of nothing but spaces gives an empty string,
// which the listing parser relies on to skip a line without a size.
std::string trim(const std::string& text) {
  size_t a = text.find_first_not_of(' ');
  size_t b = text.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

// Unpacks the DOS bit fields into the form compared with the listing. Date 0x5A21 holds day 1,
// month 1 and year offset 45, giving 01.01.2025; time 0x6C2F holds 13, 33 and 15 two-second units,
// giving 13:33:30.
std::string dosDateTimeText(uint16_t date, uint16_t time) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", date & 31u, (date >> 5) & 15u,
                1980u + (date >> 9), time >> 11, (time >> 5) & 63u, (time & 31u) * 2);
  return text;
}

// Collects paths relative to root, going down into directories without listing them, so the set's
// size counts files alone. A directory that cannot be opened adds nothing, and an entry that stat
// refuses is kept as a name.
void listFiles(const std::string& root, const std::string& prefix, std::set<std::string>& names) {
  DIR* dir = opendir((root + "/" + prefix).c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string relative = prefix.empty() ? name : prefix + "/" + name;
    struct stat st;
    if (stat((root + "/" + relative).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) listFiles(root, relative, names);
    else names.insert(relative);
  }
  closedir(dir);
}

}  // namespace

std::string makeScratchDirectory(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/tolvex-" + tag + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy of
  // the pattern. A failure gives an empty string.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) return std::string();
  return buffer.data();
}

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Returns -1 when the command could not be started or did not exit normally, so a caller testing
// for 0 treats both as failure. The pipe is read to its end before pclose, which lets a command
// with much output finish.
int runCommand(const std::string& command, std::string* output) {
  std::string full = command + " 2>&1";
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  std::string text;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void saveCabinets(const MemoryCallbacks& memory, const std::string& directory) {
  for (const auto& entry : memory.files) {
    const std::string& name = entry.first;
    // The length test keeps size() - 4 from wrapping on short names; it also leaves out a file
    // called just ".cab".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cab") == 0) {
      writeWholeFile(directory + "/" + name, entry.second.bytes);
    }
  }
}

::testing::AssertionResult cabextractMatches(const std::string& directory, const std::string& firstCabinet,
                                             const std::map<std::string, ExpectedFile>& expected) {
  std::string cabinet = directory + "/" + firstCabinet;
  std::string output;
  // Local times in the cabinet are shown and applied as given under UTC.
  std::string env = "TZ=UTC ";
  if (runCommand(env + "cabextract -t " + shellQuote(cabinet), &output) != 0)
    return ::testing::AssertionFailure() << "cabextract -t failed:\n" << output;

  if (runCommand(env + "cabextract -l " + shellQuote(cabinet), &output) != 0)
    return ::testing::AssertionFailure() << "cabextract -l failed:\n" << output;
  std::map<std::string, std::string> listed;  // name -> "size|date time"
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    size_t bar1 = line.find('|');
    // A missing first bar carries npos over to bar2, so one test below drops lines with fewer than
    // two bars.
    size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
    if (bar2 == std::string::npos) continue;
    std::string size = trim(line.substr(0, bar1));
    // Only rows whose first column is all digits are files; this drops column headings.
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos) continue;
    // A row "12 | 01.01.2025 13:33:30 | a.txt" is stored under a.txt as "12|01.01.2025 13:33:30",
    // the same shape as want below.
    listed[trim(line.substr(bar2 + 1))] = size + "|" + trim(line.substr(bar1 + 1, bar2 - bar1 - 1));
  }
  for (const auto& entry : expected) {
    std::string want = std::to_string(entry.second.bytes.size()) + "|" +
                       dosDateTimeText(entry.second.date, entry.second.time);
    auto it = listed.find(entry.first);
    if (it == listed.end()) return ::testing::AssertionFailure() << entry.first << " not listed:\n" << output;
    if (it->second != want)
      return ::testing::AssertionFailure() << entry.first << " listed as " << it->second << ", expected " << want;
  }
  // The loop above proves that each expected file is listed; equal counts then rule out extra
  // ones.
  if (listed.size() != expected.size())
    return ::testing::AssertionFailure() << "listing holds " << listed.size() << " files, expected "
                                         << expected.size() << ":\n" << output;

  std::string into = directory + "/extracted";
  if (runCommand(env + "cabextract -q -d " + shellQuote(into) + " " + shellQuote(cabinet), &output) != 0)
    return ::testing::AssertionFailure() << "cabextract failed:\n" << output;
  std::set<std::string> found;
  listFiles(into, "", found);
  if (found.size() != expected.size())
    return ::testing::AssertionFailure() << "extracted " << found.size() << " files, expected " << expected.size();
  for (const auto& entry : expected) {
    std::string path = into + "/" + entry.first;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes)) return ::testing::AssertionFailure() << entry.first << " not extracted";
    if (bytes != entry.second.bytes) return ::testing::AssertionFailure() << entry.first << " differs";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return ::testing::AssertionFailure() << "cannot stat " << entry.first;
    // Judged by the owner's write bit in the mode, not by trying to write, so the result does not
    // depend on which user runs the tests.
    bool readOnly = (st.st_mode & S_IWUSR) == 0;
    if (readOnly != ((entry.second.attributes & attributeReadOnly) != 0))
      return ::testing::AssertionFailure() << entry.first << " read-only state differs";
    // Write permission comes back only after the comparison, which it would otherwise falsify.
    chmod(path.c_str(), 0644);
  }
  return ::testing::AssertionSuccess();
}
