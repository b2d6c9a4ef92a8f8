// Writes the seed corpora of the fuzz targets from the project's own
// writers: history files from the history encoder, LZX frames and MSZIP
// blocks from our compressors (in the decoder targets' raw format),
// cabinets of every method, a package tail, and plain inputs for the round
// trips. Run by hand when a format changes; the seeds are kept in the
// source tree (history/fuzz-seeds, unpack/fuzz-seeds/*).
//   fuzz_seeds HISTORY-SEED-DIR UNPACK-SEED-DIR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "history/history_file.h"
#include "lzx/lzx_compressor.h"
#include "mszip/mszip_compressor.h"
#include "package/package_config.h"
#include "support/hostile_cabinets.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A request for 0 bytes becomes 1, because calloc may return null for size 0 and that would look
// like a failed allocation.
void* allocate(uint32_t size) { return std::calloc(1, size ? size : 1); }
void release(void* block) { std::free(block); }

// The target folder must exist, since fopen does not create it. The result of fclose counts as
// well: buffered data may reach the disk only there, so a full disk can first show at that point.
bool save(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
  return ok;
}

Bytes text(size_t lines) {
  std::string s;
  for (size_t i = 0; i < lines; ++i) s += "line " + std::to_string(i * 7 % 1000) + " of the sample text\r\n";
  return Bytes(s.begin(), s.end());
}

// Bytes like those of a program: call instructions (0xE8) among patterns.
Bytes program(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 61 == 0 ? 0xE8 : (i * 131) ^ (i >> 7));
  return b;
}

struct Frame {
  Bytes bytes;
  uint32_t size;
};

// The context is the vector given to lzxCreate. The bytes are copied, so the frames outlive the
// compressor.
int collect(void* context, const uint8_t* data, int compressedSize, int uncompressedSize) {
  static_cast<std::vector<Frame>*>(context)->push_back(
      Frame{Bytes(data, data + compressedSize), static_cast<uint32_t>(uncompressedSize)});
  return 0;
}

// Frames arrive through collect, not through return values. lzxFlush must come before lzxDestroy
// so that pending output is delivered. A failed lzxCreate gives an empty list.
std::vector<Frame> lzxFrames(const Bytes& input, unsigned bits) {
  std::vector<Frame> frames;
  uint32_t maxBlock = 32768, maxOutput = 0;
  LzxCompressor* c = nullptr;
  if (lzxCreate(&maxBlock, LzxConfig{1u << bits, 65536}, allocate, release, &maxOutput, &c, collect, &frames) !=
      resultOk)
    return frames;
  Bytes scratch(32768 + 6144);
  int estimate = 0;
  for (size_t at = 0; at < input.size(); at += 32768) {
    // The last block takes what is left: 70000 bytes are passed as 32768, 32768 and 4464.
    uint32_t n = static_cast<uint32_t>(input.size() - at < 32768 ? input.size() - at : 32768);
    lzxCompressBlock(c, input.data() + at, n, scratch.data(), static_cast<uint32_t>(scratch.size()), &estimate);
  }
  lzxFlush(c);
  lzxDestroy(c);
  return frames;
}

// Unlike the LZX encoder, this one hands back its output from each call. mszipCreate sets
// outputSize, so the buffer can be made only afterwards. A failing block ends the list, keeping
// the frames before it.
std::vector<Frame> mszipFrames(const Bytes& input) {
  std::vector<Frame> frames;
  uint32_t blockSize = 32768, outputSize = 0;
  MszipCompressor* c = nullptr;
  if (mszipCreate(&blockSize, allocate, release, &outputSize, &c) != resultOk) return frames;
  Bytes out(outputSize);
  for (size_t at = 0; at < input.size(); at += 32768) {
    uint32_t n = static_cast<uint32_t>(input.size() - at < 32768 ? input.size() - at : 32768);
    uint32_t length = 0;
    if (mszipCompressBlock(c, input.data() + at, n, out.data(), outputSize, &length) != resultOk) break;
    frames.push_back(Frame{Bytes(out.begin(), out.begin() + length), n});
  }
  mszipDestroy(c);
  return frames;
}

// The decoder targets' raw mode: the mode byte, then each block as 16-bit
// input size, 16-bit output size and its bytes (input sizes below 4,096).
Bytes rawBlocks(uint8_t mode, const std::vector<Frame>& frames) {
  Bytes out = {mode};
  for (const Frame& f : frames) {
    // Stops instead of skipping, because later blocks may refer back to data of the block left
    // out. If the first frame is too large, only the mode byte remains.
    if (f.bytes.size() >= 4096) break;
    hand::add16(out, static_cast<uint32_t>(f.bytes.size()));
    hand::add16(out, f.size);
    out.insert(out.end(), f.bytes.begin(), f.bytes.end());
  }
  return out;
}

