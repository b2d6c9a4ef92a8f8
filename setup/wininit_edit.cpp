// The "[Rename]" section edit of WININIT.INI (portable).
#include "setup/wininit_edit.h"

#include "setup/text_compare.h"

namespace {

struct Line {
  size_t begin;    // first byte of the line
  size_t textEnd;  // end of its text, before "\r\n" or "\n"
  size_t end;      // first byte of the next line
};

Line lineAt(const std::string& text, size_t begin) {
  size_t newline = text.find('\n', begin);
  size_t end = newline == std::string::npos ? text.size() : newline + 1;
  size_t textEnd = newline == std::string::npos ? text.size() : newline;
  if (textEnd > begin && text[textEnd - 1] == '\r') --textEnd;
  return {begin, textEnd, end};
}

// The line's text without the blanks around it.
std::string trimmed(const std::string& text, const Line& line) {
  size_t b = line.begin, e = line.textEnd;
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  return text.substr(b, e - b);
}

bool isSectionHeader(const std::string& line) {
  return line.size() >= 2 && line.front() == '[' && line.find(']') != std::string::npos;
}

bool isRenameHeader(const std::string& line) {
  if (!startsWithIgnoringCase(line.c_str(), line.size(), "[rename]")) return false;
  for (size_t i = 8; i < line.size(); ++i) {
    if (line[i] != ' ' && line[i] != '\t') return false;
  }
  return true;
}

}  // namespace

WininitEdit addRenameEntry(const std::string& existing, const char* left, const char* path) {
  std::string entry = std::string("\r\n") + left + "=" + path;
  if (existing.empty()) return {"[Rename]" + entry, 0};

  // Find the section and the end of its last non-empty line.
  bool inRename = false, found = false;
  size_t insertAt = 0;
  for (size_t at = 0; at < existing.size();) {
    Line line = lineAt(existing, at);
    std::string content = trimmed(existing, line);
    if (isSectionHeader(content)) {
      if (inRename) break;  // the next section begins
      inRename = isRenameHeader(content);
      if (inRename && !found) {
        found = true;
        insertAt = line.textEnd;
      }
    } else if (inRename && !content.empty()) {
      insertAt = line.textEnd;
    }
    at = line.end;
  }

  if (found) {
    std::string text = existing.substr(0, insertAt) + entry + existing.substr(insertAt);
    return {text, insertAt};
  }
  bool endsInLineEnd = existing.back() == '\n';
  std::string text = existing + (endsInLineEnd ? "" : "\r\n") + "[Rename]" + entry;
  return {text, existing.size()};
}
