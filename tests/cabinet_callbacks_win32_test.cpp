// The builder's cabinet-writer callbacks on real files under Wine: the open
// flags and permissions, positions, error details, temporary names, source
// information and the progress sum.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "package/cabinet_callbacks_win32.h"
#include "support/win32_files.h"

namespace {

// Drives the callbacks on real files and checks both their return values and the detail they store
// through the int pointer. builderOpen and builderOpenInfo hand out a handle, or -1, and the read,
// write, seek and close callbacks take that handle. The fixture gives each of its tests a new
// folder and removes it afterwards, so a test closes its handles before it ends. The status and
// next-cabinet tests at the end need no files and work on structures alone.
class CabinetCallbacks : public ::testing::Test {
 protected:
  void SetUp() override { folder = testfiles::makeTempFolder("tolvex-callbacks"); }
  void TearDown() override { testfiles::removeFolder(folder); }
  std::string folder;
};

// Zero bytes read also counts as readable, because a file just created or truncated is at its end
// at once. Only a negative result means that the handle lacks read access.
bool canRead(CabinetHandle handle) {
  char byte;
  int detail = 0;
  return builderRead(handle, &byte, 1, &detail, nullptr) >= 0;
}

bool canWrite(CabinetHandle handle) {
  int detail = 0;
  return builderWrite(handle, "w", 1, &detail, nullptr) == 1;
}

}  // namespace

TEST_F(CabinetCallbacks, OpenFollowsTheFlagsAndPermission) {
  struct Case {
    // The rows show the bits at work: 0x0100 creates a missing file, 0x0200 empties an existing
    // one, and 0x0400 together with 0x0100 refuses an existing one. 0x8302 is 0x8000 + 0x0200 +
    // 0x0100 + 0x0002.
    int flags;
    bool existing;
    bool opens;
    bool readable, writable;
    size_t sizeAfterOpen;  // of the 5-byte file, when it opens
  };
  const Case cases[] = {
      {0x0000, true, true, true, false, 5},      // read only, existing file only
      {0x0000, false, false, false, false, 0},
      {0x0001, true, true, false, true, 5},      // write only
      {0x0002, true, true, true, true, 5},       // read and write
      {0x8302, true, true, true, true, 0},       // the cabinet file: created empty over an old one
      {0x8302, false, true, true, true, 0},
      {0x8502, true, false, false, false, 0},    // staging files: new only
      {0x8502, false, true, true, true, 0},
      {0x0102, true, true, true, true, 5},       // open, or create when missing
      {0x0102, false, true, true, true, 0},
      {0x0302, true, true, true, true, 0},       // truncate wins over "new only"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << (c.existing ? " existing" : " missing"));
    std::string path = folder + "f.bin";
    // Every case uses the same path, so what the previous case left is removed before the file is
    // set up again.
    DeleteFileA(path.c_str());
    if (c.existing) testfiles::writeBytes(path, {1, 2, 3, 4, 5});
    int detail = 0;
    CabinetHandle handle = builderOpen(path.c_str(), c.flags, 0x0180, &detail, nullptr);
    ASSERT_EQ(handle != -1, c.opens);
    if (!c.opens) {
      // A missing file (0x0000) and an existing one refused by 0x8502 both give 2, so the detail
      // does not tell the two causes apart.
      EXPECT_EQ(detail, 2);
      continue;
    }
    // The size is taken before the write probe, which would make an empty file one byte long. The
    // file is still open here, and permission 0x0180 lets it be read meanwhile.
    EXPECT_EQ(testfiles::readBytes(path).size(), c.sizeAfterOpen);
    EXPECT_EQ(canRead(handle), c.readable);
    EXPECT_EQ(canWrite(handle), c.writable);
    EXPECT_EQ(builderClose(handle, &detail, nullptr), 0);
  }
}

