#include "cli/printable_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the UTF-8 sequence at `p` (up to `end`) when it is well
// formed and not a control character (C0, DEL, or C1: U+0080 to U+009F,
// which terminals take as ESC sequences too); 0 otherwise.
size_t printableLength(const unsigned char* p, const unsigned char* end) {
  unsigned c = *p;
  if (c < 0x20 || c == 0x7F) return 0;
  if (c < 0x80) return 1;
  size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (length == 0 || c > 0xF4 || static_cast<size_t>(end - p) < length) return 0;
  uint32_t point = c & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    point = point << 6 | (p[i] & 0x3F);
  }
  static const uint32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  if (point <= 0x9F) return 0;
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
