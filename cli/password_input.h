// Reading a password from standard input. On a terminal the typed
// characters are not echoed (a prompt goes to stderr); from a pipe or a file
// the first line is taken as it stands.
#pragma once

#include <string>

// The first line of standard input without its line end; false when
// reading failed or standard input ended before any line (no password,
// which is not the empty password of an empty line).
bool readPasswordLine(std::string* password);
