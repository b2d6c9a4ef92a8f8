// The external check of written cabinets: cabextract, run as a program.
// Cabinets held in memory are written to a fresh directory; cabextract must
// accept them with -t and extract exactly the expected files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cabinet/testing/memory_callbacks.h"

struct ExpectedFile {
  std::vector<uint8_t> bytes;
  uint16_t date = 0, time = 0, attributes = 0;
};

// A new empty directory under the system's temporary folder.
std::string makeScratchDirectory(const std::string& tag);
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
// Runs a shell command; returns its exit status and its standard output
// and error together.
int runCommand(const std::string& command, std::string* output);

// Writes every file of `memory` whose name ends in ".cab" into `directory`.
void saveCabinets(const MemoryCallbacks& memory, const std::string& directory);

// cabextract -t on `firstCabinet` in `directory` passes, its listing shows
// the expected names with their dates and times, and extraction yields
// exactly the expected files with their bytes; a read-only attribute
// leaves the extracted file without write permission.
::testing::AssertionResult cabextractMatches(const std::string& directory, const std::string& firstCabinet,
                                             const std::map<std::string, ExpectedFile>& expected);
