// The host's plain 8-bit tip routines and their multi-plane forms, one pixel
// at a time. Noise bytes follow the rules in tips.h.
#include "host/host.h"
#include "host/paint/tips.h"

namespace vexel::host {

namespace {

// Applies brush tips to 8-bit planes, or to other tips, over a rectangle of rows and columns. A
// routine prepares its tips, then pairs tip row tipRow + y with destination row y and uses the tip
// byte as coverage. Blends pass products of 8-bit values through HostDither with a noise byte;
// pencils compare coverage with a threshold and use no noise. One noise object serves a whole call
// and is told at the end of each row how far to go on, so those counts are part of the result. The
// multi-plane brush, airbrush and stamp forms repeat the single-plane routine, and the table at
// the end binds the routines to their slots.
int32_t NoneIfNegative(int32_t cols) { return cols > 0 ? cols : 0; }

// Moves d toward g by a dithered share w of their distance. The values are unsigned, so the
// direction is settled first and the distance never wraps. With d = 200, g = 50 and w = 128,
// HostDither gets 128 * 150 = 19200 and its result is subtracted. Zero weight or equal values
// return d untouched, whatever the noise.
uint8_t MoveToward(uint32_t d, uint32_t g, uint32_t w, uint32_t n) {
  if (w == 0 || g == d) return static_cast<uint8_t>(d);
  if (g > d) return static_cast<uint8_t>(d + HostDither(w * (g - d), n));
  return static_cast<uint8_t>(d - HostDither(w * (d - g), n));
}

// Paints one constant through the tip's coverage. Just the low 8 bits of value count, so 256
// paints as 0.
void BrushTip(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* dst,
              int32_t dstRowBytes, int32_t value) {
  // Comes before the check on rows, so a call with an empty rectangle still prepares the tip.
  PrepareTips(tip, 1);
  if (rows <= 0) return;
  // A negative width becomes 0, so that the rows write nothing and endRow below is not handed a
  // negative count.
  cols = NoneIfNegative(cols);
  HostNoiseCall noise;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* c = HostTipByte(tip, tipRow + y, tipCol);
    uint8_t* d = dst + static_cast<intptr_t>(y) * dstRowBytes;
    // The noise position is worked out from the row pointer and the width as well as x, so the
    // same stamp on another row or at another width can round differently.
    for (int32_t x = 0; x < cols; ++x)
      d[x] = MoveToward(d[x], uint8_t(value), c[x], noise.at(NoiseOffset(NoiseLayout::byColumn, d, cols, x)));
    noise.endRow(cols);
  }
}

// Like BrushTip, but a pixel already at or above the value stays as it is, so repeated stamps
// never darken.
void MaxBrushTip(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* dst,
                 int32_t dstRowBytes, int32_t value) {
  PrepareTips(tip, 1);
  if (rows <= 0) return;
  cols = NoneIfNegative(cols);
  const uint32_t v = uint8_t(value);
  HostNoiseCall noise;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* c = HostTipByte(tip, tipRow + y, tipCol);
    uint8_t* d = dst + static_cast<intptr_t>(y) * dstRowBytes;
    for (int32_t x = 0; x < cols; ++x) {
      // Taken for skipped pixels too; the position comes from x and not from a running count, so a
      // skip does not shift the noise of its neighbours.
      uint32_t n = noise.at(NoiseOffset(NoiseLayout::byColumn, d, cols, x));
      // The strict comparison keeps v - d[x] positive in unsigned arithmetic. With d = 40, v = 200
      // and coverage 128, the dithered product is 128 * 160 = 20480.
      if (c[x] != 0 && d[x] < v) d[x] = static_cast<uint8_t>(d[x] + HostDither(c[x] * (v - d[x]), n));
    }
    noise.endRow(cols);
  }
}

