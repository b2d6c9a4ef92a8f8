// History files written by a test's own hand, independent of the program's
// writer: the job header (bytes 8..1767 scrambled under the seed) and one
// plain record per path.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

struct HandJob {
  std::string packageFile, caption, infoText, extractPath, command, password;
  int encrypt = 0, removeAfterRun = 0;
  std::vector<std::string> paths;
  int recordsShortBy = 0;  // bytes cut from the end, to damage the file
};

inline void writeHistoryFile(const std::string& path, const HandJob& job) {
  std::vector<uint8_t> bytes(1768, 0);
  std::memcpy(&bytes[0], "TLVH", 4);
  const uint32_t seed = 0x5EED1234u;
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto putText = [&](size_t at, const std::string& text) { std::memcpy(&bytes[at], text.data(), text.size()); };
  put32(4, seed);
  putText(268, job.packageFile);
  putText(788, job.password);
  put32(852, job.encrypt);
  putText(856, job.caption);
  putText(984, job.infoText);
  putText(1240, job.extractPath);
  putText(1500, job.command);
  put32(1760, job.removeAfterRun);
  put32(1764, static_cast<uint32_t>(job.paths.size()));
  uint32_t state = seed;
  for (size_t i = 8; i < 1768; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] ^= static_cast<uint8_t>(state);
  }
  for (const std::string& file : job.paths) {
    std::vector<uint8_t> record(276, 0);
    std::memcpy(&record[16], file.data(), file.size());
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  bytes.resize(bytes.size() - job.recordsShortBy);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

