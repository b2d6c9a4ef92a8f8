// writePackage from a program without the extractor resource: it must fail,
// delete the temporary cabinet and leave no incomplete package behind.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "package/package_writer.h"

TEST(WritePackageWithoutResource, FailsDeletesTheCabinetAndTheIncompletePackage) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  std::string base = std::string(temp) + "tolvex-nores-" + std::to_string(GetCurrentProcessId());
  std::string cab = base + ".tmp", pkg = base + ".exe";
  FILE* f = std::fopen(cab.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("cabinet", f);
  std::fclose(f);

  std::vector<uint8_t> buffer(43012);
  PackageJob job{};
  EXPECT_EQ(writePackage(job, cab.c_str(), pkg.c_str(), 7, buffer.data()), 0u);
  EXPECT_EQ(GetFileAttributesA(cab.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(pkg.c_str()), INVALID_FILE_ATTRIBUTES);
}
