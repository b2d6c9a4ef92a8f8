// Four u32 lanes in one SSE register (or four plain values where there is
// none): the match tables and the span pricing work on four lengths at once.
// Quads are loaded and stored through memcpy, at any alignment.
#pragma once

#include <cstdint>
#include <cstring>

namespace lzx {

typedef uint32_t Quad __attribute__((vector_size(16)));

inline void loadQuad(Quad& q, const uint32_t* p) { std::memcpy(&q, p, sizeof q); }
inline void storeQuad(uint32_t* p, const Quad& q) { std::memcpy(p, &q, sizeof q); }

}  // namespace lzx
