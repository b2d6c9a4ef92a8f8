// Our decoders on cabinets from the cabinet writer with the real compressors
// (stored, MSZIP, LZX with windows 2^15 to 2^21): every folder, decoded block
// by block with an independent cabinet parser, gives each file's bytes, and
// cabextract extracts the same files from the same cabinet.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "cabinet/testing/cabextract_check.h"
#include "cabinet/testing/cabinet_probe.h"
#include "cabinet/testing/memory_callbacks.h"
#include "unpack/inflate.h"
#include "unpack/lzx_decoder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Words drawn from a small list repeat often at many distances, which gives a compressor matches
// to find. The last word is cut so that exactly n bytes result, and a fixed seed gives the same
// bytes on each run.
Bytes textBytes(size_t n, uint32_t seed) {
  static const char* words[] = {"cabinet ", "folder ", "window ", "frame ", "the ", "of ", "package ",
                                "extract ", "\r\n", "2026-12-22 ", "setup.exe ", "Tolvex "};
  std::mt19937 rng(seed);
  Bytes v;
  while (v.size() < n) {
    // 12 is the number of entries in `words` and must change with it.
    const char* w = words[rng() % 12];
    while (*w && v.size() < n) v.push_back(static_cast<uint8_t>(*w++));
  }
  return v;
}

// Noise that hardly compresses, the opposite case to textBytes.
Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// x86 code, where E8 (call) bytes abound: a Wine DLL when there is one,
// else calls with nearby targets among random bytes.
Bytes codeBytes(size_t n) {
  Bytes v(n);
  if (FILE* f = fopen("/usr/lib/i386-linux-gnu/wine/i386-windows/kernelbase.dll", "rb")) {
    size_t got = fread(v.data(), 1, n, f);
    fclose(f);
    // A file shorter than n is not used in part: the loops below then overwrite the whole buffer.
    if (got == n) return v;
  }
  std::mt19937 rng(77);
  // Filler stays within 0 to 15, so the only E8 bytes are the calls placed next.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(rng() % 16);
  // Steps of 7 to 15 bytes keep the 5-byte calls from overlapping, and i + 5 <= n keeps the last
  // one inside the buffer.
  for (size_t i = 0; i + 5 <= n; i += 7 + rng() % 9) {
    int32_t rel = static_cast<int32_t>(rng() % 200000) - 100000;
    v[i] = 0xE8;
    // Stores the displacement lowest byte first; -2 becomes FE FF FF FF. The cast to unsigned
    // makes the shift well defined for negative values.
    for (int k = 0; k < 4; ++k) v[i + 1 + k] = static_cast<uint8_t>(static_cast<uint32_t>(rel) >> (8 * k));
  }
  return v;
}

// Decodes one folder's blocks with our decoders; false and a reason when a
// block is refused.
bool decodeFolder(uint32_t type, const std::vector<cabprobe::Block>& blocks, Bytes* out, std::string* why) {
  // The low four bits choose the method, and for LZX bits 8 to 12 hold the window bits: 0x1503 is
  // method 3 with a window of 2^21.
  const uint32_t method = type & 15;
  // Holds the decoder's whole state, so it must live as long as the decoder and must not be
  // resized once the decoder is created.
  std::vector<uint8_t> memory;
  LzxDecoder* lzx = nullptr;
  Inflater* inflater = nullptr;
  if (method == 3) {
    unsigned bits = (type >> 8) & 31;
    memory.resize(lzxDecoderMemorySize(bits));
    lzx = lzxDecoderCreate(memory.data(), static_cast<uint32_t>(memory.size()), bits);
  } else if (method == 1) {
    memory.resize(inflaterMemorySize());
    inflater = inflaterCreate(memory.data(), static_cast<uint32_t>(memory.size()));
  }
  for (const cabprobe::Block& b : blocks) {
    Bytes block(b.uncompressed);
    DecodeResult r = decodeOk;
    if (method == 0) {
      // Stored data has the same size on both sides, so a difference means a damaged block.
      if (b.compressed != b.uncompressed) r = decodeDataError;
      else block = b.data;
    } else if (method == 1) {
      // The one inflater serves the whole folder, because matches may reach into the output of
      // earlier blocks. Blocks must therefore come in order with none left out.
      r = inflaterDecodeMszip(inflater, b.data.data(), b.compressed, block.data(), b.uncompressed);
    } else if (method == 3) {
      r = lzxDecodeBlock(lzx, b.data.data(), b.compressed, block.data(), b.uncompressed);
    } else {
      r = decodeDataError;
    }
    // Stops at the first refusal: the history is unknown from there on, and the inflater would
    // refuse the later blocks anyway.
    if (r != decodeOk) {
      *why = "block at " + std::to_string(b.at) + " refused with " + std::to_string(r);
      return false;
    }
    out->insert(out->end(), block.begin(), block.end());
  }
  return true;
}

