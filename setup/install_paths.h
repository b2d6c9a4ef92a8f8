// Paths and registry texts an install forms from the target folder
// (portable: fixed ANSI buffers as everywhere in the program).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// `folder` + "\" + `name` into `out` of `size` bytes; one separator only when
// the folder already ends in one. False, with `out` empty, when it does not fit.
bool joinPath(char* out, size_t size, const char* folder, const char* name);

// The folders createFolderPath creates, from the left: the path cut at each
// '\' (a trailing one is implied). Empty cuts (a leading '\') are left out.
std::vector<std::string> folderCreationSteps(const char* path);

// A path with a trailing '\' or '/' removed (a drive root "C:\" keeps it).
std::string withoutTrailingSeparator(const char* path);

// The folder that holds `path` (a trailing separator ignored): "C:\A\B" ->
// "C:\A", "C:\A" -> "C:\"; empty for a drive root or a bare name.
std::string parentFolder(const char* path);

// Registry data of an install into `folder`.
std::string uninstallCommand(const char* folder, const char* uninstallerFile);  // "<folder>\<file>" quoted
std::string historyFileIcon(const char* folder);        // <folder>\Tolvex.exe,1
std::string historyFileOpenCommand(const char* folder); // "<folder>\Tolvex.exe" %1