// One folder of the frames, one file per input.
Bytes cabinetOf(const std::vector<Frame>& frames, uint16_t compression, const std::vector<uint32_t>& sizes) {
  Bytes data;
  for (const Frame& f : frames) {
    Bytes b = hostile::block(f.bytes, f.size);
    data.insert(data.end(), b.begin(), b.end());
  }
  std::vector<hostile::File> files;
  uint32_t offset = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    files.push_back({sizes[i], offset, 0, "file" + std::to_string(i) + ".txt"});
    // Offsets count uncompressed bytes. For the sizes 1723 and 2000 used in main, the files start
    // at 0 and 1723.
    offset += sizes[i];
  }
  return hostile::cabinet({{0, static_cast<uint16_t>(frames.size()), compression}}, files, data);
}

// The header stores the number of entries and the records follow in order at a fixed size, so
// count and records agree.
Bytes historyFile(const PackageJob& job, const std::vector<FileEntry>& entries, uint32_t seed) {
  Bytes out(historyHeaderSize);
  encodeHistoryHeader(job, seed, static_cast<uint32_t>(entries.size()), out.data());
  for (const FileEntry& e : entries) {
    uint8_t record[historyRecordSize];
    encodeHistoryRecord(e, record);
    out.insert(out.end(), record, record + historyRecordSize);
  }
  return out;
}

// snprintf cuts the text to width - 1 characters and terminates it. Passing it through "%s" keeps
// percent signs in the text from acting as formats.
void fill(char* field, size_t width, const std::string& s) {
  std::snprintf(field, width, "%s", s.c_str());
}

