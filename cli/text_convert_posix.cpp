// ANSI code pages natively: Windows-1252 by the table of text_convert.cpp,
// any other through the C library's iconv ("CP" followed by the number).
#include <iconv.h>

#include <cerrno>
#include <string>

#include "cli/text_convert.h"

bool ansiToUtf8(const std::string& bytes, unsigned codePage, std::string* out) {
  if (codePage == defaultCodePage || codePage == 1252) {
    *out = windows1252ToUtf8(bytes);
    return true;
  }
  std::string from = "CP" + std::to_string(codePage);
  iconv_t converter = iconv_open("UTF-8", from.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string input = bytes;
  std::string result(bytes.size() * 4 + 4, '\0');
  char* in = &input[0];
  size_t inLeft = input.size();
  char* put = &result[0];
  size_t outLeft = result.size();
  size_t done = iconv(converter, &in, &inLeft, &put, &outLeft);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1) || inLeft != 0) return false;
  result.resize(result.size() - outLeft);
  *out = result;
  return true;
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}