TEST_F(CabinetCallbacks, AppendFlagMovesToTheEndAndPermissionSharesTheFile) {
  std::string path = folder + "f.bin";
  testfiles::writeBytes(path, {1, 2, 3});
  int detail = 0;
  CabinetHandle handle = builderOpen(path.c_str(), 0x0002 | 0x0008, 0x0100, &detail, nullptr);
  ASSERT_NE(handle, -1);
  // No seek comes first: the byte lands after the three existing ones only because the open moved
  // the position, as the contents show after the close.
  EXPECT_TRUE(canWrite(handle));
  // Others may read while it is open (0x0100) but not write (no 0x0080).
  HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // The reader has to offer FILE_SHARE_WRITE itself, since the builder's handle has write access;
  // without it the open would fail whatever the builder shares.
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  // This handle shares both reading and writing, so a refusal can only come from what the
  // builder's handle shares.
  HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  builderClose(handle, &detail, nullptr);
  EXPECT_EQ(testfiles::readBytes(path), (std::vector<uint8_t>{1, 2, 3, 'w'}));

  handle = builderOpen(path.c_str(), 0x0000, 0x0000, &detail, nullptr);
  ASSERT_NE(handle, -1);
  HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE);  // no sharing without permission bits
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  builderClose(handle, &detail, nullptr);
}

TEST_F(CabinetCallbacks, SeekReadWriteCloseAndDeleteReportTheirFailures) {
  std::string path = folder + "f.bin";
  testfiles::writeBytes(path, std::vector<uint8_t>(100, 7));
  int detail = 0;
  CabinetHandle handle = builderOpen(path.c_str(), 0x0002, 0x0180, &detail, nullptr);
  ASSERT_NE(handle, -1);
  // The third argument is the origin: 0 the start, 1 the current position, 2 the end. In the
  // 100-byte file that gives 10, then 10 + 5 = 15, then 100 - 20 = 80.
  EXPECT_EQ(builderSeek(handle, 10, 0, &detail, nullptr), 10);
  EXPECT_EQ(builderSeek(handle, 5, 1, &detail, nullptr), 15);
  EXPECT_EQ(builderSeek(handle, -20, 2, &detail, nullptr), 80);
  detail = 0;
  EXPECT_EQ(builderSeek(handle, -1, 0, &detail, nullptr), -1);
  EXPECT_EQ(detail, 0);  // seek writes no detail
  builderClose(handle, &detail, nullptr);

  // A handle value that was real and is now closed makes the calls below fail. No other handle may
  // be opened before they are done, because Windows can give the same value out again.
  HANDLE closed = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  CloseHandle(closed);
  CabinetHandle stale = reinterpret_cast<CabinetHandle>(closed);
  char buffer[4];
  detail = 0;
  EXPECT_EQ(builderRead(stale, buffer, 4, &detail, nullptr), -1);
  EXPECT_EQ(detail, 9);
  detail = 0;
  EXPECT_EQ(builderWrite(stale, buffer, 4, &detail, nullptr), -1);
  EXPECT_EQ(detail, 9);
  detail = 0;
  EXPECT_EQ(builderClose(stale, &detail, nullptr), -1);
  EXPECT_EQ(detail, 9);
  EXPECT_EQ(builderDelete(path.c_str(), &detail, nullptr), 0);
  detail = 0;
  EXPECT_EQ(builderDelete(path.c_str(), &detail, nullptr), -1);
  EXPECT_EQ(detail, 2);
}

TEST_F(CabinetCallbacks, TemporaryNamesAreFreeMrvNamesInTheTemporaryFolder) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  char name[256];
  ASSERT_EQ(builderTempName(name, sizeof name, nullptr), 1);
  // GetTempPathA returns the folder with its closing backslash, so the file name starts right at
  // strlen(temp).
  EXPECT_EQ(std::strncmp(name, temp, std::strlen(temp)), 0);
  EXPECT_EQ(std::strncmp(name + std::strlen(temp), "mrv", 3), 0) << name;
  EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);  // free for the writer
  char second[256];
  ASSERT_EQ(builderTempName(second, sizeof second, nullptr), 1);
  // A buffer too small for the name is refused.
  char tiny[8];
  EXPECT_EQ(builderTempName(tiny, sizeof tiny, nullptr), 0);
}

