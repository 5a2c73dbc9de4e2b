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

// Sums of the window of outputs x .. x + kLanesF - 1, in doubles per lane.
template <class T, class Weights>
VEXEL_INLINE void VectorSums(const T* centre, intptr_t stride, int32_t r, const Weights& weights, double* W,
                             double* S) {
  const int32_t n = 2 * r + 1;
  const int32_t rowsPerFlush = n >= kFlushSamples<T> ? 1 : kFlushSamples<T> / n;
  for (int32_t l = 0; l < kLanesF; ++l) W[l] = S[l] = 0;
  [[maybe_unused]] VecI32 cInt;
  [[maybe_unused]] VecF32 cFloat;
  if constexpr (std::is_same_v<T, float>)
    cFloat = load<VecF32>(centre);
  else
    cInt = LoadIntegers(centre);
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
          w = TableWeight<T>(weights.table, cInt - vi);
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
      const VecF32 w = TableWeight<T>(weights.table, c - v);
      W = W + w;
      S = S + toFloat(v) * w;
    }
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

// 16-bit windows too wide for one single-precision sum: the sums of w, of
// w d and of |w d| (d = c - v) in single precision a window row at a time,
// then in double lanes. With n samples a row, D and W are each within
// (n + 1) u A and (n + 1) u W of their exact values (u = 2^-24, A the sum of
// |w d|), so the mean c - D / W is within (2n + 3) u A / W of the exact one
// (and a little more): a bound that follows the window, where a bound
// relative to the mean itself (up to 32768) would leave most outputs
// unsettled at large radii. Differences beyond the table weigh nothing, as
// in the reference.
void DeepWindowRow(const uint16_t* src, uint16_t* dst, int32_t cols, intptr_t stride, int32_t r,
                   const TableWeights& weights) {
  constexpr int32_t kLanesD = kLanes<VecF64>;
  static_assert(kLanesF == 2 * kLanesD);
  const int32_t n = 2 * r + 1;
  const double N = static_cast<double>(n) * n;
  const double perA = ((2 * n + 3) * kFloatUnit + (2 * r + 4) * kDoubleUnit) * 1.05;
  // The reference's own error (double sums of N samples of up to 65535) and that of the double steps here.
  const double slack = (2 * N + 8) * kDoubleUnit * 65536 * 1.05;
  int32_t x = 0;
  for (; x + kLanesF <= cols; x += kLanesF) {
    const uint16_t* centre = src + x;
    const VecI32 c = LoadIntegers(centre);
    VecF64 W[2] = {zeroF64(), zeroF64()}, D[2] = {zeroF64(), zeroF64()}, A[2] = {zeroF64(), zeroF64()};
    for (int32_t dy = -r; dy <= r; ++dy) {
      const uint16_t* row = centre + dy * stride - r;
      VecF32 w = zero<VecF32>(), t = zero<VecF32>(), a = zero<VecF32>();
      for (int32_t j = 0; j < n; ++j) {
        const VecI32 d = c - LoadIntegers(row + j);
        const VecF32 weight = TableWeight<uint16_t>(weights.table, d);
        const VecF32 term = weight * toFloat(d);
        w = w + weight, t = t + term, a = a + Magnitude(term);
      }
      W[0] = W[0] + widenLowF64(w), W[1] = W[1] + widenHighF64(w);
      D[0] = D[0] + widenLowF64(t), D[1] = D[1] + widenHighF64(t);
      A[0] = A[0] + widenLowF64(a), A[1] = A[1] + widenHighF64(a);
    }
    const VecF32 centres = toFloat(c);
    alignas(32) double m[kLanesF], w[kLanesF], a[kLanesF];
    for (int32_t h = 0; h < 2; ++h) {
      const VecF64 ch = h ? widenHighF64(centres) : widenLowF64(centres);
      storeF64(m + h * kLanesD, ch - D[h] / W[h]);
      storeF64(w + h * kLanesD, W[h]);
      storeF64(a + h * kLanesD, A[h]);
    }
    for (int32_t l = 0; l < kLanesF; ++l)
      dst[x + l] = SettledDeepOutput(m[l], w[l], a[l] * perA + w[l] * slack, src + x + l, stride, r, weights);
  }
  for (; x < cols; ++x) dst[x] = ExactOutput(src + x, stride, r, weights, Rounding::truncate);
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
  if constexpr (std::is_same_v<T, uint16_t>)
    if (safe && perFlush != n * n) return DeepWindowRow(src, dst, cols, stride, r, weights);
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
          dst[x + l] =
              W[l] > 0 ? static_cast<float>(S[l] / W[l]) : ExactOutput(src + x + l, stride, r, weights, rounding);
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

// ---- the pair method (symmetric tables): table[c - v] = table[v - c], so a
// pair of samples within a window of each other has one weight w for both of
// its outputs, and each pair is weighed once. Outputs sum W = sum of w and
// D = sum of w (c - v), so that the mean is c - D / W: a pair's terms are
// (w, w d) for the output of its first sample and (w, -w d) for that of its
// second, and the sums need no sample values. For each row of first samples
// and each pair offset: the differences as table indices (a vector pass),
// then the weights looked up by single loads a vector at a time, the terms
// stored and summed for the first samples; then the sums of this row's
// outputs, and the second samples' sums for the rows below into a ring that
// waits for those rows. Rows go in bands, each in strips of columns. Terms
// and sums are single precision, with the exactness rule of WindowRow: a
// fixed bound for 8-bit samples, one that follows each window's terms for
// 16-bit ones.

constexpr int32_t kMaxPairRadius = 4;

// The widest strip (a multiple of `step`, at most `most`) whose terms of
// every pair fit in `budget` terms.
template <int32_t R>
constexpr int32_t PairStrip(int32_t budget, int32_t step, int32_t most) {
  const int32_t pairs = R + R * (2 * R + 1), lead = (R + kLanesF - 1) / kLanesF * kLanesF;
  const int32_t fit = (budget / pairs - 2 * lead) / step * step;
  return fit > most ? most : fit < 2 * step ? 2 * step : fit;
}

// T: the type of the table indices.
template <class T, int32_t R, int32_t Strip>
struct PairShape {
  static constexpr int32_t kR = R;
  static constexpr int32_t kN = 2 * R + 1;
  // Offsets of the second sample: (0, 1 .. R), then rows 1 .. R, columns -R .. R.
  static constexpr int32_t kPairs = R + R * kN;
  static constexpr int32_t kRing = R + 1;
  static constexpr int32_t kStrip = Strip;
  static constexpr int32_t kBand = 64;
  // Terms of column x at x - x0 + kLead, so that the outputs' columns are aligned.
  static constexpr int32_t kLead = (R + kLanesF - 1) / kLanesF * kLanesF;
  static constexpr int32_t kPitch = kStrip + 2 * kLead;
  // Index rows are written a vector of samples at a time.
  static constexpr int32_t kIndexPitch = kPitch + kVectorBytes / static_cast<int32_t>(sizeof(T));
  // Copies of the source rows: column x at x - x0 + kLead + R, zero beyond the plane.
  static constexpr int32_t kCopyPitch = kIndexPitch + 2 * R;
  static constexpr int32_t dy(int32_t k) { return k < R ? 0 : 1 + (k - R) / kN; }
  static constexpr int32_t dx(int32_t k) { return k < R ? k + 1 : (k - R) % kN - R; }
  static constexpr int32_t pair(int32_t dy, int32_t dx) { return dy == 0 ? dx - 1 : R + (dy - 1) * kN + dx + R; }
  // The terms of pair k that some output of a strip of `width` columns needs:
  // first samples x0 - max(dx, 0) .. x0 + width - min(dx, 0), whole vectors.
  static constexpr int32_t first(int32_t k) { return dx(k) > 0 ? kLead - kLanesF : kLead; }
  static constexpr int32_t end(int32_t k, int32_t width) { return dx(k) < 0 ? kLead + width + kLanesF : kLead + width; }
};

template <class T>
using SampleVector = std::conditional_t<std::is_same_v<T, uint8_t>, VecU8, VecU16>;

// idx[i] = |a[i] - b[i]| for i in 0 .. count - 1 and on to the next whole
// vector, limited to `largest` (the table's last index).
template <class T>
VEXEL_INLINE void PairIndices(const T* a, const T* b, int32_t count, T largest, T* idx) {
  constexpr int32_t kV = kVectorBytes / static_cast<int32_t>(sizeof(T));
  using V = SampleVector<T>;
  const V limit = splat<V>(largest);
  for (int32_t i = 0; i < count; i += kV)
    store(idx + i, minimum(absoluteDifference(load<V>(a + i), load<V>(b + i)), limit));
}

// out[u] = row[from + u] for u in 0 .. count - 1 where from + u lies in
// lo .. hi - 1 (the columns the plane has), 0 elsewhere.
template <class T>
VEXEL_INLINE void CopyRow(const T* row, int32_t from, int32_t count, int32_t lo, int32_t hi, T* out) {
  const int32_t a = lo - from > 0 ? lo - from : 0;
  const int32_t b = hi - from < count ? hi - from : count;
  if (a > 0) std::memset(out, 0, sizeof(T) * static_cast<size_t>(a < count ? a : count));
  if (b > a) std::memcpy(out + a, row + from + a, sizeof(T) * static_cast<size_t>(b - a));
  if (b < count) {
    const int32_t c = b > 0 ? b : 0;
    std::memset(out + c, 0, sizeof(T) * static_cast<size_t>(count - c));
  }
}

// The frame both pair kernels share. Planes narrower than one block of
// `block` columns are summed as the reference does. Otherwise rows go in
// bands of kBand, each in strips of kStrip columns of the vector body (the
// first whole blocks of each row). A strip's source rows are copied with zero
// borders into a ring of R + 1 rows; `begin()` starts each strip (the kernel
// clears its sums). Then for each row y from R rows above the band, once row
// y + R is copied: the idle routine and the row's columns beyond the body
// (first strip, rows of the band), and `pairs(y, y0, y1, x0, width, row,
// first, seconds)`, where `first` is the copy of row y and seconds[k] that of
// pair k's second samples, column x0 - kLead + j at index j of each.
template <class P, class T, class Begin, class Pairs>
void PairFrame(const T* src, T* dst, int32_t rows, int32_t cols, int32_t block, intptr_t srcStride, intptr_t dstStride,
               const TableWeights& weights, Rounding rounding, IdleFn* idle, Begin begin, Pairs pairs) {
  constexpr int32_t R = P::kR, kRing = P::kRing, kPairs = P::kPairs, kStrip = P::kStrip;
  const int32_t body = cols / block * block;
  if (body == 0) {
    for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride) {
      idle();
      for (int32_t x = 0; x < cols; ++x) dst[x] = ExactOutput(src + x, srcStride, R, weights, rounding);
    }
    return;
  }
  alignas(32) T copies[kRing][P::kCopyPitch];
  // Bands of rows, each in strips of columns: a strip's rows stay few enough
  // for the address translations, at the cost of R rows of pairs again a band.
  for (int32_t y0 = 0; y0 < rows; y0 += P::kBand) {
    const int32_t y1 = y0 + P::kBand < rows ? y0 + P::kBand : rows;
    for (int32_t x0 = 0; x0 < body; x0 += kStrip) {
      const int32_t width = x0 + kStrip < body ? kStrip : body - x0;
      const int32_t from = x0 - P::kLead - R;  // the column of copies[.][0]
      begin();
      for (int32_t y = y0 - R; y < y0; ++y)
        CopyRow(src + y * srcStride, from, P::kCopyPitch, -R, cols + R, copies[(y + kRing) % kRing]);
      for (int32_t y = y0 - R; y < y1; ++y) {
        const T* row = src + y * srcStride;
        CopyRow(row + R * srcStride, from, P::kCopyPitch, -R, cols + R, copies[(y + R) % kRing]);
        if (x0 == 0 && y >= y0) {
          idle();
          for (int32_t x = body; x < cols; ++x)
            dst[y * dstStride + x] = ExactOutput(row + x, srcStride, R, weights, rounding);
        }
        const T* seconds[kPairs];
        for (int32_t k = 0; k < kPairs; ++k) seconds[k] = copies[(y + P::dy(k) + kRing) % kRing] + R + P::dx(k);
        pairs(y, y0, y1, x0, width, row, copies[(y + kRing) % kRing] + R, seconds);
      }
    }
  }
}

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