bool historySeeds(const std::string& dir) {
  // &= does not short-circuit, so after one failed save the remaining seeds are still written and
  // the failure is kept.
  bool ok = true;
  PackageJob empty{};
  ok &= save(dir + "/empty-job.tlh", historyFile(empty, {}, 1));

  PackageJob job{};
  fill(job.packageFile, sizeof job.packageFile, "C:\\Packages\\tools.exe");
  fill(job.lastPackageFolder, sizeof job.lastPackageFolder, "C:\\Packages\\");
  fill(job.lastSourceFolder, sizeof job.lastSourceFolder, "C:\\Work\\tools\\");
  fill(job.caption, sizeof job.caption, "Tools setup");
  fill(job.infoText, sizeof job.infoText, "Unpacks the tools and starts their setup.");
  fill(job.extractPath, sizeof job.extractPath, "<TempDir>\\tools");
  fill(job.command, sizeof job.command, "<TempDir>\\tools\\setup.exe /quiet");
  job.removeAfterRun = 1;
  std::vector<FileEntry> entries;
  const char* paths[] = {"C:\\Work\\tools\\setup.exe", "C:\\Work\\tools\\readme.txt", "C:\\Work\\tools\\data.bin"};
  for (int i = 0; i < 3; ++i) {
    FileEntry e{};
    e.iconIndex = i;
    e.size = 1000u * (i + 1);
    e.lastWriteTime = FileTime64{0xD53A1000u + i, 0x01DA0000u};
    fill(e.path, sizeof e.path, paths[i]);
    entries.push_back(e);
  }
  ok &= save(dir + "/three-files.tlh", historyFile(job, entries, 0x12345678));

  PackageJob widest = job;
  widest.encrypt = 1;
  fill(widest.caption, sizeof widest.caption, std::string(sizeof widest.caption - 1, 'c'));
  fill(widest.infoText, sizeof widest.infoText, std::string(sizeof widest.infoText - 1, 'i'));
  fill(widest.extractPath, sizeof widest.extractPath, "<WinDisk>\\" + std::string(sizeof widest.extractPath - 11, 'p'));
  fill(widest.command, sizeof widest.command, std::string(sizeof widest.command - 1, 'r'));
  FileEntry longPath{};
  fill(longPath.path, sizeof longPath.path, "D:\\" + std::string(sizeof longPath.path - 4, 'n'));
  ok &= save(dir + "/widest-encrypted.tlh", historyFile(widest, {longPath}, 0xFFFFFFFFu));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds HISTORY-SEED-DIR UNPACK-SEED-DIR\n");
    return 2;
  }
  std::string unpack = argv[2];
  bool ok = historySeeds(argv[1]);

  // `repetitive` is 86670 bytes and so spans three 32 KB blocks, which exercises matches across
  // block borders. `code` fits in one block.
  Bytes small = text(60), repetitive = text(3000), code = program(3000);
  for (unsigned bits : {15u, 17u, 21u}) {
    // The window bits go above the lowest bit: 15, 17 and 21 give the modes 0, 4 and 12.
    uint8_t mode = static_cast<uint8_t>((bits - 15) << 1);  // even: raw blocks
    std::string tag = std::to_string(bits);
    ok &= save(unpack + "/lzx/text-" + tag + ".bin", rawBlocks(mode, lzxFrames(repetitive, bits)));
    ok &= save(unpack + "/lzx/program-" + tag + ".bin", rawBlocks(mode, lzxFrames(code, bits)));
  }
  Bytes made = {13};  // odd: a folder made by the test writer
  for (int i = 0; i < 64; ++i) made.push_back(static_cast<uint8_t>(i * 37 + 11));
  ok &= save(unpack + "/lzx/made.bin", made);
  ok &= save(unpack + "/inflate/text.bin", rawBlocks(0, mszipFrames(repetitive)));
  ok &= save(unpack + "/inflate/program.bin", rawBlocks(0, mszipFrames(code)));
  // The same 64 pattern bytes are used again; only the mode byte in front changes for the other
  // decoder.
  made[0] = 1;
  ok &= save(unpack + "/inflate/made.bin", made);

  // `head` is a copy, so the body can be appended to it directly. It holds the leading bytes that
  // the round-trip target reads before the data.
  auto roundTrip = [&](Bytes head, const Bytes& body) {
    head.insert(head.end(), body.begin(), body.end());
    return head;
  };
  ok &= save(unpack + "/lzx-round-trip/text.bin", roundTrip({6, 2}, small));
  ok &= save(unpack + "/lzx-round-trip/program.bin", roundTrip({0, 0}, Bytes(code.begin(), code.begin() + 1500)));
  ok &= save(unpack + "/mszip-round-trip/text.bin", roundTrip({1}, small));
  ok &= save(unpack + "/mszip-round-trip/program.bin", roundTrip({0}, Bytes(code.begin(), code.begin() + 1500)));

  Bytes both = small;
  both.insert(both.end(), code.begin(), code.begin() + 2000);
  // Must match how `both` was joined: the text first, then 2000 program bytes.
  std::vector<uint32_t> sizes = {static_cast<uint32_t>(small.size()), 2000};
  // The cabinet's compression field holds the type 3 for LZX in its low byte and the window bits
  // in the high byte, giving 0x1003. The 16 must be the window the frames were compressed with.
  Bytes lzxCab = cabinetOf(lzxFrames(both, 16), static_cast<uint16_t>(3 | 16 << 8), sizes);
  ok &= save(unpack + "/cabinet/lzx.cab", lzxCab);
  ok &= save(unpack + "/cabinet/mszip.cab", cabinetOf(mszipFrames(both), 1, sizes));
  ok &= save(unpack + "/cabinet/three-folders.cab", hostile::manyFolders(3, 40));
  hand::Options neighbours;
  neighbours.previousCabinet = "part1.cab";
  neighbours.nextCabinet = "part3.cab";
  neighbours.nextDisk = "Disk 3";
  neighbours.headerReserve = 20;
  neighbours.dataReserve = 4;
  neighbours.blockSize = 100;
  ok &= save(unpack + "/cabinet/reserves-and-neighbours.cab",
             hand::cabinet({{"a.txt", "first file"}, {"sub\\b.txt", std::string(250, 'b')}}, neighbours));

  // The package target's input: the image CRC (not checked there), the
  // configuration block and the cabinet.
  PackageJob job{};
  fill(job.caption, sizeof job.caption, "Seed package");
  fill(job.extractPath, sizeof job.extractPath, "<TempDir>\\seed");
  // file0.txt is the name cabinetOf gives the first file, so the command refers to a file that is
  // in the cabinet.
  fill(job.command, sizeof job.command, "file0.txt");
  // Built at the largest size first, because the real length is known only from
  // buildPackageConfig. The buffer is then cut to that length, so the cabinet follows the
  // configuration without a gap. The four bytes in front stay zero.
  Bytes tail(4 + packageConfigMaxSize);
  uint32_t configSize = buildPackageConfig(job, sizes[0] + sizes[1], 99, tail.data() + 4);
  tail.resize(4 + configSize);
  tail.insert(tail.end(), lzxCab.begin(), lzxCab.end());
  ok &= save(unpack + "/package/lzx-package.bin", tail);
  return ok ? 0 : 1;
}
