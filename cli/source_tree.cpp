// Gathering the files of cab and build from their arguments: files,
// folders walked in byte order, lists, exclusions.
#include "cli/source_tree.h"

#include <cstdio>
#include <cstring>

#include "cabinet/cabinet_writer.h"  // maxCabinetFiles
#include "cli/arguments.h"
#include "cli/folder_listing.h"
#include "cli/open_file.h"
#include "cli/printable_text.h"
#include "cli/wildcard.h"

namespace {

#ifdef _WIN32
constexpr bool namesIgnoreCase = true;
bool isSeparator(char c) { return c == '/' || c == '\\'; }
#else
constexpr bool namesIgnoreCase = false;
// Off Windows '\' is an ordinary character of a name, so it reaches the stored name unchanged,
// where checkStoredNames refuses it.
bool isSeparator(char c) { return c == '/'; }
#endif

// A folder that already ends in a separator gets no second one: "app/" and "a" give "app/a". An
// empty folder leaves the name as it is.
std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return isSeparator(folder.back()) ? folder + name : folder + pathSeparator + name;
}

// Splits at '/' alone and keeps empty parts: "a//b" gives "a", "" and "b", and an empty text gives
// one empty part. addList drops the empty ones itself.
std::vector<std::string> partsOf(const std::string& stored) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    size_t end = stored.find('/', at);
    parts.push_back(stored.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return parts;
    at = end + 1;
  }
}

// Carries one gathering: addArgument and addList turn what the user wrote into a path to read and
// a name to store, and add appends the files found to *files_, calling itself for what a folder
// holds. A failure is printed where it is found and false is passed straight up, so the first one
// ends the gathering, with the files found until then still in *files_.
class Walker {
 public:
  Walker(const TreeOptions& options, std::vector<SourceFile>* files) : options_(options), files_(files) {}

  // Adds the file at `path`, or the tree below it, under `stored` (empty:
  // a folder's contents at the root). `named`: the user named this path,
  // so a link is followed even when it names a folder.
  bool add(const std::string& path, const std::string& stored, bool named) {
    // Tested before the path is looked at: an excluded folder is never listed, and an excluded
    // path that is missing is no error. The empty name of a root has nothing to match.
    if (!stored.empty() && excluded(stored)) return true;
    PathInfo info = pathInfo(path, named);
    switch (info.kind) {
      case entryMissing:
        if (named) {
          std::fprintf(stderr, "tolvex-cli %s: cannot open %s: no such file\n", options_.verb, shownPath(path).c_str());
        } else {
          std::fprintf(stderr, "tolvex-cli %s: %s is a link to nothing\n", options_.verb, shownPath(path).c_str());
        }
        return false;
      case entryOther:
        std::fprintf(stderr, "tolvex-cli %s: %s is not a regular file or folder\n", options_.verb,
                     shownPath(path).c_str());
        return false;
      case entryLinkToFolder:
        std::fprintf(stderr, "tolvex-cli %s: note: %s is a link to a folder; links to folders are not followed\n",
                     options_.verb, shownPath(path).c_str());
        return true;
      case entryFile:
        if (stored.empty()) {
          std::fprintf(stderr, "tolvex-cli %s: %s is a file; only a folder has contents to put at the root\n",
                       options_.verb, shownPath(path).c_str());
          return false;
        }
        // Exactly maxCabinetFiles files are accepted; it is the next one that fails.
        if (files_->size() == maxCabinetFiles) return tooMany();
        files_->push_back(SourceFile{path, stored, info.size, info.modified});
        return true;
      case entryFolder:
        break;
    }
    // Only a folder gets past the switch.
    std::vector<std::string> names;
    std::string problem;
    if (!folderEntries(path, &names, &problem)) {
      std::fprintf(stderr, "tolvex-cli %s: cannot read the folder %s: %s\n", options_.verb, shownPath(path).c_str(),
                   problem.c_str());
      return false;
    }
    for (const std::string& name : names) {
      // Below the root an entry keeps its bare name, so no '/' is put in front: "bin" stays "bin"
      // there and becomes "app/bin" below "app". `named` is false because the user did not write
      // these paths, so a link to a folder among them gets the note and is not followed.
      if (!add(joined(path, name), stored.empty() ? name : stored + "/" + name, false)) return false;
    }
    return true;
  }

  // A path from the command line: under its last part, as cp -r takes it.
  bool addArgument(const std::string& argument) {
    // Trailing separators are cut only from the copy that yields the name: "app/" is stored as
    // "app", while add still gets the argument as written. One character is kept, so "/" is not
    // emptied.
    std::string path = argument;
    while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
    // Walks back to just after the last separator: in "src/app" it stops at 4, leaving "app".
    // Without a separator it reaches 0 and the whole path is the name.
    size_t cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1])) --cut;
#ifdef _WIN32
    if (cut == 0 && path.size() >= 2 && path[1] == ':') cut = 2;  // "C:name"
