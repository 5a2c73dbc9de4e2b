// The host's plain interpolators: one channel per call (NoPin) or a given
// number of channels (Multi), nearest or bilinear, in one or two dimensions.
#include <cstdint>

#include "host/host.h"

namespace vexel::host {

namespace {

// Turns a 16.16 position into a sample index and an 8-bit fraction. The index counts from lo, so
// the source pointer given to the interpolators must address sample lo.
struct Axis {
  int32_t bias, range;
  // In range: 0 <= d <= range, with d = position - bias.
  bool locate(int32_t position, int32_t& index, int32_t& fraction) const {
    // Subtracting as unsigned lets extreme positions wrap instead of overflowing a signed value.
    int32_t d = static_cast<int32_t>(static_cast<uint32_t>(position) - static_cast<uint32_t>(bias));
    if (d < 0 || d > range) return false;
    // With bias 128, position 98432 gives d = 98304: index 1 and fraction 128, halfway to the next
    // sample.
    index = d >> 16;
    fraction = (d >> 8) & 255;
    return true;
  }
};

Axis MakeAxis(int32_t lo, int32_t hi, bool bilinear) {
  // The bias includes half a fraction step (128) for bilinear and half a sample (32768) for
  // nearest.
  uint32_t bias = static_cast<uint32_t>(lo) * 65536u + (bilinear ? 128u : 32768u);
  // The largest accepted d falls on the last sample with fraction 0, so a neighbour beyond hi - 1
  // is not read. When hi equals lo the range is negative and no position is accepted.
  uint32_t range = (static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) - 1u) * 65536u;
  return {static_cast<int32_t>(bias), static_cast<int32_t>(range)};
}

// The weights 255 - f and f sum to 255, and the shift-and-add divides by 255 with rounding. For a
// = 0, b = 255, f = 128: t = 32768, and (32768 + 128) >> 8 = 128.
uint8_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t t = a * (255 - f) + b * f + 128;
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

void Interpolate1DMulti(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                        int32_t channels, int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes,
                        int32_t dstColStep, int32_t lo, int32_t hi, int16_t interpolate) {
  Axis axis = MakeAxis(lo, hi, interpolate != 0);
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* row = src + static_cast<intptr_t>(i) * srcRowBytes;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    for (int32_t j = 0; j < cols; ++j) {
      int32_t c, f;
      // A position out of range leaves the destination pixel as it was. The pointer has already
      // advanced by then, so later pixels keep their own positions.
      if (!axis.locate(*positions++, c, f)) continue;
      for (int32_t ch = 0; ch < channels; ++ch) {
        const uint8_t* s = row + static_cast<intptr_t>(c) * srcColStep + ch;
        uint8_t v = s[0];
        // The neighbour is read only for a nonzero fraction, which keeps the last column inside
        // the row.
        if (interpolate != 0 && f != 0) v = Lerp(s[0], s[srcColStep], static_cast<uint32_t>(f));
        out[static_cast<intptr_t>(j) * dstColStep + ch] = v;
      }
    }
  }
}

void Interpolate2DMulti(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                        int32_t channels, int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes,
                        int32_t dstColStep, int32_t rowLo, int32_t rowHi, int32_t colLo, int32_t colHi,
                        int16_t interpolate) {
  Axis rowAxis = MakeAxis(rowLo, rowHi, interpolate != 0);
  Axis colAxis = MakeAxis(colLo, colHi, interpolate != 0);
  for (int32_t i = 0; i < rows; ++i) {
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    // The step of two sits in the loop header so that the continue below still moves on to the
    // next pair.
    for (int32_t j = 0; j < cols; ++j, positions += 2) {
      int32_t r, fy, c, fx;
      if (!rowAxis.locate(positions[0], r, fy) || !colAxis.locate(positions[1], c, fx)) continue;
      for (int32_t ch = 0; ch < channels; ++ch) {
        const uint8_t* s = src + static_cast<intptr_t>(r) * srcRowBytes + static_cast<intptr_t>(c) * srcColStep + ch;
        uint8_t m = s[0];
        if (interpolate != 0) {
          // Columns are blended first and rows second, each rounded to 8 bits. Swapping the order
          // could change results by a level.
          if (fx != 0) m = Lerp(s[0], s[srcColStep], static_cast<uint32_t>(fx));
          if (fy != 0) {
            // The row below is touched only when fy is nonzero, so on the last row nothing past
            // the source is read.
            const uint8_t* t = s + srcRowBytes;
            uint8_t l = fx != 0 ? Lerp(t[0], t[srcColStep], static_cast<uint32_t>(fx)) : t[0];
            m = Lerp(m, l, static_cast<uint32_t>(fy));
          }
        }
        out[static_cast<intptr_t>(j) * dstColStep + ch] = m;
      }
    }
  }
}

// The single-channel forms pass a channel count of 1, so they match the Multi forms bit for bit.
void Interpolate1DNoPin(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                        int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, int32_t lo,
                        int32_t hi, int16_t interpolate) {
  Interpolate1DMulti(positions, src, dst, rows, cols, 1, srcRowBytes, srcColStep, dstRowBytes, dstColStep, lo, hi,
                     interpolate);
}
void Interpolate2DNoPin(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                        int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, int32_t rowLo,
                        int32_t rowHi, int32_t colLo, int32_t colHi, int16_t interpolate) {
  Interpolate2DMulti(positions, src, dst, rows, cols, 1, srcRowBytes, srcColStep, dstRowBytes, dstColStep, rowLo, rowHi,
                     colLo, colHi, interpolate);
}

}  // namespace

VEXEL_HOST_ROUTINE("rsmp", kVexelResampleSlotInterpolate1DNoPin, Interpolate1DNoPin);
VEXEL_HOST_ROUTINE("rsmp", kVexelResampleSlotInterpolate2DNoPin, Interpolate2DNoPin);
VEXEL_HOST_ROUTINE("rsmp", kVexelResampleSlotInterpolate1DMulti, Interpolate1DMulti);
VEXEL_HOST_ROUTINE("rsmp", kVexelResampleSlotInterpolate2DMulti, Interpolate2DMulti);

}  // namespace vexel::host
