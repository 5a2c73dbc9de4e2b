// What the bilateral methods share: the reference's sums, rounding and
// limits, the weights, the loads of the vector paths, the checks of a
// weight table, and each method's entry point (one file each beside this
// one; kernels/filter/bilateral.cpp chooses among them).
//
// The reference sums are double-precision sums over the window in row order.
// The vector paths sum in single precision and know their error bound: where
// an 8-bit or 16-bit output could round differently from the reference, that
// output is summed again exactly as the reference does, so integer outputs
// are always the reference's. Floating-point outputs stay within a few units
// in the last place of the reference.
#pragma once

#include <cmath>
#include <cstring>
#include <type_traits>

#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS::bilateral {

using IdleFn = void();

constexpr int32_t kLanesF = kLanes<VecF32>;
// Single-precision sums run over at most this many samples before they are
// added into the double-precision ones: fewer for floating-point outputs,
// which keep the difference.
template <class T>
constexpr int32_t kFlushSamples = std::is_same_v<T, uint8_t> ? 128 : 16;
constexpr double kFloatUnit = 1.0 / 16777216.0;           // 2^-24
constexpr double kDoubleUnit = 1.0 / 9007199254740992.0;  // 2^-53

// ---- outputs: the reference's rounding and limits, and where it changes

enum class Rounding { nearest, truncate };

template <class T>
VEXEL_INLINE T FinishInteger(double q, Rounding rounding, double maxValue) {
  double v = rounding == Rounding::nearest ? q + 0.5 : q;
  if (!(v > 0)) return 0;
  if (v >= maxValue) return static_cast<T>(maxValue);
  return static_cast<T>(static_cast<int32_t>(v));
}

// True when every value within `tolerance` of q gives the same output.
VEXEL_INLINE bool RoundsSafely(double q, double tolerance, Rounding rounding) {
  double t = rounding == Rounding::nearest ? q + 0.5 : q;
  double below = std::floor(t);
  return t - below > tolerance && below + 1 - t > tolerance;
}

// ---- the weights

// 8-bit and 16-bit: a table indexed by c - v. `cutoff` limits |c - v| (the
// histogram method); the direct method passes a cut-off no difference reaches.
struct TableWeights {
  const float* table;  // at difference 0
  int32_t cutoff;
};
// Floating point: 1 - |c - v| / h where positive.
struct FloatWeights {
  float h;
};

template <class T>
VEXEL_INLINE bool Weigh(const TableWeights& w, T c, T v, float& weight) {
  int32_t d = static_cast<int32_t>(c) - static_cast<int32_t>(v);
  if (d > w.cutoff || d < -w.cutoff) return false;
  weight = w.table[d];
  return true;
}
VEXEL_INLINE bool Weigh(const FloatWeights& w, float c, float v, float& weight) {
  weight = 1.0f - std::fabs(c - v) / w.h;
  return weight > 0;
}

// The reference: the window in row order, double-precision sums; the centre
// where no sample weighs anything.
template <class T, class Weights>
VEXEL_INLINE void ExactSums(const T* centre, intptr_t stride, int32_t r, const Weights& weights, double& W, double& S) {
  W = 0;
  S = 0;
  const T c = *centre;
  for (int32_t dy = -r; dy <= r; ++dy) {
    const T* row = centre + dy * stride;
    for (int32_t dx = -r; dx <= r; ++dx) {
      float w;
      if (Weigh(weights, c, row[dx], w)) {
        W += w;
        S += static_cast<double>(row[dx]) * w;
      }
    }
  }
}

template <class T>
struct Output;
template <>
struct Output<uint8_t> {
  static constexpr double kMax = 255;
};
template <>
struct Output<uint16_t> {
  static constexpr double kMax = 32768;
};

template <class T, class Weights>
VEXEL_INLINE T ExactOutput(const T* centre, intptr_t stride, int32_t r, const Weights& weights, Rounding rounding) {
  double W, S;
  ExactSums(centre, stride, r, weights, W, S);
  if (W == 0) return *centre;
  if constexpr (std::is_same_v<T, float>) {
    (void)rounding;
    return static_cast<float>(S / W);
  } else {
    return FinishInteger<T>(S / W, rounding, Output<T>::kMax);
  }
}

// ---- the vector path: kLanesF outputs of one row

template <class T>
VEXEL_INLINE VecF32 LoadValues(const T* p) {
  if constexpr (std::is_same_v<T, uint8_t>)
    return toFloat(bitCast<VecI32>(loadWidenU8ToU32(p)));
  else if constexpr (std::is_same_v<T, uint16_t>)
    return toFloat(bitCast<VecI32>(loadWidenU16ToU32(p)));
  else
    return load<VecF32>(p);
}
template <class T>
VEXEL_INLINE VecI32 LoadIntegers(const T* p) {
  if constexpr (std::is_same_v<T, uint8_t>)
    return bitCast<VecI32>(loadWidenU8ToU32(p));
  else
    return bitCast<VecI32>(loadWidenU16ToU32(p));
}

