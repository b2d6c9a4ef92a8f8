#include "cli/printable_text.h"

#include <cstdio>

#include "cli/text_convert.h"

namespace {

// The length of the UTF-8 sequence at `p` (up to `end`) when it is well
// formed and not a control character (C0, DEL, or C1: U+0080 to U+009F,
// which terminals take as ESC sequences too); 0 otherwise.
size_t printableLength(const unsigned char* p, const unsigned char* end) {
  char32_t point;
  size_t length = utf8Sequence(p, end, &point);
  if (length == 0 || point < 0x20 || (point >= 0x7F && point <= 0x9F)) return 0;
  return length;
}

// A text needs escapes when it holds a control character or bytes that are
// not UTF-8; one holding " is escaped too, so that a printed text in
// double quotes is always the escaped form.
bool needsEscapes(const std::string& text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = begin + text.size();
  for (const unsigned char* p = begin; p < end;) {
    size_t length = printableLength(p, end);
    if (length == 0 || *p == '"') return true;
    p += length;
  }
  return false;
}

std::string escaped(const std::string& text) {
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = begin + text.size();
  std::string quoted = "\"";
  for (const unsigned char* p = begin; p < end;) {
    size_t length = printableLength(p, end);
    if (length != 0) {
      if (*p == '"' || *p == '\\') quoted += '\\';
      quoted.append(reinterpret_cast<const char*>(p), length);
      p += length;
      continue;
    }
    switch (*p) {
      case '\a': quoted += "\\a"; break;
      case '\b': quoted += "\\b"; break;
      case '\t': quoted += "\\t"; break;
      case '\n': quoted += "\\n"; break;
      case '\v': quoted += "\\v"; break;
      case '\f': quoted += "\\f"; break;
      case '\r': quoted += "\\r"; break;
      default: {
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", *p);
        quoted += octal;
      }
    }
    ++p;
  }
  return quoted + "\"";
}

}  // namespace

std::string printableText(const std::string& text) { return needsEscapes(text) ? escaped(text) : text; }

std::string quotedText(const std::string& text) {
  return needsEscapes(text) ? escaped(text) : "\"" + text + "\"";
}

std::string shownPath(const std::string& path) { return needsEscapes(path) ? escaped(path) : "'" + path + "'"; }
