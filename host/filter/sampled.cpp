// The host's plain sampled blur: in strips of 512 columns, the first output
// of each row is the full mask sum and each later one adds the listed change
// of the sum from one column to the next.
#include <cstring>
#include <type_traits>

#include "host/filter/setup.h"
#include "host/host.h"
#include "vexel/vexel.h"

namespace vexel::host {

namespace {

// src is the mask's top left corner for the first output, not the output position itself, so the
// mask offsets below are never negative relative to it.
template <class T>
void SampledBlurStrip(const T* src, T* dst, int32_t rows, int32_t cols, intptr_t srcStride, intptr_t dstStride,
                      const SampledBlurMask& m) {
  using Sum = std::conditional_t<std::is_same_v<T, float>, float, int64_t>;
  for (int32_t y = 0; y < rows; ++y) {
    const T* top = src + y * srcStride;
    Sum sum = 0;
    // Half the divisor is added once and stays in the running sum, because later steps add only
    // differences. With a total of 10, a weighted sum of 25 becomes 30 and gives 3.
    if constexpr (!std::is_same_v<T, float>) sum = m.weightTotal / 2;
    // Each mask row has a pair in spans, its first column and the column after its last; an empty
    // pair adds nothing.
    for (int32_t k = 0; k < m.rows; ++k)
      for (int32_t j = m.spans[2 * k]; j < m.spans[2 * k + 1]; ++j) {
        if constexpr (std::is_same_v<T, float>)
          sum += float(m.weights[k * intptr_t(m.weightStride) + j]) * top[k * srcStride + j];
        else
          sum += int64_t(m.weights[k * intptr_t(m.weightStride) + j]) * top[k * srcStride + j];
      }
    for (int32_t x = 0; x < cols; ++x) {
      if constexpr (std::is_same_v<T, float>) {
        // Multiplies by the reciprocal, which can differ in the last bit from dividing by the
        // total.
        dst[y * dstStride + x] = sum * (1.0f / float(m.weightTotal));
      } else {
        uint64_t q = uint64_t(sum) / m.weightTotal;
        dst[y * dstStride + x] = sizeof(T) == 1 ? T(q > 255 ? 255 : q) : T(q);
      }
      // Stops before the step to a column that is not output, so no samples are read for a window
      // beyond the last one.
      if (x == cols - 1) break;
      Sum change = 0;
      // For each mask row the list holds a count, then that many pairs of column offset and weight
      // change. A row of three weights of 1 at columns 0 to 2 needs the pairs (0, -1) and (3, 1):
      // one sample leaves and one enters.
      const int16_t* list = m.changes;
      for (int32_t k = 0; k < m.rows; ++k) {
        int32_t pairs = *list++;
        for (int32_t i = 0; i < pairs; ++i, list += 2) {
          if constexpr (std::is_same_v<T, float>)
            change += float(list[1]) * top[k * srcStride + list[0] + x];
          else
            change += int64_t(list[1]) * top[k * srcStride + list[0] + x];
        }
      }
      sum += change;
    }
  }
}

template <class T>
void SampledBlur(const T* src, T* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes) {
  const SampledBlurMask& m = *reinterpret_cast<const SampledBlurMask*>(gHostFilter.parameter3);
  if (rows <= 0 || cols <= 0) return;
  const intptr_t srcStride = srcRowBytes / intptr_t(sizeof(T)), dstStride = dstRowBytes / intptr_t(sizeof(T));
  // An empty mask or a zero total copies the image, which also keeps the division by the total
  // from meeting 0.
  if (m.rows <= 0 || m.cols <= 0 || m.weightTotal == 0) {
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(reinterpret_cast<uint8_t*>(dst) + y * intptr_t(dstRowBytes),
                  reinterpret_cast<const uint8_t*>(src) + y * intptr_t(srcRowBytes), size_t(cols) * sizeof(T));
    return;
  }
  // Moves back by half the mask, rounded down: a 5 by 5 mask goes 2 up and 2 left, and one with 4
  // columns covers two to the left of the output and one to the right.
  const T* origin = src - (m.rows / 2) * srcStride - m.cols / 2;
  // 1200 columns give strips of 512, 512 and 176. Every strip row starts from a full sum, which
  // bounds the rounding error a float sum can gather; changing the width can therefore change
  // float results, but not integer ones.
  for (int32_t x0 = 0; x0 < cols; x0 += 512)
    SampledBlurStrip(origin + x0, dst + x0, rows, std::min(512, cols - x0), srcStride, dstStride, m);
}

void SampledBlurVMX(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                    int32_t dstRowBytes) {
  SampledBlur(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}
void SampledBlurDeepVMX(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                        int32_t dstRowBytes) {
  SampledBlur(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}
void SampledBlurFloatVMX(const float* src, float* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                         int32_t dstRowBytes) {
  // The sample type of src selects the float arithmetic, which has no rounding offset and no limit
  // on the output.
  SampledBlur(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

}  // namespace

VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotSampledBlurVMX, SampledBlurVMX);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotSampledBlurDeepVMX, SampledBlurDeepVMX);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotSampledBlurFloatVMX, SampledBlurFloatVMX);

}  // namespace vexel::host
