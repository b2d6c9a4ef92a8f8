// Four 32-bit lanes in one SSE register (or four plain values where there
// is none): the span pricing works on four lengths at once. Its costs stay
// far below 2^31, so lanes are signed, the compare SSE2 has. Quads are
// loaded and stored through memcpy, at any alignment, and pass by
// reference: by value they would change the 32-bit ABI.
#pragma once

#include <cstdint>
#include <cstring>

namespace lzx {

typedef int32_t Quad __attribute__((vector_size(16)));

inline void splatQuad(Quad& q, uint32_t v) {
  const int32_t s = static_cast<int32_t>(v);
  q = Quad{s, s, s, s};
}
inline void loadQuad(Quad& q, const uint32_t* p) { std::memcpy(&q, p, sizeof q); }
inline void storeQuad(uint32_t* p, const Quad& q) { std::memcpy(p, &q, sizeof q); }

}  // namespace lzx