// Sets pixels outright where coverage reaches the threshold. The test includes equality, so
// threshold 0 paints the whole rectangle, uncovered pixels included. Negative sizes need no clamp
// here: the loops don't run, and no noise count depends on them.
void PencilTip(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* dst,
               int32_t dstRowBytes, int32_t value) {
  PrepareTips(tip, 1);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* c = HostTipByte(tip, tipRow + y, tipCol);
    uint8_t* d = dst + static_cast<intptr_t>(y) * dstRowBytes;
    for (int32_t x = 0; x < cols; ++x)
      if (c[x] >= uint8_t(threshold)) d[x] = uint8_t(value);
  }
}

// Adds a second test to PencilTip, so pixels only rise. With threshold 128 and value 100, a pixel
// of 90 under coverage 128 becomes 100, and one of 120 stays.
void MaxPencilTip(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                  uint8_t* dst, int32_t dstRowBytes, int32_t value) {
  PrepareTips(tip, 1);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* c = HostTipByte(tip, tipRow + y, tipCol);
    uint8_t* d = dst + static_cast<intptr_t>(y) * dstRowBytes;
    for (int32_t x = 0; x < cols; ++x)
      if (c[x] >= uint8_t(threshold) && d[x] < uint8_t(value)) d[x] = uint8_t(value);
  }
}

void AirbrushTip(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* dst,
                 int32_t dstRowBytes, int32_t value, int32_t flow) {
  const uint32_t f = uint8_t(flow), v = uint8_t(value);
  // Zero flow leaves before PrepareTips, so unlike an empty rectangle it does not touch the tip
  // set. The test is on the low 8 bits, so a flow of 256 also ends here.
  if (f == 0) return;
  PrepareTips(tip, 1);
  if (rows <= 0) return;
  cols = NoneIfNegative(cols);
  HostNoiseCall noise;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* c = HostTipByte(tip, tipRow + y, tipCol);
    uint8_t* d = dst + static_cast<intptr_t>(y) * dstRowBytes;
    for (int32_t x = 0; x < cols; ++x) {
      uint32_t n1 = noise.at(NoiseOffset(NoiseLayout::twoPerPixel, d, cols, x, 0));
      uint32_t n2 = noise.at(NoiseOffset(NoiseLayout::twoPerPixel, d, cols, x, 1));
      // A pixel at the target is left alone, so the distance below is at least 1.
      if (c[x] == 0 || d[x] == v) continue;
      uint32_t e = v > d[x] ? v - d[x] : d[x] - v;
      // Two roundings with two noise bytes: coverage scales the distance first, then flow scales
      // that result. With d = 100, v = 200 and coverage 128, the inner product is 12800. Merging
      // the two into one product would change the rounding and so the bytes.
      uint32_t b = HostDither(f * HostDither(c[x] * e, n1), n2);
      d[x] = static_cast<uint8_t>(v > d[x] ? d[x] + b : d[x] - b);
    }
    // Two noise bytes belong to each pixel, so a row of 256 counts 512.
    noise.endRow(2 * cols);
  }
}

// Moves the plane toward the pixels of a source tip, with coverage from the mask tip and a further
// constant scale. Both tips are read at the same row and column.
void ScaleStampTip(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                   uint8_t* dst, int32_t dstRowBytes, int32_t scale) {
  PrepareTips(maskTip, 1);
  PrepareTips(sourceTip, 1);
  if (rows <= 0) return;
  cols = NoneIfNegative(cols);
  const uint32_t q = uint8_t(scale);
  HostNoiseCall noise;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* c = HostTipByte(maskTip, tipRow + y, tipCol);
    const uint8_t* s = HostTipByte(sourceTip, tipRow + y, tipCol);
    uint8_t* d = dst + static_cast<intptr_t>(y) * dstRowBytes;
    for (int32_t x = 0; x < cols; ++x) {
      uint32_t n1 = noise.at(NoiseOffset(NoiseLayout::twoPerPixel, d, cols, x, 0));
      uint32_t n2 = noise.at(NoiseOffset(NoiseLayout::twoPerPixel, d, cols, x, 1));
      if (c[x] == 0) continue;
      // Signed, because the source can lie on either side. HostDither takes an unsigned product,
      // so the size is scaled and the sign picks adding or subtracting: s = 50, d = 200 gives e =
      // -150, a product of c * 150 and a subtraction.
      int32_t e = int32_t(s[x]) - int32_t(d[x]);
      uint32_t a = HostDither(c[x] * uint32_t(e >= 0 ? e : -e), n1);
      uint32_t b = HostDither(q * a, n2);
      d[x] = static_cast<uint8_t>(e >= 0 ? d[x] + b : d[x] - b);
    }
    noise.endRow(2 * cols);
  }
}

