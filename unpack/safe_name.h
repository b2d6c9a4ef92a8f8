// Decides whether a file name from a cabinet may be written below the
// target folder: a relative path of plain names. Refused are absolute
// paths, drive letters and streams (any ':'), "." and ".." parts, parts
// that Windows would silently change (ending in '.' or ' '), characters
// Windows does not allow in names, parts longer than Windows allows, and
// device names (CON, NUL, COM1, ..., also COM¹ to COM³ and LPT¹ to LPT³,
// which Windows takes as devices too). The writers (tolvex-cli build and
// cab) check every name they store with the same rule, part by part.
// Works on any character type, so the extractor checks the name after
// converting it to UTF-16 (where a double-byte character can no longer
// hide a '\').
#pragma once

#include <cstdint>

// Why a name is refused; nameOk when it is not.
enum NameProblem {
  nameOk,
  nameEmptyPart,      // empty name, leading, doubled or trailing separator (also an absolute path)
  nameDotPart,        // "." or ".."
  nameTrailingDot,    // a part ending in '.' or ' ', which Windows drops
  nameDevice,         // CON, NUL, COM1, ... with or without an extension
  nameBadCharacter,   // < > : " | ? *
  nameControlCharacter,
  nameTooLong,        // a part of more than 255 characters
};

// The reason in words, for the messages of the CLI.
inline const char* nameProblemText(NameProblem problem) {
  switch (problem) {
    case nameOk: return "a plain name";
    case nameEmptyPart: return "an empty part (an absolute path, or a doubled or trailing separator)";
    case nameDotPart: return "a '.' or '..' part";
    case nameTrailingDot: return "a part ending in a dot or a space, which Windows drops";
    case nameDevice: return "a device name (Windows keeps CON, PRN, AUX, NUL, COM1-9 and LPT1-9 for devices)";
    case nameBadCharacter: return "a character Windows does not allow in names (< > : \" | ? *)";
    case nameControlCharacter: return "a control character";
    case nameTooLong: return "a part longer than 255 characters";
  }
  return "not allowed";
}

namespace safe_name_detail {

// The character's value; bytes count from 0 to 255 whatever char's sign.
template <typename Char>
inline uint32_t valueOf(Char c) {
  return sizeof(Char) == 1 ? static_cast<uint32_t>(static_cast<unsigned char>(c)) : static_cast<uint32_t>(c);
}

template <typename Char>
inline uint32_t upper(Char c) {
  uint32_t u = valueOf(c);
  return u >= 'a' && u <= 'z' ? u - 32 : u;
}

// A digit of a COM or LPT device: 0 to 9, or superscript one, two or three
// (U+00B9, U+00B2, U+00B3; the same bytes in Windows-1252).
inline bool isDeviceDigit(uint32_t d) { return (d >= '0' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3; }

// Is the part [begin, end) (up to its first '.') a device name?
template <typename Char>
inline bool isDevice(const Char* begin, const Char* end) {
  const Char* stem = begin;
  while (stem < end && *stem != '.') ++stem;
  // Windows also ignores spaces before the extension ("NUL .txt").
  while (stem > begin && stem[-1] == ' ') --stem;
  uint32_t length = static_cast<uint32_t>(stem - begin);
  static const char* const names[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* name : names) {
    uint32_t i = 0;
    while (name[i] && i < length && upper(begin[i]) == static_cast<uint32_t>(name[i])) ++i;
    if (!name[i] && i == length) return true;
  }
  if (length == 4) {
    uint32_t a = upper(begin[0]), b = upper(begin[1]), c = upper(begin[2]), d = upper(begin[3]);
    bool com = a == 'C' && b == 'O' && c == 'M';
    bool lpt = a == 'L' && b == 'P' && c == 'T';
    if ((com || lpt) && isDeviceDigit(d)) return true;
  }
  return false;
}

}  // namespace safe_name_detail

// The first problem of `name` ('\' or '/' between its parts), or nameOk.
template <typename Char>
inline NameProblem nameProblem(const Char* name) {
  using namespace safe_name_detail;
  const Char* part = name;
  for (const Char* p = name;; ++p) {
    uint32_t c = valueOf(*p);
    if (c == 0 || c == '\\' || c == '/') {
      uint32_t length = static_cast<uint32_t>(p - part);
      if (length == 0) return nameEmptyPart;
      uint32_t last = valueOf(p[-1]);
      if (last == '.' && (length == 1 || (length == 2 && valueOf(part[0]) == '.'))) return nameDotPart;
      if (last == '.' || last == ' ') return nameTrailingDot;
      if (isDevice(part, p)) return nameDevice;
      if (length > 255) return nameTooLong;
      if (c == 0) return nameOk;
      part = p + 1;
      continue;
    }
    if (c < 0x20) return nameControlCharacter;
    if (c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|') return nameBadCharacter;
  }
}

template <typename Char>
inline bool isSafeName(const Char* name) {
  return nameProblem(name) == nameOk;
}
