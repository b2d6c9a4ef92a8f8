// MD5 as defined in RFC 1321: 64-byte blocks, four rounds of sixteen steps.
#include "unpack/md5.h"

namespace {

const uint32_t sineTable[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation amounts: four per round, repeated over the round's sixteen steps.
const uint8_t rotations[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

// Mixes one 64-byte block into the running state. The block is read byte by byte, so it needs no
// alignment and gives the same words on a host of either byte order.
void transform(uint32_t state[4], const uint8_t* block) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = block + 4 * i;
    // The cast matters: a byte promotes to int, and shifting 0x80 or more left by 24 would
    // overflow a signed value.
    w[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // i >> 4 is the round, f its mixing function and g the message word used. In round 1, step 16
    // reads word 81 & 15 = 1 and step 17 word 86 & 15 = 6.
    switch (i >> 4) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); g = (7 * i) & 15; break;
    }
    uint32_t sum = a + f + sineTable[i] + w[g];
    // Round picks the group of four, step modulo 4 the entry: step 17 gives index 5, a rotation by
    // 9.
    int r = rotations[((i >> 4) << 2) | (i & 3)];
    a = d;
    d = c;
    c = b;
    // b still holds its old value here, already copied to c. r stays within 4 to 23, so neither
    // shift reaches the undefined 32.
    b += (sum << r) | (sum >> (32 - r));
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void md5Init(Md5* md5) {
  md5->state[0] = 0x67452301;
  md5->state[1] = 0xefcdab89;
  md5->state[2] = 0x98badcfe;
  md5->state[3] = 0x10325476;
  md5->length = 0;
}

void md5Update(Md5* md5, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Taken before length grows, since the fill of the block is not stored anywhere else.
  size_t used = static_cast<size_t>(md5->length & 63);
  md5->length += length;
  while (length > 0) {
    size_t take = 64 - used;
    if (take > length) take = length;
    for (size_t i = 0; i < take; ++i) md5->block[used + i] = p[i];
    used += take;
    p += take;
    length -= take;
    // A full block is consumed at once, so fewer than 64 bytes wait between calls; md5Final relies
    // on that.
    if (used == 64) {
      transform(md5->state, md5->block);
      used = 0;
    }
  }
}

void md5Final(Md5* md5, uint8_t digest[16]) {
  // Must be read before padding, because md5Update counts the pad bytes too.
  uint64_t bits = md5->length << 3;
  // The longest padding is 64 bytes, when 56 are waiting (120 - 56), plus 8 for the count.
  uint8_t pad[72];
  size_t used = static_cast<size_t>(md5->length & 63);
  // 0x80, zeros up to 56 mod 64, then the bit count, low byte first.
  size_t padLength = (used < 56 ? 56 : 120) - used;
  pad[0] = 0x80;
  for (size_t i = 1; i < padLength; ++i) pad[i] = 0;
  for (int i = 0; i < 8; ++i) pad[padLength + i] = static_cast<uint8_t>(bits >> (8 * i));
  md5Update(md5, pad, padLength + 8);
  for (int i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(md5->state[i >> 2] >> (8 * (i & 3)));
}

void md5Digest(const void* data, size_t length, uint8_t digest[16]) {
  Md5 md5;
  md5Init(&md5);
  md5Update(&md5, data, length);
  md5Final(&md5, digest);
}