// table[d] in each lane. 16-bit: where d lies within -32768 .. 32768; 0
// beyond, as the reference leaves such differences out (samples above the
// range). 8-bit differences always lie within the table.
template <class T>
VEXEL_INLINE VecF32 TableWeight(const float* table, VecI32 d) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    return bitCast<VecF32>(gatherU32(table, d << 2));
  } else {
    const VecI32 index = minimum(maximum(d, splat<VecI32>(-32768)), splat<VecI32>(32768));
    return bitCast<VecF32>(gatherU32(table, index << 2) & bitCast<VecU32>(equalMask(index, d)));
  }
}

// |v| of each lane.
VEXEL_INLINE VecF32 Magnitude(VecF32 v) { return bitCast<VecF32>(bitCast<VecI32>(v) & splat<VecI32>(INT32_MAX)); }

// W of a 16-bit output outside this range may hold terms that lost their
// relative precision (below the normal range) or overflowed.
constexpr double kLeastDeepW = 1e-20, kMostDeepW = 1e30;

// A 16-bit output from its mean m = c - D / W: m truncated (0 .. 32768) where
// W lies within the range above and no truncation point lies within
// bound / W of m, else summed again as the reference does.
VEXEL_INLINE uint16_t SettledDeepOutput(double m, double w, double bound, const uint16_t* centre, intptr_t stride,
                                        int32_t r, const TableWeights& weights) {
  const double f = m - std::floor(m);
  if (w > kLeastDeepW && w < kMostDeepW && f * w > bound && (1 - f) * w > bound)
    return FinishInteger<uint16_t>(m, Rounding::truncate, 32768);
  return ExactOutput(centre, stride, r, weights, Rounding::truncate);
}

// True when every weight for differences -span .. span is nonnegative and
// finite, and table[d] and table[-d] are the same bits, kLanesF differences
// at a time (the lanes of the negative side reversed).
VEXEL_INLINE bool SymmetricBoundedTable(const float* table, int32_t span) {
  if (!(table[0] >= 0 && table[0] < 3.0e38f)) return false;
  alignas(32) uint8_t swap[kVectorBytes];
  for (int32_t i = 0; i < kVectorBytes; ++i) swap[i] = static_cast<uint8_t>((i & 12) + 3 - (i & 3));
  const VecU8 swapLanes = load<VecU8>(swap);
  const VecF32 largest = splat<VecF32>(3.0e38f);
  VecI32 good = splat<VecI32>(-1);
  int32_t d = 1;
  for (; d + kLanesF - 1 <= span; d += kLanesF) {
    const VecF32 above = load<VecF32>(table + d);
    const VecU8 below = reverseBytes(bitCast<VecU8>(load<VecF32>(table - d - kLanesF + 1)));
    good = andNot(good & equalMask(bitCast<VecI32>(shuffleBytes(below, swapLanes)), bitCast<VecI32>(above)) &
                      greaterMask(largest, above),
                  greaterMask(zero<VecF32>(), above));
  }
  if (!allTrue(good)) return false;
  for (; d <= span; ++d) {
    uint32_t a, b;
    std::memcpy(&a, table + d, 4);
    std::memcpy(&b, table - d, 4);
    if (a != b || !(table[d] >= 0 && table[d] < 3.0e38f)) return false;
  }
  return true;
}

// Nonnegative, finite weights for every difference in [-span, span].
VEXEL_INLINE bool BoundedTable(const float* table, int32_t span) {
  for (int32_t d = -span; d <= span; ++d)
    if (!(table[d] >= 0 && table[d] < 3.0e38f)) return false;
  return true;
}

// ---- the methods

// The pair method's kernels are built for r = 1 .. kMaxPairRadius.
constexpr int32_t kMaxPairRadius = 4;

// Window sums (window.cpp): every row of the window, every output.
template <class T, class Weights>
void WindowRows(const T* src, T* dst, int32_t rows, int32_t cols, intptr_t srcStride, intptr_t dstStride, int32_t r,
                const Weights& weights, Rounding rounding, bool safe, IdleFn* idle);

// Pairs (pairs.cpp), r = 1 .. kMaxPairRadius, symmetric bounded tables.
void PairRows8(int32_t r, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, intptr_t srcStride,
               intptr_t dstStride, const TableWeights& weights, IdleFn* idle);
void PairRows16(int32_t r, const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, intptr_t srcStride,
                intptr_t dstStride, const TableWeights& weights, IdleFn* idle);

// The histogram of integer samples (histogram.cpp); MaxValue 255 or 32768.
template <class T, int32_t MaxValue>
void HistogramRows(const T* src, T* dst, int32_t rows, int32_t cols, intptr_t srcStride, intptr_t dstStride, int32_t r,
                   int32_t cutoff, const float* table, bool safe, IdleFn* idle);

// The 8-bit histogram as dot products (dot_histogram.cpp), bounded tables.
void DotHistogramRows8(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, intptr_t srcStride,
                       intptr_t dstStride, int32_t r, int32_t cutoff, const float* table, IdleFn* idle);

// The floating-point histogram (float_histogram.cpp), weights 1 - |c - v| / h.
void FloatHistogramRows(const float* src, float* dst, int32_t rows, int32_t cols, intptr_t srcStride,
                        intptr_t dstStride, int32_t r, float h, IdleFn* idle);

}  // namespace vexel::VEXEL_NS::bilateral
