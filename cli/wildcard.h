// Shell-style patterns: '*' any run of characters, '?' one character,
// '[...]' one of a set ('[!...]' or '[^...]' none of it, 'a-z' ranges),
// '\' quoting the next character (natively only: on Windows '\' is a
// separator). Used by --exclude and by tolvex-cli.exe's own expansion of
// '*' and '?' in file arguments.
#pragma once

#include <string>

// Does the whole of `text` match `pattern`? Characters are compared as
// bytes, or ignoring the case of ASCII letters when `ignoreCase`.
bool wildcardMatch(const std::string& pattern, const std::string& text, bool ignoreCase);

// Does `text` hold '*', '?' or '['?
bool hasWildcard(const std::string& text);
