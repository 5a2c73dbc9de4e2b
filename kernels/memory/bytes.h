// Row walks shared by the memory-suite kernels: element-wise maps, pattern
// fills and pattern tests over runs of bytes.
//
// Every walk touches only the bytes of its run. Runs of at least one vector
// use unaligned vectors at both ends that overlap the aligned body; the map
// computes both end vectors from the source before the body stores anything,
// so an in-place map never reads a byte it has already written.
#pragma once

#include <cstdint>
#include <cstring>

#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

// Above this many bytes in one call, aligned body stores bypass the cache:
// the lines are then written without being read first, and a call this large
// would flush the cache anyway.
constexpr int64_t kStreamingBytes = int64_t{4} << 20;
// Rows shorter than this would leave too many partly written lines.
constexpr int64_t kStreamingRowBytes = 1024;

VEXEL_INLINE intptr_t bytesToAlignment(const void* p, intptr_t alignment) {
  return static_cast<intptr_t>((alignment - reinterpret_cast<uintptr_t>(p) % alignment) % alignment);
}

// Four vectors of a map from src. An op with a pair form maps two vectors
// at once, sharing whatever it loads per vector (the lookups' tables).
template <class Op>
VEXEL_INLINE void mapFour(const Op& op, const uint8_t* src, VecU8 (&r)[4]) {
  constexpr intptr_t V = kVectorBytes;
  if constexpr (requires { op.pair(r[0], r[1], r[0], r[1]); }) {
    op.pair(load<VecU8>(src), load<VecU8>(src + V), r[0], r[1]);
    op.pair(load<VecU8>(src + 2 * V), load<VecU8>(src + 3 * V), r[2], r[3]);
  } else {
    r[0] = bitCast<VecU8>(op.vector(load<VecU8>(src))), r[1] = bitCast<VecU8>(op.vector(load<VecU8>(src + V)));
    r[2] = bitCast<VecU8>(op.vector(load<VecU8>(src + 2 * V))),
    r[3] = bitCast<VecU8>(op.vector(load<VecU8>(src + 3 * V)));
  }
}

// dst[i] = op(src[i]) for the n bytes of a run, element size E (1, 2 or 4):
// op.vector maps a vector whose lanes start on element boundaries, op.scalar
// one element at a time (index in elements).
template <int E, bool Streaming, class Op>
VEXEL_INLINE void mapRun(const uint8_t* src, uint8_t* dst, intptr_t n, const Op& op) {
  constexpr intptr_t V = kVectorBytes;
  if (n < V) {
    for (intptr_t i = 0; i < n / E; ++i) op.scalar(src, dst, i);
    return;
  }
  const auto head = op.vector(load<VecU8>(src));
  const auto tail = op.vector(load<VecU8>(src + n - V));
  intptr_t i = bytesToAlignment(dst, V);
  if (i % E != 0) i = 0;
  if constexpr (Streaming) {
    if (reinterpret_cast<uintptr_t>(dst + i) % V == 0) {
      for (; i + 4 * V <= n; i += 4 * V) {
        if constexpr (requires { Op::kTouchAhead; })
          for (intptr_t k = 0; k < 4 * V; k += 64) touch(src + i + Op::kTouchAhead + k);
        VecU8 r[4];
        mapFour(op, src + i, r);
        storeStream(dst + i, r[0]), storeStream(dst + i + V, r[1]), storeStream(dst + i + 2 * V, r[2]),
            storeStream(dst + i + 3 * V, r[3]);
      }
      streamFence();
    }
  }
  for (; i + 4 * V <= n; i += 4 * V) {
    VecU8 r[4];
    mapFour(op, src + i, r);
    store(dst + i, r[0]), store(dst + i + V, r[1]), store(dst + i + 2 * V, r[2]), store(dst + i + 3 * V, r[3]);
  }
  for (; i + V <= n; i += V) store(dst + i, op.vector(load<VecU8>(src + i)));
  store(dst, head);
  store(dst + n - V, tail);
}

// A rectangle of runs; a contiguous rectangle is one run. Maps whose vector
// work far outlasts the memory traffic (the 16-bit lookup) keep ordinary
// stores: the cache then takes the writes while they compute.
template <int E, class Op, bool Streaming = true>
VEXEL_INLINE void mapRect(const uint8_t* src, uint8_t* dst, int32_t rows, intptr_t rowBytes, intptr_t srcStride,
                          intptr_t dstStride, const Op& op) {
  if (rows <= 0 || rowBytes <= 0) return;
  if (srcStride == rowBytes && dstStride == rowBytes) {
    rowBytes *= rows;
    rows = 1;
  }
  if (Streaming && rowBytes * rows >= kStreamingBytes && rowBytes >= kStreamingRowBytes && src != dst) {
    for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride) mapRun<E, true>(src, dst, rowBytes, op);
  } else {
    for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride) mapRun<E, false>(src, dst, rowBytes, op);
  }
}

// The repeated element (E = 1, 2 or 4 bytes, `element`) as it lies from
// byte `phase` of a run whose elements start at the run's first byte.
VEXEL_INLINE VecU8 patternAt(const uint8_t* element, int E, intptr_t phase) {
  if (E == 1) return splat<VecU8>(element[0]);
  uint8_t word[4];
  for (int j = 0; j < 4; ++j) word[j] = element[(phase + j) % E];
  uint32_t w;
  std::memcpy(&w, word, 4);
  return bitCast<VecU8>(splat<VecU32>(w));
}

