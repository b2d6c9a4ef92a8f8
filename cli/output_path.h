// Where build and cab may put an output: on a path that names nothing yet,
// or, with --force, an existing regular file. A folder, a link, a device or
// a FIFO is refused and left as it is, --force or not: the output is only
// ever a regular file of its own.
#pragma once

// Prints "tolvex-cli VERB: ..." and returns false when `path` may not take
// the output.
bool outputMayBeWritten(const char* verb, const char* path, bool force);
