// The host's plain bilateral filters. Both methods sum the window in row
// order in double precision; the histogram method leaves out differences
// beyond its cut-off, and the floating-point one counts the window into bins
// around a moving range and weighs each bin by its centre value.
#include <cmath>
#include <cstring>
#include <vector>

#include "host/filter/setup.h"
#include "host/host.h"

namespace vexel::host {

namespace {

// Without truncation the 0.5 makes the later conversion round half up, so 12.5 gives 13, while
// with truncation 12.9 gives 12. Both limits are applied while the value is still a double, so the
// conversion to int32_t stays in range.
template <class T>
T RoundedOutput(double q, bool truncate, double maxValue) {
  double v = truncate ? q : q + 0.5;
  // The negated test also sends a NaN to 0, where the conversion to int32_t would be undefined.
  if (!(v > 0)) return 0;
  if (v >= maxValue) return static_cast<T>(maxValue);
  return static_cast<T>(static_cast<int32_t>(v));
}

// Copies row by row because the two row lengths may differ; bytes between cols and the end of a
// destination row keep their content. Source and destination rows must not overlap, as memcpy
// requires.
template <class T>
void CopyRows(const T* src, T* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes) {
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(reinterpret_cast<uint8_t*>(dst) + intptr_t(y) * dstRowBytes,
                reinterpret_cast<const uint8_t*>(src) + intptr_t(y) * srcRowBytes, sizeof(T) * size_t(cols));
}

// 8-bit and 16-bit: table weights of c - v, only where |c - v| <= cutoff
// when `limited` (the histogram method).
template <class T>
void TableFilter(const T* src, T* dst, int32_t rows, int32_t cols, intptr_t srcStride, intptr_t dstStride, int32_t r,
                 const float* table, bool limited, int64_t cutoff, bool truncate, double maxValue) {
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      // The window reaches r samples beyond the output area on all four sides, so src needs that
      // much readable border. The source must not share memory with dst, or later windows would
      // read filtered samples.
      const T* centre = src + y * srcStride + x;
      const int32_t c = *centre;
      double W = 0, S = 0;
      for (int32_t dy = -r; dy <= r; ++dy) {
        for (int32_t dx = -r; dx <= r; ++dx) {
          int32_t v = centre[dy * srcStride + dx];
          if (limited && std::abs(c - v) > cutoff) continue;
          // The index runs negative when v is above c, so the table pointer must address the entry
          // for difference 0, with entries on both sides. For 8-bit samples c = 10 and v = 200
          // read entry -190.
          double w = table[c - v];
          W += w;
          S += v * w;
        }
      }
      // If no sample got any weight, the centre goes through unchanged instead of dividing zero by
      // zero.
      dst[y * dstStride + x] = W == 0 ? static_cast<T>(c) : RoundedOutput<T>(S / W, truncate, maxValue);
    }
  }
}

// Rounds up, and the filter keeps differences equal to the result: s = 10 gives 25, and s = 25
// gives 63 from 62.5.
int64_t Cutoff(int32_t s) { return static_cast<int64_t>(std::ceil(2.5 * s)); }

void BilateralRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                   int32_t dstRowBytes) {
  // The settings are read at each call, so they must be set before it. With the default radius of
  // 0 the routine copies and never touches the table.
  int32_t r = static_cast<int32_t>(gHostFilter.parameter1), s = gHostFilter.parameter2;
  const float* table = reinterpret_cast<const float*>(gHostFilter.parameter3);
  if (rows <= 0 || cols <= 0 || r < 0) return;
  if (r == 0) return CopyRows(src, dst, rows, cols, srcRowBytes, dstRowBytes);
  // Only radius 1 with s of at least 25 weighs all nine samples; other radii and smaller s apply
  // the cut-off.
  bool direct = r == 1 && s >= 25;
  TableFilter(src, dst, rows, cols, srcRowBytes, dstRowBytes, r, table, !direct, Cutoff(s), false, 255);
}

void BilateralRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                       int32_t dstRowBytes) {
  int32_t r = static_cast<int32_t>(gHostFilter.parameter1), s = gHostFilter.parameter2;
  const float* table = reinterpret_cast<const float*>(gHostFilter.parameter3);
  if (rows <= 0 || cols <= 0 || r < 0) return;
  if (r == 0) return CopyRows(src, dst, rows, cols, srcRowBytes, dstRowBytes);
  // Here the radius alone decides, and it also picks the rounding: below 30 the whole window
  // counts and the quotient is truncated, from 30 on the cut-off applies and the quotient is
  // rounded.
  bool direct = r < 30;
  // TableFilter steps in samples, so the row bytes are halved for the 2-byte type. Results are
  // limited to 32768, not 65535.
  TableFilter(src, dst, rows, cols, srcRowBytes / 2, dstRowBytes / 2, r, table, !direct, Cutoff(s), direct, 32768);
}

