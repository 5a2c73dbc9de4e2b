// Whole 3- and 4-byte pixels, kLanes<VecI32> pixels a step: one gathered
// 32-bit lane per neighbour.
#include "kernels/resample/interpolate/common.h"

namespace vexel::VEXEL_NS::interpolate {

// Resamples 3- or 4-byte pixels at 16.16 fixed-point positions, with or without bilinear mixing.
// The 2D form takes a (row, column) pair per output and mixes up to four neighbours; the 1D form
// takes one column position and stays on the source row with the output's index. Both subtract the
// axis bias, mask the lanes outside the range, fetch whole pixels, mix them and store them with
// that mask. Columns that do not fill a vector, or whole rows of 3-byte pixels from a single
// source column, are left to Pixels2D or Loop1D, starting at j.
template <int Bytes>
void WholePixels2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                   int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis, bool bilinear) {
  const VecI32 rowBias = splat<VecI32>(rowAxis.bias), colBias = splat<VecI32>(colAxis.bias);
  const VecI32 rowStep = splat<VecI32>(srcRowBytes), lastColumn = splat<VecI32>(colAxis.range >> 16);
  // Three-byte pixels need a second column to read towards.
  const int32_t vectorCols = Bytes == 3 && colAxis.range < 65536 ? 0 : cols;
  for (int32_t i = 0; i < rows; ++i) {
    // Pairs are packed without padding between rows. The cast comes before the product, so a large
    // grid does not overflow 32 bits.
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols * 2;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    int32_t j = 0;
    for (; j + kPixels <= vectorCols; j += kPixels) {
      VecI32 rp, cp;
      deinterleavePairs(at + 2 * j, rp, cp);
      VecI32 dr = rp - rowBias, dc = cp - colBias;
      VecU32 outside = OutOfRange(dr, rowAxis) | OutOfRange(dc, colAxis);
      // Nothing is stored when no lane is in range, so these output pixels keep what dst held
      // before.
      if (allTrue(outside)) continue;
      // Outside lanes get zero coordinates below, so they fetch the pixel at offset 0 and not an
      // address beyond the source.
      VecI32 keep = bitCast<VecI32>(outside) ^ splat<VecI32>(-1);
      VecI32 c = (dc >> 16) & keep;
      VecU8 value;
      if (bilinear) {
        // Bits 16 and up hold the pixel, bits 8 to 15 the weight: dr = 0x0002C000 is row 2 with fy
        // = 192.
        VecI32 fy = (dr >> 8) & splat<VecI32>(255) & keep, fx = (dc >> 8) & splat<VecI32>(255) & keep;
        VecI32 top = ((dr >> 16) * rowStep) & keep;
        // A zero fraction keeps bottom on the same row, and next on the same column, so a position
        // exactly on the last one does not read past it. With rowStep = 400, row 2 and fy = 192,
        // top is 800 and bottom 1200.
        VecI32 bottom = top + andNot(rowStep, equalMask(fy, zero<VecI32>()));
        VecI32 next = c + andNot(splat<VecI32>(1), equalMask(fx, zero<VecI32>()));
        VecI32 left = c * splat<VecI32>(Bytes), right = next * splat<VecI32>(Bytes);
        VecU8 s00 = FetchPixels<Bytes>(src, top + left, c, lastColumn);
        VecU8 s01 = FetchPixels<Bytes>(src, top + right, next, lastColumn);
        VecU8 s10 = FetchPixels<Bytes>(src, bottom + left, c, lastColumn);
        VecU8 s11 = FetchPixels<Bytes>(src, bottom + right, next, lastColumn);
        VecU16 fxLow, fxHigh, fyLow, fyHigh;
        SpreadFraction(fx, fxLow, fxHigh);
        SpreadFraction(fy, fyLow, fyHigh);
        value = Mix(Mix(s00, s01, fxLow, fxHigh), Mix(s10, s11, fxLow, fxHigh), fyLow, fyHigh);
      } else {
        // Without mixing the fraction is dropped, so rounding to the nearest row or column would
        // have to come from the bias.
        VecI32 top = ((dr >> 16) * rowStep) & keep;
        value = FetchPixels<Bytes>(src, top + c * splat<VecI32>(Bytes), c, lastColumn);
      }
      StorePixels<Bytes>(out + Bytes * j, value, outside);
    }
    Pixels2D<Bytes>(at, src, out, j, cols, Bytes, srcRowBytes, Bytes, Bytes, rowAxis, colAxis, bilinear);
  }
}

