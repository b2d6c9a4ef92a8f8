// Command-line helpers the verbs share.
#pragma once

#include <cstdint>
#include <string>

// Parses a decimal number (or 0x-prefixed hexadecimal) within [low, high].
bool parseNumber(const char* text, uint64_t low, uint64_t high, uint64_t* value);

// Matches "--name VALUE" and "--name=VALUE" at argv[*i]; on a match sets
// *value (nullptr when the value is missing) and advances *i past it.
bool takeOption(int argc, char** argv, int* i, const char* name, const char** value);

// The value of --jobs: a number of folders and threads from 1 to 64.
bool parseJobs(const char* text, unsigned* jobs);

// The program's name and version, as --version prints it.
extern const char versionText[];

// -h or --help; --version or -V.
bool isHelpOption(const char* arg);
bool isVersionOption(const char* arg);

// Prints versionText and returns the exit code 0.
int printVersion();

// The value of --codepage: a code page number from 1 to 65535 that this
// program can convert; false (after a message naming `verb`) otherwise.
bool parseCodePage(const char* text, const char* verb, unsigned* codePage);
