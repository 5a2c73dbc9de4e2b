// What the tip routines share: tip addresses, the preparation call, the
// noise stream and the dithered quotient in scalar and vector forms.
#pragma once

#include "frame/globals.h"
#include "kernels/common/row_walker.h"
#include "kernels/common/simd.h"
#include "kernels/filter/noise.h"
#include "kernels/paint/tips.h"

namespace vexel::VEXEL_NS {

// Paint slot 3 of the live table: the host makes tips [first, first + count)
// readable and writable.
VEXEL_INLINE void PrepareTips(int32_t first, int32_t count) {
  SuiteRoutine<void(int32_t, int32_t)>(theGlobalData.pntgSuite, 3)(first, count);
}

// Byte address of tip `tip`, row `row`, byte `byteColumn`.
VEXEL_INLINE uint8_t* TipByte(int32_t tip, int32_t row, intptr_t byteColumn) {
  return gTipBase + static_cast<intptr_t>(tip) * gTipSize + static_cast<intptr_t>(row) * gTipRowBytes + byteColumn;
}

// The call's noise position: loaded once, advanced and wrapped after every
// row, stored once at the end. Kept as an integer so that a stream that was
// never set (null) can still be advanced by an empty row.
struct NoiseCursor {
  uintptr_t position = reinterpret_cast<uintptr_t>(gNoisePtr);
  const uint8_t* row() const { return reinterpret_cast<const uint8_t*>(position); }
  VEXEL_INLINE void advance(int32_t bytes) {
    position += static_cast<intptr_t>(bytes);
    if (position >= reinterpret_cast<uintptr_t>(gNoiseLimit)) position -= static_cast<intptr_t>(gNoiseWrap);
  }
  VEXEL_INLINE void store() const { gNoisePtr = reinterpret_cast<const uint8_t*>(position); }
};

// D(t, n): t/255 with eight fractional bits, F(t), resolved by noise byte n.
VEXEL_INLINE uint32_t Dither(uint32_t t, uint32_t n) {
  uint32_t x = 257 * t;
  uint32_t f = ((x + (x >> 16) + 128) >> 8) & 0xFFFF;
  return (n + f) >> 8;
}

// Moves d towards g by w/255, dithered; never passes g.
VEXEL_INLINE uint8_t Toward(uint32_t d, uint32_t g, uint32_t w, uint32_t n) {
  if (g >= d) return static_cast<uint8_t>(d + Dither(w * (g - d), n));
  return static_cast<uint8_t>(d - Dither(w * (d - g), n));
}

// D in 16-bit lanes for t <= 255*255: 257t >> 16 is the high half of t*257,
// and every intermediate stays below 65536.
VEXEL_INLINE VecU16 ditherLanes(VecU16 t, VecU16 n) {
  VecU16 q = mulHigh(t, splat<VecU16>(257));
  VecU16 f = t + ((t + q + splat<VecU16>(128)) >> 8);
  return (n + f) >> 8;
}
// D(a*b, n) for byte lanes.
VEXEL_INLINE VecU8 ditherProduct(VecU8 a, VecU8 b, VecU8 n) {
  VecU16 low = ditherLanes(widenLow(a) * widenLow(b), widenLow(n));
  VecU16 high = ditherLanes(widenHigh(a) * widenHigh(b), widenHigh(n));
  return packLowBytes(low, high);
}
VEXEL_INLINE VecU8 towardLanes(VecU8 d, VecU8 g, VecU8 w, VecU8 n) {
  VecU8 step = ditherProduct(w, absoluteDifference(d, g), n);
  return select(greaterMask(g, d), d + step, d - step);
}

// A 32-byte block as vectors of this form.
constexpr int kBlockVectors = 32 / kVectorBytes;
struct Block32 {
  VecU8 v[kBlockVectors];
};
VEXEL_INLINE Block32 loadBlock(const uint8_t* p) {
  Block32 b;
  for (int k = 0; k < kBlockVectors; ++k) b.v[k] = load<VecU8>(p + k * kVectorBytes);
  return b;
}
VEXEL_INLINE bool blockIsZero(const Block32& b) {
  VecU8 any = b.v[0];
  for (int k = 1; k < kBlockVectors; ++k) any = any | b.v[k];
  return allTrue(equalMask(any, zero<VecU8>()));
}

// A negative column count paints nothing and moves the noise as an empty row does.
VEXEL_INLINE int32_t ColumnsOrNone(int32_t cols) { return cols > 0 ? cols : 0; }

// Lane masks for the partly covered 32-byte blocks at a row's ends:
// kEdgeMask + 64 - n selects the first n bytes, kEdgeMask + n the last n.
alignas(64) inline constexpr uint8_t kEdgeMask[96] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};

