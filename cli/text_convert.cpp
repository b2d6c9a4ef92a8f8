// The portable half of the text conversions: UTF-8 and Windows-1252.
#include "cli/text_convert.h"

// Decoding rests on utf8Sequence, which judges one sequence at a time; utf8CodePoints walks a
// whole string with it, and decodeStoredName uses that walk purely as a validity test. appendUtf8
// is the opposite step, and windows1252ToUtf8 builds its output with it. Names that are neither
// marked UTF-8 nor plain ASCII go on to ansiToUtf8, which has one body per platform. No state is
// kept between calls.
bool isPlainAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Reads *p before looking at `end`, so the caller must pass at least one byte.
size_t utf8Sequence(const unsigned char* p, const unsigned char* end, char32_t* point) {
  unsigned char lead = *p;
  if (lead < 0x80) {
    *point = lead;
    return 1;
  }
  size_t more;
  char32_t c, least;
  // 0x80..0xBF are continuation bytes and 0xC0, 0xC1 could begin only overlong forms, so none of
  // them is accepted as a lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  // The lead counts in end - p: a three-byte form has more = 2 and needs 3 bytes left.
  if (static_cast<size_t>(end - p) <= more) return 0;
  for (size_t i = 1; i <= more; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    c = c << 6 | (p[i] & 0x3F);
  }
  // E0 80 80 decodes to 0, under its least of 0x800, and is refused as overlong; ED A0 80 gives
  // the surrogate 0xD800.
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *point = c;
  return more + 1;
}

bool utf8CodePoints(const std::string& text, std::u32string* points) {
  points->clear();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    char32_t c;
    size_t length = utf8Sequence(p, end, &c);
    if (length == 0) return false;
    points->push_back(c);
    p += length;
  }
  return true;
}

// U+20AC takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | c >> 6);
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | c >> 12);
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | c >> 18);
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string windows1252ToUtf8(const std::string& bytes) {
  // 0x80..0x9F; from 0xA0 on, Windows-1252 is Latin-1.
  static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  for (unsigned char c : bytes) appendUtf8(c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c, &out);
  return out;
}

bool decodeStoredName(const char* stored, bool isUtf8, unsigned codePage, std::string* out) {
  std::string bytes = stored;
  if (isUtf8 || isPlainAscii(bytes)) {
    std::u32string ignored;
    *out = bytes;
    // *out already holds the bytes even when this returns false.
    return utf8CodePoints(bytes, &ignored);
  }
  return ansiToUtf8(bytes, codePage, out);
}
