// One channel at any steps, kLanes<VecI32> pixels a step: bytes gathered one
// lane each and mixed in 32-bit lanes; results written back one byte at a
// time for the pixels in range.
#include "kernels/resample/interpolate/common.h"

namespace vexel::VEXEL_NS::interpolate {

// Gathers up to four neighbours per pixel at arbitrary row and column steps. Unlike the pair paths
// it needs no minimum number of rows or columns, because a zero fraction turns the second
// neighbour into the first.
void Single2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
              int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, Axis rowAxis,
              Axis colAxis, bool bilinear) {
  const VecI32 rowBias = splat<VecI32>(rowAxis.bias), colBias = splat<VecI32>(colAxis.bias);
  const VecI32 rowStep = splat<VecI32>(srcRowBytes), colStep = splat<VecI32>(srcColStep);
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols * 2;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    int32_t j = 0;
    for (; j + kPixels <= cols; j += kPixels) {
      VecI32 rp, cp;
      deinterleavePairs(at + 2 * j, rp, cp);
      VecI32 dr = rp - rowBias, dc = cp - colBias;
      VecU32 outside = OutOfRange(dr, rowAxis) | OutOfRange(dc, colAxis);
      // Skips the gathers and the write; the loop header still moves j on.
      if (allTrue(outside)) continue;
      VecI32 keep = bitCast<VecI32>(outside) ^ splat<VecI32>(-1);
      // Lanes out of range are cleared to offset 0, so each gather lane reads a sample of the
      // plane; ScatterInRange later discards their values.
      VecI32 offset = ((dr >> 16) * rowStep + (dc >> 16) * colStep) & keep;
      VecU32 value;
      if (bilinear) {
        VecI32 fy = (dr >> 8) & splat<VecI32>(255) & keep, fx = (dc >> 8) & splat<VecI32>(255) & keep;
        // A zero fraction makes the step to the neighbour zero. An in-range position on the last
        // sample has d equal to the range, hence fraction 0, so the gather does not read past the
        // last column; dy does the same for the last row.
        VecI32 dx = andNot(colStep, equalMask(fx, zero<VecI32>()));
        VecI32 dy = andNot(rowStep, equalMask(fy, zero<VecI32>()));
        VecU32 fxu = bitCast<VecU32>(fx), fyu = bitCast<VecU32>(fy);
        // m is the mix along row r and l the one along the row below; fy then mixes the two.
        VecU32 m = lerp255Lanes(gatherU8(src, offset), gatherU8(src, offset + dx), fxu);
        VecU32 l = lerp255Lanes(gatherU8(src, offset + dy), gatherU8(src, offset + dy + dx), fxu);
        value = lerp255Lanes(m, l, fyu);
      } else {
        value = gatherU8(src, offset);
      }
      ScatterInRange(out + static_cast<intptr_t>(j) * dstColStep, dstColStep, value, outside);
    }
    Pixels2D<1>(at, src, out, j, cols, 1, srcRowBytes, srcColStep, dstColStep, rowAxis, colAxis, bilinear);
  }
}

// Row i of the output samples only row i of the source, with one position per pixel instead of a
// (row, column) pair.
void Single1D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
              int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, Axis axis,
              bool bilinear) {
  const VecI32 bias = splat<VecI32>(axis.bias), colStep = splat<VecI32>(srcColStep);
  // A range of at least 65536 means two or more samples, which the 16-bit pair load needs. With a
  // single sample lastPair would be -1, but it is then not used.
  const bool adjacent = srcColStep == 1 && axis.range >= 65536;
  const VecI32 lastPair = splat<VecI32>((axis.range >> 16) - 1);
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols;
    const uint8_t* row = src + static_cast<intptr_t>(i) * srcRowBytes;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    int32_t j = 0;
    for (; j + kPixels <= cols; j += kPixels) {
      VecI32 d = load<VecI32>(at + j) - bias;
      VecU32 outside = OutOfRange(d, axis);
      if (allTrue(outside)) continue;
      VecI32 keep = bitCast<VecI32>(outside) ^ splat<VecI32>(-1);
      VecI32 offset = ((d >> 16) * colStep) & keep;
      VecU32 value;
      if (bilinear && adjacent) {
        VecI32 fx = (d >> 8) & splat<VecI32>(255) & keep;
        VecI32 c = (d >> 16) & keep, first = minimum(c, lastPair);
        // On the last sample the pair starts one earlier, so the weight moves wholly to its second
        // byte. With five samples lastPair is 3: c = 4 reads the pair (3, 4) with weight 255,
        // giving sample 4.
        VecU32 weight = bitCast<VecU32>(select(equalMask(c, first), fx, splat<VecI32>(255)));
        VecU32 pair = gatherU16(row, first);
        // The low byte of each lane is sample `first`, the high byte the one after it.
        value = lerp255Lanes(pair & splat<VecU32>(255), pair >> 8, weight);
      } else if (bilinear) {
        VecI32 fx = (d >> 8) & splat<VecI32>(255) & keep;
        VecI32 dx = andNot(colStep, equalMask(fx, zero<VecI32>()));
        value = lerp255Lanes(gatherU8(row, offset), gatherU8(row, offset + dx), bitCast<VecU32>(fx));
      } else {
        value = gatherU8(row, offset);
      }
      ScatterInRange(out + static_cast<intptr_t>(j) * dstColStep, dstColStep, value, outside);
    }
    // row, out and at already point at row i, so Loop1D is given one row and zero row strides, and
    // starts at column j.
    if (j < cols) Loop1D<1>(at, row, out, 1, cols, 1, 0, srcColStep, 0, dstColStep, axis, bilinear, j);
  }
}

}  // namespace vexel::VEXEL_NS::interpolate
