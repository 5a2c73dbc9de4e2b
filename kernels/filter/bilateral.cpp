// Bilateral filters for 8-bit, 16-bit and floating-point planes: each output
// is the mean of its (2r + 1)^2 window, every sample weighted by its
// difference from the centre.
//
// The reference sums are double-precision sums over the window in row order.
// The vector path sums kLanes outputs at once in single precision (flushed to
// double every 128 samples) and knows its error bound: where an 8-bit or
// 16-bit output could round differently from the reference, that output is
// summed again exactly as the reference does, so integer outputs are always
// the reference's. Floating-point outputs of the vector path sum single
// window rows in single precision and stay within a few units in the last
// place of the reference. Large windows of the histogram method slide a
// histogram along the row instead, with the same exactness rule. With a
// symmetric table, 8-bit and 16-bit windows up to r = 4 weigh each pair of
// samples once for both of its outputs (the pair method below).
#include <cmath>
#include <cstring>
#include <type_traits>

#include "frame/globals.h"
#include "kernels/common/simd.h"
#include "kernels/filter/setup.h"

namespace vexel::VEXEL_NS {

namespace {

using MoveRectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using IdleFn = void();

constexpr int32_t kLanesF = kLanes<VecF32>;
// Single-precision sums run over at most this many samples before they are
// added into the double-precision ones: fewer for floating-point outputs,
// which keep the difference.
template <class T>
constexpr int32_t kFlushSamples = std::is_same_v<T, uint8_t> ? 128 : 16;
constexpr double kFloatUnit = 1.0 / 16777216.0;          // 2^-24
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
VEXEL_INLINE void ExactSums(const T* centre, intptr_t stride, int32_t r, const Weights& weights, double& W,
                            double& S) {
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
  if constexpr (std::is_same_v<T, uint8_t>) return toFloat(bitCast<VecI32>(loadWidenU8ToU32(p)));
  else if constexpr (std::is_same_v<T, uint16_t>) return toFloat(bitCast<VecI32>(loadWidenU16ToU32(p)));
  else return load<VecF32>(p);
}
template <class T>
VEXEL_INLINE VecI32 LoadIntegers(const T* p) {
  if constexpr (std::is_same_v<T, uint8_t>) return bitCast<VecI32>(loadWidenU8ToU32(p));
  else return bitCast<VecI32>(loadWidenU16ToU32(p));
}

// Sums of the window of outputs x .. x + kLanesF - 1, in doubles per lane.
template <class T, class Weights>
VEXEL_INLINE void VectorSums(const T* centre, intptr_t stride, int32_t r, const Weights& weights, double* W,
                             double* S) {
  const int32_t n = 2 * r + 1;
  const int32_t rowsPerFlush = n >= kFlushSamples<T> ? 1 : kFlushSamples<T> / n;
  for (int32_t l = 0; l < kLanesF; ++l) W[l] = S[l] = 0;
  [[maybe_unused]] VecI32 cInt;
  [[maybe_unused]] VecF32 cFloat;
  if constexpr (std::is_same_v<T, float>) cFloat = load<VecF32>(centre);
  else cInt = LoadIntegers(centre);
  for (int32_t dy0 = -r; dy0 <= r; dy0 += rowsPerFlush) {
    VecF32 wSum = zero<VecF32>(), sSum = zero<VecF32>();
    const int32_t dyEnd = dy0 + rowsPerFlush <= r + 1 ? dy0 + rowsPerFlush : r + 1;
    for (int32_t dy = dy0; dy < dyEnd; ++dy) {
      const T* row = centre + dy * stride - r;
      for (int32_t j = 0; j < n; ++j) {
        VecF32 w, v;
        if constexpr (std::is_same_v<T, float>) {
          v = load<VecF32>(row + j);
          VecF32 d = cFloat - v;
          d = maximum(d, zero<VecF32>() - d);
          w = maximum(splat<VecF32>(1.0f) - d / splat<VecF32>(weights.h), zero<VecF32>());
        } else {
          VecI32 vi = LoadIntegers(row + j);
          w = bitCast<VecF32>(gatherU32(weights.table, (cInt - vi) << 2));
          v = toFloat(vi);
        }
        wSum = wSum + w;
        sSum = sSum + v * w;
      }
    }
    alignas(32) float wl[kLanesF], sl[kLanesF];
    store(wl, wSum);
    store(sl, sSum);
    for (int32_t l = 0; l < kLanesF; ++l) W[l] += wl[l], S[l] += sl[l];
  }
}

// The window sums of outputs x .. x + kLanesF - 1 in one single-precision sum (integer samples).
template <class T>
VEXEL_INLINE void WindowSumsOnce(const T* centre, intptr_t stride, int32_t r, const TableWeights& weights, VecF32& W,
                                 VecF32& S) {
  const int32_t n = 2 * r + 1;
  const VecI32 c = LoadIntegers(centre);
  W = zero<VecF32>();
  S = zero<VecF32>();
  for (int32_t dy = -r; dy <= r; ++dy) {
    const T* row = centre + dy * stride - r;
    for (int32_t j = 0; j < n; ++j) {
      VecI32 v = LoadIntegers(row + j);
      VecF32 w = bitCast<VecF32>(gatherU32(weights.table, (c - v) << 2));
      W = W + w;
      S = S + toFloat(v) * w;
    }
  }
}

// One row by the window sums. `safe` is false when the table may hold
// weights the error bound does not cover (negative, infinite or NaN).
template <class T, class Weights>
void WindowRow(const T* src, T* dst, int32_t cols, intptr_t stride, int32_t r, const Weights& weights,
               Rounding rounding, bool safe) {
  const int32_t n = 2 * r + 1;
  const double N = static_cast<double>(n) * n;
  const int32_t rowsPerFlush = n >= kFlushSamples<T> ? 1 : kFlushSamples<T> / n;
  const int32_t perFlush = (rowsPerFlush < n ? rowsPerFlush : n) * n;
  // Relative error of each sum, and of the quotient (both sums and the reference's).
  const double sumError = (perFlush + 2) * kFloatUnit + (N + 4) * kDoubleUnit;
  const double quotientError = 4 * sumError;
  int32_t x = 0;
  if constexpr (!std::is_same_v<T, float>) {
    // A window that one single-precision sum covers finishes in the lanes.
    if (safe && perFlush == n * n) {
      const float maxValue = static_cast<float>(Output<T>::kMax);
      const float bias = rounding == Rounding::nearest ? 0.5f : 0.0f;
      const float error = static_cast<float>(quotientError);
      for (; x + kLanesF <= cols; x += kLanesF) {
        VecF32 W, S;
        WindowSumsOnce(src + x, stride, r, weights, W, S);
        VecF32 t = S / W + splat<VecF32>(bias);
        VecF32 below = toFloat(truncateToInt(t));
        VecF32 tolerance = t * splat<VecF32>(error) + splat<VecF32>(4e-5f);
        // Safe where no rounding point lies within the tolerance, or where the
        // output is the largest value whatever the rounding.
        VecI32 ok = greaterMask(t - below, tolerance) & greaterMask(below + splat<VecF32>(1.0f) - t, tolerance) &
                    greaterMask(splat<VecF32>(maxValue), t);
        ok = greaterMask(W, splat<VecF32>(1e-30f)) & (ok | greaterMask(t, splat<VecF32>(maxValue) + tolerance));
        alignas(32) int32_t values[kLanesF], good[kLanesF];
        store(values, truncateToInt(minimum(t, splat<VecF32>(maxValue))));
        store(good, ok);
        for (int32_t l = 0; l < kLanesF; ++l)
          dst[x + l] = good[l] ? static_cast<T>(values[l] < 0 ? 0 : values[l])
                               : ExactOutput(src + x + l, stride, r, weights, rounding);
      }
    }
  }
  if (safe) {
    for (; x + kLanesF <= cols; x += kLanesF) {
      double W[kLanesF], S[kLanesF];
      VectorSums(src + x, stride, r, weights, W, S);
      for (int32_t l = 0; l < kLanesF; ++l) {
        if constexpr (std::is_same_v<T, float>) {
          dst[x + l] = W[l] > 0 ? static_cast<float>(S[l] / W[l])
                                : ExactOutput(src + x + l, stride, r, weights, rounding);
        } else {
          double q = S[l] / W[l];
          if (W[l] > 1e-30 && std::isfinite(q) && RoundsSafely(q, q * quotientError + 1e-12, rounding))
            dst[x + l] = FinishInteger<T>(q, rounding, Output<T>::kMax);
          else
            dst[x + l] = ExactOutput(src + x + l, stride, r, weights, rounding);
        }
      }
    }
  }
  for (; x < cols; ++x) dst[x] = ExactOutput(src + x, stride, r, weights, rounding);
}

// ---- the pair method (8-bit, symmetric tables): table[c - v] = table[v - c],
// so a pair of samples within a window of each other has one weight w for
// both of its outputs. Each pair is weighed once, by a plain load (cheaper
// here than a gather). Outputs sum W = sum of w and D = sum of w (c - v), so
// that the mean is c - D / W and a pair's terms for its second sample are w
// and -w (c - v): no sample values are needed in the sums. The terms for
// the output of a pair's first sample go in at once, those for its second
// sample through a ring of rows of sums that waits for that sample's row.
// Single-precision sums, with the exactness rule of WindowRow.

constexpr int32_t kMaxPairRadius = 4;
constexpr int32_t kPairFloats = 6144;  // 24 KB of pair terms a strip

template <int32_t R>
struct PairShape {
  static constexpr int32_t kN = 2 * R + 1;
  // Offsets of the second sample: (0, 1 .. R), then rows 1 .. R, columns -R .. R.
  static constexpr int32_t kPairs = R + R * kN;
  static constexpr int32_t kRing = R + 1;
  static constexpr int32_t kBlock = 2 * kLanesF;
  // Rows of terms: column a at a - x0 + kLead, so that the columns of a
  // block's first samples are aligned.
  static constexpr int32_t kLead = (R + kLanesF - 1) / kLanesF * kLanesF;
  static constexpr int32_t kStripMax = 256;
  static constexpr int32_t kStripFit = (kPairFloats / (2 * kPairs) - 2 * kLead) / kBlock * kBlock;
  static constexpr int32_t kStrip = kStripFit > kStripMax ? kStripMax : kStripFit < 2 * kBlock ? 2 * kBlock : kStripFit;
  static constexpr int32_t kPitch = kStrip + 2 * kLead + kLanesF;
  // Rows of the ring of sums are not 4 KB apart (loads would wait on stores to another row).
  static constexpr int32_t kSumPitch = kStrip + 24;
  static constexpr int32_t dy(int32_t k) { return k < R ? 0 : 1 + (k - R) / kN; }
  static constexpr int32_t dx(int32_t k) { return k < R ? k + 1 : (k - R) % kN - R; }
  static constexpr int32_t pair(int32_t dy, int32_t dx) { return dy == 0 ? dx - 1 : R + (dy - 1) * kN + dx + R; }
};

// 8-bit outputs of kLanesF means c - D / W: floor(mean + 0.5) limited to 0 .. 255;
// `ok` marks the lanes where no rounding point lies within `tolerance`.
VEXEL_INLINE VecI32 RoundedMeans(VecF32 c, VecF32 W, VecF32 D, float tolerance, VecI32& ok) {
  const VecF32 t = (c + splat<VecF32>(0.5f)) - D / W;
  const VecF32 below = toFloat(truncateToInt(t));
  const VecF32 tol = splat<VecF32>(tolerance);
  ok = greaterMask(t - below, tol) & greaterMask(below + splat<VecF32>(1.0f) - t, tol);
  ok = ok & greaterMask(W, splat<VecF32>(1e-30f)) & greaterMask(splat<VecF32>(1e30f), W);
  return truncateToInt(minimum(t, splat<VecF32>(255.0f)));
}

template <int32_t R>
void PairRows8(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, intptr_t srcStride, intptr_t dstStride,
               const TableWeights& weights, IdleFn* idle) {
  using P = PairShape<R>;
  constexpr int32_t kPairs = P::kPairs, kRing = P::kRing, kStrip = P::kStrip, kPitch = P::kPitch;
  constexpr int32_t kLead = P::kLead, kSumPitch = P::kSumPitch, kBlock = P::kBlock;
  // Terms are kept as pairs (w, w d): a vector holds those of kHalf outputs.
  constexpr int32_t kHalf = kLanesF / 2, kGroups = kBlock / kHalf;
  static_assert(kStrip % kBlock == 0 && kLanes<VecU16> == kBlock);
  const float* table = weights.table;
  // |error of c + 0.5 - D / W| <= 255 (2N + 1) u + 256 u over N terms, and the reference's in double.
  const double N = static_cast<double>(P::kN) * P::kN;
  const float tolerance = static_cast<float>(512 * (N + 2) * kFloatUnit + 1024 * (N + 4) * kDoubleUnit + 4e-5);
  const int32_t body = cols / kBlock * kBlock;
  if (body == 0) {
    for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride) {
      idle();
      for (int32_t x = 0; x < cols; ++x) dst[x] = ExactOutput(src + x, srcStride, R, weights, Rounding::nearest);
    }
    return;
  }
  // (w, w d) for every difference d.
  alignas(32) float terms[2 * 511];
  for (int32_t d = -255; d <= 255; ++d) {
    terms[2 * (255 + d)] = table[d];
    terms[2 * (255 + d) + 1] = table[d] * static_cast<float>(d);
  }
  const uint64_t* termOf = reinterpret_cast<const uint64_t*>(terms) + 255;
  alignas(32) int32_t flipBits[kLanesF], centreBits[kLanesF];
  for (int32_t l = 0; l < kLanesF; ++l) {
    flipBits[l] = l % 2 ? INT32_MIN : 0;
    float c = l % 2 ? 0.0f : table[0];
    std::memcpy(&centreBits[l], &c, 4);
  }
  const VecI32 flipMask = load<VecI32>(flipBits);
  const VecF32 centreTerm = load<VecF32>(centreBits);
  // The terms of the second sample of a pair: (w, -w d).
  auto flip = [&](VecF32 v) { return bitCast<VecF32>(bitCast<VecI32>(v) ^ flipMask); };
  alignas(32) float pairs[kPairs * 2 * kPitch];
  alignas(32) float ring[kRing * 2 * kSumPitch];
  alignas(32) int32_t diff[kPitch + kLanesF];
  alignas(32) float totals[2 * kBlock];
  for (int32_t x0 = 0; x0 < body; x0 += kStrip) {
    const int32_t x1 = x0 + kStrip < body ? x0 + kStrip : body;
    for (float& v : ring) v = 0;
    for (int32_t y = -R; y < rows; ++y) {
      const uint8_t* row = src + y * srcStride;
      if (x0 == 0 && y >= 0) {
        // The first strip calls the idle routine for each row and takes the row's last columns.
        idle();
        for (int32_t x = body; x < cols; ++x)
          dst[y * dstStride + x] = ExactOutput(row + x, srcStride, R, weights, Rounding::nearest);
      }
      // The terms of the pairs whose first sample is in this row.
      for (int32_t k = 0; k < kPairs; ++k) {
        const int32_t dy = P::dy(k), dx = P::dx(k);
        if (y + dy < 0) continue;
        const int32_t lo = x0 - (dx > 0 ? dx : 0), hi = x1 - (dx < 0 ? dx : 0);
        const uint8_t* a = row + lo;
        const uint8_t* b = row + dy * srcStride + dx + lo;
        int32_t count = hi - lo;
        // Whole vectors where the row has the columns.
        const int32_t rounded = (count + kLanesF - 1) / kLanesF * kLanesF;
        if (lo + rounded + (dx > 0 ? dx : 0) <= cols + R) count = rounded;
        int32_t i = 0;
        for (; i + kLanesF <= count; i += kLanesF) store(diff + i, LoadIntegers(a + i) - LoadIntegers(b + i));
        for (; i < count; ++i) diff[i] = static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
        uint64_t* t = reinterpret_cast<uint64_t*>(pairs + 2 * (k * kPitch + lo - x0 + kLead));
        for (i = 0; i < count; ++i) t[i] = termOf[diff[i]];
      }
      for (int32_t x = x0; x < x1; x += kBlock) {
        const int32_t j = 2 * (x - x0 + kLead);  // terms of first samples at x
        // Second samples in the rows below: their outputs' sums wait in the ring.
        for (int32_t dy = 1; dy <= R; ++dy) {
          if (y + dy < 0 || y + dy >= rows) continue;
          float* target = ring + ((y + dy) % kRing) * 2 * kSumPitch + 2 * (x - x0);
          for (int32_t g = 0; g < kGroups; ++g) {
            VecF32 p1 = zero<VecF32>(), p2 = zero<VecF32>();
            for (int32_t d = -R; d <= R; d += 2) {
              p1 = p1 + load<VecF32>(pairs + P::pair(dy, d) * 2 * kPitch + j - 2 * d + g * kLanesF);
              if (d + 1 <= R) p2 = p2 + load<VecF32>(pairs + P::pair(dy, d + 1) * 2 * kPitch + j - 2 * d - 2 + g * kLanesF);
            }
            store(target + g * kLanesF, load<VecF32>(target + g * kLanesF) + flip(p1 + p2));
          }
        }
        if (y < 0) continue;
        float* mine = ring + (y % kRing) * 2 * kSumPitch + 2 * (x - x0);
        for (int32_t g = 0; g < kGroups; ++g) {
          VecF32 f1 = load<VecF32>(mine + g * kLanesF) + centreTerm, f2 = zero<VecF32>(), back = zero<VecF32>();
          store(mine + g * kLanesF, zero<VecF32>());
          // Pairs whose first sample is the output's, and pairs of the row whose second sample it is.
          for (int32_t k = 0; k < kPairs; k += 2) {
            f1 = f1 + load<VecF32>(pairs + k * 2 * kPitch + j + g * kLanesF);
            if (k + 1 < kPairs) f2 = f2 + load<VecF32>(pairs + (k + 1) * 2 * kPitch + j + g * kLanesF);
          }
          for (int32_t d = 1; d <= R; ++d) back = back + load<VecF32>(pairs + P::pair(0, d) * 2 * kPitch + j - 2 * d + g * kLanesF);
          store(totals + g * kLanesF, (f1 + f2) + flip(back));
        }
        VecI32 W1, D1, W2, D2, ok1, ok2;
        deinterleavePairs(reinterpret_cast<const int32_t*>(totals), W1, D1);
        deinterleavePairs(reinterpret_cast<const int32_t*>(totals) + 2 * kLanesF, W2, D2);
        VecI32 v1 = RoundedMeans(LoadValues(row + x), bitCast<VecF32>(W1), bitCast<VecF32>(D1), tolerance, ok1);
        VecI32 v2 = RoundedMeans(LoadValues(row + x + kLanesF), bitCast<VecF32>(W2), bitCast<VecF32>(D2), tolerance, ok2);
        uint8_t* out = dst + y * dstStride + x;
        storeLowBytes(out, packInOrderU16(v1, v2));
        if (!allTrue(ok1 & ok2)) {
          alignas(32) int32_t good[kBlock];
          store(good, ok1);
          store(good + kLanesF, ok2);
          for (int32_t l = 0; l < kBlock; ++l)
            if (!good[l]) out[l] = ExactOutput(row + x + l, srcStride, R, weights, Rounding::nearest);
        }
      }
    }
  }
}

// ---- the pair method for 16-bit samples: as for 8-bit, but the weights come
// from the host's table of every difference (too large for an (w, w d)
// table) and the sums are double precision: single precision cannot place
// a mean of up to 32768 within the distance of its truncation point.

constexpr int32_t kMaxPairRadius16 = 4;
constexpr int32_t kPairDoubles = 3584;  // 28 KB of pair terms a strip

template <int32_t R>
struct PairShape16 {
  static constexpr int32_t kN = 2 * R + 1;
  static constexpr int32_t kPairs = R + R * kN;
  static constexpr int32_t kRing = R + 1;
  static constexpr int32_t kLanesD = kLanes<VecF64>;
  static constexpr int32_t kLead = (R + kLanesF - 1) / kLanesF * kLanesF;
  static constexpr int32_t kStripMax = 256;
  static constexpr int32_t kStripFit = (kPairDoubles / (2 * kPairs) - 2 * kLead - kLanesF) / kLanesF * kLanesF;
  static constexpr int32_t kStrip = kStripFit > kStripMax ? kStripMax : kStripFit < kLanesF ? kLanesF : kStripFit;
  static constexpr int32_t kPitch = kStrip + 2 * kLead + kLanesF;
  static constexpr int32_t kSumPitch = kStrip + 12;
  static constexpr int32_t dy(int32_t k) { return k < R ? 0 : 1 + (k - R) / kN; }
  static constexpr int32_t dx(int32_t k) { return k < R ? k + 1 : (k - R) % kN - R; }
  static constexpr int32_t pair(int32_t dy, int32_t dx) { return dy == 0 ? dx - 1 : R + (dy - 1) * kN + dx + R; }
};

template <int32_t R>
void PairRows16(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, intptr_t srcStride,
                intptr_t dstStride, const TableWeights& weights, IdleFn* idle) {
  using P = PairShape16<R>;
  constexpr int32_t kPairs = P::kPairs, kRing = P::kRing, kStrip = P::kStrip, kPitch = P::kPitch;
  constexpr int32_t kLead = P::kLead, kSumPitch = P::kSumPitch, kLanesD = P::kLanesD;
  static_assert(kStrip % kLanesF == 0 && kLanesF % kLanesD == 0);
  const float* table = weights.table;
  // Errors of c - D / W over N terms in double, ours and the reference's.
  const double N = static_cast<double>(P::kN) * P::kN;
  const double tolerance = 65536 * (4 * N + 8) * kDoubleUnit;
  const int32_t body = cols / kLanesF * kLanesF;
  if (body == 0) {
    for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride) {
      idle();
      for (int32_t x = 0; x < cols; ++x) dst[x] = ExactOutput(src + x, srcStride, R, weights, Rounding::truncate);
    }
    return;
  }
  const double w0 = table[0];
  alignas(32) double pairW[kPairs * kPitch], pairD[kPairs * kPitch];
  alignas(32) double sumW[kRing * kSumPitch + 12], sumD[kRing * kSumPitch];
  alignas(32) int32_t diff[kPitch + kLanesF];
  for (int32_t x0 = 0; x0 < body; x0 += kStrip) {
    const int32_t x1 = x0 + kStrip < body ? x0 + kStrip : body;
    for (double& v : sumW) v = 0;
    for (double& v : sumD) v = 0;
    for (int32_t y = -R; y < rows; ++y) {
      const uint16_t* row = src + y * srcStride;
      if (x0 == 0 && y >= 0) {
        idle();
        for (int32_t x = body; x < cols; ++x)
          dst[y * dstStride + x] = ExactOutput(row + x, srcStride, R, weights, Rounding::truncate);
      }
      for (int32_t k = 0; k < kPairs; ++k) {
        const int32_t dy = P::dy(k), dx = P::dx(k);
        if (y + dy < 0) continue;
        const int32_t lo = x0 - (dx > 0 ? dx : 0), hi = x1 - (dx < 0 ? dx : 0);
        const uint16_t* a = row + lo;
        const uint16_t* b = row + dy * srcStride + dx + lo;
        const int32_t count = hi - lo;
        int32_t i = 0;
        for (; i + kLanesF <= count; i += kLanesF) store(diff + i, LoadIntegers(a + i) - LoadIntegers(b + i));
        for (; i < count; ++i) diff[i] = static_cast<int32_t>(a[i]) - static_cast<int32_t>(b[i]);
        double* w = pairW + k * kPitch + (lo - x0 + kLead);
        double* wd = pairD + k * kPitch + (lo - x0 + kLead);
        for (i = 0; i < count; ++i) {
          const double t = table[diff[i]];
          w[i] = t;
          wd[i] = t * diff[i];  // exact: 24 by 16 bits
        }
      }
      for (int32_t x = x0; x < x1; x += kLanesD) {
        const int32_t j = x - x0 + kLead;
        for (int32_t dy = 1; dy <= R; ++dy) {
          if (y + dy < 0 || y + dy >= rows) continue;
          VecF64 pw = zeroF64(), pd = zeroF64(), pw2 = zeroF64(), pd2 = zeroF64();
          for (int32_t d = -R; d <= R; d += 2) {
            pw = pw + loadF64(pairW + P::pair(dy, d) * kPitch + j - d);
            pd = pd + loadF64(pairD + P::pair(dy, d) * kPitch + j - d);
            if (d + 1 <= R) {
              pw2 = pw2 + loadF64(pairW + P::pair(dy, d + 1) * kPitch + j - d - 1);
              pd2 = pd2 + loadF64(pairD + P::pair(dy, d + 1) * kPitch + j - d - 1);
            }
          }
          double* tw = sumW + ((y + dy) % kRing) * kSumPitch + (x - x0);
          double* td = sumD + ((y + dy) % kRing) * kSumPitch + (x - x0);
          storeF64(tw, loadF64(tw) + (pw + pw2));
          storeF64(td, loadF64(td) - (pd + pd2));
        }
        if (y < 0) continue;
        double* mw = sumW + (y % kRing) * kSumPitch + (x - x0);
        double* md = sumD + (y % kRing) * kSumPitch + (x - x0);
        VecF64 W = loadF64(mw), D = loadF64(md), W2 = zeroF64(), D2 = zeroF64();
        storeF64(mw, zeroF64());
        storeF64(md, zeroF64());
        for (int32_t k = 0; k < kPairs; k += 2) {
          W = W + loadF64(pairW + k * kPitch + j);
          D = D + loadF64(pairD + k * kPitch + j);
          if (k + 1 < kPairs) {
            W2 = W2 + loadF64(pairW + (k + 1) * kPitch + j);
            D2 = D2 + loadF64(pairD + (k + 1) * kPitch + j);
          }
        }
        for (int32_t d = 1; d <= R; ++d) {
          W = W + loadF64(pairW + P::pair(0, d) * kPitch + j - d);
          D2 = D2 - loadF64(pairD + P::pair(0, d) * kPitch + j - d);
        }
        alignas(32) double wl[kLanesD], dl[kLanesD];
        storeF64(wl, W + W2);
        storeF64(dl, D + D2);
        uint16_t* out = dst + y * dstStride + x;
        for (int32_t l = 0; l < kLanesD; ++l) {
          const double Wl = wl[l] + w0;
          const double q = static_cast<double>(row[x + l]) - dl[l] / Wl;
          if (Wl > 1e-30 && Wl < 1e300 && RoundsSafely(q, tolerance, Rounding::truncate))
            out[l] = FinishInteger<uint16_t>(q, Rounding::truncate, 32768);
          else
            out[l] = ExactOutput(row + x + l, srcStride, R, weights, Rounding::truncate);
        }
      }
    }
  }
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

// ---- the histogram method for large windows (8-bit and 16-bit)

template <class T, int32_t MaxValue>
void HistogramRows(const T* src, T* dst, int32_t rows, int32_t cols, intptr_t srcStride, intptr_t dstStride,
                   int32_t r, int32_t cutoff, const float* table, bool safe, IdleFn* idle) {
  static_assert(MaxValue < (1 << 16));
  uint32_t histogram[MaxValue + 1];
  for (uint32_t& h : histogram) h = 0;
  const TableWeights weights{table, cutoff};
  const int32_t n = 2 * r + 1;
  const double N = static_cast<double>(n) * n;
  const double quotientError = 4 * (2.0 * cutoff + N + 8) * kDoubleUnit;
  for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride) {
    idle();
    if (!safe) {
      for (int32_t x = 0; x < cols; ++x) dst[x] = ExactOutput(src + x, srcStride, r, weights, Rounding::nearest);
      continue;
    }
    for (int32_t dy = -r; dy <= r; ++dy)
      for (int32_t dx = -r; dx <= r; ++dx) ++histogram[src[dy * srcStride + dx]];
    for (int32_t x = 0; x < cols; ++x) {
      const int32_t c = src[x];
      const int32_t lo = c - cutoff > 0 ? c - cutoff : 0;
      const int32_t hi = c + cutoff < MaxValue ? c + cutoff : MaxValue;
      double W = 0, S = 0;
      for (int32_t b = lo; b <= hi; ++b) {
        if (histogram[b] == 0) continue;
        double w = static_cast<double>(histogram[b]) * table[c - b];
        W += w;
        S += b * w;
      }
      double q = S / W;
      if (W > 1e-30 && std::isfinite(q) && RoundsSafely(q, q * quotientError + 1e-12, Rounding::nearest))
        dst[x] = FinishInteger<T>(q, Rounding::nearest, MaxValue);
      else
        dst[x] = ExactOutput(src + x, srcStride, r, weights, Rounding::nearest);
      for (int32_t dy = -r; dy <= r; ++dy) {
        const T* row = src + dy * srcStride + x;
        if (x + 1 < cols) ++histogram[row[r + 1]];
        --histogram[row[-r]];
      }
    }
    // The window of the last column stays counted without its leftmost column; take it out too.
    for (int32_t dy = -r; dy <= r; ++dy)
      for (int32_t dx = -r + 1; dx <= r; ++dx) --histogram[src[dy * srcStride + cols - 1 + dx]];
  }
}