TEST_F(CabinetCallbacks, OpenInfoGivesLocalDosTimeAndTheFourAttributes) {
  std::string path = folder + "info.txt";
  testfiles::writeBytes(path, {1, 2, 3});
  // The third value is the day of the week, which SystemTimeToFileTime ignores: this is 4 March
  // 2021, 05:06:08. The second is even because DOS times count in steps of two.
  SYSTEMTIME local{2021, 3, 4, 4, 5, 6, 8, 0};
  FILETIME localTime, utc;
  SystemTimeToFileTime(&local, &localTime);
  // File times are stored in UTC. Converting from local time first makes the expected values the
  // same in every time zone.
  LocalFileTimeToFileTime(&localTime, &utc);
  // The time is set before the attributes, since a read-only file could no longer be opened for
  // writing.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  SetFileTime(file, nullptr, nullptr, &utc);
  CloseHandle(file);
  // Read-only last: Wine keeps the hidden bit in an extended attribute of the
  // Unix file, which a user other than root cannot write once the file is
  // read-only, so setting all four at once loses the hidden bit there.
  const DWORD hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), hidden));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), hidden | FILE_ATTRIBUTE_READONLY));
  ASSERT_EQ(GetFileAttributesA(path.c_str()) & 0x23, 0x23u);  // the source has the three bits

  uint16_t date = 0, time = 0, attributes = 0;
  int detail = 0;
  CabinetHandle handle = builderOpenInfo(path.c_str(), &date, &time, &attributes, &detail, nullptr);
  ASSERT_NE(handle, -1);
  // 41 years since 1980, month 3 and day 4 give 20992 + 96 + 4 = 21092. The time below is 10240 +
  // 192 + 4 = 10436.
  EXPECT_EQ(date, ((2021 - 1980) << 9) | (3 << 5) | 4);
  EXPECT_EQ(time, (5 << 11) | (6 << 5) | (8 / 2));
  EXPECT_EQ(attributes, 0x01 | 0x02 | 0x20);  // the temporary bit is dropped
  char buffer[8];
  // The handle from builderOpenInfo works with builderRead, and asking for 8 bytes of a 3-byte
  // file returns 3, not an error.
  EXPECT_EQ(builderRead(handle, buffer, sizeof buffer, &detail, nullptr), 3);
  EXPECT_EQ(builderClose(handle, &detail, nullptr), 0);
  // Windows does not delete a read-only file, so the bit is cleared before TearDown removes the
  // folder.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);

  EXPECT_EQ(builderOpenInfo((folder + "missing").c_str(), &date, &time, &attributes, &detail, nullptr), -1);
}

namespace {

// stopAt is the zero-based index of the call that answers "stop"; the default is never reached.
struct ProgressCalls {
  std::vector<uint32_t> totals;
  size_t stopAt = SIZE_MAX;
};

// The total is stored before the comparison, so size() - 1 is the index of the present call.
int recordProgress(void* argument, uint32_t done) {
  ProgressCalls& calls = *static_cast<ProgressCalls*>(argument);
  calls.totals.push_back(done);
  return calls.totals.size() - 1 == calls.stopAt ? 1 : 0;
}

}  // namespace

TEST(BuilderStatus, SumsTheUncompressedBytesAndPassesAStopOn) {
  ProgressCalls calls;
  BuildProgress progress{recordProgress, &calls, 0};
  EXPECT_EQ(builderStatus(statusFileData, 0, 32768, &progress), 0);     // input block taken
  EXPECT_EQ(builderStatus(statusFileData, 9000, 0, &progress), 0);      // block delivered
  EXPECT_EQ(builderStatus(statusFileData, 0, 1000, &progress), 0);
  EXPECT_EQ(builderStatus(statusFolderCopy, 5000, 9000, &progress), 0);  // counts not added
  EXPECT_EQ(builderStatus(statusCabinetDone, 0, 12000, &progress), 0);   // charges nothing
  // Each status call reports, even when it adds nothing: 32768, unchanged after the delivered
  // block, then 32768 + 1000 = 33768 three times.
  EXPECT_EQ(calls.totals, (std::vector<uint32_t>{32768, 32768, 33768, 33768, 33768}));
  // Five calls are recorded, so index 5 is the next one. The callback's 1 must come back from
  // builderStatus as -1.
  calls.stopAt = calls.totals.size();
  EXPECT_EQ(builderStatus(statusFolderCopy, 1, 2, &progress), -1);

  // Without a callback the bytes are still summed and the answer is to go on.
  BuildProgress silent{nullptr, nullptr, 0};
  EXPECT_EQ(builderStatus(statusFileData, 0, 100, &silent), 0);
  EXPECT_EQ(silent.total, 100u);
}

TEST(BuilderNextCabinet, AppendsAnUnderscore) {
  CabinetParameters next{};
  std::strcpy(next.cabinetName, "mrv1A.tmp");
  EXPECT_EQ(builderNextCabinet(&next, 0, nullptr), 1);
  // The name is changed in place, so the buffer needs room for one more character and the
  // terminator.
  EXPECT_STREQ(next.cabinetName, "mrv1A.tmp_");
  EXPECT_EQ(builderFilePlaced(&next, "x", 1, 0, nullptr), 0);
}