template <int Bytes>
void WholePixels1D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                   int32_t srcRowBytes, int32_t dstRowBytes, Axis axis, bool bilinear) {
  const VecI32 bias = splat<VecI32>(axis.bias), lastColumn = splat<VecI32>(axis.range >> 16);
  // Three-byte pixels need a second column to read towards; so do pairs.
  const bool pairs = axis.range >= 65536;
  const VecI32 limit = splat<VecI32>(PairLimit(axis));
  const int32_t vectorCols = Bytes == 3 && !pairs ? 0 : cols;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols;
    const uint8_t* row = src + static_cast<intptr_t>(i) * srcRowBytes;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    int32_t j = 0;
    for (; j + kPixels <= vectorCols; j += kPixels) {
      VecI32 d = load<VecI32>(at + j) - bias;
      VecU32 outside = OutOfRange(d, axis);
      if (allTrue(outside)) continue;
      VecI32 keep = bitCast<VecI32>(outside) ^ splat<VecI32>(-1);
      VecI32 c = (d >> 16) & keep;
      VecU8 value;
      // Pixels c and c + 1 are eight adjacent bytes when Bytes is 4, so one load replaces two
      // fetches.
      if (Bytes == 4 && bilinear && pairs) {
        // Pixels (c, c + 1) in one load.
        VecI32 p = minimum(d & keep, limit);
        alignas(64) int32_t pairAt[kPixels];
        // p was clamped before this split, so column and weight describe one position: p =
        // 0x00038000 gives byte offset 12 and weight 128.
        storeOffsets(pairAt, (p >> 16) << 2);
        VecU8 w0, w1;
        PairWeights((p >> 8) & splat<VecI32>(255), w0, w1);
        value = packSaturateU8(bitCast<VecI16>(MixPairs<4>(loadHalfGroups(row, pairAt), w0)),
                               bitCast<VecI16>(MixPairs<4>(loadHalfGroups(row, pairAt + 2), w1)));
      } else if (bilinear) {
        VecI32 fx = (d >> 8) & splat<VecI32>(255) & keep;
        VecI32 next = c + andNot(splat<VecI32>(1), equalMask(fx, zero<VecI32>()));
        VecU16 fxLow, fxHigh;
        SpreadFraction(fx, fxLow, fxHigh);
        value = Mix(FetchPixels<Bytes>(row, c * splat<VecI32>(Bytes), c, lastColumn),
                    FetchPixels<Bytes>(row, next * splat<VecI32>(Bytes), next, lastColumn), fxLow, fxHigh);
      } else {
        value = FetchPixels<Bytes>(row, c * splat<VecI32>(Bytes), c, lastColumn);
      }
      StorePixels<Bytes>(out + Bytes * j, value, outside);
    }
    // The pointers at, row and out already stand on row i, so a single row is asked for.
    if (j < cols) Loop1D<Bytes>(at, row, out, 1, cols, Bytes, 0, Bytes, 0, Bytes, axis, bilinear, j);
  }
}

template void WholePixels1D<3>(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, Axis,
                               bool);
template void WholePixels1D<4>(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, Axis,
                               bool);
template void WholePixels2D<3>(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, Axis, Axis,
                               bool);
template void WholePixels2D<4>(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, Axis, Axis,
                               bool);

}  // namespace vexel::VEXEL_NS::interpolate