// ---- the histogram method, 8-bit: float counts of the window slide along
// the row; each output is a dot product of the counts with the weights of the
// bins within the cut-off, kLanesF bins at a time.

constexpr int32_t kBins8 = 256;

struct DotTables {
  // weightOf[255 + k]: the weight of a sample k above the centre; zero beyond the cut-off and the table.
  float weightOf[511 + 2 * kLanesF];
  float firstBins[kLanesF];
};

// The counts of one row's window; rows run kDotRows at a time, each output
// of one row between those of the others, so that the counts a slide has
// just changed are not read back at once (a load that overlaps a store in
// flight waits for it).
constexpr int32_t kDotRows = 4;
struct DotRow {
  const uint8_t* src;
  uint8_t* dst;
  float counts[kBins8 + 2 * kLanesF];
};

void DotHistogramRows8(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, intptr_t srcStride,
                       intptr_t dstStride, int32_t r, int32_t cutoff, const float* table, IdleFn* idle) {
  DotTables t;
  for (int32_t k = -255; k < 256 + 2 * kLanesF; ++k)
    t.weightOf[255 + k] = (k <= cutoff && k >= -cutoff && k <= 255) ? table[-k] : 0.0f;
  for (int32_t l = 0; l < kLanesF; ++l) t.firstBins[l] = static_cast<float>(l);
  const TableWeights weights{table, cutoff};
  const int32_t n = 2 * r + 1;
  const double N = static_cast<double>(n) * n;
  const int32_t steps = (2 * cutoff + 1 + kLanesF - 1) / kLanesF + 1;
  const double quotientError = 4 * ((steps + kLanesF + 4) * kFloatUnit + (N + 4) * kDoubleUnit);
  const VecF32 laneStep = splat<VecF32>(static_cast<float>(kLanesF));
  auto start = [&](DotRow& row) {
    for (float& k : row.counts) k = 0;
    for (int32_t dy = -r; dy <= r; ++dy)
      for (int32_t dx = -r; dx <= r; ++dx) row.counts[row.src[dy * srcStride + dx]] += 1.0f;
  };
  auto output = [&](DotRow& row, int32_t x) {
    const int32_t c = row.src[x];
    const int32_t v0 = c - cutoff > 0 ? c - cutoff : 0;
    const int32_t v1 = c + cutoff < 255 ? c + cutoff : 255;
    // Two sets of sums, so that the additions do not wait on each other.
    VecF32 wSum = zero<VecF32>(), sSum = zero<VecF32>(), wSum2 = zero<VecF32>(), sSum2 = zero<VecF32>();
    VecF32 value = load<VecF32>(t.firstBins) + splat<VecF32>(static_cast<float>(v0));
    const float* weightOf = t.weightOf + 255 - c;
    int32_t v = v0;
    for (; v + kLanesF <= v1; v += 2 * kLanesF) {
      VecF32 hw = load<VecF32>(row.counts + v) * load<VecF32>(weightOf + v);
      VecF32 hw2 = load<VecF32>(row.counts + v + kLanesF) * load<VecF32>(weightOf + v + kLanesF);
      VecF32 value2 = value + laneStep;
      wSum = wSum + hw;
      sSum = sSum + hw * value;
      wSum2 = wSum2 + hw2;
      sSum2 = sSum2 + hw2 * value2;
      value = value2 + laneStep;
    }
    if (v <= v1) {
      VecF32 hw = load<VecF32>(row.counts + v) * load<VecF32>(weightOf + v);
      wSum = wSum + hw;
      sSum = sSum + hw * value;
    }
    // The lanes added in double lanes, then across: no chain of kLanesF additions.
    const VecF32 wAll = wSum + wSum2, sAll = sSum + sSum2;
    alignas(32) double wl[kLanes<VecF64>], sl[kLanes<VecF64>];
    storeF64(wl, widenLowF64(wAll) + widenHighF64(wAll));
    storeF64(sl, widenLowF64(sAll) + widenHighF64(sAll));
    double W = wl[0] + wl[1], S = sl[0] + sl[1];
    if constexpr (kLanes<VecF64> == 4) W += wl[2] + wl[3], S += sl[2] + sl[3];
    double q = S / W;
    if (W > 1e-30 && std::isfinite(q) && RoundsSafely(q, q * quotientError + 1e-9, Rounding::nearest))
      row.dst[x] = FinishInteger<uint8_t>(q, Rounding::nearest, 255);
    else
      row.dst[x] = ExactOutput(row.src + x, srcStride, r, weights, Rounding::nearest);
  };
  auto slide = [&](DotRow& row, int32_t x) {
    const uint8_t* column = row.src - r * srcStride + x;
    for (int32_t dy = 0; dy < n; ++dy, column += srcStride) {
      row.counts[column[r + 1]] += 1.0f;
      row.counts[column[-r]] -= 1.0f;
    }
  };
  DotRow pair[kDotRows];
  for (int32_t y = 0; y < rows; y += kDotRows) {
    const int32_t count = y + kDotRows <= rows ? kDotRows : rows - y;
    for (int32_t i = 0; i < count; ++i) {
      idle();
      pair[i].src = src + (y + i) * srcStride;
      pair[i].dst = dst + (y + i) * dstStride;
      start(pair[i]);
    }
    for (int32_t x = 0; x < cols; ++x) {
      for (int32_t i = 0; i < count; ++i) {
        output(pair[i], x);
        if (x + 1 < cols) slide(pair[i], x);
      }
    }
  }
}

