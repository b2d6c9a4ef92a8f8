// Writes the hostile cabinets of tests/support/hostile_cabinets.h to a
// file, for the tests of tolvex-cli and the extractor and for the benchmark
// of hostile inputs: as a plain cabinet, or as a package that takes the
// extractor and settings of TEMPLATE (a package from tolvex-cli build) with
// the hostile cabinet in place of its own, RC4-encrypted under the password
// in environment variable NAME when the template is encrypted.
//   hostile_package KIND OUT [TEMPLATE [NAME]]
// KIND: shared-2000 (2,000 folders on one 5 KB block after 1 MB of filler),
// shared-65532, many-65532 (sound: 65,532 folders of their own),
// many-lzx-65532 (the same with LZX, 2 MB window, in every folder), bomb
// (2,000 folders on 8 MB of zeros), huge-claims (4,096 files of 4 GB - 1
// each), claims-4mb (one LZX folder whose records claim 4 MB that do not
// decode), mszip (sound: a stored and an MSZIP folder); set-first:NAME (a
// plain cabinet whose next cabinet is NAME) and set-second (the second
// cabinet of that set); named:NAME (a plain cabinet of one file stored
// under NAME, byte for byte).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lzx/lzx_compressor.h"
#include "support/hostile_cabinets.h"
#include "unpack/package_key.h"
#include "unpack/package_reader.h"

namespace {

void* allocate(uint32_t size) { return std::calloc(1, size ? size : 1); }
void release(void* block) { std::free(block); }

int keepFrame(void* context, const uint8_t* data, int compressedSize, int) {
  static_cast<std::vector<uint8_t>*>(context)->assign(data, data + compressedSize);
  return 0;
}

// `count` LZX folders (2 MB window), each its own copy of one frame of 8
// bytes: a decoder set up per folder must cost little.
std::vector<uint8_t> manyLzxFolders(uint32_t count) {
  std::vector<uint8_t> frame;
  uint32_t maxBlock = 32768, maxOutput = 0;
  LzxCompressor* c = nullptr;
  if (lzxCreate(&maxBlock, LzxConfig{1u << 21, 65536}, allocate, release, &maxOutput, &c, keepFrame, &frame) !=
      resultOk)
    return {};
  const uint8_t bytes[8] = {'l', 'z', 'x', ' ', 'd', 'a', 't', 'a'};
  std::vector<uint8_t> scratch(32768 + 6144);
  int estimate = 0;
  lzxCompressBlock(c, bytes, 8, scratch.data(), static_cast<uint32_t>(scratch.size()), &estimate);
  lzxFlush(c);
  lzxDestroy(c);
  std::vector<uint8_t> block = hostile::block(frame, 8), data;
  std::vector<hostile::Folder> folders;
  std::vector<hostile::File> files;
  for (uint32_t i = 0; i < count; ++i) {
    folders.push_back({static_cast<uint32_t>(data.size()), 1, static_cast<uint16_t>(3 | 21 << 8)});
    data.insert(data.end(), block.begin(), block.end());
    files.push_back({8, 0, static_cast<uint16_t>(i), hostile::numbered("x", i)});
  }
  return hostile::cabinet(folders, files, data);
}

bool cabinetOf(const std::string& kind, std::vector<uint8_t>* out) {
  if (kind == "shared-2000") *out = hostile::sharedBlock(2000, 1 << 20, 5120);
  else if (kind == "shared-65532") *out = hostile::sharedBlock(65532, 1 << 20, 5120);
  else if (kind == "many-65532") *out = hostile::manyFolders(65532, 8);
  else if (kind == "many-lzx-65532") *out = manyLzxFolders(65532);
  else if (kind == "bomb") *out = hostile::expansionBomb(2000, 256);
  else if (kind == "huge-claims") *out = hostile::hugeClaims(4096);
  else if (kind == "claims-4mb") *out = hostile::undecodableClaims(128);
  else if (kind == "mszip") *out = hostile::storedAndMszip();
  else if (kind.compare(0, 10, "set-first:") == 0) {
    hand::Options o;
    o.nextCabinet = kind.substr(10);
    *out = hand::cabinet({{"first.txt", "in the first cabinet"}}, o);
  } else if (kind.compare(0, 6, "named:") == 0) {
    *out = hand::cabinet({{kind.substr(6), "named as it is"}}, hand::Options{});
  } else if (kind == "set-second") {
    hand::Options o;
    o.previousCabinet = "first.cab";
    *out = hand::cabinet({{"second.txt", "in the second cabinet"}}, o);
    (*out)[34] = 1;  // its index in the set
  } else {
    return false;
  }
  return true;
}

bool readFile(const char* path, std::vector<uint8_t>* bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: hostile_package KIND OUT [TEMPLATE [PASSWORD-VARIABLE]]\n");
    return 2;
  }
  std::vector<uint8_t> cabinet;
  if (!cabinetOf(argv[1], &cabinet)) {
    std::fprintf(stderr, "hostile_package: unknown kind %s\n", argv[1]);
    return 2;
  }
  std::vector<uint8_t> out;
  if (argc >= 4) {
    if (!readFile(argv[3], &out)) {
      std::fprintf(stderr, "hostile_package: cannot read %s\n", argv[3]);
      return 1;
    }
    MemorySource memory{out.data(), static_cast<uint32_t>(out.size())};
    PackageInfo info;
    if (readPackage(makeMemorySource(memory), &info) != packageOk) {
      std::fprintf(stderr, "hostile_package: %s is not a sound package\n", argv[3]);
      return 1;
    }
    out.resize(info.cabinetOffset);
    if (info.encrypted) {
      const char* password = argc == 5 ? std::getenv(argv[4]) : nullptr;
      if (!password) {
        std::fprintf(stderr, "hostile_package: the template is encrypted; name the password's variable\n");
        return 2;
      }
      Rc4 rc4;
      packageCipherInit(&rc4, password, std::strlen(password));
      rc4Crypt(&rc4, cabinet.data(), cabinet.size());
    }
  }
  out.insert(out.end(), cabinet.begin(), cabinet.end());
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "hostile_package: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
