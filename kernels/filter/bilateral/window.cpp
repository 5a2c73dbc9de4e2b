// The window sums: kLanesF outputs of a row at a time, each summing every
// sample of its (2r + 1)^2 window. Single-precision sums are flushed to
// double every kFlushSamples samples; a window that one single-precision
// sum covers finishes in the lanes.
#include "kernels/filter/bilateral/common.h"

namespace vexel::VEXEL_NS::bilateral {

namespace {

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

}  // namespace

template <class T, class Weights>
void WindowRows(const T* src, T* dst, int32_t rows, int32_t cols, intptr_t srcStride, intptr_t dstStride, int32_t r,
                const Weights& weights, Rounding rounding, bool safe, IdleFn* idle) {
  for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride) {
    idle();
    WindowRow(src, dst, cols, srcStride, r, weights, rounding, safe);
  }
}

template void WindowRows<uint8_t, TableWeights>(const uint8_t*, uint8_t*, int32_t, int32_t, intptr_t, intptr_t, int32_t,
                                                const TableWeights&, Rounding, bool, IdleFn*);
template void WindowRows<uint16_t, TableWeights>(const uint16_t*, uint16_t*, int32_t, int32_t, intptr_t, intptr_t,
                                                 int32_t, const TableWeights&, Rounding, bool, IdleFn*);
template void WindowRows<float, FloatWeights>(const float*, float*, int32_t, int32_t, intptr_t, intptr_t, int32_t,
                                              const FloatWeights&, Rounding, bool, IdleFn*);

}  // namespace vexel::VEXEL_NS::bilateral