// ---- the histogram method for floating point (r >= 8)

constexpr int32_t kFloatBins = 2048;

struct FloatHistogram {
  float h, scale, binWidth, lo, hi;
  // The last bin (2048) stays empty; values outside the bins are counted in
  // the last lane after it, which the sums never weigh.
  float counts[kFloatBins + kLanesF];
  float centres[kFloatBins + kLanesF];  // each bin's centre value for the current lo
  int32_t laneIndex[kLanesF];
  static constexpr int32_t kOutside = kFloatBins + kLanesF - 1;

  VEXEL_INLINE int32_t bin(float v) const {
    float t = (v - lo) * scale;
    if (!(t > -1.0f && t < static_cast<float>(kFloatBins))) return kOutside;
    return static_cast<int32_t>(t);
  }
  void count(const float* column, intptr_t stride, int32_t n, float change) {
    for (int32_t i = 0; i < n; ++i) counts[bin(column[i * stride])] += change;
  }
  // Counts the n x n window whose top left sample is at `corner`, a row's
  // bins at a time.
  void countWindow(const float* corner, intptr_t stride, int32_t n) {
    alignas(32) int32_t bins[kLanesF];
    const VecF32 low = splat<VecF32>(lo), scaleV = splat<VecF32>(scale);
    for (int32_t dy = 0; dy < n; ++dy, corner += stride) {
      int32_t i = 0;
      for (; i + kLanesF <= n; i += kLanesF) {
        const VecF32 t = (load<VecF32>(corner + i) - low) * scaleV;
        const VecI32 inside = greaterMask(t, splat<VecF32>(-1.0f)) & greaterMask(splat<VecF32>(kFloatBins), t);
        store(bins, select(inside, truncateToInt(t), splat<VecI32>(kOutside)));
        for (int32_t l = 0; l < kLanesF; ++l) counts[bins[l]] += 1.0f;
      }
      for (; i < n; ++i) counts[bin(corner[i])] += 1.0f;
    }
  }
};

