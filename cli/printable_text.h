// Names and texts from a package or cabinet, fit to print on a terminal.
// A stored name holding ESC ]0;...BEL ESC [2J would retitle and clear the
// user's terminal if printed raw; such a text is printed the way git quotes
// paths: in double quotes, with C escapes for control characters (\n, \t,
// \033, ...) and for bytes that are not UTF-8, and with " and \ escaped.
// Texts without them (the folder separator \ of a stored name included)
// are printed as they are. Every verb that prints a stored name or text
// passes it through here.
#pragma once

#include <string>

std::string printableText(const std::string& text);
// Always in double quotes, escaped as above when it needs escapes: for
// messages that quote a name.
std::string quotedText(const std::string& text);
// A path in a message of cab or build, which may come from a folder that
// another user filled: in single quotes as it is, or in the escaped form
// above when it needs escapes.
std::string shownPath(const std::string& path);
