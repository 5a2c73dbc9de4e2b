// The host's plain resampling routines: weighted resampling of 8-bit and
// 16-bit planes, skew and vertical decimation, each the plainest loop over
// the formula. The host keeps its own copy of the weight settings.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/host.h"

namespace vexel::host {

namespace {

// Width and table are shared by the weighted routines below and read at each call, so SetResample
// must come before them. Width 0 or 1 selects plain copying and leaves the table unread.
int16_t sWidth = 0;
// The pointer is kept, not the contents: the caller's table has to stay alive and unchanged while
// the routines use it.
const int16_t* sWeights = nullptr;

int32_t SetResample(int16_t width, const int16_t* weights) {
  sWidth = width;
  sWeights = weights;
  return 0;
}

// Offset of the first tap from the position: -1 for 4 taps, -3 for 8.
int32_t TapOffset(int32_t w) { return 1 - w / 2; }

// acc = 8192 + sum of weight * sample, then >> 14 clamped to 0..top.
int32_t Clamp(int64_t acc, int32_t top) {
  // Negative sums, possible with negative weights, are cut to 0 before the shift.
  if (acc < 0) return 0;
  int64_t v = acc >> 14;
  return v > top ? top : static_cast<int32_t>(v);
}

// Starting at 8192, half of 16384, makes the shift in Clamp round to nearest. The sum is kept in
// unsigned arithmetic so that it wraps rather than overflows. The step is 1 along a row and the
// row stride down a column.
template <class Sample>
Sample Dot(const Sample* first, intptr_t step, const int16_t* set, int32_t w, int32_t top) {
  int32_t acc = 8192;
  for (int32_t k = 0; k < w; ++k)
    acc = static_cast<int32_t>(static_cast<uint32_t>(acc) +
                               static_cast<uint32_t>(set[k] * static_cast<int32_t>(first[k * step])));
  return static_cast<Sample>(Clamp(acc, top));
}

template <class Sample>
void ResampleRows(const Sample* src, Sample* dst, int32_t rows, int32_t outCols, const int32_t* positions,
                  const uint8_t* phases, intptr_t srcStride, intptr_t dstStride, int32_t top) {
  int32_t w = sWidth;
  for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride)
    for (int32_t i = 0; i < outCols; ++i) {
      // Without weights the sample at position + 1 is copied.
      if (w == 0 || w == 1)
        dst[i] = src[positions[i] + 1];
      else
        dst[i] = Dot(src + positions[i] + TapOffset(w), 1, sWeights + phases[i] * w, w, top);
    }
}

// One position and one phase serve a whole output row. They are absolute from src, which therefore
// does not advance with the rows as it does in ResampleRows.
template <class Sample>
void ResampleColumns(const Sample* src, Sample* dst, int32_t outRows, int32_t cols, const int32_t* positions,
                     const uint8_t* phases, intptr_t srcStride, intptr_t dstStride, int32_t top) {
  int32_t w = sWidth;
  for (int32_t i = 0; i < outRows; ++i, dst += dstStride)
    for (int32_t x = 0; x < cols; ++x) {
      if (w == 0 || w == 1)
        dst[x] = src[(positions[i] + 1) * srcStride + x];
      else
        dst[x] = Dot(src + (positions[i] + TapOffset(w)) * srcStride + x, srcStride, sWeights + phases[i] * w, w, top);
    }
}

void ResampleH(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t outCols, const int32_t* positions,
               const uint8_t* phases, int32_t srcRowBytes, int32_t dstRowBytes, void*) {
  ResampleRows(src, dst, rows, outCols, positions, phases, srcRowBytes, dstRowBytes, 255);
}
void ResampleV(const uint8_t* src, uint8_t* dst, int32_t outRows, int32_t cols, const int32_t* positions,
               const uint8_t* phases, int32_t srcRowBytes, int32_t dstRowBytes, void*) {
  ResampleColumns(src, dst, outRows, cols, positions, phases, srcRowBytes, dstRowBytes, 255);
}
// Strides arrive in bytes and are halved to count samples; deep values are clamped at 32768.
void ResampleHDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t outCols, const int32_t* positions,
                   const uint8_t* phases, int32_t srcRowBytes, int32_t dstRowBytes) {
  ResampleRows(src, dst, rows, outCols, positions, phases, srcRowBytes >> 1, dstRowBytes >> 1, 32768);
}
void ResampleVDeep(const uint16_t* src, uint16_t* dst, int32_t outRows, int32_t cols, const int32_t* positions,
                   const uint8_t* phases, int32_t srcRowBytes, int32_t dstRowBytes) {
  ResampleColumns(src, dst, outRows, cols, positions, phases, srcRowBytes >> 1, dstRowBytes >> 1, 32768);
}