void FloatHistogramRow(const float* src, float* dst, int32_t cols, intptr_t stride, int32_t r, FloatHistogram& hg) {
  const int32_t n = 2 * r + 1;
  const float h = hg.h;
  hg.lo = hg.hi = src[0];
  for (int32_t x = 0; x < cols; ++x) {
    const float c = src[x];
    if (c - h < hg.lo || c + h > hg.hi) {
      hg.lo = c - 4 * h;
      hg.hi = c + 4 * h;
      for (float& k : hg.counts) k = 0;
      hg.countWindow(src + x - r - r * stride, stride, n);
      for (int32_t g = 0; g < kFloatBins + kLanesF; g += kLanesF) {
        const VecF32 b = toFloat(load<VecI32>(hg.laneIndex) + splat<VecI32>(g));
        store(hg.centres + g, splat<VecF32>(hg.lo) + (b + splat<VecF32>(0.5f)) * splat<VecF32>(hg.binWidth));
      }
    }
    int32_t b0 = static_cast<int32_t>((c - h - hg.lo) * hg.scale);
    int32_t b1 = static_cast<int32_t>((c + h - hg.lo) * hg.scale);
    b0 = b0 < 0 ? 0 : b0;
    b1 = b1 > kFloatBins ? kFloatBins : b1;
    // Bins a vector at a time: groups without counts are skipped, the others
    // weighed in the lanes (lanes outside b0..b1 weigh 0) and summed in double
    // lanes; the order of the sums changes them only in the last bits of a
    // double.
    VecF64 W0 = zeroF64(), W1 = zeroF64(), S0 = zeroF64(), S1 = zeroF64();
    const VecF32 centre = splat<VecF32>(c), hv = splat<VecF32>(h), one = splat<VecF32>(1.0f);
    // Lanes outside b0 .. b1 weigh 0: only the first and the last group have any.
    const int32_t gFirst = b0 & ~(kLanesF - 1), gLast = b1 & ~(kLanesF - 1);
    auto add = [&](int32_t g, VecF32 k, VecI32 inside) {
      const VecF32 u = load<VecF32>(hg.centres + g);
      VecF32 d = centre - u;
      d = maximum(d, zero<VecF32>() - d);
      const VecF32 t = maximum(one - d / hv, zero<VecF32>());
      const VecF32 weight = bitCast<VecF32>(bitCast<VecI32>(k * t) & inside);
      const VecF64 wLow = widenLowF64(weight), wHigh = widenHighF64(weight);
      W0 = W0 + wLow;
      W1 = W1 + wHigh;
      S0 = S0 + widenLowF64(u) * wLow;
      S1 = S1 + widenHighF64(u) * wHigh;
    };
    auto edge = [&](int32_t g) {
      const VecF32 b = toFloat(load<VecI32>(hg.laneIndex) + splat<VecI32>(g));
      return greaterMask(b, splat<VecF32>(static_cast<float>(b0) - 0.5f)) &
             greaterMask(splat<VecF32>(static_cast<float>(b1) + 0.5f), b);
    };
    const VecI32 all = splat<VecI32>(-1);
    add(gFirst, load<VecF32>(hg.counts + gFirst), edge(gFirst));
    for (int32_t g = gFirst + kLanesF; g < gLast; g += kLanesF) {
      add(g, load<VecF32>(hg.counts + g), all);
    }
    if (gLast > gFirst) add(gLast, load<VecF32>(hg.counts + gLast), edge(gLast));
    alignas(32) double wl[kLanes<VecF64>], sl[kLanes<VecF64>];
    storeF64(wl, W0 + W1);
    storeF64(sl, S0 + S1);
    double W = 0, S = 0;
    for (int32_t l = 0; l < kLanes<VecF64>; ++l) W += wl[l], S += sl[l];
    dst[x] = W == 0 ? c : static_cast<float>(S / W);
    if (x + 1 < cols) {
      hg.count(src + x + r + 1 - r * stride, stride, n, 1.0f);
      hg.count(src + x - r - r * stride, stride, n, -1.0f);
    }
  }
}

