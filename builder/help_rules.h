// Where the HTML manual opens for a help context: the page's anchor in
// manual.html beside the program, as a file: URL a browser accepts.
#pragma once

#include <cstdint>
#include <string>

// "welcome", "files", "options", "summary" for the contexts 2 to 5; empty
// for any other (the manual then opens at its top).
const char* helpAnchor(uint32_t contextId);

// "C:\Program Files\Tolvex\Tolvex.exe", "files" ->
// "file:///C:/Program%20Files/Tolvex/manual.html#files".
std::string manualUrl(const std::string& programPath, const char* anchor);

// Whether a help viewer's version description names the stand-in that
// current Windows ships in place of WinHelp ("Windows Winhlp32 Stub").
bool isWinHelpStubDescription(const std::string& description);
