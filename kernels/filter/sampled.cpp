// The sampled blur: a convolution with an arbitrary mask of 8-bit weights,
// for 8-bit, 16-bit and floating-point planes. The first output of a row is
// the full mask sum; every later one adds the change of the sum from one
// column to the next, which the host lists as a few weighted samples per
// mask row. The changes of all columns of a strip are summed in vector lanes
// (one lane per column), then a running sum along the strip gives the outputs.
#include "frame/globals.h"
#include "kernels/common/row_walker.h"
#include "kernels/common/simd.h"
#include "kernels/filter/setup.h"
#include "vexel/vexel.h"

namespace vexel::VEXEL_NS {

namespace {

using MoveRectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using SetBytesFn = void(uint8_t*, int32_t, uint8_t);

constexpr int32_t kStrip = 512;
constexpr int32_t kLanesI = kLanes<VecI32>;

template <class T>
VEXEL_INLINE VecI32 loadWide(const T* p) {
  if constexpr (sizeof(T) == 1)
    return bitCast<VecI32>(loadWidenU8ToU32(p));
  else
    return bitCast<VecI32>(loadWidenU16ToU32(p));
}

// The change accumulators of one row: accumulator x gathers, over every pair
// (column c, change w) of every mask row k, w * source[k][c + x], for x up to
// cols - 2. Integer samples sum in 32-bit lanes where no sum can overflow
// them (`fits`), else in 64 bits one column at a time; floating point in
// single precision, pair by pair in list order.
template <class T, class Accumulator>
void sumChanges(const T* src, intptr_t stride, const SampledBlurMask& mask, int32_t cols, Accumulator* acc, bool fits) {
  const int32_t count = cols - 1;
  if (count <= 0) return;
  [[maybe_unused]] alignas(32) int32_t narrow[kStrip];
  if constexpr (!std::is_same_v<T, float>) {
    if (fits)
      for (int32_t x = 0; x < count; ++x) narrow[x] = 0;
  }
  const int16_t* list = mask.changes;
  for (int32_t k = 0; k < mask.rows; ++k) {
    const T* row = src + k * stride;
    int32_t pairs = *list++;
    for (int32_t i = 0; i < pairs; ++i, list += 2) {
      const T* s = row + list[0];
      const int32_t w = list[1];
      int32_t x = 0;
      if constexpr (std::is_same_v<T, float>) {
        const VecF32 wv = splat<VecF32>(static_cast<float>(w));
        for (; x + kLanes<VecF32> <= count; x += kLanes<VecF32>)
          store(acc + x, load<VecF32>(acc + x) + wv * load<VecF32>(s + x));
        for (; x < count; ++x) acc[x] += static_cast<float>(w) * s[x];
      } else if (fits) {
        const VecI32 wv = splat<VecI32>(w);
        for (; x + kLanesI <= count; x += kLanesI) store(narrow + x, load<VecI32>(narrow + x) + wv * loadWide(s + x));
        for (; x < count; ++x) narrow[x] += w * static_cast<int32_t>(s[x]);
      } else {
        for (; x < count; ++x) acc[x] += static_cast<int64_t>(w) * s[x];
      }
    }
  }
  if constexpr (!std::is_same_v<T, float>) {
    if (fits)
      for (int32_t x = 0; x < count; ++x) acc[x] += narrow[x];
  }
}

template <class T>
using AccumulatorOf = std::conditional_t<std::is_same_v<T, float>, float, int64_t>;

template <class T>
void sampledRow(const T* src, T* dst, int32_t cols, intptr_t stride, const SampledBlurMask& mask, bool fits) {
  using Accumulator = AccumulatorOf<T>;
  alignas(32) Accumulator acc[kStrip];
  SuiteRoutine<SetBytesFn>(theGlobalData.memoSuite, kVexelMemorySlotSetBytes)(
      reinterpret_cast<uint8_t*>(acc), static_cast<int32_t>(sizeof(Accumulator)) * cols, 0);
  sumChanges(src, stride, mask, cols, acc, fits);
  // The full sum of the first output.
  Accumulator sum = 0;
  if constexpr (!std::is_same_v<T, float>) sum = mask.weightTotal / 2;
  for (int32_t k = 0; k < mask.rows; ++k) {
    const uint8_t* w = mask.weights + static_cast<intptr_t>(k) * mask.weightStride;
    const T* s = src + k * stride;
    const int32_t first = mask.spans[2 * k], end = mask.spans[2 * k + 1];
    if constexpr (std::is_same_v<T, float>) {
      for (int32_t j = first; j < end; ++j) sum += static_cast<float>(w[j]) * s[j];
    } else {
      // 64-bit even within a row, so that wide 16-bit masks stay exact.
      for (int32_t j = first; j < end; ++j) sum += static_cast<int64_t>(w[j]) * s[j];
    }
  }
  if constexpr (std::is_same_v<T, float>) {
    const float reciprocal = 1.0f / static_cast<float>(mask.weightTotal);
    for (int32_t x = 0; x < cols; ++x) {
      dst[x] = sum * reciprocal;
      sum += acc[x];
    }
  } else {
    const uint64_t total = mask.weightTotal;
    for (int32_t x = 0; x < cols; ++x) {
      uint64_t q = static_cast<uint64_t>(sum) / total;
      if constexpr (sizeof(T) == 1)
        dst[x] = static_cast<uint8_t>(q > 255 ? 255 : q);
      else
        dst[x] = static_cast<uint16_t>(q);
      sum += acc[x];
    }
  }
}

// Whether the 32-bit change lanes hold every sum: the largest change sum is
// at most the sum of |change| times the largest sample.
bool changesFit(const SampledBlurMask& mask, uint32_t maxSample) {
  uint64_t total = 0;
  const int16_t* list = mask.changes;
  for (int32_t k = 0; k < mask.rows; ++k) {
    int32_t pairs = *list++;
    for (int32_t i = 0; i < pairs; ++i, list += 2) total += static_cast<uint64_t>(list[1] < 0 ? -list[1] : list[1]);
  }
  return total * maxSample < (uint64_t(1) << 31);
}

template <class T>
void sampledBlur(const T* src, T* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes) {
  const SampledBlurMask& mask = *reinterpret_cast<const SampledBlurMask*>(gFilterParameter3);
  // A degenerate mask copies from the source as given, not moved back by half
  // the mask, so the image is not displaced.
  if (mask.rows <= 0 || mask.cols <= 0 || mask.weightTotal == 0) {
    SuiteRoutine<MoveRectFn>(theGlobalData.memoSuite, kVexelMemorySlotMoveRect)(
        reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), rows,
        cols * static_cast<int32_t>(sizeof(T)), srcRowBytes, dstRowBytes);
    return;
  }
  if (rows <= 0 || cols <= 0) return;
  const intptr_t srcStride = srcRowBytes / static_cast<int32_t>(sizeof(T));
  const intptr_t dstStride = dstRowBytes / static_cast<int32_t>(sizeof(T));
  const bool fits = std::is_same_v<T, float> || changesFit(mask, sizeof(T) == 1 ? 255 : 65535);
  src -= (mask.rows / 2) * srcStride + mask.cols / 2;
  for (int32_t x0 = 0; x0 < cols; x0 += kStrip) {
    const int32_t width = cols - x0 < kStrip ? cols - x0 : kStrip;
    for (int32_t y = 0; y < rows; ++y)
      sampledRow(src + y * srcStride + x0, dst + y * dstStride + x0, width, srcStride, mask, fits);
  }
}

}  // namespace

void NewSampledBlurVMX(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                       int32_t dstRowBytes) {
  sampledBlur(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}
void NewSampledBlurDeepVMX(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                           int32_t dstRowBytes) {
  sampledBlur(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}
void NewSampledBlurFloatVMX(const float* src, float* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                            int32_t dstRowBytes) {
  sampledBlur(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewSampledBlurVMX), VEXEL_ROUTINE(NewSampledBlurDeepVMX),
                        VEXEL_ROUTINE(NewSampledBlurFloatVMX))

}  // namespace vexel::VEXEL_NS