// Averages counts[i] consecutive source rows into output row i, then moves the source past them,
// so each row depends on the counts before it.
void DecimateV(const uint8_t* src, uint8_t* dst, int32_t outRows, int32_t cols, const int32_t* counts,
               int32_t srcRowBytes, int32_t dstRowBytes, void*) {
  for (int32_t i = 0; i < outRows; ++i, dst += dstRowBytes) {
    int32_t n = counts[i];
    // A count of zero or less leaves the output row untouched and consumes no source, while the
    // destination still advances.
    if (n <= 0) continue;
    // Replaces a division per pixel. For n = 2 the reciprocal is 8388608; samples 10 and 13 give
    // acc = 1 + 23 = 24, and the result is 12. The product stays below 256 * 2^24, so it fits 32
    // bits.
    uint32_t reciprocal = (1u << 24) / static_cast<uint32_t>(n);
    for (int32_t x = 0; x < cols; ++x) {
      uint32_t acc = static_cast<uint32_t>(n / 2);
      for (int32_t k = 0; k < n; ++k) acc += src[static_cast<intptr_t>(k) * srcRowBytes + x];
      dst[x] = static_cast<uint8_t>((acc * reciprocal) >> 24);
    }
    src += static_cast<intptr_t>(n) * srcRowBytes;
  }
}

// Double to 64-bit fixed point, truncating, saturated where it does not fit.
int64_t ToFixed(double x) {
  // NaN is the one value unequal to itself; it becomes 0, as casting it would be undefined.
  if (!(x == x)) return 0;
  // The literal rounds to 2^63 as a double, so this catches the first value that no longer fits.
  if (x >= 9223372036854775807.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}

void SkewRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t srcCols, int32_t dstCols, const int32_t* starts,
              const int32_t* lengths, int32_t srcRowBytes, int32_t dstRowBytes, uint8_t nearest) {
  int32_t w = sWidth;
  bool sampleNearest = nearest != 0 || w == 0 || w == 1;
  for (int32_t i = 0; i < rows; ++i, src += srcRowBytes, dst += dstRowBytes) {
    // The fill values come from the border, so the source needs at least three readable columns on
    // either side.
    uint8_t left = src[-3], right = src[srcCols + 2];
    // A zero length would divide by zero below; the row takes the left fill value.
    if (lengths[i] == 0) {
      for (int32_t j = 0; j < dstCols; ++j) dst[j] = left;
      continue;
    }
    // Starts and lengths are in 1/256 of a column, positions in 32.32 fixed point. For 2048
    // columns and length 2048 * 256, q is 2^24 and step is 2^32, one source column per output
    // column. A start of 37 puts output 0 at column -1, phase 109.
    double q = static_cast<double>(srcCols) * 4294967296.0 / static_cast<double>(lengths[i]);
    int64_t step = ToFixed(q * 256.0);
    int64_t x0 = ToFixed(-q * static_cast<double>(starts[i]));
    for (int32_t j = 0; j < dstCols; ++j) {
      int64_t x =
          static_cast<int64_t>(static_cast<uint64_t>(x0) + static_cast<uint64_t>(j) * static_cast<uint64_t>(step));
      // Adding half a column before the shift rounds to the nearest; the weighted path needs the
      // floor, as its phase holds the rest.
      int64_t column = sampleNearest ? static_cast<int64_t>(static_cast<uint64_t>(x) + 0x80000000u) >> 32 : x >> 32;
      // Columns -2 to srcCols + 2 are still sampled, so the taps can blend into the border before
      // the constant fill takes over.
      if (column < -2)
        dst[j] = left;
      else if (column > srcCols + 2)
        dst[j] = right;
      else if (sampleNearest)
        dst[j] = src[column];
      else {
        // The top seven bits of the fraction choose one of 128 sets.
        int32_t phase = static_cast<int32_t>((static_cast<uint64_t>(x) >> 25) & 127);
        // For even widths this is the same start as TapOffset; for odd ones it lies a sample
        // further left, at -2 instead of -1 for 5 taps.
        dst[j] = Dot(src + column - (w + 1) / 2 + 1, 1, sWeights + phase * w, w, 255);
      }
    }
  }
}

}  // namespace

VEXEL_HOST_ROUTINE("rsmp", kVexelResampleSlotDecimateV, DecimateV);
VEXEL_HOST_ROUTINE("rsmp", kVexelResampleSlotSetResample, SetResample);
VEXEL_HOST_ROUTINE("rsmp", kVexelResampleSlotResampleH, ResampleH);
VEXEL_HOST_ROUTINE("rsmp", kVexelResampleSlotResampleV, ResampleV);
VEXEL_HOST_ROUTINE("rsmp", kVexelResampleSlotSkewRect, SkewRect);
VEXEL_HOST_ROUTINE("rsmp", kVexelResampleSlotResampleHDeep, ResampleHDeep);
VEXEL_HOST_ROUTINE("rsmp", kVexelResampleSlotResampleVDeep, ResampleVDeep);

}  // namespace vexel::host