// The row walk of the tip routines. A row of at least one block is done
// wholly in blocks of 32 bytes: `block(x, edge)` with edge null for the
// aligned body blocks, and for the head and tail the unaligned block that
// ends (starts) the row with a mask of the bytes that are head (tail)
// samples. An edge block computes its samples as the scalar code does,
// noise bytes included, and stores the other bytes as it found them, so
// only bytes of the row are written and nothing outside the row is read.
// Shorter rows are done by `scalar(begin, end)`.
template <int AlignBytes, int SampleBytes, class Scalar, class Block>
VEXEL_INLINE void walkTipRow(const void* written, int32_t cols, Scalar&& scalar, Block&& block) {
  constexpr int32_t kSamples = 32 / SampleBytes;
  walkOverlappingRow<AlignBytes, 32, SampleBytes>(
      written, cols, scalar, [&](int32_t x) { block(x, static_cast<const uint8_t*>(nullptr)); },
      [&](int32_t x, int32_t begin, int32_t end) {
        block(x, begin == 0 ? kEdgeMask + 64 - end * SampleBytes : kEdgeMask + (kSamples - begin) * SampleBytes);
      });
}

// The result where the edge mask selects it, the bytes found elsewhere.
VEXEL_INLINE VecU8 keepEdge(VecU8 result, VecU8 found, const uint8_t* edge, int k) {
  return edge == nullptr ? result : select(load<VecU8>(edge + k * kVectorBytes), result, found);
}
// Whether the block's selected coverage bytes are all zero.
VEXEL_INLINE bool coverageIsZero(const Block32& cover, const uint8_t* edge) {
  VecU8 any = zero<VecU8>();
  for (int k = 0; k < kBlockVectors; ++k)
    any = any | (edge == nullptr ? cover.v[k] : cover.v[k] & load<VecU8>(edge + k * kVectorBytes));
  return allTrue(equalMask(any, zero<VecU8>()));
}

// Noise of vector k of a block at column x, for the routines taking two
// bytes per pixel: head and tail pixels take bytes 2x and 2x + 1, body
// blocks bytes 2x + j and 2x + 32 + j.
VEXEL_INLINE VecU8 twoPerPixelNoise(const uint8_t* n, int32_t x, int k, int which, const uint8_t* edge) {
  if (edge == nullptr) return load<VecU8>(n + 2 * x + 32 * which + k * kVectorBytes);
  const uint8_t* p = n + 2 * x + 2 * k * kVectorBytes;
  VecU8 a = load<VecU8>(p), b = load<VecU8>(p + kVectorBytes);
  return which == 0 ? unzipEven(a, b) : unzipOdd(a, b);
}

// Whether a row of coverage is zero throughout, so the whole row can be
// passed over; stops at the first 128 bytes that are not.
VEXEL_INLINE bool rowIsZero(const uint8_t* p, int32_t bytes) {
  constexpr int32_t kStep = 128;
  int32_t i = 0;
  for (; i + kStep <= bytes; i += kStep) {
    VecU8 any = load<VecU8>(p + i);
    for (int32_t k = kVectorBytes; k < kStep; k += kVectorBytes) any = any | load<VecU8>(p + i + k);
    if (!allTrue(equalMask(any, zero<VecU8>()))) return false;
  }
  for (; i < bytes; ++i)
    if (p[i] != 0) return false;
  return true;
}

// The row after `row` (rowBytes further on), a cache line at a time, when
// rows lie far apart: the hardware prefetcher does not follow such rows, but
// it does stream rows within a kilobyte of each other, and touching those
// only costs load slots (a fifth of a zero stamp's time).
VEXEL_INLINE void touchNextRow(const uint8_t* row, intptr_t rowBytes, int32_t bytes) {
  if (rowBytes >= -1024 && rowBytes <= 1024) return;
  const uint8_t* p = row + rowBytes;
  for (int32_t b = 0; b < bytes && b < 1024; b += 64) touch(p + b);
}

}  // namespace vexel::VEXEL_NS