#endif
    std::string name = path.substr(cut);
    // The empty name makes add put a folder's contents at the root, and refuse a file.
    if (name == "." || name.empty() || isSeparator(name[0])) name.clear();  // "app/.", ".", "/"
    return add(argument, name, true);
  }

  // "@LIST": each line a path relative to -C DIR, stored as written.
  bool addList(const std::string& list) {
    std::string text;
    if (!readList(list, &text)) return false;
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      // The last line needs no newline; `at` then ends up one past the text, which ends the loop.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      // In a list with Windows line ends the '\r' would otherwise become part of the file name. A
      // line of nothing else is then empty and skipped.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      std::string stored;
      for (char c : line) stored += isSeparator(c) ? '/' : c;
      bool absolute = stored[0] == '/';
#ifdef _WIN32
      // "C:name" starts with no separator but still names a drive, so it is refused as well.
      absolute = absolute || (stored.size() >= 2 && stored[1] == ':');
#endif
      if (absolute) {
        std::fprintf(stderr,
                     "tolvex-cli %s: '%s' in %s is an absolute path; a list names paths relative to its folder "
                     "(-C DIR), stored as written\n",
                     options_.verb, line.c_str(), list.c_str());
        return false;
      }
      // "./a//b" is stored as "a/b", as tar stores it.
      std::string clean;
      // Only the stored name is cleaned; the path to read keeps the line as written. A ".." part
      // stays in. A line of just "." leaves the name empty, so that folder's contents go to the
      // root.
      for (const std::string& part : partsOf(stored)) {
        if (part.empty() || part == ".") continue;
        clean += clean.empty() ? part : "/" + part;
      }
      std::string path = options_.listFolder.empty() ? line : joined(options_.listFolder, line);
      if (!add(path, clean, true)) return false;
    }
    return true;
  }

  // Refused as soon as the count is known, before any file is read.
  bool tooMany() const {
    std::fprintf(stderr, "tolvex-cli %s: more than %u files, more than a cabinet can list\n", options_.verb,
                 static_cast<unsigned>(maxCabinetFiles));
    return false;
  }

 private:
  // A pattern may match the whole stored name or a single part of it. "obj" leaves out the folder
  // "app/obj" by its last part, and also "app/obj/a.o" when a list names that file directly and
  // the walk never met its folder.
  bool excluded(const std::string& stored) const {
    for (const std::string& pattern : options_.excludes) {
      if (wildcardMatch(pattern, stored, namesIgnoreCase)) return true;
      for (const std::string& part : partsOf(stored)) {
        if (wildcardMatch(pattern, part, namesIgnoreCase)) return true;
      }
    }
    return false;
  }

  bool readList(const std::string& list, std::string* text) const {
    // Standard input was not opened here, so it is not closed here either.
    bool fromStdin = list == "-";
    std::FILE* file = fromStdin ? stdin : cliOpenFile(list.c_str(), "rb");
    if (!file) {
      std::fprintf(stderr, "tolvex-cli %s: cannot open the list '%s'\n", options_.verb, list.c_str());
      return false;
    }
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text->append(chunk, got);
    // fread returns 0 at the end and on an error alike; ferror tells the two apart and has to be
    // asked before fclose.
    bool ok = !std::ferror(file);
    if (!fromStdin) std::fclose(file);
    if (!ok) std::fprintf(stderr, "tolvex-cli %s: cannot read the list '%s'\n", options_.verb, list.c_str());
    return ok;
  }

  // Both belong to the caller and must outlive the walker.
  const TreeOptions& options_;
  std::vector<SourceFile>* files_;
};

}  // namespace

bool gatherSources(const std::vector<std::string>& arguments, const TreeOptions& options,
                   std::vector<SourceFile>* files) {
  Walker walker(options, files);
  size_t named = 0;
  // Arguments that start with '@' are not counted, since the length of a list is unknown until it
  // is read; add checks the limit again for each file.
  for (const std::string& argument : arguments) named += argument[0] == '@' ? 0 : 1;
  if (named > maxCabinetFiles) return walker.tooMany();
  for (const std::string& argument : arguments) {
    // A lone "@" names no list and is taken as a path.
    if (argument.size() > 1 && argument[0] == '@') {
      if (!walker.addList(argument.substr(1))) return false;
      continue;
    }
    for (const std::string& path : expandFileArgument(argument)) {
      if (!walker.addArgument(path)) return false;
    }
  }
  return true;
}

void leaveOutOutputs(std::vector<SourceFile>* files, const std::vector<std::string>& outputs, const char* verb) {
  for (const std::string& output : outputs) {
    PathInfo info = pathInfo(output, true);
    // An output that does not exist yet, or is no regular file, has nothing to leave out.
    if (info.kind != entryFile) continue;
    // Only a file of the output's size can be it: the others are not asked.
    for (size_t i = 0; i < files->size();) {
      const SourceFile& file = (*files)[i];
      if (file.size == info.size && sameFile(file.path, output)) {
        // The note comes before the erase because `file` refers into the vector. After an erase
        // `i` stays, as the next file has moved into its place: with index 2 gone, the old 3 is
        // the new 2.
        std::fprintf(stderr, "tolvex-cli %s: note: %s is the output being written; it is left out\n", verb,
                     shownPath(file.path).c_str());
        files->erase(files->begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
  }
}

// True means that the option was recognised, even if its value is missing, so a caller has to look
// at *problem as well. Repeated --exclude options add up; a later -C replaces an earlier one.
bool takeTreeOption(int argc, char** argv, int* i, TreeOptions* options, const char** problem) {
  const char* value = nullptr;
  *problem = nullptr;
  if (takeOption(argc, argv, i, "--exclude", &value)) {
    if (!value || !*value) {
      *problem = "--exclude needs a pattern";
      return true;
    }
    std::string pattern = value;
#ifdef _WIN32
    // A Windows path is written with '\' (no escape there), a stored path
    // is matched with '/'.
    for (char& c : pattern) c = c == '\\' ? '/' : c;
#endif
    options->excludes.push_back(pattern);
    return true;
  }
  if (takeOption(argc, argv, i, "-C", &value)) {
    if (!value || !*value) *problem = "-C needs a folder";
    else options->listFolder = value;
    return true;
  }
  return false;
}

bool readsListFromStdin(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // Must be the exact text: gatherSources cuts off the '@', and readList takes the "-" that is
    // left as standard input.
    if (argument == "@-") return true;
  }
  return false;
}
