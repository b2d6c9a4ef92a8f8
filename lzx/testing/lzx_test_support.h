// Test helpers for the LZX compressor: run a folder through it in memory,
// decode the frames with the project's decoder, wrap them in a one-folder
// cabinet laid out by hand (independent of the cabinet writer), check that
// cabinet with cabextract, and SHA-256.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lzx/lzx_compressor.h"

namespace lzxtest {

struct Frame {
  std::vector<uint8_t> data;
  int uncompressed;
};

struct CompressOutput {
  CompressorResult result = resultOk;
  std::vector<Frame> frames;
  std::vector<uint8_t> stream() const;  // all frames' bytes in order
};

// Compresses `data` as one folder, in 32768-byte chunks. `finderThreads`
// is given to lzxCreateThreaded (-1: the default); a compressor that runs
// with fewer threads than asked fails with resultCreateFailed.
CompressOutput compressFolder(const std::vector<uint8_t>& data, uint32_t windowBits,
                              int finderThreads = -1);
// Compresses several folders with one compressor, resetting in between.
std::vector<CompressOutput> compressFolders(const std::vector<std::vector<uint8_t>>& folders,
                                            uint32_t windowBits, int finderThreads = -1);

// Zero-filling allocation callbacks that keep a tally.
void* countingAlloc(uint32_t size);
void countingFree(void* block);
uint64_t bytesLive();
uint64_t largestLive();
void resetTally();

struct CabFile {
  std::string name;
  uint32_t size;
};

// A cabinet with one LZX folder holding the files in order (their sizes
// must add up to the frames' uncompressed total).
std::vector<uint8_t> buildCabinet(const std::vector<Frame>& frames, uint32_t windowBits,
                                  const std::vector<CabFile>& files);

// Writes the cabinet to a temporary folder, runs `cabextract -t` and
// `cabextract -d`, and compares every extracted file with `contents`.
// Returns an empty string on success, else what went wrong.
std::string checkWithCabextract(const std::vector<uint8_t>& cabinet,
                                const std::vector<CabFile>& files,
                                const std::vector<std::vector<uint8_t>>& contents);

// Decodes the frames with the project's own LZX decoder (unpack/), one data
// block at a time, and compares with `expected`. Empty string on success.
std::string checkWithOwnDecoder(const std::vector<Frame>& frames, uint32_t windowBits,
                                const std::vector<uint8_t>& expected);

// Compress, wrap and check one folder made of the given files, with both
// the project's decoder and cabextract.
std::string roundTrip(const std::vector<std::vector<uint8_t>>& files, uint32_t windowBits);

std::string sha256Hex(const std::vector<uint8_t>& bytes);

// Deterministic test data.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed);
std::vector<uint8_t> textBytes(size_t n, uint32_t seed);
std::vector<uint8_t> x86LikeBytes(size_t n, uint32_t seed);

}  // namespace lzxtest
