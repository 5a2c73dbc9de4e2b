// Bilinear whole 3- and 4-byte pixels as pixel pairs: each neighbour pair
// (c, c + 1) of a row in one 8-byte load.
#include "kernels/resample/interpolate/common.h"

namespace vexel::VEXEL_NS::interpolate {

namespace {

// Takes the row's first position in `at` and the current step's first pixel in j, and touches both
// source rows for the first and last pixel of the step kAhead pixels on.
template <int Bytes>
VEXEL_INLINE void TouchAhead2D(const int32_t* at, int32_t j, int32_t cols, const uint8_t* src, int32_t srcRowBytes,
                               Axis rowAxis, Axis colAxis) {
  // The row stops at the pair limit because the row below is touched as well; the column may reach
  // the last sample, as only one address per row is asked for.
  const uint32_t rowLimit = static_cast<uint32_t>(PairLimit(rowAxis));
  const uint32_t colLimit = static_cast<uint32_t>(colAxis.range);
  for (int32_t n = 0; n < 2; ++n) {
    int32_t k = j + kAhead + n * (kPixels - 1);
    // Near the end of the row the look-ahead stays on the last pixel rather than reading positions
    // beyond it.
    k = k < cols ? k : cols - 1;
    uint32_t dr = static_cast<uint32_t>(at[2 * k]) - static_cast<uint32_t>(rowAxis.bias);
    uint32_t dc = static_cast<uint32_t>(at[2 * k + 1]) - static_cast<uint32_t>(colAxis.bias);
    // The comparison is unsigned, so a position before the axis wraps to a large value and lands
    // on the limit like one after it. Either way the address stays within the plane.
    dr = dr < rowLimit ? dr : rowLimit;
    dc = dc < colLimit ? dc : colLimit;
    const uint8_t* p = src + static_cast<intptr_t>(dr >> 16) * srcRowBytes + static_cast<intptr_t>(dc >> 16) * Bytes;
    touch(p);
    touch(p + srcRowBytes);
  }
}

// A step's offsets and weights, worked out a step ahead (StepsAhead).
template <int Bytes>
struct PixelPairStep {
  alignas(64) int32_t at[kPixels];
  // w0 and fyLow belong to the first two pixels of each 16-byte group, w1 and fyHigh to the other
  // two, matching the loads at step.at and step.at + 2.
  VecU8 w0, w1;
  VecU16 fyLow, fyHigh;
  VecU32 outside;
  bool single;  // 3-byte pixels: a pair ends in the last column
};

// Axis values spread over lanes once per call. lastPair is the column index at which the last pair
// of a row begins.
struct PairAxes {
  VecI32 rowBias, colBias, rowStep, rowLimit, colLimit, lastPair;
  Axis rowAxis, colAxis;
};

template <int Bytes>
VEXEL_INLINE void PreparePixelPairs(const int32_t* at, const PairAxes& a, PixelPairStep<Bytes>& step) {
  TouchAt(at, 4 * kPositionsAhead);
  VecI32 rp, cp;
  deinterleavePairs(at, rp, cp);
  VecI32 dr = rp - a.rowBias, dc = cp - a.colBias;
  VecU32 outside = OutOfRange(dr, a.rowAxis) | OutOfRange(dc, a.colAxis);
  step.outside = outside;
  // Positions out of range read pixel (0, 0).
  VecI32 r = minimum(andNot(dr, bitCast<VecI32>(outside)), a.rowLimit);
  VecI32 d = minimum(andNot(dc, bitCast<VecI32>(outside)), a.colLimit);
  // With ten columns lastPair is 8: its pair fills bytes 24 to 29, but the load covers 24 to 31 of
  // a 30-byte row. Lanes out of range count as column 0, which is never lastPair when there are
  // three or more columns.
  if constexpr (Bytes == 3) step.single = anyTrue(equalMask(d >> 16, a.lastPair));
  storeOffsets(step.at, (r >> 16) * a.rowStep + (d >> 16) * splat<VecI32>(Bytes));
  PairWeights((d >> 8) & splat<VecI32>(255), step.w0, step.w1);
  SpreadFraction((r >> 8) & splat<VecI32>(255), step.fyLow, step.fyHigh);
}

// A 3-byte pair ending in the last column would read two bytes past it:
// those steps go pixel by pixel.
template <int Bytes>
VEXEL_INLINE void FinishPixelPairs(const PixelPairStep<Bytes>& step, const int32_t* at, const uint8_t* src,
                                   const uint8_t* below, uint8_t* out, int32_t srcRowBytes, Axis rowAxis,
                                   Axis colAxis) {
  // Tested before `single`, so a step with no pixel in range costs no pixel-by-pixel pass.
  if (allTrue(step.outside)) return;
  // `at` and `out` already point at this step, hence the range 0 to kPixels. Pixels2D locates each
  // position afresh and skips those out of range, so the step's offsets and masks are not needed.
  if (Bytes == 3 && step.single)
    return Pixels2D<Bytes>(at, src, out, 0, kPixels, Bytes, srcRowBytes, Bytes, Bytes, rowAxis, colAxis, true);
  // Each row's pair is mixed across columns first, then the two results are mixed by the row
  // fraction.
  VecU16 v0 = lerp255Lanes(MixPairs<Bytes>(loadHalfGroups(src, step.at), step.w0),
                           MixPairs<Bytes>(loadHalfGroups(below, step.at), step.w0), step.fyLow);
  VecU16 v1 = lerp255Lanes(MixPairs<Bytes>(loadHalfGroups(src, step.at + 2), step.w1),
                           MixPairs<Bytes>(loadHalfGroups(below, step.at + 2), step.w1), step.fyHigh);
  // Packing v0 and v1 brings the pixels back into position order, which the lanes of step.outside
  // follow. For 3-byte pixels the fourth byte of each lane holds leftovers, which StorePixels
  // drops.
  StorePixels<Bytes>(out, packSaturateU8(bitCast<VecI16>(v0), bitCast<VecI16>(v1)), step.outside);
}

}  // namespace

template <int Bytes>
void PixelPairs2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                  int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis) {
  const PairAxes axes = {splat<VecI32>(rowAxis.bias),
                         splat<VecI32>(colAxis.bias),
                         splat<VecI32>(srcRowBytes),
                         splat<VecI32>(PairLimit(rowAxis)),
                         splat<VecI32>(PairLimit(colAxis)),
                         splat<VecI32>((colAxis.range >> 16) - 1),
                         rowAxis,
                         colAxis};
  // Needs a second row, as does the row limit, which holds r at the last row but one so that
  // `below` plus an offset stays in the plane.
  const uint8_t* below = src + srcRowBytes;
  const int32_t steps = cols / kPixels;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols * 2;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    // `step` for k + 1 is filled before step k is finished, so Prepare must depend on nothing that
    // Finish writes.
    StepsAhead<PixelPairStep<Bytes>>(
        steps,
        [&](int32_t k) __attribute__((always_inline)) {
          TouchAhead2D<Bytes>(at, k * kPixels, cols, src, srcRowBytes, rowAxis, colAxis);
        },
        [&](int32_t k, PixelPairStep<Bytes> & step)
            __attribute__((always_inline)) { PreparePixelPairs<Bytes>(at + 2 * k * kPixels, axes, step); },
        [&](int32_t k, const PixelPairStep<Bytes>& step) __attribute__((always_inline)) {
          const int32_t j = k * kPixels;
          FinishPixelPairs<Bytes>(step, at + 2 * j, src, below, out + Bytes * j, srcRowBytes, rowAxis, colAxis);
        });
    Pixels2D<Bytes>(at, src, out, steps * kPixels, cols, Bytes, srcRowBytes, Bytes, Bytes, rowAxis, colAxis, true);
  }
}

// The template's body is visible only in this file, so the two pixel sizes that callers can link
// to are instantiated here.
template void PixelPairs2D<3>(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, Axis, Axis);
template void PixelPairs2D<4>(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, Axis, Axis);

}  // namespace vexel::VEXEL_NS::interpolate
