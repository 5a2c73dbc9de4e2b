// The 8-bit arithmetic every kernel shares, in scalar and vector forms that
// give the same results for all inputs.
//
// Round255(x): x/255 rounded to nearest for 0 <= x <= 255*255, as
// (t + (t >> 8)) >> 8 with t = x + 128. Mul255(a, b) = Round255(a*b).
// Lerp255(a, b, w) = Round255(a*(255 - w) + b*w) moves a towards b by w/255.
// DivTable(n, d) is 255 when n >= d, else 255*n/d rounded half up.
#pragma once

#include "frame/globals.h"
#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

VEXEL_INLINE uint32_t Round255(uint32_t x) {
  uint32_t t = x + 128;
  return (t + (t >> 8)) >> 8;
}
VEXEL_INLINE uint8_t Mul255(uint32_t a, uint32_t b) { return static_cast<uint8_t>(Round255(a * b)); }
VEXEL_INLINE uint8_t Lerp255(uint32_t a, uint32_t b, uint32_t w) {
  return static_cast<uint8_t>(Round255(a * (255 - w) + b * w));
}
// The form the heads and tails may use: a + Round255-like step of (b - a)*w,
// with the bias lowered by one when moving down so it rounds the same way.
VEXEL_INLINE uint8_t Lerp255Signed(int32_t a, int32_t b, int32_t w) {
  int32_t u = (b - a) * w + (b >= a ? 128 : 127);
  return static_cast<uint8_t>(a + ((u + (u >> 8)) >> 8));
}
VEXEL_INLINE uint8_t DivTable(uint32_t n, uint32_t d) { return gDivTable[n * 256 + d]; }

// ---- vector forms; 16-bit lanes hold products of two bytes

VEXEL_INLINE VecU16 round255(VecU16 x) {
  VecU16 t = x + splat<VecU16>(128);
  return (t + (t >> 8)) >> 8;
}
VEXEL_INLINE VecU8 mulRound255(VecU8 a, VecU8 b) {
  VecU16 low = round255(widenLow(a) * widenLow(b));
  VecU16 high = round255(widenHigh(a) * widenHigh(b));
  return packLowBytes(low, high);
}
VEXEL_INLINE VecU16 lerp255Lanes(VecU16 a, VecU16 b, VecU16 w) {
  return round255(a * (splat<VecU16>(255) - w) + b * w);
}
VEXEL_INLINE VecU8 lerp255(VecU8 a, VecU8 b, VecU8 w) {
  VecU16 low = lerp255Lanes(widenLow(a), widenLow(b), widenLow(w));
  VecU16 high = lerp255Lanes(widenHigh(a), widenHigh(b), widenHigh(w));
  return packLowBytes(low, high);
}

// DivTable(n, d) for 16-bit lanes holding bytes, computed rather than looked
// up: 255*n/d in single precision plus 0.501, truncated, and 255 where n >= d.
// The fraction of 255n/d is a multiple of 1/d, so it is never within 0.001
// of one half without being one half, and the margin decides ties upwards.
VEXEL_INLINE VecI32 divQuotientLanes(VecI32 n, VecI32 d) {
  VecF32 numerator = toFloat(n * splat<VecI32>(255));
  VecF32 denominator = toFloat(maximum(d, splat<VecI32>(1)));
  VecI32 q = truncateToInt(numerator / denominator + splat<VecF32>(0.501f));
  VecI32 full = lessMask(n, d);
  return select(full, q, splat<VecI32>(255));
}
VEXEL_INLINE VecU16 divQuotient(VecU16 n, VecU16 d) {
  VecI32 low = divQuotientLanes(bitCast<VecI32>(widenLow(n)), bitCast<VecI32>(widenLow(d)));
  VecI32 high = divQuotientLanes(bitCast<VecI32>(widenHigh(n)), bitCast<VecI32>(widenHigh(d)));
  return packSaturateU16(low, high);
}

}  // namespace vexel::VEXEL_NS
