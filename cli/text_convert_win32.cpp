// Code pages and UTF-16 through the system's own conversions.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "cli/text_convert.h"

// The first call, with no buffer, only measures; the second fills a string of that size. The
// length is passed explicitly, so no terminating NUL is counted in `n`.
std::wstring wideFromUtf8(const std::string& text) {
  // The system call treats a length of zero as an error, so empty text is answered before it.
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

std::string utf8FromWide(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n, nullptr, nullptr);
  return narrow;
}

bool ansiToUtf8(const std::string& bytes, unsigned codePage, std::string* out) {
  // Without this, empty input would make the measuring call return 0 and be reported as invalid
  // bytes.
  if (bytes.empty()) {
    out->clear();
    return true;
  }
  UINT page = codePage == defaultCodePage ? CP_ACP : codePage;
  int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  // MB_ERR_INVALID_CHARS makes the measuring call fail on bytes the page does not define, and an
  // unknown page fails here too; `out` is not touched in either case.
  if (n <= 0) return false;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), &wide[0], n);
  *out = utf8FromWide(wide);
  return true;
}

unsigned codePageNumber(unsigned codePage) { return codePage == defaultCodePage ? GetACP() : codePage; }

bool knownCodePage(unsigned codePage) { return codePage == defaultCodePage || IsValidCodePage(codePage); }

bool utf8ToCodePage(const std::string& text, unsigned codePage, std::string* out, char32_t* missing) {
  out->clear();
  *missing = 0;
  std::u32string points;
  if (!utf8CodePoints(text, &points)) return false;
  UINT page = codePage == defaultCodePage ? GetACP() : codePage;
  // UTF-8 and UTF-7 (a system may run in UTF-8) hold every character, and
  // Windows takes neither flags nor a lost-character flag for them.
  const bool unicode = page == CP_UTF8 || page == CP_UTF7;
  // One character at a time, so that the one without a form is known;
  // no best fit: a character is stored as itself or refused.
  for (char32_t c : points) {
    std::string one;
    appendUtf8(c, &one);
    std::wstring wide = wideFromUtf8(one);
    char put[16];
    BOOL lost = FALSE;
    int n = WideCharToMultiByte(page, unicode ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                put, sizeof put, nullptr, unicode ? nullptr : &lost);
    if (n <= 0 || lost) {
      *missing = c;
      return false;
    }
    out->append(put, static_cast<size_t>(n));
  }
  return true;
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> texts;
  // Each argument is copied into its own string before LocalFree, which releases the pointer array
  // and the texts together as one block.
  for (int i = 0; i < count; ++i) texts.push_back(utf8FromWide(wide[i]));
  LocalFree(wide);
  return texts;
}
