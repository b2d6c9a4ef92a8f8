// tolvex-cli info PKG: the package's settings, sizes, CRC state and file
// list.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/package_input.h"
#include "cli/resource_info.h"
#include "cli/text_convert.h"
#include "cli/verbs.h"

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: tolvex-cli info PKG [--password-stdin | --password-env NAME]\n"
               "Shows a package's settings, sizes, CRC state and, when its cabinet can be read\n"
               "(an encrypted one needs the password), the cabinet's folders and files.\n"
               "PKG may also be a plain cabinet file.\n");
}

const char* methodName(uint16_t compression) {
  switch (compression & 0x0F) {
    case 0: return "stored";
    case 1: return "MSZIP";
    case 2: return "Quantum";
    case 3: return "LZX";
  }
  return "unknown";
}

void printCabinet(const Cabinet& cabinet, const PackageInfo& info) {
  const CabinetHeader& h = cabinet.header;
  std::printf("cabinet:          %u bytes at offset %u, %u bytes after it\n", h.cabinetSize, info.cabinetOffset,
              info.cabinetAvailable - h.cabinetSize);
  std::printf("                  version %u.%u, set %u, index %u, %u folder(s), %u file(s)\n", h.versionMajor,
              h.versionMinor, h.setId, h.cabinetIndex, h.folderCount, h.fileCount);
  if (h.flags & cabFlagReserve)
    std::printf("                  reserves: header %u, folder %u, data %u\n", h.headerReserve, h.folderReserve,
                h.dataReserve);
  if (h.flags & cabFlagPrevious) std::printf("                  previous: %s (%s)\n", h.previousCabinet, h.previousDisk);
  if (h.flags & cabFlagNext) std::printf("                  next: %s (%s)\n", h.nextCabinet, h.nextDisk);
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
    char attributes[5] = {f.attributes & 0x01 ? 'R' : '-', f.attributes & 0x02 ? 'H' : '-',
                          f.attributes & 0x04 ? 'S' : '-', f.attributes & 0x20 ? 'A' : '-', 0};
    // As extract reads it: UTF-8 when marked so, else Windows-1252 (the
    // system's ANSI code page on Windows).
    std::string name;
    if (!decodeStoredName(f.name, (f.attributes & cabFileNameIsUtf8) != 0, defaultCodePage, &name)) name = f.name;
    std::printf("  %10u  %04u-%02u-%02u %02u:%02u:%02u  %s  %s\n", f.size, 1980 + (f.date >> 9), (f.date >> 5) & 15,
                f.date & 31, f.time >> 11, (f.time >> 5) & 63, (f.time & 31) * 2, attributes, name.c_str());
  }
  std::printf("  %10llu  in %u file(s)\n", static_cast<unsigned long long>(sum), h.fileCount);
}

}  // namespace

int runInfoVerb(int argc, char** argv) {
  const char* path = nullptr;
  PasswordOption password;
  int parsed = parsePackageArguments(argc, argv, "info", usage, &path, &password, nullptr);
  if (parsed >= 0) return parsed;
  PackageInput input;
  if (!openPackageInput(path, &input)) return verbFailed;
  const PackageInfo& info = input.info;
  std::printf("%s          %s, %u bytes\n", input.bareCabinet ? "file:   " : "package:", path, input.source.size);
  if (input.bareCabinet) {
    int code = openPackageCabinetFor(&input, password, "info");
    if (code != verbOk) return code;
    printCabinet(input.cabinet, info);
    return verbOk;
  }
  if (input.status == packageTooShort || input.status == packageReadFailed) {
    std::printf("state:            %s\n", packageStatusText(input.status));
    return verbFailed;
  }
  std::printf("image CRC-32:     stored %08X, computed %08X: %s\n", info.imageCrcStored, info.imageCrcComputed,
              info.imageCrcStored == info.imageCrcComputed ? "sound" : "DAMAGED");
  bool configSound = input.status == packageOk || (input.status == packageImageDamaged && info.cabinetOffset != 0);
  std::printf("config CRC-32:    stored %08X, computed %08X: %s\n", info.configCrcStored, info.configCrcComputed,
              configSound ? "sound" : "DAMAGED");
  if (!configSound) return verbFailed;
  std::printf("caption:          %s\n", info.caption);
  std::printf("info text:        %s\n", info.infoText);
  std::printf("extract to:       %s\n", info.extractPath);
  std::printf("command:          %s\n", info.command);
  std::printf("encrypted:        %s\n", info.encrypted ? "yes" : "no");
  std::printf("remove after run: %s\n", info.removeAfterRun ? "yes" : "no");
  std::printf("total size:       %u bytes\n", info.totalSize);
  printPackageResources(input.source, info);
  if (info.encrypted && !password.fromStdin && !password.environment) {
    std::printf("cabinet:          %u bytes at offset %u, encrypted (give a password to list its files)\n",
                info.cabinetAvailable, info.cabinetOffset);
    return input.status == packageOk ? verbOk : verbFailed;
  }
  int code = openPackageCabinetFor(&input, password, "info");
  if (code != verbOk) return code;
  printCabinet(input.cabinet, info);
  return input.status == packageOk ? verbOk : verbFailed;
}
