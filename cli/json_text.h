// A small JSON writer for `info --json`: values are appended to one
// string, commas placed by the writer.
#pragma once

#include <cstdint>
#include <string>

#include "cli/text_convert.h"

class JsonText {
 public:
  void beginObject(const char* key = nullptr) { open(key, '{'); }
  void endObject() { close('}'); }
  void beginArray(const char* key = nullptr) { open(key, '['); }
  void endArray() { close(']'); }
  void string(const char* key, const std::string& value) {
    member(key);
    quoted(value);
  }
  void number(const char* key, uint64_t value) {
    member(key);
    text_ += std::to_string(value);
  }
  void boolean(const char* key, bool value) {
    member(key);
    text_ += value ? "true" : "false";
  }
  const std::string& text() const { return text_; }

 private:
  void member(const char* key) {
    if (needComma_) text_ += ',';
    needComma_ = true;
    if (key) {
      quoted(key);
      text_ += ':';
    }
  }
  void open(const char* key, char bracket) {
    member(key);
    text_ += bracket;
    needComma_ = false;
  }
  void close(char bracket) {
    text_ += bracket;
    needComma_ = true;
  }
  // Bytes outside ASCII pass as they are when the text is UTF-8; one that
  // is not (a path from the command line, a text from a damaged package)
  // is read as Windows-1252, so that the document is always valid JSON.
  // Control characters, quotes and backslashes are escaped.
  void quoted(const std::string& value) {
    std::u32string points;
    const std::string utf8 = utf8CodePoints(value, &points) ? value : windows1252ToUtf8(value);
    text_ += '"';
    for (unsigned char c : utf8) {
      if (c == '"' || c == '\\') {
        text_ += '\\';
        text_ += static_cast<char>(c);
      } else if (c < 0x20) {
        static const char hex[] = "0123456789abcdef";
        text_ += "\\u00";
        text_ += hex[c >> 4];
        text_ += hex[c & 15];
      } else {
        text_ += static_cast<char>(c);
      }
    }
    text_ += '"';
  }
  std::string text_;
  bool needComma_ = false;
};