// ---- the frame

template <class T>
bool CopyForRadiusZero(const T* src, T* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
                       int32_t r) {
  if (r != 0) return false;
  SuiteRoutine<MoveRectFn>(theGlobalData.memoSuite, 1)(reinterpret_cast<const uint8_t*>(src),
                                                      reinterpret_cast<uint8_t*>(dst), rows,
                                                      cols * static_cast<int32_t>(sizeof(T)), srcRowBytes,
                                                      dstRowBytes);
  return true;
}

// From this radius on, the 8-bit histogram method slides its histogram.
constexpr int32_t kDotRadius = 5;

int32_t Cutoff(int32_t s) { return static_cast<int32_t>(std::ceil(2.5 * s)); }

}  // namespace

void NewBilateralRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                      int32_t dstRowBytes) {
  const int32_t r = static_cast<int32_t>(gFilterParameter1);
  const int32_t s = gFilterParameter2;
  const float* table = reinterpret_cast<const float*>(gFilterParameter3);
  if (CopyForRadiusZero(src, dst, rows, cols, srcRowBytes, dstRowBytes, r)) return;
  if (rows <= 0 || cols <= 0 || r < 0) return;
  IdleFn* idle = SuiteRoutine<IdleFn>(theGlobalData.coreSuite, 1);
  const bool direct = r == 1 && s >= 25;
  int32_t cutoff = direct ? 255 : Cutoff(s);
  if (cutoff > 255) cutoff = 255;
  if (cutoff < 0) cutoff = -1;  // nothing but an empty window
  // Every difference an 8-bit window can hold, zero beyond the cut-off.
  float local[511];
  if (r <= kMaxPairRadius || r < kDotRadius)
    for (int32_t d = -255; d <= 255; ++d) local[255 + d] = (d <= cutoff && d >= -cutoff) ? table[d] : 0.0f;
  const TableWeights weights{local + 255, 255};
  const bool pairs = r <= kMaxPairRadius && SymmetricBoundedTable(local + 255, 255);
  const bool safe = pairs || ((r <= kMaxPairRadius || r < kDotRadius) && BoundedTable(local + 255, 255));
  if (pairs) {
    switch (r) {
      case 1: return PairRows8<1>(src, dst, rows, cols, srcRowBytes, dstRowBytes, weights, idle);
      case 2: return PairRows8<2>(src, dst, rows, cols, srcRowBytes, dstRowBytes, weights, idle);
      case 3: return PairRows8<3>(src, dst, rows, cols, srcRowBytes, dstRowBytes, weights, idle);
      default: return PairRows8<4>(src, dst, rows, cols, srcRowBytes, dstRowBytes, weights, idle);
    }
  }
  if (!direct && r >= kDotRadius) {
    if (cutoff < 0 || BoundedTable(table, cutoff)) {
      DotHistogramRows8(src, dst, rows, cols, srcRowBytes, dstRowBytes, r, cutoff < 0 ? -1 : cutoff, table, idle);
    } else {
      HistogramRows<uint8_t, 255>(src, dst, rows, cols, srcRowBytes, dstRowBytes, r, cutoff, table, false, idle);
    }
    return;
  }
  for (int32_t y = 0; y < rows; ++y, src += srcRowBytes, dst += dstRowBytes) {
    idle();
    WindowRow(src, dst, cols, srcRowBytes, r, weights, Rounding::nearest, safe);
  }
}

void NewBilateralRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                          int32_t dstRowBytes) {
  const int32_t r = static_cast<int32_t>(gFilterParameter1);
  const int32_t s = gFilterParameter2;
  const float* table = reinterpret_cast<const float*>(gFilterParameter3);
  if (CopyForRadiusZero(src, dst, rows, cols, srcRowBytes, dstRowBytes, r)) return;
  if (rows <= 0 || cols <= 0 || r < 0) return;
  IdleFn* idle = SuiteRoutine<IdleFn>(theGlobalData.coreSuite, 1);
  const intptr_t srcStride = srcRowBytes / 2, dstStride = dstRowBytes / 2;
  if (r >= 30) {
    int32_t cutoff = Cutoff(s);
    if (cutoff > 32768) cutoff = 32768;
    if (cutoff < 0) cutoff = -1;
    HistogramRows<uint16_t, 32768>(src, dst, rows, cols, srcStride, dstStride, r, cutoff, table,
                                   cutoff < 0 || BoundedTable(table, cutoff), idle);
    return;
  }
  const TableWeights weights{table, 32768};
  const bool pairs = r <= kMaxPairRadius16 && SymmetricBoundedTable(table, 32768);
  const bool safe = pairs || BoundedTable(table, 32768);
  if (pairs) {
    switch (r) {
      case 1: return PairRows16<1>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
      case 2: return PairRows16<2>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
      case 3: return PairRows16<3>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
      default: return PairRows16<4>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
    }
  }
  for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride) {
    idle();
    WindowRow(src, dst, cols, srcStride, r, weights, Rounding::truncate, safe);
  }
}

