// tolvex-help: makes Tolvex.hlp and Tolvex.cnt from the manual page.
//   tolvex-help MANUAL.html OUT.hlp OUT.cnt
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "package/crc32.h"
#include "tools/help_file.h"
#include "tools/help_source.h"

namespace {

bool writeBinary(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tolvex-help MANUAL.html OUT.hlp OUT.cnt\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tolvex-help: cannot open %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string html = text.str();

  std::vector<HelpTopic> topics;
  std::string error;
  if (!parseHelpSource(html, topics, error)) {
    std::fprintf(stderr, "tolvex-help: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  // The build date field only has to change when the text does (viewers
  // that cache compiled contents notice it); a content hash keeps builds
  // reproducible.
  uint32_t genDate = crc32(html.data(), html.size());
  std::vector<uint8_t> image;
  if (!buildHelpFile(topics, "Tolvex Help", genDate, image, error)) {
    std::fprintf(stderr, "tolvex-help: %s\n", error.c_str());
    return 1;
  }
  std::string hlpPath = argv[2];
  std::string hlpName = hlpPath.substr(hlpPath.find_last_of("/\\") + 1);
  std::string contents = buildContentsFile(topics, hlpName, "Tolvex Help");
  if (!writeBinary(hlpPath, image.data(), image.size()) || !writeBinary(argv[3], contents.data(), contents.size())) {
    std::fprintf(stderr, "tolvex-help: cannot write %s / %s\n", argv[2], argv[3]);
    return 1;
  }
  return 0;
}
