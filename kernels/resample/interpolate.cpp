// Sampling an 8-bit image at 16.16 positions, nearest or bilinear, in one or
// two dimensions, one channel per call (with the whole-pixel shortcut for
// interleaved 3- and 4-byte pixels) or several channels per call. This file
// chooses the path; each lives in its own file under
// kernels/resample/interpolate/.
#include "kernels/resample/interpolate/common.h"
#include "kernels/resample/resample.h"

namespace vexel::VEXEL_NS {

namespace {

using namespace interpolate;

// Pairs of samples need a second sample along the axis; pairs of 3-byte
// pixels a third column, for the two bytes an 8-byte load reads beyond the
// pair.
VEXEL_INLINE bool PairsFit(Axis axis, int32_t samples) { return axis.range >= (samples - 1) * 65536; }

// Adjacent samples of two or more columns are read as byte pairs.
void OneChannel2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                  int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, Axis rowAxis,
                  Axis colAxis, bool bilinear) {
  if (bilinear && srcColStep == 1 && PairsFit(colAxis, 2) && PairsFit(rowAxis, 2))
    return BytePairs2D(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, dstColStep, rowAxis, colAxis);
  Single2D(positions, src, dst, rows, cols, srcRowBytes, srcColStep, dstRowBytes, dstColStep, rowAxis, colAxis,
           bilinear);
}

// The whole-pixel kernels: all n channels of each pixel, src and dst at channel 0.
void DoInterp1DNoPin3Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                          int32_t srcRowBytes, int32_t dstRowBytes, Axis axis, bool bilinear) {
  WholePixels1D<3>(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
}
void DoInterp1DNoPin4Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                          int32_t srcRowBytes, int32_t dstRowBytes, Axis axis, bool bilinear) {
  WholePixels1D<4>(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
}
void DoInterp2DNoPin3Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                          int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis, bool bilinear) {
  if (bilinear && PairsFit(colAxis, 3) && PairsFit(rowAxis, 2))
    return PixelPairs2D<3>(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis);
  WholePixels2D<3>(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
}
void DoInterp2DNoPin4Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                          int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis, bool bilinear) {
  if (bilinear && PairsFit(colAxis, 2) && PairsFit(rowAxis, 2))
    return PixelPairs2D<4>(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis);
  if (!bilinear) return Nearest2D(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis);
  WholePixels2D<4>(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
}

// Nothing can be in range when a dimension has no sample.
VEXEL_INLINE bool Empty(int32_t rows, int32_t cols, Axis axis) { return rows <= 0 || cols <= 0 || axis.range < 0; }

// The whole-pixel shortcut: true when this call is a later channel of the
// layout the last whole-pixel call of this thread computed (it then does
// nothing, and the last channel's call forgets the layout); otherwise the
// call records itself and the caller computes every channel.
bool LaterChannel(InterpolationState& state, const uint8_t* src, const uint8_t* dst, int32_t n) {
  if (state.lastChannels == n) {
    uintptr_t ds = reinterpret_cast<uintptr_t>(src) - reinterpret_cast<uintptr_t>(state.lastSrc);
    uintptr_t dd = reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(state.lastDst);
    const uintptr_t last = static_cast<uintptr_t>(n - 1);
    if (ds <= last && dd <= last) {
      if (ds == last || dd == last) state = {0, nullptr, nullptr};
      return true;
    }
  }
  state = {n, src, dst};
  return false;
}

void Whole1D(int32_t n, const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
             int32_t srcRowBytes, int32_t dstRowBytes, Axis axis, bool bilinear) {
  if (Empty(rows, cols, axis)) return;
  if (n == 3)
    DoInterp1DNoPin3Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
  else
    DoInterp1DNoPin4Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
}

void Whole2D(int32_t n, const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
             int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis, bool bilinear) {
  if (Empty(rows, cols, rowAxis) || colAxis.range < 0) return;
  if (n == 3)
    DoInterp2DNoPin3Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
  else
    DoInterp2DNoPin4Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
}

}  // namespace

void NewInterpolate1DNoPin(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                           int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, int32_t lo,
                           int32_t hi, int16_t interpolate) {
  const bool bilinear = interpolate != 0;
  const Axis axis = MakeAxis(lo, hi, bilinear);
  if (srcColStep == dstColStep && (srcColStep == 3 || srcColStep == 4)) {
    if (LaterChannel(gInterpolation1DState, src, dst, srcColStep)) return;
    return Whole1D(srcColStep, positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
  }
  if (Empty(rows, cols, axis)) return;
  Single1D(positions, src, dst, rows, cols, srcRowBytes, srcColStep, dstRowBytes, dstColStep, axis, bilinear);
}

void NewInterpolate2DNoPin(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                           int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep,
                           int32_t rowLo, int32_t rowHi, int32_t colLo, int32_t colHi, int16_t interpolate) {
  const bool bilinear = interpolate != 0;
  const Axis rowAxis = MakeAxis(rowLo, rowHi, bilinear), colAxis = MakeAxis(colLo, colHi, bilinear);
  if (srcColStep == dstColStep && (srcColStep == 3 || srcColStep == 4)) {
    if (LaterChannel(gInterpolation2DState, src, dst, srcColStep)) return;
    return Whole2D(srcColStep, positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
  }
  if (Empty(rows, cols, rowAxis) || colAxis.range < 0) return;
  OneChannel2D(positions, src, dst, rows, cols, srcRowBytes, srcColStep, dstRowBytes, dstColStep, rowAxis, colAxis,
               bilinear);
}

void NewInterpolate1DMulti(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                           int32_t channels, int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes,
                           int32_t dstColStep, int32_t lo, int32_t hi, int16_t interpolate) {
  const bool bilinear = interpolate != 0;
  const Axis axis = MakeAxis(lo, hi, bilinear);
  if (channels <= 0 || Empty(rows, cols, axis)) return;
  if ((channels == 3 || channels == 4) && srcColStep == channels && dstColStep == channels)
    return Whole1D(channels, positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
  // Any other count: one channel after another (each pixel's channels are independent).
  for (int32_t ch = 0; ch < channels; ++ch)
    Single1D(positions, src + ch, dst + ch, rows, cols, srcRowBytes, srcColStep, dstRowBytes, dstColStep, axis,
             bilinear);
}

void NewInterpolate2DMulti(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                           int32_t channels, int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes,
                           int32_t dstColStep, int32_t rowLo, int32_t rowHi, int32_t colLo, int32_t colHi,
                           int16_t interpolate) {
  const bool bilinear = interpolate != 0;
  const Axis rowAxis = MakeAxis(rowLo, rowHi, bilinear), colAxis = MakeAxis(colLo, colHi, bilinear);
  if (channels <= 0 || Empty(rows, cols, rowAxis) || colAxis.range < 0) return;
  if ((channels == 3 || channels == 4) && srcColStep == channels && dstColStep == channels)
    return Whole2D(channels, positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
  for (int32_t ch = 0; ch < channels; ++ch)
    OneChannel2D(positions, src + ch, dst + ch, rows, cols, srcRowBytes, srcColStep, dstRowBytes, dstColStep, rowAxis,
                 colAxis, bilinear);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewInterpolate1DNoPin), VEXEL_ROUTINE(NewInterpolate2DNoPin),
                        VEXEL_ROUTINE(NewInterpolate1DMulti), VEXEL_ROUTINE(NewInterpolate2DMulti))

}  // namespace vexel::VEXEL_NS
