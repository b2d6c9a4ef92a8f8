// ANSI code pages natively: Windows-1252 by the table of text_convert.cpp,
// any other through the C library's iconv ("CP" followed by the number).
#include <iconv.h>

#include <cerrno>
#include <string>

#include "cli/text_convert.h"

// Converts between UTF-8 and a numbered code page, choosing the route by the number:
// defaultCodePage and 1252 go through windows1252ToUtf8, searched backwards for the way out, and
// other numbers open an iconv converter. ansiToUtf8 converts the whole string at once and sets
// *out only on success, while utf8ToCodePage builds *out as it goes. Each converter is opened and
// closed within one call, so nothing carries over to the next.
bool ansiToUtf8(const std::string& bytes, unsigned codePage, std::string* out) {
  if (codePage == defaultCodePage || codePage == 1252) {
    *out = windows1252ToUtf8(bytes);
    return true;
  }
  std::string from = "CP" + std::to_string(codePage);
  iconv_t converter = iconv_open("UTF-8", from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input = bytes;
  // Four bytes is the longest UTF-8 form of a code point; iconv fails when its output room runs
  // out.
  std::string result(bytes.size() * 4 + 4, '\0');
  char* in = &input[0];
  size_t inLeft = input.size();
  char* put = &result[0];
  size_t outLeft = result.size();
  size_t done = iconv(converter, &in, &inLeft, &put, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1) || inLeft != 0) return false;
  // outLeft is the unused tail: 10 input bytes get a buffer of 44, and with 33 left over the
  // result keeps 11.
  result.resize(result.size() - outLeft);
  *out = result;
  return true;
}

namespace {

// Windows-1252 of one code point, or -1.
int windows1252Of(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  // Searches by decoding each byte in turn: U+20AC is found at 0x80, while U+0100 matches none and
  // ends in -1.
  for (int byte = 0x80; byte < 0xA0; ++byte) {
    std::string utf8 = windows1252ToUtf8(std::string(1, static_cast<char>(byte)));
    std::u32string point;
    if (utf8CodePoints(utf8, &point) && point.size() == 1 && point[0] == c) return byte;
  }
  return -1;
}

}  // namespace

unsigned codePageNumber(unsigned codePage) { return codePage == defaultCodePage ? 1252 : codePage; }

bool knownCodePage(unsigned codePage) {
  if (codePage == defaultCodePage || codePage == 1252) return true;
  iconv_t converter = iconv_open("UTF-8", ("CP" + std::to_string(codePage)).c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(converter);
  return true;
}

bool utf8ToCodePage(const std::string& text, unsigned codePage, std::string* out, char32_t* missing) {
  out->clear();
  *missing = 0;
  std::u32string points;
  if (!utf8CodePoints(text, &points)) return false;
  const bool windows1252 = codePage == defaultCodePage || codePage == 1252;
  iconv_t converter = reinterpret_cast<iconv_t>(-1);
  // A failed open is not reported here: ASCII characters bypass the converter, so it matters only
  // at the first character beyond them.
  if (!windows1252) converter = iconv_open(("CP" + std::to_string(codePage)).c_str(), "UTF-8");
  bool ok = true;
  for (char32_t c : points) {
    if (c < 0x80) {
      *out += static_cast<char>(c);
      continue;
    }
    if (windows1252) {
      int byte = windows1252Of(c);
      ok = byte >= 0;
      if (ok) *out += static_cast<char>(byte);
    } else {
      // One character at a time, so that the one without a form is known.
      std::string in;
      appendUtf8(c, &in);
      char put[16];
      char* from = &in[0];
      char* to = put;
      size_t inLeft = in.size(), outLeft = sizeof put;
      ok = converter != reinterpret_cast<iconv_t>(-1) &&
           iconv(converter, &from, &inLeft, &to, &outLeft) != static_cast<size_t>(-1) && inLeft == 0;
      if (ok) out->append(put, sizeof put - outLeft);
    }
    // Leaves the loop instead of returning, so that the converter is still closed below. *out then
    // holds the text before the missing character.
    if (!ok) {
      *missing = c;
      break;
    }
  }
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
  return ok;
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}