// Writes a run of more than four vectors (whole elements) with the
// repeated element; headPattern is the element as it lies from the run's
// first byte. n is a whole number of elements, so every vector that starts
// a whole number of vectors from either end lies like the first; the aligned
// body does too when dst is element-aligned.
template <bool Streaming>
VEXEL_INLINE void fillLongRun(uint8_t* dst, intptr_t n, const uint8_t* element, int E, VecU8 headPattern) {
  constexpr intptr_t V = kVectorBytes;
  intptr_t i = bytesToAlignment(dst, V);
  const VecU8 body = i % E == 0 ? headPattern : patternAt(element, E, i);
  const VecU8 tail = headPattern;
  if constexpr (Streaming) {
    store(dst, headPattern);
    for (; i + 4 * V <= n; i += 4 * V)
      storeStream(dst + i, body), storeStream(dst + i + V, body), storeStream(dst + i + 2 * V, body),
          storeStream(dst + i + 3 * V, body);
    streamFence();
    for (; i + V <= n; i += V) store(dst + i, body);
    store(dst + n - V, tail);
  } else {
    // Four vectors from each end; between them the aligned body in whole
    // steps of four, from the last aligned vector the head reaches into.
    store(dst, headPattern), store(dst + V, headPattern), store(dst + 2 * V, headPattern),
        store(dst + 3 * V, headPattern);
    store(dst + n - 4 * V, tail), store(dst + n - 3 * V, tail), store(dst + n - 2 * V, tail), store(dst + n - V, tail);
    for (i += i == 0 ? 4 * V : 3 * V; i < n - 4 * V; i += 4 * V)
      store(dst + i, body), store(dst + i + V, body), store(dst + i + 2 * V, body), store(dst + i + 3 * V, body);
  }
}

// A run of up to four vectors: bytes one at a time below one vector, else
// one or two vectors from each end, overlapping in the middle (the
// alignment walk would cost more than it saves).
VEXEL_INLINE void fillShortRun(uint8_t* dst, intptr_t n, const uint8_t* element, int E, VecU8 headPattern) {
  constexpr intptr_t V = kVectorBytes;
  if (n < V) {
    for (intptr_t i = 0; i < n; ++i) dst[i] = element[i % E];
    return;
  }
  store(dst, headPattern);
  store(dst + n - V, headPattern);
  if (n > 2 * V) {
    store(dst + V, headPattern);
    store(dst + n - 2 * V, headPattern);
  }
}

// Writes the n bytes of a run (whole elements) with the repeated element.
template <bool Streaming>
VEXEL_INLINE void fillRun(uint8_t* dst, intptr_t n, const uint8_t* element, int E, VecU8 headPattern) {
  if (n <= 4 * kVectorBytes)
    fillShortRun(dst, n, element, E, headPattern);
  else
    fillLongRun<Streaming>(dst, n, element, E, headPattern);
}

// A run of more than four vectors, out of line: short calls then run
// straight through their caller without the long walk's set-up. The element
// comes by value (its E bytes first in memory order), so that the caller
// keeps it in a register.
template <int E>
[[gnu::noinline]] void fillLong(uint8_t* dst, intptr_t n, uint32_t elementBytes) {
  uint8_t element[4];
  std::memcpy(element, &elementBytes, 4);
  const VecU8 head = patternAt(element, E, 0);
  if (n >= kStreamingBytes)
    fillLongRun<true>(dst, n, element, E, head);
  else
    fillLongRun<false>(dst, n, element, E, head);
}

VEXEL_INLINE void fillBytes(uint8_t* dst, intptr_t n, const uint8_t* element, int E) {
  if (n <= 0) return;
  if (n > 4 * kVectorBytes) {
    uint32_t elementBytes = 0;
    std::memcpy(&elementBytes, element, E);
    if (E == 1) return fillLong<1>(dst, n, elementBytes);
    if (E == 2) return fillLong<2>(dst, n, elementBytes);
    return fillLong<4>(dst, n, elementBytes);
  }
  fillShortRun(dst, n, element, E, patternAt(element, E, 0));
}

// Whether the n bytes of a run (whole elements) all equal the repeated element.
VEXEL_INLINE bool testRun(const uint8_t* src, intptr_t n, const uint8_t* element, int E) {
  constexpr intptr_t V = kVectorBytes;
  if (n < V) {
    for (intptr_t i = 0; i < n; ++i)
      if (src[i] != element[i % E]) return false;
    return true;
  }
  const VecU8 head = patternAt(element, E, 0);
  intptr_t i = bytesToAlignment(src, V);
  const VecU8 body = i % E == 0 ? head : patternAt(element, E, i);
  VecU8 differ = (load<VecU8>(src) ^ head) | (load<VecU8>(src + n - V) ^ head);
  if (!allTrue(equalMask(differ, zero<VecU8>()))) return false;
  for (; i + 4 * V <= n; i += 4 * V) {
    differ = (load<VecU8>(src + i) ^ body) | (load<VecU8>(src + i + V) ^ body) | (load<VecU8>(src + i + 2 * V) ^ body) |
             (load<VecU8>(src + i + 3 * V) ^ body);
    if (!allTrue(equalMask(differ, zero<VecU8>()))) return false;
  }
  for (; i + V <= n; i += V)
    if (!allTrue(equalMask(load<VecU8>(src + i), body))) return false;
  return true;
}

}  // namespace vexel::VEXEL_NS
