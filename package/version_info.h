// The VERSIONINFO resource: the fixed file and product versions and the
// string table that Explorer's Details tab shows, written for a package
// and read back for tolvex-cli info. Portable; texts are UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct VersionInfo {
  uint16_t fileVersion[4] = {0, 0, 0, 0};
  uint16_t productVersion[4] = {0, 0, 0, 0};
  // NAME=VALUE pairs (CompanyName, FileDescription, ProductName, ...), in order.
  std::vector<std::pair<std::u16string, std::u16string>> strings;
};

// The resource's bytes: VS_VERSIONINFO with the fixed information of an
// application, one string table for U.S. English in Unicode (040904B0) and
// the translation that names it.
std::vector<uint8_t> writeVersionInfo(const VersionInfo& info);

// A version's four numbers as "A.B.C.D".
std::string dottedVersion(const uint16_t version[4]);

// Reads a VS_VERSIONINFO resource: the fixed versions and the strings of
// every string table. False when it is not one or is damaged.
bool readVersionInfo(const std::vector<uint8_t>& data, VersionInfo* info);
