// What the weighted resampling kernels share: the per-output formula, the tap
// offset, and the gathered dot products of the vector loops.
//
// A horizontal vector loop computes kLanes<VecI32> outputs per step, each in
// its own 32-bit lane. 8-bit taps are gathered four at a time (one 32-bit
// lane holds taps t..t+3 of one output), split into the even and the odd
// bytes and multiply-summed with the weights of taps (t, t+2) and (t+1, t+3);
// 16-bit taps are gathered two at a time. A set whose width is not a
// multiple of four ends with a chunk that overlaps the one before it, its
// repeated taps weighted 0, so no byte outside the taps is ever read.
#pragma once

#include <cstdint>

#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

// Tap k of an output at position P reads sample P + h + k.
VEXEL_INLINE int32_t ResampleTapOffset(int32_t w) { return 1 - w / 2; }

// acc = 8192 + sum of W[k] * S[k] in wrapping 32-bit arithmetic; the output
// is acc >> 14, or 0 when acc < 0, or `top` when acc >> 14 exceeds it.
template <class Sample>
VEXEL_INLINE Sample ResampleOne(const Sample* first, intptr_t step, const int16_t* set, int32_t w, int32_t top) {
  uint32_t acc = 8192;
  for (int32_t k = 0; k < w; ++k)
    acc += static_cast<uint32_t>(set[k] * static_cast<int32_t>(first[static_cast<intptr_t>(k) * step]));
  int32_t a = static_cast<int32_t>(acc);
  if (a < 0) return 0;
  a >>= 14;
  return static_cast<Sample>(a > top ? top : a);
}

// 8-bit sets: the number of 4-tap chunks, the first tap of chunk c and the
// two packed weight pairs of that chunk (taps already counted weigh 0).
constexpr int32_t ByteChunks(int32_t w) { return (w + 3) / 4; }
VEXEL_INLINE int32_t ByteChunkStart(int32_t w, int32_t c) { return w < 4 ? 0 : (4 * c < w - 4 ? 4 * c : w - 4); }
VEXEL_INLINE void ByteChunkWeights(const int16_t* set, int32_t w, int32_t c, int32_t* even, int32_t* odd) {
  int32_t start = ByteChunkStart(w, c);
  uint32_t weight[4];
  for (int32_t m = 0; m < 4; ++m) {
    int32_t t = start + m;
    weight[m] = (t >= 4 * c && t < w) ? static_cast<uint16_t>(set[t]) : 0u;
  }
  *even = static_cast<int32_t>(weight[0] | (weight[2] << 16));
  *odd = static_cast<int32_t>(weight[1] | (weight[3] << 16));
}

// The partial sum of one 8-bit chunk for kLanes<VecI32> outputs, from lanes
// that hold each output's four chunk bytes.
VEXEL_INLINE VecI32 ByteChunkSum(VecU32 v, VecI32 even, VecI32 odd) {
  const VecU32 byteMask = splat<VecU32>(0x00FF00FFu);
  VecI16 low = bitCast<VecI16>(v & byteMask);
  VecI16 high = bitCast<VecI16>((v >> 8) & byteMask);
  return mulAddPairs(low, bitCast<VecI16>(even)) + mulAddPairs(high, bitCast<VecI16>(odd));
}
template <bool TwoTaps>
VEXEL_INLINE VecI32 ByteChunkSum(const uint8_t* row, VecI32 offsets, VecI32 even, VecI32 odd) {
  return ByteChunkSum(TwoTaps ? gatherU16(row, offsets) : gatherU32(row, offsets), even, odd);
}

// 16-bit pairs: the signed multiply-sum takes 32768 (and anything with the
// top bit set) as x - 65536, so the weights of those lanes are added back
// 65536 times; everything is exact modulo 2^32.
VEXEL_INLINE void DeepPairSum(VecI16 samples, VecI16 weights, VecI32& acc, VecI32& fix) {
  acc = acc + mulAddPairs(samples, weights);
  fix = fix + mulAddPairs((samples >> 15) & weights, splat<VecI16>(1));
}
VEXEL_INLINE VecI32 DeepFinish(VecI32 acc, VecI32 fix) {
  VecI32 v = (acc + (fix << 16)) >> 14;
  return minimum(maximum(v, zero<VecI32>()), splat<VecI32>(32768));
}

}  // namespace vexel::VEXEL_NS
