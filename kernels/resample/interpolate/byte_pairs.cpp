// Bilinear, one channel of adjacent samples, two or more rows and columns:
// the byte pairs (c, c + 1) of rows r and r + 1 by single 16-bit loads,
// mixed as pixel pairs are (lerp255Pairs), 2 * kPixels pixels per step.
#include "kernels/resample/interpolate/common.h"

namespace vexel::VEXEL_NS::interpolate {

namespace {

// A vector of 16-bit lanes holds twice as many pixels as one of 32-bit positions, so a step takes
// two halves of kPixels positions and packs them into one set of weights.
constexpr int32_t kPairStep = 2 * kPixels;

// A step's offsets, weights and out-of-range lanes, worked out one step
// ahead of its loads so that they overlap the step before.
struct BytePairStep {
  // Byte offsets from src of each pixel's sample (r, c). The same offsets serve the row below,
  // whose base is srcRowBytes further on.
  alignas(64) int32_t at[kPairStep];
  VecU8 weights;
  VecU16 fy;
  // One mask per half of kPixels pixels; a nonzero lane means that the pixel's output byte must
  // stay as it is.
  VecU32 outside[2];
};

struct BytePairAxes {
  VecI32 rowBias, colBias, rowStep, rowLimit, colLimit;
  Axis rowAxis, colAxis;
};

VEXEL_INLINE void PrepareBytePairs(const int32_t* at, const BytePairAxes& a, BytePairStep& step) {
  TouchAt(at, 4 * kPositionsAhead);
  TouchAt(at, 4 * kPositionsAhead + 64);
  VecI32 weight[2], fy[2];
  for (int32_t h = 0; h < 2; ++h) {
    VecI32 rp, cp;
    deinterleavePairs(at + 2 * h * kPixels, rp, cp);
    VecI32 dr = rp - a.rowBias, dc = cp - a.colBias;
    VecU32 outside = OutOfRange(dr, a.rowAxis) | OutOfRange(dc, a.colAxis);
    step.outside[h] = outside;
    // Positions out of range read sample (0, 0).
    VecI32 r = minimum(andNot(dr, bitCast<VecI32>(outside)), a.rowLimit);
    // Clamping keeps c + 1 inside the row. With four columns the range is 196608 and the limit
    // 196352: the last sample's d of 196608 becomes index 2 with fraction 255, so the pair (2, 3)
    // yields sample 3.
    VecI32 d = minimum(andNot(dc, bitCast<VecI32>(outside)), a.colLimit);
    weight[h] = (d >> 8) & splat<VecI32>(255);
    fy[h] = (r >> 8) & splat<VecI32>(255);
    storeOffsets(step.at + h * kPixels, (r >> 16) * a.rowStep + (d >> 16));
  }
  VecU16 fx = packInOrderU16(weight[0], weight[1]);
  // For values 0 to 255 the xor equals 255 - fx. It sits in the low byte, over sample c, and fx in
  // the high byte, over c + 1: fx = 64 gives the weights (191, 64).
  step.weights = bitCast<VecU8>((fx << 8) | (fx ^ splat<VecU16>(255)));
  step.fy = packInOrderU16(fy[0], fy[1]);
}

VEXEL_INLINE void FinishBytePairs(const BytePairStep& step, const uint8_t* src, const uint8_t* below, uint8_t* out,
                                  int32_t dstColStep) {
  // Nothing to write, so the loads are skipped too. In a mixed step the lanes out of range still
  // load, at offset 0, which is valid only because the plane has two rows and two columns.
  if (allTrue(step.outside[0] & step.outside[1])) return;
  VecU16 top, bottom;
  loadLanesU16x2(src, below, step.at, top, bottom);
  VecU16 value = lerp255Lanes(lerp255Pairs(step.weights, bitCast<VecU8>(top)),
                              lerp255Pairs(step.weights, bitCast<VecU8>(bottom)), step.fy);
  // The packed store writes kPairStep consecutive bytes, so it needs adjacent outputs and no pixel
  // to preserve. Otherwise the bytes go out one by one, leaving skipped pixels and the gaps
  // between outputs untouched.
  if (dstColStep == 1 && !anyTrue(step.outside[0] | step.outside[1])) {
    storeLowBytes(out, value);
  } else {
    alignas(64) uint16_t values[kPairStep];
    alignas(64) uint32_t skip[kPairStep];
    store(values, value);
    store(skip, step.outside[0]);
    store(skip + kPixels, step.outside[1]);
    for (int32_t k = 0; k < kPairStep; ++k)
      if (skip[k] == 0) out[static_cast<intptr_t>(k) * dstColStep] = static_cast<uint8_t>(values[k]);
  }
}

}  // namespace

void BytePairs2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                 int32_t srcRowBytes, int32_t dstRowBytes, int32_t dstColStep, Axis rowAxis, Axis colAxis) {
  const BytePairAxes axes = {splat<VecI32>(rowAxis.bias),
                             splat<VecI32>(colAxis.bias),
                             splat<VecI32>(srcRowBytes),
                             splat<VecI32>(PairLimit(rowAxis)),
                             splat<VecI32>(PairLimit(colAxis)),
                             rowAxis,
                             colAxis};
  const uint8_t* below = src + srcRowBytes;
  const int32_t steps = cols / kPairStep;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols * 2;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    // The first callback is empty: this path touches only the position stream ahead, from
    // PrepareBytePairs, and not the source rows.
    StepsAhead<BytePairStep>(
        steps, [](int32_t) __attribute__((always_inline)){},
        [&](int32_t k, BytePairStep & step) __attribute__((always_inline)) {
          PrepareBytePairs(at + 2 * static_cast<intptr_t>(k) * kPairStep, axes, step);
        },
        [&](int32_t k, const BytePairStep& step) __attribute__((always_inline)) {
          FinishBytePairs(step, src, below, out + static_cast<intptr_t>(k) * kPairStep * dstColStep, dstColStep);
        });
    // Finishes the cols % kPairStep pixels left over: with 16 pixels a step and 100 columns,
    // pixels 96 to 99. Rows shorter than a step are done entirely here.
    Pixels2D<1>(at, src, out, steps * kPairStep, cols, 1, srcRowBytes, 1, dstColStep, rowAxis, colAxis, true);
  }
}

}  // namespace vexel::VEXEL_NS::interpolate