// BrushTip with a source tip in place of the constant: each pixel moves toward the source pixel by
// the mask's coverage.
void StampTip(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
              uint8_t* dst, int32_t dstRowBytes) {
  PrepareTips(maskTip, 1);
  PrepareTips(sourceTip, 1);
  if (rows <= 0) return;
  cols = NoneIfNegative(cols);
  HostNoiseCall noise;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* c = HostTipByte(maskTip, tipRow + y, tipCol);
    const uint8_t* s = HostTipByte(sourceTip, tipRow + y, tipCol);
    uint8_t* d = dst + static_cast<intptr_t>(y) * dstRowBytes;
    for (int32_t x = 0; x < cols; ++x)
      d[x] = MoveToward(d[x], s[x], c[x], noise.at(NoiseOffset(NoiseLayout::byColumn, d, cols, x)));
    // The count is four more than the width, 260 for a 256-pixel row, where BrushTip uses the
    // plain width. It sets where later rows take their noise, so making the two alike would change
    // this routine's bytes.
    noise.endRow(cols + 4);
  }
}

// Moves a run of target tips toward a run of source tips, both read and written at the same
// rectangle, with one opacity for the whole of it. sourceTip = 1, targetTip = 5 and count = 2 pair
// tips 1 with 5 and 2 with 6.
void BlendTips(int32_t sourceTip, int32_t targetTip, int32_t count, int32_t tipRow, int32_t tipCol, int32_t rows,
               int32_t cols, int32_t opacity) {
  const uint32_t p = uint8_t(opacity);
  if (p == 0) return;
  PrepareTips(sourceTip, count);
  PrepareTips(targetTip, count);
  // Opacity 255 still prepares both runs but writes no pixel, while opacity 0 above returns before
  // preparing them.
  if (p == 255 || rows <= 0) return;
  cols = NoneIfNegative(cols);
  // Declared outside the loop over tips, so the noise runs on from one tip to the next and does
  // not start afresh for each.
  HostNoiseCall noise;
  for (int32_t k = 0; k < count; ++k) {
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t* s = HostTipByte(sourceTip + k, tipRow + y, tipCol);
      uint8_t* t = HostTipByte(targetTip + k, tipRow + y, tipCol);
      for (int32_t x = 0; x < cols; ++x)
        t[x] = MoveToward(t[x], s[x], p, noise.at(NoiseOffset(NoiseLayout::byColumn, t, cols, x)));
      noise.endRow(cols);
    }
  }
}

// Tests coverage once per pixel and writes the three planes together. One row offset serves them
// all, so the planes must share dstRowBytes.
void Pencil3Tips(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                 uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, int32_t dstRowBytes, int32_t value1, int32_t value2,
                 int32_t value3) {
  PrepareTips(tip, 1);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* c = HostTipByte(tip, tipRow + y, tipCol);
    intptr_t row = static_cast<intptr_t>(y) * dstRowBytes;
    for (int32_t x = 0; x < cols; ++x) {
      if (c[x] < uint8_t(threshold)) continue;
      plane1[row + x] = uint8_t(value1);
      plane2[row + x] = uint8_t(value2);
      plane3[row + x] = uint8_t(value3);
    }
  }
}

// The four-plane version of Pencil3Tips, again with one test and one offset for all the planes.
void Pencil4Tips(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                 uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint8_t* plane4, int32_t dstRowBytes,
                 int32_t value1, int32_t value2, int32_t value3, int32_t value4) {
  PrepareTips(tip, 1);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* c = HostTipByte(tip, tipRow + y, tipCol);
    intptr_t row = static_cast<intptr_t>(y) * dstRowBytes;
    for (int32_t x = 0; x < cols; ++x) {
      if (c[x] < uint8_t(threshold)) continue;
      plane1[row + x] = uint8_t(value1);
      plane2[row + x] = uint8_t(value2);
      plane3[row + x] = uint8_t(value3);
      plane4[row + x] = uint8_t(value4);
    }
  }
}

