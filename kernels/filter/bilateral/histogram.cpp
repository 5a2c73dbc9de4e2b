// The histogram method for large windows of integer samples: a histogram of
// the window slides along the row, and each output sums the bins within the
// cut-off in double precision.
#include "kernels/filter/bilateral/common.h"

namespace vexel::VEXEL_NS::bilateral {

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

template void HistogramRows<uint8_t, 255>(const uint8_t*, uint8_t*, int32_t, int32_t, intptr_t, intptr_t, int32_t,
                                          int32_t, const float*, bool, IdleFn*);
template void HistogramRows<uint16_t, 32768>(const uint16_t*, uint16_t*, int32_t, int32_t, intptr_t, intptr_t, int32_t,
                                             int32_t, const float*, bool, IdleFn*);

}  // namespace vexel::VEXEL_NS::bilateral