// Floating point, r >= 8: per output, the window counted into 2048 bins of
// the current range [lo, hi], which moves when the centre comes within h of
// its ends.
void FloatHistogramFilter(const float* src, float* dst, int32_t rows, int32_t cols, intptr_t srcStride,
                          intptr_t dstStride, int32_t r, float h) {
  // A bin is h / 256 wide, so the 2048 bins span exactly the 8 * h between lo and hi once the
  // range has been centred.
  const float scale = 256.0f / h, binWidth = h / 256.0f;
  // One entry more than there are bins, because b1 below can reach 2048. That last entry is never
  // counted into and stays 0.
  std::vector<float> counts(2049);
  for (int32_t y = 0; y < rows; ++y) {
    const float* row = src + y * srcStride;
    // Each row starts with an empty range, so its first pixel centres the range on itself whenever
    // h is large enough to change c.
    float lo = row[0], hi = row[0];
    for (int32_t x = 0; x < cols; ++x) {
      const float c = row[x];
      // With h = 1 and c = 0 the range becomes -4 to 4 and stays there while c lies within -3 to
      // 3. Bin positions therefore depend on earlier pixels of the row, and changing the visiting
      // order changes results slightly.
      if (c - h < lo || c + h > hi) {
        lo = c - 4 * h;
        hi = c + 4 * h;
      }
      std::fill(counts.begin(), counts.end(), 0.0f);
      for (int32_t dy = -r; dy <= r; ++dy) {
        for (int32_t dx = -r; dx <= r; ++dx) {
          float t = (row[dy * srcStride + x + dx] - lo) * scale;
          // The conversion cuts toward zero, so values up to one bin below lo land in bin 0.
          // Anything further out is dropped, which also keeps the index inside the vector.
          if (t > -1.0f && t < 2048.0f) counts[static_cast<size_t>(static_cast<int32_t>(t))] += 1.0f;
        }
      }
      // Only bins within h of the centre can have weight. Just after centring these are bins 768
      // to 1280, since c - h is 3 * 256 bins above lo and c + h is 5 * 256.
      int32_t b0 = std::max(static_cast<int32_t>((c - h - lo) * scale), 0);
      int32_t b1 = std::min(static_cast<int32_t>((c + h - lo) * scale), 2048);
      double W = 0, S = 0;
      for (int32_t b = b0; b <= b1; ++b) {
        float u = lo + (static_cast<float>(b) + 0.5f) * binWidth;
        // The weight falls linearly from 1 at the centre to 0 at distance h. A bin at the edge can
        // have its middle beyond h, and the test in the next line keeps its weight from going
        // negative.
        float t = 1.0f - std::fabs(c - u) / h;
        float weight = counts[size_t(b)] * (t > 0 ? t : 0.0f);
        W += weight;
        S += static_cast<double>(u) * weight;
      }
      dst[y * dstStride + x] = W == 0 ? c : static_cast<float>(S / W);
    }
  }
}

void BilateralRectFloat(const float* src, float* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                        int32_t dstRowBytes) {
  int32_t r = static_cast<int32_t>(gHostFilter.parameter1), s = gHostFilter.parameter2;
  if (rows <= 0 || cols <= 0 || r < 0) return;
  if (r == 0) return CopyRows(src, dst, rows, cols, srcRowBytes, dstRowBytes);
  const intptr_t srcStride = srcRowBytes / 4, dstStride = dstRowBytes / 4;
  // Puts the 2.5 * s reach of the integer filters on a scale where 255 becomes 1: s = 51 gives h =
  // 0.5.
  const float h = 2.5f * static_cast<float>(s) / 255.0f;
  if (r >= 8) return FloatHistogramFilter(src, dst, rows, cols, srcStride, dstStride, r, h);
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      const float* centre = src + y * srcStride + x;
      const float c = *centre;
      double W = 0, S = 0;
      for (int32_t dy = -r; dy <= r; ++dy) {
        for (int32_t dx = -r; dx <= r; ++dx) {
          float v = centre[dy * srcStride + dx];
          float w = 1.0f - std::fabs(c - v) / h;
          // Leaves out samples at distance h or more, and NaN as well. With s = 0 the division
          // gives NaN or infinity, every sample is skipped and the output is the centre.
          if (!(w > 0)) continue;
          W += w;
          S += static_cast<double>(v) * w;
        }
      }
      dst[y * dstStride + x] = W == 0 ? c : static_cast<float>(S / W);
    }
  }
}

}  // namespace

// The macro casts the routine to void*, so the compiler cannot check that the slot fits the sample
// type; the pairing here must be right.
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotBilateralRectFloat, BilateralRectFloat);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotBilateralRectDeep, BilateralRectDeep);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotBilateralRect, BilateralRect);

}  // namespace vexel::host
