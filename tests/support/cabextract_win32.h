// Runs the system's cabextract (a native program, started through Wine) on a
// cabinet or package, as the independent reader of what the build wrote.
// Wine gives no usable handle for a native process, so the shell writes the
// exit code to a file as its last act and the test waits for that file.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/win32_files.h"

namespace testcab {

inline std::string unixPath(const std::string& windowsPath) {
  using UnixNameFn = char*(CDECL*)(const WCHAR*);
  UnixNameFn toUnix = reinterpret_cast<UnixNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!toUnix) return std::string();
  WCHAR wide[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH);
  char* name = toUnix(wide);
  if (!name) return std::string();
  std::string result = name;
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

struct Run {
  bool finished = false;
  int exitCode = -1;
  std::string output;
};

// cabextract ARGUMENTS on a Unix shell; paths in ARGUMENTS are Unix paths
// (single-quoted by the caller). `scratch` is a Windows folder for the logs.
inline Run cabextract(const std::string& arguments, const std::string& scratch) {
  Run run;
  std::string log = scratch + "cabextract.log", code = scratch + "cabextract.rc";
  DeleteFileA(log.c_str());
  DeleteFileA(code.c_str());
  std::string unixLog = unixPath(log), unixCode = unixPath(code);
  std::string script = "cabextract " + arguments + " > '" + unixLog + "' 2>&1; echo $? > '" + unixCode +
                       ".part'; mv '" + unixCode + ".part' '" + unixCode + "'";
  std::string command = "Z:\\bin\\sh -c \"" + script + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return run;
  for (int waited = 0; waited < 60000 && GetFileAttributesA(code.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 20)
    Sleep(20);
  std::vector<uint8_t> rc = testfiles::readBytes(code);
  if (rc.empty()) return run;
  run.finished = true;
  run.exitCode = std::atoi(std::string(rc.begin(), rc.end()).c_str());
  std::vector<uint8_t> text = testfiles::readBytes(log);
  run.output.assign(text.begin(), text.end());
  return run;
}

// Extracts `cabinet` (a Windows path) into the Windows folder `target`.
inline Run extract(const std::string& cabinet, const std::string& target, const std::string& scratch) {
  return cabextract("-q -d '" + unixPath(target) + "' '" + unixPath(cabinet) + "'", scratch);
}

}  // namespace testcab