TEST(DecodersOnWrittenCabinets, AgreeWithCabextract) {
  struct Method {
    const char* name;
    CompressionType type;
    size_t window;  // data sized to make the window wrap
  };
  // Text of 5/4 of `window` is 81920 bytes here, well past the 32768 bytes of history that MSZIP
  // keeps.
  std::vector<Method> methods = {{"stored", compressNone, 1 << 16}, {"mszip", compressMszip, 1 << 16}};
  for (unsigned bits = 15; bits <= 21; ++bits)
    methods.push_back({nullptr, lzxCompression(bits), size_t(1) << bits});
  int written = 0;
  for (const Method& m : methods) {
    std::string label = m.name ? m.name : "lzx:" + std::to_string((m.type >> 8) & 31);
    SCOPED_TRACE(label);
    // The text outgrows each LZX window, from 40960 bytes for 2^15 to 2621440 for 2^21. The others
    // add an empty file, a single byte, calls, noise and one long run of zeros.
    std::vector<std::pair<std::string, Bytes>> files = {
        {"readme.txt", textBytes(m.window + m.window / 4, 1)},
        {"empty.dat", {}},
        {"code.dll", codeBytes(200000)},
        {"noise.bin", randomBytes(70000, 2)},
        {"one.txt", {'1'}},
        {"zeros.bin", Bytes(100001, 0)},
    };
    MemoryCallbacks memory;
    std::map<std::string, ExpectedFile> expected;
    for (size_t i = 0; i < files.size(); ++i) {
      std::string source = "src" + std::to_string(i);
      memory.addSource(source, files[i].second);
      const MemoryFile& f = memory.files.at(source);
      // Date, time and attributes come from the stored MemoryFile, so cabextractMatches has more
      // than the bytes to compare.
      expected[files[i].first] = ExpectedFile{f.bytes, f.date, f.time, f.attributes};
    }
    CabinetError error{};
    CabinetWriter* writer = memory.create(defaultParameters(), &error);
    ASSERT_NE(writer, nullptr);
    bool added = true;
    for (size_t i = 0; i < files.size() && added; ++i)
      added = memory.add(writer, "src" + std::to_string(i), files[i].first, m.type) == 1;
    if (!added) {
      // This build has only the stand-in of this compressor.
      cabinetDestroy(writer);
      continue;
    }
    ASSERT_EQ(memory.flush(writer, 0), 1) << error.code;
    EXPECT_EQ(cabinetDestroy(writer), 1);
    // Counts only the methods whose cabinet was really written, for the decision to skip at the
    // end.
    ++written;

    cabprobe::Cabinet cabinet = cabprobe::parse(memory.files.at("cab1.cab").bytes);
    ASSERT_TRUE(cabinet.ok) << cabinet.problem;
    std::vector<Bytes> folders(cabinet.folderCount);
    for (uint32_t f = 0; f < cabinet.folderCount; ++f) {
      std::string why;
      ASSERT_TRUE(decodeFolder(cabinet.folders[f].type, cabinet.blocks[f], &folders[f], &why)) << why;
    }
    // The loop below walks the files found, so without this count a file missing from the cabinet
    // would go unnoticed.
    ASSERT_EQ(cabinet.files.size(), files.size());
    for (const cabprobe::File& f : cabinet.files) {
      ASSERT_LT(f.folder, folders.size()) << f.name;
      const Bytes& data = folders[f.folder];
      // Added in 64 bits so that a large offset and size cannot wrap around and pass. It must hold
      // before the iterators below are formed.
      ASSERT_LE(uint64_t(f.offset) + f.size, data.size()) << f.name;
      // Compared inside EXPECT_TRUE, so a mismatch prints the file's name and not up to megabytes
      // of bytes.
      EXPECT_TRUE(Bytes(data.begin() + f.offset, data.begin() + f.offset + f.size) == expected.at(f.name).bytes)
          << f.name;
    }
    std::string dir = makeScratchDirectory("deccab");
    saveCabinets(memory, dir);
    EXPECT_TRUE(cabextractMatches(dir, "cab1.cab", expected));
  }
  // Stored and MSZIP alone make 2, so fewer than 3 means that at least all but one of the LZX
  // windows, or more, went untested. The methods that were written have been checked by then, and
  // their failures still count.
  if (written < 3) GTEST_SKIP() << "the compressors are stand-ins in this build";
}

}  // namespace
