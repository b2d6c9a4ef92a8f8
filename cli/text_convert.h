// Text conversions of tolvex-cli. Inside the program every name and path
// is UTF-8; names stored in a cabinet are UTF-8 when their 0x80 attribute
// says so and in an ANSI code page otherwise. The Windows build reaches
// the file system through the wide API, so it also turns UTF-8 into
// UTF-16 and back (text_convert_win32.cpp); natively names stay UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The code page the Windows build passes when none was asked for: the
// system's ANSI code page. Natively it means Windows-1252.
constexpr unsigned defaultCodePage = 0;

// Is every byte plain 7-bit ASCII?
bool isPlainAscii(const std::string& text);

// The length of the well-formed UTF-8 sequence at `p` (up to `end`), its
// code point in *point; 0 when the bytes there are not UTF-8.
size_t utf8Sequence(const unsigned char* p, const unsigned char* end, char32_t* point);

// The Unicode code points of well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF); false for anything else.
bool utf8CodePoints(const std::string& text, std::u32string* points);

// Appends code point `c` as UTF-8.
void appendUtf8(char32_t c, std::string* out);

// Bytes of Windows-1252 as UTF-8 (the five bytes 1252 leaves undefined map
// to the C1 controls of the same value, as Windows maps them).
std::string windows1252ToUtf8(const std::string& bytes);

// Bytes in code page `codePage` (defaultCodePage: as described above) as
// UTF-8; false when the code page is unknown or the bytes are not valid in it.
bool ansiToUtf8(const std::string& bytes, unsigned codePage, std::string* out);

// A stored cabinet name, decoded: UTF-8 when `isUtf8`, else in `codePage`.
bool decodeStoredName(const char* stored, bool isUtf8, unsigned codePage, std::string* out);

// The program's arguments as UTF-8: natively argv as it is, on Windows
// taken from the wide command line.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// UTF-8 to code page `codePage` (defaultCodePage: as described above), for
// the texts of a package, which the extractor reads in the ANSI code page.
// False when the text is not UTF-8 (*missing is then 0) or a character has
// no form in the code page (*missing is then that character); a code page
// that is not known here fails on its first character outside ASCII.
bool utf8ToCodePage(const std::string& text, unsigned codePage, std::string* out, char32_t* missing);

// The number of the code page that `codePage` stands for (1252, or on
// Windows the system's ANSI code page, for defaultCodePage).
unsigned codePageNumber(unsigned codePage);

// Is `codePage` one this program can convert?
bool knownCodePage(unsigned codePage);

#ifdef _WIN32
// UTF-8 to UTF-16 and back; a malformed sequence gives an empty string.
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);
#endif
