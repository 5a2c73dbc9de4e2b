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
VEXEL_INLINE uint8_t DivTable(uint32_t n, uint32_t d) { return gDivTable[n * 256 + d]; }

// ---- vector forms; 16-bit lanes hold products of two bytes

// Round255 of lanes that already hold t = x + 128 (below 65536):
// (t + (t >> 8)) >> 8 is (t * 257) >> 16, one high multiply.
VEXEL_INLINE VecU16 roundBiased255(VecU16 t) { return mulHigh(t, splat<VecU16>(257)); }
// Lanes of 0..255 back to bytes, in sample order.
VEXEL_INLINE VecU8 packBytes(VecU16 low, VecU16 high) {
  return packSaturateU8(bitCast<VecI16>(low), bitCast<VecI16>(high));
}

// Lerp255 of byte pairs in one multiply-add: `weights` holds (255 - w, w)
// and `pairs` (a, b) in each 16-bit lane. With a and b moved to signed by
// - 128 the pair sum is the numerator less 255 * 128 (never saturates, as the
// weights add up to 255), and + 32768 restores it with Round255's + 128.
VEXEL_INLINE VecU16 lerp255Pairs(VecU8 weights, VecU8 pairs) {
  const VecI16 sum = mulAddBytePairs(weights, pairs ^ splat<VecU8>(0x80));
  return roundBiased255(bitCast<VecU16>(sum) ^ splat<VecU16>(0x8000));
}
VEXEL_INLINE VecU8 lerp255(VecU8 a, VecU8 b, VecU8 w) {
  const VecU8 keep = w ^ splat<VecU8>(255);
  return packBytes(lerp255Pairs(interleaveLow(keep, w), interleaveLow(a, b)),
                   lerp255Pairs(interleaveHigh(keep, w), interleaveHigh(a, b)));
}
// Lanes holding bytes: 16-bit, and 32-bit lanes for gathered samples.
VEXEL_INLINE VecU16 lerp255Lanes(VecU16 a, VecU16 b, VecU16 w) {
  return roundBiased255(a * (splat<VecU16>(255) - w) + b * w + splat<VecU16>(128));
}
VEXEL_INLINE VecU32 lerp255Lanes(VecU32 a, VecU32 b, VecU32 w) {
  const VecU32 t = a * (splat<VecU32>(255) - w) + b * w + splat<VecU32>(128);
  return (t + (t >> 8)) >> 8;
}
VEXEL_INLINE VecU8 mul255(VecU8 a, VecU8 b) {
  const VecU16 bias = splat<VecU16>(128);
  return packBytes(roundBiased255(widenLow(a) * widenLow(b) + bias),
                   roundBiased255(widenHigh(a) * widenHigh(b) + bias));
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
