/*
 * Turns a wizard page's help context into a place in the manual, builds the file URL that opens
 * it, and recognises a stub help viewer by its description.
 */
#include "builder/help_rules.h"

#include <cctype>
#include <cstdio>

const char* helpAnchor(uint32_t contextId) {
  switch (contextId) {
    case 2: return "welcome";
    case 3: return "files";
    case 4: return "options";
    case 5: return "summary";
    default: return "";
  }
}

std::string manualUrl(const std::string& programPath, const char* anchor) {
  size_t cut = programPath.find_last_of("\\/");
  // Keeps the separator: "C:\Tolvex\Tolvex.exe" gives "C:\Tolvex\", while a bare file name gives
  // no folder.
  std::string folder = cut == std::string::npos ? std::string() : programPath.substr(0, cut + 1);
  std::string path = folder + "manual.html";
  std::string url = "file:///";
  for (unsigned char c : path) {
    if (c == '\\') {
      url += '/';
    } else if (std::isalnum(c) || c == '/' || c == ':' || c == '.' || c == '-' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      // Spaces, '#', '%' and bytes of other code pages must not end or
      // change the path part of the URL.
      char escaped[4];
      // The unsigned byte prints as two digits: 0xE9 becomes "%E9", which with its terminator
      // fills the four bytes.
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  // A null or empty anchor adds no '#'.
  if (anchor && *anchor) url += std::string("#") + anchor;
  return url;
}

bool isWinHelpStubDescription(const std::string& description) {
  std::string lower;
  for (unsigned char c : description) lower += static_cast<char>(std::tolower(c));
  return lower.find("stub") != std::string::npos;
}
