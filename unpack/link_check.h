// Finds a link on the way to a path below a target folder, on Windows,
// before the extraction writes there: a reparse point (a symbolic link, a
// junction, a mount point) or a file reached through a link that its
// attributes do not show (Wine shows a Unix link to a file as a plain
// file). Setting such a file aside and deleting it would act on the file
// it names, outside the target.
#pragma once

// Looks at each part of `path` (an absolute path in its "\\?\" form) after
// its first `rootLength` characters, the target folder, which may itself
// be a link: the user chose it. Returns the length of the first part that
// is a link, or 0 when none is (the first part that does not exist ends
// the search). `path` is changed while it runs and restored before it
// returns.
int linkOnTheWay(wchar_t* path, int rootLength);
