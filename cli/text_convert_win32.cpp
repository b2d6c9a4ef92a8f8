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

bool utf8ToAnsi(const std::string& text, std::string* out) {
  out->clear();
  if (text.empty()) return true;
  std::wstring wide = wideFromUtf8(text);
  // `text` is not empty at this point, so an empty result means the conversion failed, not that
  // there was nothing to convert.
  if (wide.empty()) return false;
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, &lost);
  // `lost` is set when the system had to put its default character in place of one the code page
  // lacks. Checking it after the measuring call leaves `out` empty on failure.
  if (n <= 0 || lost) return false;
  out->assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &(*out)[0], n, nullptr, nullptr);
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
