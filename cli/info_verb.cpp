// tolvex-cli info PKG: the package's settings, sizes, CRC state and file
// list, as text or (--json) as one JSON object with the same facts.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/json_text.h"
#include "cli/package_arguments.h"
#include "cli/printable_text.h"
#include "cli/resource_info.h"
#include "cli/text_convert.h"
#include "cli/verbs.h"

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: tolvex-cli info PKG [--password-stdin | --password-env NAME] [--codepage N]\n"
               "                           [--json]\n"
               "Shows a package's settings, sizes, CRC state and, when its cabinet can be read\n"
               "(an encrypted one needs the password), the cabinet's folders and files.\n"
               "PKG may also be a plain cabinet file. The package's texts, and names not\n"
               "marked as UTF-8, are read in the code page N (default: Windows-1252, or the\n"
               "system's ANSI code page on Windows) and printed as UTF-8. --json prints the\n"
               "same facts as one JSON object.\n");
}

// The low four bits hold the method and the bits above them its parameters, so they are masked off
// first: 0x1503 gives 3, "LZX". Values 4 to 15 fall through to "unknown".
const char* methodName(uint16_t compression) {
  switch (compression & 0x0F) {
    case 0: return "stored";
    case 1: return "MSZIP";
    case 2: return "Quantum";
    case 3: return "LZX";
  }
  return "unknown";
}

// Bytes of the package in its code page as UTF-8; bytes that do not decode
// there are shown as Windows-1252, so that the output is always UTF-8.
std::string readable(const char* bytes, unsigned codePage) {
  std::string text;
  return ansiToUtf8(bytes, codePage, &text) ? text : windows1252ToUtf8(bytes);
}

std::string fileName(const CabinetFile& f, unsigned codePage) {
  std::string name;
  if (!decodeStoredName(f.name, (f.attributes & cabFileNameIsUtf8) != 0, codePage, &name))
    name = windows1252ToUtf8(f.name);
  return name;
}

std::string fileDate(const CabinetFile& f, char between) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u%c%02u:%02u:%02u", 1980 + (f.date >> 9), (f.date >> 5) & 15,
                f.date & 31, between, f.time >> 11, (f.time >> 5) & 63, (f.time & 31) * 2);
  return text;
}

std::string fileAttributes(const CabinetFile& f) {
  return {f.attributes & 0x01 ? 'R' : '-', f.attributes & 0x02 ? 'H' : '-', f.attributes & 0x04 ? 'S' : '-',
          f.attributes & 0x20 ? 'A' : '-'};
}

void printCabinet(const Cabinet& cabinet, const PackageInfo& info, unsigned codePage) {
  const CabinetHeader& h = cabinet.header;
  std::printf("cabinet:          %u bytes at offset %u, %u bytes after it\n", h.cabinetSize, info.cabinetOffset,
              info.cabinetAvailable - h.cabinetSize);
  std::printf("                  version %u.%u, set %u, index %u, %u folder(s), %u file(s)\n", h.versionMajor,
              h.versionMinor, h.setId, h.cabinetIndex, h.folderCount, h.fileCount);
  if (h.flags & cabFlagReserve)
    std::printf("                  reserves: header %u, folder %u, data %u\n", h.headerReserve, h.folderReserve,
                h.dataReserve);
  // Names and texts of the package are printed escaped where they hold
  // control characters (printable_text.h); JSON escapes them its own way.
  if (h.flags & cabFlagPrevious)
    std::printf("                  previous: %s (%s)\n", printableText(h.previousCabinet).c_str(),
                printableText(h.previousDisk).c_str());
  if (h.flags & cabFlagNext)
    std::printf("                  next: %s (%s)\n", printableText(h.nextCabinet).c_str(),
                printableText(h.nextDisk).c_str());
  for (uint32_t i = 0; i < h.folderCount; ++i) {
    const CabinetFolder& f = cabinet.folders[i];
    std::printf("folder %u:         %s", i, methodName(f.compression));
    if ((f.compression & 0x0F) == 3) std::printf(" window 2^%u", (f.compression >> 8) & 0x1F);
    std::printf(", %u data block(s)\n", f.blockCount);
  }
  std::printf("files:\n");
  uint64_t sum = 0;
  for (uint32_t i = 0; i < h.fileCount; ++i) {
    const CabinetFile& f = cabinet.files[i];
    sum += f.size;
    std::printf("  %10u  %s  %s  %s\n", f.size, fileDate(f, ' ').c_str(), fileAttributes(f).c_str(),
                printableText(fileName(f, codePage)).c_str());
  }
  std::printf("  %10llu  in %u file(s)\n", static_cast<unsigned long long>(sum), h.fileCount);
}

void jsonCabinet(JsonText& json, const Cabinet& cabinet, const PackageInfo& info, unsigned codePage) {
  const CabinetHeader& h = cabinet.header;
  json.beginObject("cabinet");
  json.number("size", h.cabinetSize);
  json.number("offset", info.cabinetOffset);
  json.number("bytesAfter", info.cabinetAvailable - h.cabinetSize);
  json.string("version", std::to_string(h.versionMajor) + "." + std::to_string(h.versionMinor));
  json.number("setId", h.setId);
  json.number("index", h.cabinetIndex);
  if (h.flags & cabFlagReserve) {
    json.beginObject("reserves");
    json.number("header", h.headerReserve);
    json.number("folder", h.folderReserve);
    json.number("data", h.dataReserve);
    json.endObject();
  }
  if (h.flags & cabFlagPrevious) {
    json.string("previous", readable(h.previousCabinet, codePage));
    json.string("previousDisk", readable(h.previousDisk, codePage));
  }
  if (h.flags & cabFlagNext) {
    json.string("next", readable(h.nextCabinet, codePage));
    json.string("nextDisk", readable(h.nextDisk, codePage));
  }
  json.beginArray("folders");
  for (uint32_t i = 0; i < h.folderCount; ++i) {
    const CabinetFolder& f = cabinet.folders[i];
    json.beginObject();
    json.string("method", methodName(f.compression));
    if ((f.compression & 0x0F) == 3) json.number("window", (f.compression >> 8) & 0x1F);
    json.number("dataBlocks", f.blockCount);
    json.endObject();
  }
  json.endArray();
  json.beginArray("files");
  for (uint32_t i = 0; i < h.fileCount; ++i) {
    const CabinetFile& f = cabinet.files[i];
    json.beginObject();
    json.string("name", fileName(f, codePage));
    json.number("size", f.size);
    json.string("modified", fileDate(f, 'T'));
    json.string("attributes", fileAttributes(f));
    json.number("folder", f.folderIndex);
    json.endObject();
  }
  json.endArray();
  json.endObject();
}