void NewBilateralRectFloat(const float* src, float* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                           int32_t dstRowBytes) {
  const int32_t r = static_cast<int32_t>(gFilterParameter1);
  const int32_t s = gFilterParameter2;
  if (CopyForRadiusZero(src, dst, rows, cols, srcRowBytes, dstRowBytes, r)) return;
  if (rows <= 0 || cols <= 0 || r < 0) return;
  IdleFn* idle = SuiteRoutine<IdleFn>(theGlobalData.coreSuite, 1);
  const intptr_t srcStride = srcRowBytes / 4, dstStride = dstRowBytes / 4;
  const float h = 2.5f * static_cast<float>(s) / 255.0f;
  if (r >= 8) {
    FloatHistogram hg;
    hg.h = h;
    hg.scale = 256.0f / h;
    hg.binWidth = h / 256.0f;
    for (int32_t l = 0; l < kLanesF; ++l) hg.laneIndex[l] = l;
    for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride) {
      idle();
      FloatHistogramRow(src, dst, cols, srcStride, r, hg);
    }
    return;
  }
  const FloatWeights weights{h};
  for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride) {
    idle();
    WindowRow(src, dst, cols, srcStride, r, weights, Rounding::nearest, h > 0);
  }
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewBilateralRect), VEXEL_ROUTINE(NewBilateralRectDeep),
                        VEXEL_ROUTINE(NewBilateralRectFloat))

}  // namespace vexel::VEXEL_NS
