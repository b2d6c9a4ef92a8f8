#include "cli/resource_options.h"

#include <cstdio>
#include <cstring>

#include "cli/arguments.h"
#include "cli/open_file.h"
#include "cli/text_convert.h"
#include "common/little_endian.h"
#include "package/image_length.h"
#include "package/package_config.h"
#include "package/scrambler.h"

namespace {

// A usage error's message, with the value that was refused.
int refuse(std::string* message, const char* text, const char* value = nullptr) {
  *message = text;
  if (value) *message += std::string(", not '") + value + "'";
  return 2;
}

// A.B.C.D, each part 0 to 65535; fewer parts are completed with zeros.
bool parseVersion(const char* text, uint16_t version[4]) {
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    version[part] = 0;
    if (!*p && part > 0) continue;
    uint32_t value = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && value <= 65535) value = value * 10 + static_cast<uint32_t>(*p++ - '0');
    if (p == digits || value > 65535) return false;
    version[part] = static_cast<uint16_t>(value);
    if (*p == '.' && part < 3 && p[1]) {
      ++p;
    } else if (*p) {
      return false;
    }
  }
  return *p == 0;
}

bool toUtf16(const std::string& utf8, std::u16string* out) {
  std::u32string points;
  if (!utf8CodePoints(utf8, &points)) return false;
  out->clear();
  for (char32_t c : points) {
    if (c >= 0x10000) {
      out->push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out->push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out->push_back(static_cast<char16_t>(c));
    }
  }
  return true;
}

void setString(VersionInfo& version, const std::u16string& name, const std::u16string& value) {
  for (auto& entry : version.strings) {
    if (entry.first == name) {
      entry.second = value;
      return;
    }
  }
  version.strings.push_back({name, value});
}

bool hasString(const VersionInfo& version, const std::u16string& name) {
  for (const auto& entry : version.strings) {
    if (entry.first == name) return true;
  }
  return false;
}

// The icon file; 1 (message printed) when it cannot be read or is none.
int readIcon(const std::string& path, std::vector<IconImage>* images) {
  std::FILE* file = cliOpenFile(path.c_str(), "rb");
  if (!file) {
    std::fprintf(stderr, "tolvex-cli build: cannot open the icon '%s'\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() <= extractorImageLimit)
    bytes.insert(bytes.end(), chunk, chunk + got);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    std::fprintf(stderr, "tolvex-cli build: cannot read the icon '%s'\n", path.c_str());
    return 1;
  }
  std::string why;
  if (bytes.size() > extractorImageLimit / 2) {
    why = "it is larger than 4 MB";
  } else if (readIconFile(bytes, images, &why)) {
    return -1;
  }
  std::fprintf(stderr, "tolvex-cli build: '%s' cannot be the package's icon: %s\n", path.c_str(), why.c_str());
  return 1;
}

}  // namespace

int takeResourceOption(int argc, char** argv, int* i, ResourceOptions* options, std::string* message) {
  const char* value = nullptr;
  if (takeOption(argc, argv, i, "--icon", &value)) {
    if (!value || !*value) return refuse(message, "--icon needs an icon file (.ico)");
    options->iconPath = value;
  } else if (takeOption(argc, argv, i, "--file-version", &value)) {
    uint16_t check[4];
    if (!value || !parseVersion(value, check))
      return refuse(message, "--file-version needs a version A.B.C.D (each 0 to 65535)", value);
    options->fileVersion = value;
  } else if (takeOption(argc, argv, i, "--product-version", &value)) {
    uint16_t check[4];
    if (!value || !parseVersion(value, check))
      return refuse(message, "--product-version needs a version A.B.C.D (each 0 to 65535)", value);
    options->productVersion = value;
  } else if (takeOption(argc, argv, i, "--version-string", &value)) {
    if (!value || !std::strchr(value, '=') || *value == '=')
      return refuse(message, "--version-string needs NAME=VALUE, such as ProductName=Example", value);
    options->strings.push_back(value);
  } else if (takeOption(argc, argv, i, "--execution-level", &value)) {
    if (!value || !parseExecutionLevel(value, &options->resources.level))
      return refuse(message, "--execution-level needs asInvoker, highestAvailable or requireAdministrator", value);
  } else {
    return 0;
  }
  return 1;
}

int finishResourceOptions(ResourceOptions* options, std::string* message) {
  PackageResources& resources = options->resources;
  if (!options->iconPath.empty()) {
    int code = readIcon(options->iconPath, &resources.icon);
    if (code >= 0) return code;
  }
  VersionInfo& version = resources.version;
  resources.versionGiven = options->fileVersion || options->productVersion || !options->strings.empty();
  if (!resources.versionGiven) return -1;
  if (options->fileVersion) parseVersion(options->fileVersion, version.fileVersion);
  const char* product = options->productVersion ? options->productVersion : options->fileVersion;
  if (product) parseVersion(product, version.productVersion);
  for (const std::string& entry : options->strings) {
    size_t equals = entry.find('=');
    std::u16string name, value;
    if (!toUtf16(entry.substr(0, equals), &name) || !toUtf16(entry.substr(equals + 1), &value))
      return refuse(message, ("--version-string '" + entry + "' is not valid UTF-8").c_str());
    setString(version, name, value);
  }
  // The numbers as texts too, for what shows the strings (the Details tab's
  // product version).
  std::u16string text;
  if (options->fileVersion && !hasString(version, u"FileVersion") &&
      toUtf16(dottedVersion(version.fileVersion), &text))
    setString(version, u"FileVersion", text);
  if (product && !hasString(version, u"ProductVersion") && toUtf16(dottedVersion(version.productVersion), &text))
    setString(version, u"ProductVersion", text);
  if (writeVersionInfo(version).size() > 0xFFFF)
    return refuse(message, "the version strings are longer than a version resource holds (64 KB)");
  return -1;
}

bool packageImageFor(const ResourceOptions& options, const uint8_t* extractorResource, std::vector<uint8_t>* image) {
  image->clear();
  if (!options.resources.any()) return true;
  std::vector<uint8_t> stub(extractorResource, extractorResource + extractorImageSize);
  scramble(stub.data(), extractorImageSize, getLe32(extractorResource + extractorImageSize));
  std::string why;
  if (buildExtractorImage(stub.data(), extractorImageSize, options.resources, image, &why)) return true;
  std::fprintf(stderr, "tolvex-cli build: cannot give the extractor its icon, version or execution level: %s\n",
               why.c_str());
  return false;
}
