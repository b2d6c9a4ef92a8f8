// Decodes MSZIP blocks with zlib's raw inflate, for the native tests.
#include <zlib.h>

#include "mszip/mszip_test_support.h"

namespace mszip_test {

DecodedBlock decodeMszipBlock(const Bytes& block, const Bytes& history) {
  DecodedBlock result;
  if (block.size() < 2 || block[0] != 'C' || block[1] != 'K') {
    result.error = "no CK signature";
    return result;
  }
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) {
    result.error = "inflateInit2 failed";
    return result;
  }
  if (!history.empty() &&
      inflateSetDictionary(&z, history.data(), static_cast<uInt>(history.size())) != Z_OK) {
    inflateEnd(&z);
    result.error = "inflateSetDictionary failed";
    return result;
  }
  Bytes in(block.begin() + 2, block.end());
  result.data.resize(65536);
  z.next_in = in.data();
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = result.data.data();
  z.avail_out = static_cast<uInt>(result.data.size());
  // Z_BLOCK stops at the end of every deflate block, which counts them;
  // bit 64 of data_type marks the last one.
  int rc;
  bool sawLast = false;
  while ((rc = inflate(&z, Z_BLOCK)) == Z_OK) {
    if (z.data_type & 128) {
      ++result.deflateBlocks;
      if (z.data_type & 64) sawLast = true;
    }
  }
  if (rc == Z_STREAM_END) {
    if (!sawLast) ++result.deflateBlocks;
    if (z.avail_in != 0) {
      result.error = "bytes after the end of the deflate stream";
    } else {
      result.ok = true;
    }
  } else {
    result.error = std::string("inflate: ") + (z.msg ? z.msg : "stream ends early");
  }
  result.data.resize(z.total_out);
  inflateEnd(&z);
  if (!result.ok) result.data.clear();
  return result;
}

}  // namespace mszip_test
