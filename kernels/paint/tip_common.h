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

// Rows step by this many bytes after negative column counts are treated as none.
VEXEL_INLINE int32_t ColumnsOrNone(int32_t cols) { return cols > 0 ? cols : 0; }

}  // namespace vexel::VEXEL_NS
