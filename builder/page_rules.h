// The wizard pages' rules that need no window: what the Files and Options
// pages decide from their fields. Portable, so native tests call them.
#pragma once

#include <cstddef>

// Name completion on the Files page: a name shorter than 4 characters, or
// whose fourth character from the end is not '.', gets ".exe" appended.
// `size` is the buffer's size; a name too long to take the extension within
// it is cut first, so the completed name always fits. True when ".exe" was
// appended.
bool completePackageName(char* name, size_t size);

// Next on the Files page: a package name, at least one file, and a
// password when "Encrypt package" is ticked (a job reloaded from history
// comes back ticked but without its password, which is never stored).
bool filesNextAllowed(size_t nameLength, size_t fileCount, bool encrypt, size_t passwordLength);

// The "Remove extracted files" option makes sense only with a command.
bool removeOptionAllowed(size_t commandLength);