// Prints what is known so far and returns `code`.
int finish(JsonText* json, int code) {
  if (json) {
    json->endObject();
    std::printf("%s\n", json->text().c_str());
  }
  return code;
}

}  // namespace

int runInfoVerb(int argc, char** argv) {
  PackageArguments arguments;
  int parsed = parsePackageVerbArguments(argc, argv, "info", usage, takesCodePage | takesJson, &arguments);
  if (parsed >= 0) return parsed;
  const char* path = arguments.packages[0].c_str();
  const PasswordOption& password = arguments.password;
  const unsigned page = arguments.codePage;
  JsonText document;
  JsonText* json = arguments.json ? &document : nullptr;
  PackageInput input;
  if (!openPackageInput(path, "info", &input)) return verbFailed;
  const PackageInfo& info = input.info;
  if (json) {
    json->beginObject();
    json->string("path", path);
    json->string("kind", input.bareCabinet ? "cabinet" : "package");
    json->number("size", input.source.size);
  } else {
    std::printf("%s          %s, %u bytes\n", input.bareCabinet ? "file:   " : "package:", path, input.source.size);
  }
  if (input.bareCabinet) {
    int code = openPackageCabinetFor(&input, password, "info");
    if (code != verbOk) return finish(json, code);
    if (json) jsonCabinet(*json, input.cabinet, info, page);
    else printCabinet(input.cabinet, info, page);
    return finish(json, verbOk);
  }
  if (input.status == packageTooShort || input.status == packageReadFailed) {
    if (json) json->string("state", packageStatusText(input.status));
    else std::printf("state:            %s\n", packageStatusText(input.status));
    return finish(json, verbFailed);
  }
  bool imageSound = info.imageCrcStored == info.imageCrcComputed;
  bool configSound = input.status == packageOk || (input.status == packageImageDamaged && info.cabinetOffset != 0);
  char crcs[2][80];
  std::snprintf(crcs[0], sizeof crcs[0], "stored %08X, computed %08X: %s", info.imageCrcStored,
                info.imageCrcComputed, imageSound ? "sound" : "DAMAGED");
  std::snprintf(crcs[1], sizeof crcs[1], "stored %08X, computed %08X: %s", info.configCrcStored,
                info.configCrcComputed, configSound ? "sound" : "DAMAGED");
  if (json) {
    json->beginObject("imageCrc");
    json->number("stored", info.imageCrcStored);
    json->number("computed", info.imageCrcComputed);
    json->boolean("sound", imageSound);
    json->endObject();
    json->beginObject("configCrc");
    json->number("stored", info.configCrcStored);
    json->number("computed", info.configCrcComputed);
    json->boolean("sound", configSound);
    json->endObject();
  } else {
    std::printf("image CRC-32:     %s\n", crcs[0]);
    std::printf("config CRC-32:    %s\n", crcs[1]);
  }
  if (!configSound) return finish(json, verbFailed);
  if (json) {
    json->string("caption", readable(info.caption, page));
    json->string("infoText", readable(info.infoText, page));
    json->string("extractTo", readable(info.extractPath, page));
    json->string("command", readable(info.command, page));
    json->boolean("encrypted", info.encrypted != 0);
    json->boolean("removeAfterRun", info.removeAfterRun != 0);
    json->number("totalSize", info.totalSize);
  } else {
    std::printf("caption:          %s\n", printableText(readable(info.caption, page)).c_str());
    std::printf("info text:        %s\n", printableText(readable(info.infoText, page)).c_str());
    std::printf("extract to:       %s\n", printableText(readable(info.extractPath, page)).c_str());
    std::printf("command:          %s\n", printableText(readable(info.command, page)).c_str());
    std::printf("encrypted:        %s\n", info.encrypted ? "yes" : "no");
    std::printf("remove after run: %s\n", info.removeAfterRun ? "yes" : "no");
    std::printf("total size:       %u bytes\n", info.totalSize);
  }
  printPackageResources(input.source, info, json);
  const int sound = input.status == packageOk ? verbOk : verbFailed;
  if (info.encrypted && !password.fromStdin && !password.environment) {
    if (json) {
      json->beginObject("cabinet");
      json->number("size", info.cabinetAvailable);
      json->number("offset", info.cabinetOffset);
      json->boolean("encrypted", true);
      json->endObject();
    } else {
      std::printf("cabinet:          %u bytes at offset %u, encrypted (give a password to list its files)\n",
                  info.cabinetAvailable, info.cabinetOffset);
    }
    return finish(json, sound);
  }
  int code = openPackageCabinetFor(&input, password, "info");
  if (code != verbOk) return finish(json, code);
  if (json) jsonCabinet(*json, input.cabinet, info, page);
  else printCabinet(input.cabinet, info, page);
  return finish(json, sound);
}
