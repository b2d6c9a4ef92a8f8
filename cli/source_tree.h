// The files that cab and build put into a cabinet, gathered from their
// arguments as `cp -r ARGUMENTS... ROOT/` fills a folder: a file goes in
// under its own name, a folder with everything below it under its own
// name ("app" gives "app\bin\tool.dll"), its contents at the root with
// "app/." (or the shell's "app/*"). "@LIST" reads one path a line ("@-":
// standard input), each stored as written there, relative to -C DIR as
// `tar -T` does. --exclude patterns leave files and whole folders out.
// Links to files are packed as the file they name; links to folders
// inside a tree are not followed (a note says so).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SourceFile {
  std::string path;    // where the file is read
  std::string stored;  // its name in the cabinet, '/' between folders until it is written
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970-01-01 UTC
  bool storedIsUtf8 = true;  // false once the name checks read it in a code page
};

struct TreeOptions {
  std::vector<std::string> excludes;  // shell patterns
  std::string listFolder;             // -C DIR: what the paths of @LIST are relative to
  const char* verb = "";              // for the messages: "cab" or "build"
};

// Gathers the files of `arguments` into *files; prints what was wrong and
// returns false when an argument cannot be taken (missing, a device, a
// list that cannot be read, a folder that cannot be listed).
bool gatherSources(const std::vector<std::string>& arguments, const TreeOptions& options,
                   std::vector<SourceFile>* files);

// Leaves the outputs of the run (the package, the cabinets of a set) out of
// *files when the arguments named them, as tar leaves out its own archive:
// an earlier output would otherwise go into the new one. A note names each.
void leaveOutOutputs(std::vector<SourceFile>* files, const std::vector<std::string>& outputs, const char* verb);

// Matches --exclude PATTERN or -C DIR at argv[*i] (as takeOption does) into
// `options`. False when it is neither; *problem is set when the value is
// missing.
bool takeTreeOption(int argc, char** argv, int* i, TreeOptions* options, const char** problem);

// Does any argument read a list from standard input ("@-")?
bool readsListFromStdin(const std::vector<std::string>& arguments);