// Merges the tip's coverage into the plane and leaves in the result tip a quotient looked up from
// the old coverage and the new plane value.
void CrossBrush(int32_t coverTip, int32_t resultTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                uint8_t* dst, int32_t dstRowBytes) {
  PrepareTips(coverTip, 1);
  PrepareTips(resultTip, 1);
  if (rows <= 0) return;
  cols = NoneIfNegative(cols);
  const uint8_t* divide = DivisionTable();
  HostNoiseCall noise;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* c = HostTipByte(coverTip, tipRow + y, tipCol);
    uint8_t* r = HostTipByte(resultTip, tipRow + y, tipCol);
    uint8_t* d = dst + static_cast<intptr_t>(y) * dstRowBytes;
    for (int32_t x = 0; x < cols; ++x) {
      uint32_t n = noise.at(NoiseOffset(NoiseLayout::pairedInBody, d, cols, x));
      // Multiplies what each side leaves uncovered and inverts the result, so the plane value
      // grows toward 255. For d = 100 and c = 128 the product is 155 * 127 = 19685.
      if (c[x] != 0) d[x] = static_cast<uint8_t>(255 - HostDither((255u - d[x]) * (255u - c[x]), n));
    }
    // Must follow the loop above, since it reads the plane values after the merge. The table index
    // is coverage * 256 plus the new value: 128 and 178 give 32946. Uncovered pixels get 0 without
    // a lookup.
    for (int32_t x = 0; x < cols; ++x) r[x] = c[x] == 0 ? 0 : divide[c[x] * 256 + d[x]];
    noise.endRow(cols + 4);
  }
}

// Writes a scaled copy of the source tip over the target, whose old pixels play no part. A source
// of 200 at scale 100 hands HostDither 20000.
void ScaleBrush(int32_t sourceTip, int32_t targetTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                int32_t scale) {
  PrepareTips(sourceTip, 1);
  PrepareTips(targetTip, 1);
  const uint32_t q = uint8_t(scale);
  // Scales 0 and 255 return with both tips prepared and the target's pixels unwritten.
  if (q == 0 || q == 255 || rows <= 0) return;
  cols = NoneIfNegative(cols);
  HostNoiseCall noise;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = HostTipByte(sourceTip, tipRow + y, tipCol);
    uint8_t* t = HostTipByte(targetTip, tipRow + y, tipCol);
    for (int32_t x = 0; x < cols; ++x)
      t[x] = static_cast<uint8_t>(HostDither(s[x] * q, noise.at(NoiseOffset(NoiseLayout::pairedInBody, t, cols, x))));
    noise.endRow(cols);
  }
}

// ---- multi-plane forms: the host's own single-plane routine once per plane

void Brush3Tips(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* plane1,
                uint8_t* plane2, uint8_t* plane3, int32_t dstRowBytes, int32_t value1, int32_t value2, int32_t value3) {
  // Each plane is a complete BrushTip call with a noise object of its own, made in plane order.
  BrushTip(tip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1);
  BrushTip(tip, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2);
  BrushTip(tip, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3);
}

void Brush4Tips(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* plane1,
                uint8_t* plane2, uint8_t* plane3, uint8_t* plane4, int32_t dstRowBytes, int32_t value1, int32_t value2,
                int32_t value3, int32_t value4) {
  // Reuses the three-plane form and adds the last plane after it, which keeps the calls in the
  // order 1, 2, 3, 4.
  Brush3Tips(tip, tipRow, tipCol, rows, cols, plane1, plane2, plane3, dstRowBytes, value1, value2, value3);
  BrushTip(tip, tipRow, tipCol, rows, cols, plane4, dstRowBytes, value4);
}