// idx[i] = a[i] - b[i] + 255 for i in 0 .. count - 1 and on to the next whole vector.
VEXEL_INLINE void PairOffsets(const uint8_t* a, const uint8_t* b, int32_t count, uint16_t* idx) {
  constexpr int32_t kV = kLanes<VecU16>;
  const VecU16 bias = splat<VecU16>(255);
  for (int32_t i = 0; i < count; i += kV) store(idx + i, loadWidenU8(a + i) - loadWidenU8(b + i) + bias);
}

// 8-bit: a table of (w, w d) for every difference d, one 8-byte load a pair;
// terms and sums are kept as such pairs, kLanesF / 2 pairs a vector.
template <int32_t R>
void PairRows8(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, intptr_t srcStride, intptr_t dstStride,
               const TableWeights& weights, IdleFn* idle) {
  using P = PairShape<uint16_t, R, PairStrip<R>(2048, 2 * kLanesF, 512)>;
  constexpr int32_t kPairs = P::kPairs, kRing = P::kRing, kStrip = P::kStrip, kPitch = P::kPitch;
  constexpr int32_t kLead = P::kLead, kBlock = 2 * kLanesF, kHalf = kLanesF / 2, kGroups = kBlock / kHalf;
  static_assert(kStrip % kBlock == 0 && kLanes<VecU16> == kBlock);
  const float* table = weights.table;
  // |error of c + 0.5 - D / W| <= 255 (2N + 1) u + 256 u over N terms, and the reference's in double.
  const double N = static_cast<double>(P::kN) * P::kN;
  const float tolerance = static_cast<float>(512 * (N + 2) * kFloatUnit + 1024 * (N + 4) * kDoubleUnit + 4e-5);
  // (w, w d) for every difference d, at 2 (d + 255).
  alignas(32) float termOf[2 * 511];
  for (int32_t d = -255; d <= 255; ++d) {
    termOf[2 * (255 + d)] = table[d];
    termOf[2 * (255 + d) + 1] = table[d] * static_cast<float>(d);
  }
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
  alignas(32) uint16_t index[kPairs][P::kIndexPitch];
  alignas(32) float terms[kPairs][2 * kPitch], firsts[2 * kPitch];
  alignas(32) float ring[kRing][2 * kStrip];
  alignas(32) float totals[2 * kBlock];
  auto begin = [&] {
    for (float* r : ring)
      for (int32_t s = 0; s < 2 * kStrip; ++s) r[s] = 0;
  };
  auto pairs = [&](int32_t y, int32_t y0, int32_t y1, int32_t x0, int32_t width, const uint8_t* row,
                   const uint8_t* first, const uint8_t* const* seconds) {
    // The offsets of the pairs whose first sample is in this row (column
    // x0 - kLead + j at j), then their terms, and the sums of the terms of
    // each first sample.
    const int32_t jBegin = kLead - kLanesF, jEnd = kLead + width + kLanesF;
    for (int32_t k = 0; k < kPairs; ++k)
      PairOffsets(first + jBegin, seconds[k] + jBegin, jEnd - jBegin, index[k] + jBegin);
    // The columns beyond the strip that pairs reaching back or forward need.
    constexpr int32_t kEdge = (R + kHalf - 1) / kHalf * kHalf;
    for (int32_t k = 0; k < kPairs; ++k) {
      const int32_t j0 = P::dx(k) > 0 ? kLead - kEdge : kLead + width;
      if (P::dx(k) != 0)
        for (int32_t j = j0; j < j0 + kEdge; j += kHalf) store(terms[k] + 2 * j, lookupPairsF32(termOf, index[k] + j));
    }
    for (int32_t j = kLead; j < kLead + width; j += kHalf) {
      VecF32 f1 = zero<VecF32>(), f2 = zero<VecF32>();
#pragma GCC unroll 64
      for (int32_t k = 0; k < kPairs; k += 2) {
        const VecF32 t1 = lookupPairsF32(termOf, index[k] + j);
        store(terms[k] + 2 * j, t1);
        f1 = f1 + t1;
        if (k + 1 < kPairs) {
          const VecF32 t2 = lookupPairsF32(termOf, index[k + 1] + j);
          store(terms[k + 1] + 2 * j, t2);
          f2 = f2 + t2;
        }
      }
      store(firsts + 2 * j, f1 + f2);
    }
    for (int32_t x = x0; x < x0 + width; x += kBlock) {
      const int32_t j = 2 * (x - x0 + kLead);  // terms of first samples at x
      // Second samples in the rows below: their outputs' sums wait in the ring.
      for (int32_t dy = 1; dy <= R; ++dy) {
        if (y + dy < y0 || y + dy >= y1) continue;
        float* target = ring[(y + dy) % kRing] + 2 * (x - x0);
        for (int32_t g = 0; g < kGroups; ++g) {
          VecF32 p1 = zero<VecF32>(), p2 = zero<VecF32>();
          for (int32_t d = -R; d <= R; d += 2) {
            p1 = p1 + load<VecF32>(terms[P::pair(dy, d)] + j - 2 * d + g * kLanesF);
            if (d + 1 <= R) p2 = p2 + load<VecF32>(terms[P::pair(dy, d + 1)] + j - 2 * d - 2 + g * kLanesF);
          }
          store(target + g * kLanesF, load<VecF32>(target + g * kLanesF) + flip(p1 + p2));
        }
      }
      if (y < y0) continue;
      float* mine = ring[y % kRing] + 2 * (x - x0);
      for (int32_t g = 0; g < kGroups; ++g) {
        // Pairs whose first sample is the output's, and pairs of the row whose second sample it is.
        const VecF32 f = (load<VecF32>(mine + g * kLanesF) + centreTerm) + load<VecF32>(firsts + j + g * kLanesF);
        store(mine + g * kLanesF, zero<VecF32>());
        VecF32 back = zero<VecF32>();
        for (int32_t d = 1; d <= R; ++d) back = back + load<VecF32>(terms[P::pair(0, d)] + j - 2 * d + g * kLanesF);
        store(totals + g * kLanesF, f + flip(back));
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
  };
  PairFrame<P>(src, dst, rows, cols, kBlock, srcStride, dstStride, weights, Rounding::nearest, idle, begin, pairs);
}

// 16-bit: single-precision terms (w, w d) and sums, as for 8 bits, with a
// bound that follows the window: where no term passes through more than n
// rounded additions, |error of D / W| is at most (2 n + 1) u A / W
// (u = 2^-24, and a little more), A the sum of |w d|, summed beside D. The means
// c - D / W are then formed in double, where a mean of up to 32768 keeps its
// place against the truncation point. Where the bound (with the reference's
// own error) reaches a truncation point, or W is out of the bound's range,
// the output is summed again as the reference does.
constexpr int32_t kMaxPairRadius16 = 4;

template <int32_t R>
void PairRows16(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, intptr_t srcStride, intptr_t dstStride,
                const TableWeights& weights, IdleFn* idle) {
  using P = PairShape<uint16_t, R, 64>;
  constexpr int32_t kPairs = P::kPairs, kRing = P::kRing, kStrip = P::kStrip, kPitch = P::kPitch;
  constexpr int32_t kLead = P::kLead, kLanesD = kLanes<VecF64>, kBlock = kLanes<VecU16>, kQuarters = 4;
  static_assert(kStrip % kBlock == 0 && kLanesF == 2 * kLanesD && kBlock == 2 * kLanesF);
  const float* table = weights.table;
  // The most additions a term passes through: the first samples' sums
  // (kChains chains, their joins, two more in the output and R terms of the
  // row), or a ring sum (R + 1 in its chain, the join, R in the ring and the
  // same R + 2 in the output).
  constexpr int32_t kChains = R <= 2 ? 2 : 4, kJoins = R <= 2 ? 1 : 2;
  constexpr int32_t kFirstDepth = (kPairs + kChains - 1) / kChains + kJoins + 2 + R, kRingDepth = 3 * R + 4;
  constexpr int32_t kDepth = kFirstDepth > kRingDepth ? kFirstDepth : kRingDepth;
  // The bound per unit of A / W; and in sample units, the reference's own error (double sums
  // of up to 81 samples of up to 65535) and that of the double steps here.
  const double perA = (2 * kDepth + 3) * kFloatUnit * 1.05, slack = 4e-9;
  const VecF32 centreWeight = splat<VecF32>(table[0]);
  auto constant = [](double v) {
    alignas(32) double lanes[kLanesD];
    for (double& l : lanes) l = v;
    return loadF64(lanes);
  };
  const VecF64 smallest = constant(kLeastDeepW), largest = constant(kMostDeepW), one = constant(1.0);
  const VecF64 boundPerA = constant(perA), boundPerW = constant(slack);
  alignas(32) uint16_t index[kPairs][P::kIndexPitch];
  alignas(32) float termW[kPairs][kPitch], termD[kPairs][kPitch], firstW[kPitch], firstD[kPitch], firstA[kPitch];
  alignas(32) float ringW[kRing][kStrip], ringD[kRing][kStrip], ringA[kRing][kStrip];
  auto begin = [&] {
    for (int32_t i = 0; i < kRing; ++i)
      for (int32_t s = 0; s < kStrip; ++s) ringW[i][s] = ringD[i][s] = ringA[i][s] = 0;
  };
  auto pairs = [&](int32_t y, int32_t y0, int32_t y1, int32_t x0, int32_t width, const uint16_t* row,
                   const uint16_t* first, const uint16_t* const* seconds) {
    // Indices |d| of the pairs whose first sample is in this row (column x0 - kLead + j at j).
    for (int32_t k = 0; k < kPairs; ++k) {
      const int32_t j0 = P::first(k);
      PairIndices(first + j0, seconds[k] + j0, P::end(k, width) - j0, uint16_t{32768}, index[k] + j0);
    }
    // The terms (w, w d) of pair k at column j: stored, and returned for the first sample's sums.
    struct Terms {
      VecF32 w, d;
    };
    auto weigh = [&](int32_t k, int32_t j) {
      const VecF32 w = lookupF32(table, index[k] + j);
      const VecF32 d = w * toFloat(LoadIntegers(first + j) - LoadIntegers(seconds[k] + j));
      store(termW[k] + j, w);
      store(termD[k] + j, d);
      return Terms{w, d};
    };
    // The columns beyond the strip that pairs reaching back or forward need.
    for (int32_t k = 0; k < kPairs; ++k) {
      if (P::dx(k) > 0) weigh(k, kLead - kLanesF);
      if (P::dx(k) < 0) weigh(k, kLead + width);
    }
    for (int32_t j = kLead; j < kLead + width; j += kLanesF) {
      // kChains sums of each kind, so that none waits long on its own adds.
      VecF32 w[kChains], d[kChains], a[kChains];
      for (int32_t c = 0; c < kChains; ++c) w[c] = d[c] = a[c] = zero<VecF32>();
#pragma GCC unroll 64
      for (int32_t k = 0; k < kPairs; ++k) {
        const Terms t = weigh(k, j);
        const int32_t c = k % kChains;
        w[c] = w[c] + t.w, d[c] = d[c] + t.d, a[c] = a[c] + Magnitude(t.d);
      }
      for (int32_t span = kChains / 2; span > 0; span /= 2)
        for (int32_t c = 0; c < span; ++c)
          w[c] = w[c] + w[c + span], d[c] = d[c] + d[c + span], a[c] = a[c] + a[c + span];
      store(firstW + j, w[0]);
      store(firstD + j, d[0]);
      store(firstA + j, a[0]);
    }
    for (int32_t x = x0; x < x0 + width; x += kBlock) {
      VecF64 means[kQuarters], sums[kQuarters], bounds[kQuarters];
      for (int32_t g = 0; g < 2; ++g) {
        const int32_t s = x - x0 + g * kLanesF, j = s + kLead;
        // Second samples in the rows below: their outputs' sums wait in the ring.
        for (int32_t dy = 1; dy <= R; ++dy) {
          if (y + dy < y0 || y + dy >= y1) continue;
          VecF32 w[2] = {zero<VecF32>(), zero<VecF32>()}, d[2] = {w[0], w[0]}, a[2] = {w[0], w[0]};
          for (int32_t dx = -R; dx <= R; ++dx) {
            const int32_t k = P::pair(dy, dx), h = (dx + R) & 1;
            const VecF32 t = load<VecF32>(termD[k] + j - dx);
            w[h] = w[h] + load<VecF32>(termW[k] + j - dx), d[h] = d[h] + t, a[h] = a[h] + Magnitude(t);
          }
          float* tw = ringW[(y + dy) % kRing] + s;
          float* td = ringD[(y + dy) % kRing] + s;
          float* ta = ringA[(y + dy) % kRing] + s;
          store(tw, load<VecF32>(tw) + (w[0] + w[1]));
          store(td, load<VecF32>(td) - (d[0] + d[1]));
          store(ta, load<VecF32>(ta) + (a[0] + a[1]));
        }
        if (y < y0) continue;
        // Pairs whose first sample is the output's, and pairs of the row whose second sample it is.
        float* mw = ringW[y % kRing] + s;
        float* md = ringD[y % kRing] + s;
        float* ma = ringA[y % kRing] + s;
        VecF32 W = (load<VecF32>(mw) + centreWeight) + load<VecF32>(firstW + j);
        VecF32 D = load<VecF32>(md) + load<VecF32>(firstD + j), A = load<VecF32>(ma) + load<VecF32>(firstA + j);
        store(mw, zero<VecF32>());
        store(md, zero<VecF32>());
        store(ma, zero<VecF32>());
        for (int32_t dx = 1; dx <= R; ++dx) {
          const VecF32 t = load<VecF32>(termD[P::pair(0, dx)] + j - dx);
          W = W + load<VecF32>(termW[P::pair(0, dx)] + j - dx), D = D - t, A = A + Magnitude(t);
        }
        const VecF32 centres = LoadValues(row + x + g * kLanesF);
        for (int32_t half = 0; half < 2; ++half) {
          const int32_t q = 2 * g + half;
          const VecF64 w = half ? widenHighF64(W) : widenLowF64(W);
          const VecF64 c = half ? widenHighF64(centres) : widenLowF64(centres);
          means[q] = c - (half ? widenHighF64(D) : widenLowF64(D)) / w;
          sums[q] = w;
          bounds[q] = (half ? widenHighF64(A) : widenLowF64(A)) * boundPerA + w * boundPerW;
        }
      }
      if (y < y0) continue;
      // S / W truncated where no truncation point lies within the bound; 0 .. 32768.
      // The distances are compared as multiples of W, which is positive.
      bool safe = true;
      VecF64 below[kQuarters];
      for (int32_t q = 0; q < kQuarters; ++q) {
        below[q] = floorF64(means[q]);
        safe = safe && allGreaterF64(sums[q], smallest) && allGreaterF64(largest, sums[q]) &&
               allGreaterF64((means[q] - below[q]) * sums[q], bounds[q]) &&
               allGreaterF64((below[q] + one - means[q]) * sums[q], bounds[q]);
      }
      uint16_t* out = dst + y * dstStride + x;
      if (safe) {
        const VecF32 low = narrowF32(below[0], below[1]), high = narrowF32(below[2], below[3]);
        const VecF32 top = splat<VecF32>(32768.0f), bottom = zero<VecF32>();
        store(out, packInOrderU16(truncateToInt(maximum(minimum(low, top), bottom)),
                                  truncateToInt(maximum(minimum(high, top), bottom))));
        continue;
      }
      alignas(32) double m[kBlock], w[kBlock], e[kBlock];
      for (int32_t q = 0; q < kQuarters; ++q) {
        storeF64(m + q * kLanesD, means[q]);
        storeF64(w + q * kLanesD, sums[q]);
        storeF64(e + q * kLanesD, bounds[q]);
      }
      for (int32_t l = 0; l < kBlock; ++l)
        out[l] = SettledDeepOutput(m[l], w[l], e[l], row + x + l, srcStride, R, weights);
    }
  };
  PairFrame<P>(src, dst, rows, cols, kBlock, srcStride, dstStride, weights, Rounding::truncate, idle, begin, pairs);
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
void HistogramRows(const T* src, T* dst, int32_t rows, int32_t cols, intptr_t srcStride, intptr_t dstStride, int32_t r,
                   int32_t cutoff, const float* table, bool safe, IdleFn* idle) {
  static_assert(MaxValue < (1 << 16));
  // Samples above the range (16-bit ones beyond 32768) count in one spare
  // bin that is never weighed; a window holding any is summed as the
  // reference does.
  constexpr int32_t kBeyond = MaxValue + 1;
  uint32_t histogram[MaxValue + 2];
  for (uint32_t& h : histogram) h = 0;
  auto bin = [](int32_t v) { return v > MaxValue ? kBeyond : v; };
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
      for (int32_t dx = -r; dx <= r; ++dx) ++histogram[bin(src[dy * srcStride + dx])];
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
      if (W > 1e-30 && std::isfinite(q) && histogram[kBeyond] == 0 &&
          RoundsSafely(q, q * quotientError + 1e-12, Rounding::nearest))
        dst[x] = FinishInteger<T>(q, Rounding::nearest, MaxValue);
      else
        dst[x] = ExactOutput(src + x, srcStride, r, weights, Rounding::nearest);
      for (int32_t dy = -r; dy <= r; ++dy) {
        const T* row = src + dy * srcStride + x;
        if (x + 1 < cols) ++histogram[bin(row[r + 1])];
        --histogram[bin(row[-r])];
      }
    }
    // The window of the last column stays counted without its leftmost column; take it out too.
    for (int32_t dy = -r; dy <= r; ++dy)
      for (int32_t dx = -r + 1; dx <= r; ++dx) --histogram[bin(src[dy * srcStride + cols - 1 + dx])];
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
  SuiteRoutine<MoveRectFn>(theGlobalData.memoSuite, 1)(
      reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), rows,
      cols * static_cast<int32_t>(sizeof(T)), srcRowBytes, dstRowBytes);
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
      case 1:
        return PairRows8<1>(src, dst, rows, cols, srcRowBytes, dstRowBytes, weights, idle);
      case 2:
        return PairRows8<2>(src, dst, rows, cols, srcRowBytes, dstRowBytes, weights, idle);
      case 3:
        return PairRows8<3>(src, dst, rows, cols, srcRowBytes, dstRowBytes, weights, idle);
      default:
        return PairRows8<4>(src, dst, rows, cols, srcRowBytes, dstRowBytes, weights, idle);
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
      case 1:
        return PairRows16<1>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
      case 2:
        return PairRows16<2>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
      case 3:
        return PairRows16<3>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
      default:
        return PairRows16<4>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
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