void Airbrush3Tips(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* plane1,
                   uint8_t* plane2, uint8_t* plane3, int32_t dstRowBytes, int32_t value1, int32_t value2,
                   int32_t value3, int32_t flow) {
  // The flow is common to the planes; if its low 8 bits are zero, each call returns at once and
  // the planes stay as they are.
  AirbrushTip(tip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1, flow);
  AirbrushTip(tip, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2, flow);
  AirbrushTip(tip, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3, flow);
}

void Airbrush4Tips(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* plane1,
                   uint8_t* plane2, uint8_t* plane3, uint8_t* plane4, int32_t dstRowBytes, int32_t value1,
                   int32_t value2, int32_t value3, int32_t value4, int32_t flow) {
  Airbrush3Tips(tip, tipRow, tipCol, rows, cols, plane1, plane2, plane3, dstRowBytes, value1, value2, value3, flow);
  AirbrushTip(tip, tipRow, tipCol, rows, cols, plane4, dstRowBytes, value4, flow);
}

void Stamp3Tips(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, int32_t dstRowBytes) {
  // One mask serves the planes, while the source tip moves on by one for each: sourceTip = 2 reads
  // tips 2, 3 and 4.
  StampTip(maskTip, sourceTip, tipRow, tipCol, rows, cols, plane1, dstRowBytes);
  StampTip(maskTip, sourceTip + 1, tipRow, tipCol, rows, cols, plane2, dstRowBytes);
  StampTip(maskTip, sourceTip + 2, tipRow, tipCol, rows, cols, plane3, dstRowBytes);
}

// Needs four source tips in a row, from sourceTip to sourceTip + 3.
void Stamp4Tips(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint8_t* plane4, int32_t dstRowBytes) {
  Stamp3Tips(maskTip, sourceTip, tipRow, tipCol, rows, cols, plane1, plane2, plane3, dstRowBytes);
  StampTip(maskTip, sourceTip + 3, tipRow, tipCol, rows, cols, plane4, dstRowBytes);
}

void ScaleStamp3Tips(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                     uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, int32_t dstRowBytes, int32_t scale) {
  // Source tips advance with the planes as in Stamp3Tips; the mask and the scale are shared.
  ScaleStampTip(maskTip, sourceTip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, scale);
  ScaleStampTip(maskTip, sourceTip + 1, tipRow, tipCol, rows, cols, plane2, dstRowBytes, scale);
  ScaleStampTip(maskTip, sourceTip + 2, tipRow, tipCol, rows, cols, plane3, dstRowBytes, scale);
}

void ScaleStamp4Tips(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                     uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint8_t* plane4, int32_t dstRowBytes,
                     int32_t scale) {
  // The fourth plane takes the tip right after the three that this call reads.
  ScaleStamp3Tips(maskTip, sourceTip, tipRow, tipCol, rows, cols, plane1, plane2, plane3, dstRowBytes, scale);
  ScaleStampTip(maskTip, sourceTip + 3, tipRow, tipCol, rows, cols, plane4, dstRowBytes, scale);
}

}  // namespace

// Binds each function above to its slot in the paint table. Callers such as the benchmark cast an
// untyped entry to the signature they expect, so changing a parameter list here also means
// changing the matching function types there.
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotBrushTip, BrushTip);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotMaxBrushTip, MaxBrushTip);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotPencilTip, PencilTip);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotMaxPencilTip, MaxPencilTip);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotAirbrushTip, AirbrushTip);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotScaleStampTip, ScaleStampTip);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotStampTip, StampTip);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotBlendTips, BlendTips);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotPencil3Tips, Pencil3Tips);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotPencil4Tips, Pencil4Tips);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotBrush3Tips, Brush3Tips);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotBrush4Tips, Brush4Tips);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotAirbrush3Tips, Airbrush3Tips);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotAirbrush4Tips, Airbrush4Tips);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotStamp3Tips, Stamp3Tips);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotStamp4Tips, Stamp4Tips);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotScaleStamp3Tips, ScaleStamp3Tips);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotScaleStamp4Tips, ScaleStamp4Tips);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotCrossBrush, CrossBrush);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotScaleBrush, ScaleBrush);

}  // namespace vexel::host
