// The 8-bit tip routines: painting a tip onto a plane, stamping one tip
// through another, and deriving tips from tips. Coverage-weighted changes are
// dithered with bytes of the shared noise stream; which byte a pixel gets
// follows the head/body/tail split of the plane written, by its 32-byte
// alignment, and is part of each routine's result.
#include "kernels/common/arithmetic.h"
#include "kernels/paint/tip_common.h"

namespace vexel::VEXEL_NS {

namespace {

// Body noise of the routines that pair columns: in each group of 16 columns,
// column 2i takes the group's byte i and column 2i + 1 its byte 8 + i. Head
// and tail columns take byte x.
alignas(32) const uint8_t kPairedNoiseOrder[32] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15,
                                                   0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};

// Whole blocks come with a null edge and take the shuffled order; edge blocks take byte x, as the
// scalar columns do. Body column 3, for instance, gets byte 9 of its group. The alignment of the
// plane written therefore changes the dither in NewCrossBrush and ScaleBrushRows.
VEXEL_INLINE VecU8 pairedNoise(const uint8_t* p, const uint8_t* edge) {
  VecU8 n = load<VecU8>(p);
  return edge == nullptr ? shuffleBytes(n, load<VecU8>(kPairedNoiseOrder)) : n;
}

// The pencils' lanes of a block: coverage >= threshold, within the edge mask.
VEXEL_INLINE Block32 paintedLanes(const uint8_t* c, VecU8 threshold, const uint8_t* edge) {
  Block32 b = loadBlock(c);
  for (int k = 0; k < kBlockVectors; ++k) {
    // Unsigned c >= t by way of the maximum: max(c, t) equals c just when c is not below t. With t
    // = 100, coverage 100 passes and 99 fails, since its maximum is 100.
    b.v[k] = equalMask(maximum(b.v[k], threshold), b.v[k]);
    // Lanes outside the edge are cleared here, so the pencils can select on the result without
    // calling keepEdge.
    if (edge != nullptr) b.v[k] = b.v[k] & load<VecU8>(edge + k * kVectorBytes);
  }
  return b;
}

}  // namespace

// Moves covered pixels toward value in proportion to their coverage. A row uses up cols bytes of
// the noise stream whether it is painted or blank, so a row's dither depends on its position and
// not on the coverage above it.
void NewBrushTip(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* dst,
                 int32_t dstRowBytes, int32_t value) {
  PrepareTips(tip, 1);
  if (rows <= 0) return;
  cols = ColumnsOrNone(cols);
  const intptr_t tipRowBytes = gTipRowBytes;
  const uint8_t* c = TipByte(tip, tipRow, tipCol);
  const uint8_t v = static_cast<uint8_t>(value);
  const VecU8 target = splat<VecU8>(v);
  NoiseCursor noise;
  for (int32_t y = 0; y < rows; ++y, c += tipRowBytes, dst += dstRowBytes) {
    const uint8_t* n = noise.row();
    touchNextRow(c, tipRowBytes, cols);
    if (rowIsZero(c, cols)) {  // no coverage: the row stays as it is
      // The skipped row still spends its noise; otherwise the rows below would be dithered with
      // other bytes than they get when this row has coverage.
      noise.advance(cols);
      continue;
    }
    walkTipRow<32, 1>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) dst[x] = Toward(dst[x], v, c[x], n[x]);
        },
        [&](int32_t x, const uint8_t* edge) {
          Block32 cover = loadBlock(c + x);
          if (coverageIsZero(cover, edge)) return;
          for (int k = 0; k < kBlockVectors; ++k) {
            const int32_t i = x + k * kVectorBytes;
            VecU8 d = load<VecU8>(dst + i);
            // The store writes a full vector, so in an edge block keepEdge puts the bytes just
            // read back into the lanes outside the columns.
            store(dst + i, keepEdge(towardLanes(d, target, cover.v[k], load<VecU8>(n + i)), d, edge, k));
          }
        });
    noise.advance(cols);
  }
  noise.store();
}

// Like NewBrushTip but upward only: pixels at or above value are kept. Rows where nothing rises
// still spend their cols bytes of noise.
void NewMaxBrushTip(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* dst,
                    int32_t dstRowBytes, int32_t value) {
  PrepareTips(tip, 1);
  if (rows <= 0) return;
  cols = ColumnsOrNone(cols);
  const intptr_t tipRowBytes = gTipRowBytes;
  const uint8_t* c = TipByte(tip, tipRow, tipCol);
  const uint8_t v = static_cast<uint8_t>(value);
  const VecU8 target = splat<VecU8>(v);
  NoiseCursor noise;
  for (int32_t y = 0; y < rows; ++y, c += tipRowBytes, dst += dstRowBytes) {
    const uint8_t* n = noise.row();
    touchNextRow(c, tipRowBytes, cols);
    if (rowIsZero(c, cols)) {  // no coverage: the row stays as it is
      noise.advance(cols);
      continue;
    }
    walkTipRow<32, 1>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          // From 100 toward 200 with coverage 51 the product is 5100 = 255 * 20, so the pixel
          // becomes 120 whatever the noise byte. Coverage 255 lands exactly on value.
          for (int32_t x = begin; x < end; ++x)
            if (c[x] != 0 && dst[x] < v)
              dst[x] = static_cast<uint8_t>(dst[x] + Dither(c[x] * uint32_t(v - dst[x]), n[x]));
        },
        [&](int32_t x, const uint8_t* edge) {
          Block32 cover = loadBlock(c + x);
          if (coverageIsZero(cover, edge)) return;
          Block32 d = loadBlock(dst + x), rise;
          // The saturating subtraction gives 0 where the plane is at or above value, which makes
          // the step 0 too, so those lanes need no mask of their own.
          for (int k = 0; k < kBlockVectors; ++k) rise.v[k] = subSaturate(target, d.v[k]);
          if (blockIsZero(rise)) return;  // every byte already at or above value
          for (int k = 0; k < kBlockVectors; ++k) {
            const int32_t i = x + k * kVectorBytes;
            VecU8 step = ditherProduct(cover.v[k], rise.v[k], load<VecU8>(n + i));
            // The sum cannot wrap: full coverage makes the step equal to the rise and less
            // coverage makes it no larger, so the result ends at value at most.
            store(dst + i, keepEdge(d.v[k] + step, d.v[k], edge, k));
          }
        });
    noise.advance(cols);
  }
  noise.store();
}

namespace {

// Hard-edged painting for the two single-plane pencils: a pixel takes value outright or stays,
// with no mixing and no noise. Max adds the condition that the pixel is below value. Blank rows
// are not skipped, because with a threshold of 0 even zero coverage qualifies.
template <bool Max>
VEXEL_INLINE void PencilRows(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                             uint8_t* dst, int32_t dstRowBytes, int32_t value) {
  PrepareTips(tip, 1);
  if (rows <= 0 || cols <= 0) return;
  const intptr_t tipRowBytes = gTipRowBytes;
  const uint8_t* c = TipByte(tip, tipRow, tipCol);
  // Both arguments keep just their low 8 bits, so a threshold of 256 acts as 0 and lets every
  // column pass the coverage test.
  const uint8_t v = static_cast<uint8_t>(value), t = static_cast<uint8_t>(threshold);
  const VecU8 vv = splat<VecU8>(v), tt = splat<VecU8>(t);
  for (int32_t y = 0; y < rows; ++y, c += tipRowBytes, dst += dstRowBytes) {
    touchNextRow(c, tipRowBytes, cols);
    walkTipRow<32, 1>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x)
            if (c[x] >= t && (!Max || dst[x] < v)) dst[x] = v;
        },
        [&](int32_t x, const uint8_t* edge) {
          Block32 reached = paintedLanes(c + x, tt, edge);
          if (blockIsZero(reached)) return;  // nothing reaches the threshold
          for (int k = 0; k < kBlockVectors; ++k) {
            const int32_t i = x + k * kVectorBytes;
            VecU8 old = load<VecU8>(dst + i);
            // For Max the maximum stands in for the scalar dst < v test: with value 80, an old
            // byte of 90 stays and one of 30 becomes 80. Lanes not reached get their old byte
            // back.
            store(dst + i, select(reached.v[k], Max ? maximum(old, vv) : vv, old));
          }
        });
  }
}

}  // namespace

void NewPencilTip(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                  uint8_t* dst, int32_t dstRowBytes, int32_t value) {
  PencilRows<false>(tip, threshold, tipRow, tipCol, rows, cols, dst, dstRowBytes, value);
}

// Reached pixels are raised to value and higher ones kept, so overlapping strokes leave the
// highest value in whichever order they are painted.
void NewMaxPencilTip(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                     uint8_t* dst, int32_t dstRowBytes, int32_t value) {
  PencilRows<true>(tip, threshold, tipRow, tipCol, rows, cols, dst, dstRowBytes, value);
}

// Scales the pull toward value twice, by coverage and then by flow, with a dither and a noise byte
// for each. Going from 100 toward 200, coverage 51 gives 100 * 51 / 255 = 20, and flow 51 cuts
// that to 4, so the pixel becomes 104.
void NewAirbrushTip(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* dst,
                    int32_t dstRowBytes, int32_t value, int32_t flow) {
  const uint8_t f = static_cast<uint8_t>(flow);
  // Zero flow returns before PrepareTips and before the noise cursor exists, so such a call spends
  // no noise.
  if (f == 0) return;
  PrepareTips(tip, 1);
  if (rows <= 0) return;
  cols = ColumnsOrNone(cols);
  const intptr_t tipRowBytes = gTipRowBytes;
  const uint8_t* c = TipByte(tip, tipRow, tipCol);
  const uint8_t v = static_cast<uint8_t>(value);
  const VecU8 target = splat<VecU8>(v), ff = splat<VecU8>(f);
  NoiseCursor noise;
  for (int32_t y = 0; y < rows; ++y, c += tipRowBytes, dst += dstRowBytes) {
    const uint8_t* n = noise.row();
    touchNextRow(c, tipRowBytes, cols);
    if (rowIsZero(c, cols)) {  // no coverage: the row stays as it is
      // Must match the advance after a painted row, two bytes per column, or the dither of later
      // rows would depend on which rows were blank.
      noise.advance(2 * cols);
      continue;
    }
    walkTipRow<32, 1>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) {
            uint32_t d = dst[x];
            if (c[x] == 0 || d == v) continue;
            // The distance is unsigned and the direction comes back in the final add or subtract.
            // As b is at most e, the result does not pass v or wrap.
            uint32_t e = v > d ? v - d : d - v;
            uint32_t b = Dither(f * Dither(c[x] * e, n[2 * x]), n[2 * x + 1]);
            dst[x] = static_cast<uint8_t>(v > d ? d + b : d - b);
          }
        },
        [&](int32_t x, const uint8_t* edge) {
          Block32 cover = loadBlock(c + x);
          if (coverageIsZero(cover, edge)) return;
          for (int k = 0; k < kBlockVectors; ++k) {
            uint8_t* p = dst + x + k * kVectorBytes;
            VecU8 d = load<VecU8>(p);
            // Noise slot 0 serves the coverage step and slot 1 the flow step, as bytes 2x and 2x +
            // 1 do in the scalar columns.
            VecU8 a = ditherProduct(cover.v[k], absoluteDifference(d, target), twoPerPixelNoise(n, x, k, 0, edge));
            VecU8 b = ditherProduct(ff, a, twoPerPixelNoise(n, x, k, 1, edge));
            store(p, keepEdge(select(greaterMask(target, d), d + b, d - b), d, edge, k));
          }
        });
    noise.advance(2 * cols);
  }
  noise.store();
}

// The two-step mix of NewAirbrushTip with a target per pixel: the source tip's byte at the same
// row and column as the mask's. Scale takes the place of flow, but a scale of 0 has no early
// return; the pixels stay the same, yet the noise is spent.
void NewScaleStampTip(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                      uint8_t* dst, int32_t dstRowBytes, int32_t scale) {
  PrepareTips(maskTip, 1);
  PrepareTips(sourceTip, 1);
  if (rows <= 0) return;
  cols = ColumnsOrNone(cols);
  const intptr_t tipRowBytes = gTipRowBytes;
  const uint8_t* c = TipByte(maskTip, tipRow, tipCol);
  const uint8_t* s = TipByte(sourceTip, tipRow, tipCol);
  const uint8_t q = static_cast<uint8_t>(scale);
  const VecU8 qq = splat<VecU8>(q);
  NoiseCursor noise;
  for (int32_t y = 0; y < rows; ++y, c += tipRowBytes, s += tipRowBytes, dst += dstRowBytes) {
    const uint8_t* n = noise.row();
    touchNextRow(c, tipRowBytes, cols);
    if (rowIsZero(c, cols)) {  // no coverage: the row stays as it is
      noise.advance(2 * cols);
      continue;
    }
    touchNextRow(s, tipRowBytes, cols);  // rows without coverage never read their source
    walkTipRow<32, 1>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) {
            if (c[x] == 0) continue;
            uint32_t d = dst[x], g = s[x];
            // Moving down works the same way: from 200 toward 100 with full coverage and scale 51,
            // the inner step gives 100, the outer one 20, and the pixel becomes 180.
            uint32_t b = Dither(q * Dither(c[x] * (g > d ? g - d : d - g), n[2 * x]), n[2 * x + 1]);
            dst[x] = static_cast<uint8_t>(g >= d ? d + b : d - b);
          }
        },
        [&](int32_t x, const uint8_t* edge) {
          Block32 cover = loadBlock(c + x);
          if (coverageIsZero(cover, edge)) return;
          for (int k = 0; k < kBlockVectors; ++k) {
            const int32_t i = x + k * kVectorBytes;
            VecU8 d = load<VecU8>(dst + i), g = load<VecU8>(s + i);
            VecU8 a = ditherProduct(cover.v[k], absoluteDifference(d, g), twoPerPixelNoise(n, x, k, 0, edge));
            VecU8 b = ditherProduct(qq, a, twoPerPixelNoise(n, x, k, 1, edge));
            store(dst + i, keepEdge(select(greaterMask(d, g), d - b, d + b), d, edge, k));
          }
        });
    noise.advance(2 * cols);
  }
  noise.store();
}

// Pulls the plane toward the source tip in a single dithered step weighted by the mask tip. One
// noise byte per pixel is read, but a row advances the stream by cols + 4, and the blank-row
// branch has to use the same amount.
void NewStampTip(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                 uint8_t* dst, int32_t dstRowBytes) {
  PrepareTips(maskTip, 1);
  PrepareTips(sourceTip, 1);
  if (rows <= 0) return;
  // An empty width does not return here: with cols 0 the loop still advances the noise by 4 bytes
  // per row, which an early exit would leave out.
  cols = ColumnsOrNone(cols);
  const intptr_t tipRowBytes = gTipRowBytes;
  const uint8_t* c = TipByte(maskTip, tipRow, tipCol);
  const uint8_t* s = TipByte(sourceTip, tipRow, tipCol);
  NoiseCursor noise;
  for (int32_t y = 0; y < rows; ++y, c += tipRowBytes, s += tipRowBytes, dst += dstRowBytes) {
    const uint8_t* n = noise.row();
    touchNextRow(c, tipRowBytes, cols);
    if (rowIsZero(c, cols)) {  // no coverage: the row stays as it is
      noise.advance(cols + 4);
      continue;
    }
    touchNextRow(s, tipRowBytes, cols);  // rows without coverage never read their source
    walkTipRow<32, 1>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) dst[x] = Toward(dst[x], s[x], c[x], n[x]);
        },
        [&](int32_t x, const uint8_t* edge) {
          Block32 cover = loadBlock(c + x);
          if (coverageIsZero(cover, edge)) return;  // zero coverage leaves the pixel as it is
          for (int k = 0; k < kBlockVectors; ++k) {
            const int32_t i = x + k * kVectorBytes;
            VecU8 d = load<VecU8>(dst + i);
            store(dst + i, keepEdge(towardLanes(d, load<VecU8>(s + i), cover.v[k], load<VecU8>(n + i)), d, edge, k));
          }
        });
    noise.advance(cols + 4);
  }
  noise.store();
}

// Mixes count consecutive source tips into as many target tips with one constant weight, for
// opacities 1 to 254. Blank rows are not skipped, because a zero source still pulls its target
// down. Tips run in ascending order, so where the two ranges overlap, a later tip can read a
// source that an earlier one has changed.
void NewBlendTips(int32_t sourceTip, int32_t targetTip, int32_t count, int32_t tipRow, int32_t tipCol, int32_t rows,
                  int32_t cols, int32_t opacity) {
  const uint8_t p = static_cast<uint8_t>(opacity);
  if (p == 0) return;
  PrepareTips(sourceTip, count);
  PrepareTips(targetTip, count);
  if (p == 255 || rows <= 0) return;
  cols = ColumnsOrNone(cols);
  const intptr_t tipRowBytes = gTipRowBytes;
  const VecU8 pp = splat<VecU8>(p);
  // One cursor serves the whole call: the noise runs on from the last row of one tip into the
  // first row of the next.
  NoiseCursor noise;
  for (int32_t tip = 0; tip < count; ++tip) {
    const uint8_t* s = TipByte(sourceTip + tip, tipRow, tipCol);
    uint8_t* t = TipByte(targetTip + tip, tipRow, tipCol);
    for (int32_t y = 0; y < rows; ++y, s += tipRowBytes, t += tipRowBytes) {
      const uint8_t* n = noise.row();
      touchNextRow(s, tipRowBytes, cols);
      touchNextRow(t, tipRowBytes, cols);
      walkTipRow<32, 1>(
          t, cols,
          [&](int32_t begin, int32_t end) {
            for (int32_t x = begin; x < end; ++x) t[x] = Toward(t[x], s[x], p, n[x]);
          },
          [&](int32_t x, const uint8_t* edge) {
            for (int k = 0; k < kBlockVectors; ++k) {
              const int32_t i = x + k * kVectorBytes;
              VecU8 old = load<VecU8>(t + i);
              store(t + i, keepEdge(towardLanes(old, load<VecU8>(s + i), pp, load<VecU8>(n + i)), old, edge, k));
            }
          });
      noise.advance(cols);
    }
  }
  noise.store();
}

namespace {

// One coverage test, Planes planes painted; the split follows plane 1.
template <int Planes>
VEXEL_INLINE void PencilPlanes(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows,
                               int32_t cols, uint8_t* const (&planes)[Planes], int32_t dstRowBytes,
                               const int32_t (&values)[Planes]) {
  PrepareTips(tip, 1);
  if (rows <= 0 || cols <= 0) return;
  const intptr_t tipRowBytes = gTipRowBytes;
  const uint8_t* c = TipByte(tip, tipRow, tipCol);
  const uint8_t t = static_cast<uint8_t>(threshold);
  const VecU8 tt = splat<VecU8>(t);
  uint8_t v[Planes];
  VecU8 vv[Planes];
  uint8_t* row[Planes];
  // The planes array is const, so row keeps working copies of its pointers, which step down
  // together by the one shared stride after each row.
  for (int k = 0; k < Planes; ++k) {
    v[k] = static_cast<uint8_t>(values[k]);
    vv[k] = splat<VecU8>(v[k]);
    row[k] = planes[k];
  }
  for (int32_t y = 0; y < rows; ++y, c += tipRowBytes) {
    touchNextRow(c, tipRowBytes, cols);
    walkTipRow<32, 1>(
        row[0], cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x)
            if (c[x] >= t)
              for (int k = 0; k < Planes; ++k) row[k][x] = v[k];
        },
        [&](int32_t x, const uint8_t* edge) {
          // The mask is computed once per block and used for all planes, so a pixel is painted in
          // all of them or in none.
          Block32 reached = paintedLanes(c + x, tt, edge);
          if (blockIsZero(reached)) return;
          for (int j = 0; j < kBlockVectors; ++j) {
            const int32_t i = x + j * kVectorBytes;
            // All loads before any store: planes often lie a multiple of 4 KiB apart.
            VecU8 old[Planes];
            for (int k = 0; k < Planes; ++k) old[k] = load<VecU8>(row[k] + i);
            for (int k = 0; k < Planes; ++k) store(row[k] + i, select(reached.v[j], vv[k], old[k]));
          }
        });
    for (int k = 0; k < Planes; ++k) row[k] += dstRowBytes;
  }
}

}  // namespace

// The order of the array matters: plane1 comes first because its alignment sets the head, body and
// tail for the others, and values pair with planes by index.
void NewPencil3Tips(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                    uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, int32_t dstRowBytes, int32_t value1,
                    int32_t value2, int32_t value3) {
  uint8_t* const planes[3] = {plane1, plane2, plane3};
  const int32_t values[3] = {value1, value2, value3};
  PencilPlanes<3>(tip, threshold, tipRow, tipCol, rows, cols, planes, dstRowBytes, values);
}

void NewPencil4Tips(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                    uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint8_t* plane4, int32_t dstRowBytes,
                    int32_t value1, int32_t value2, int32_t value3, int32_t value4) {
  uint8_t* const planes[4] = {plane1, plane2, plane3, plane4};
  const int32_t values[4] = {value1, value2, value3, value4};
  PencilPlanes<4>(tip, threshold, tipRow, tipCol, rows, cols, planes, dstRowBytes, values);
}

// Two passes per row, in this order: the first screens dst with the cover, the second divides the
// cover by the new dst bytes. For cover 85 over 102, (255 - 102) * (255 - 85) / 255 = 102, so dst
// becomes 255 - 102 = 153 and the result tip gets the share of 85 in 153.
void NewCrossBrush(int32_t coverTip, int32_t resultTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                   uint8_t* dst, int32_t dstRowBytes) {
  PrepareTips(coverTip, 1);
  PrepareTips(resultTip, 1);
  if (rows <= 0) return;
  cols = ColumnsOrNone(cols);
  const intptr_t tipRowBytes = gTipRowBytes;
  const uint8_t* c = TipByte(coverTip, tipRow, tipCol);
  uint8_t* r = TipByte(resultTip, tipRow, tipCol);
  const VecU8 full = splat<VecU8>(255);
  NoiseCursor noise;
  for (int32_t y = 0; y < rows; ++y, c += tipRowBytes, r += tipRowBytes, dst += dstRowBytes) {
    const uint8_t* n = noise.row();
    touchNextRow(c, tipRowBytes, cols);
    // Tested once for both passes: a blank row leaves dst alone but still has its result row
    // cleared.
    const bool uncovered = rowIsZero(c, cols);
    // Pass 1: screen the destination with the cover (zero cover leaves it,
    // since D(255k, n) = k).
    if (!uncovered)
      walkTipRow<32, 1>(
          dst, cols,
          [&](int32_t begin, int32_t end) {
            for (int32_t x = begin; x < end; ++x)
              if (c[x] != 0) dst[x] = static_cast<uint8_t>(255 - Dither((255u - dst[x]) * (255u - c[x]), n[x]));
          },
          [&](int32_t x, const uint8_t* edge) {
            Block32 cover = loadBlock(c + x);
            if (coverageIsZero(cover, edge)) return;
            for (int k = 0; k < kBlockVectors; ++k) {
              const int32_t i = x + k * kVectorBytes;
              VecU8 d = load<VecU8>(dst + i);
              // XOR with 255 gives 255 - x per byte, so this is the scalar product of the two
              // complements; in whole blocks the noise comes in paired order.
              VecU8 step = ditherProduct(d ^ full, cover.v[k] ^ full, pairedNoise(n + i, edge));
              store(dst + i, keepEdge(step ^ full, d, edge, k));
            }
          });
    // Pass 2: the cover's share of the new destination, into the result tip
    // (none at all for a row without cover).
    if (uncovered) {
      // Clears just the cols columns. Skipping the row instead would leave old shares in the
      // result tip.
      std::memset(r, 0, static_cast<size_t>(cols));
      noise.advance(cols + 4);
      continue;
    }
    // The split now follows the result row, which may be aligned differently from dst. No noise is
    // read in this pass, so that does not affect the bytes.
    walkTipRow<32, 1>(
        r, cols,
        [&](int32_t begin, int32_t end) {
          // Where c is not 0 the divisor is not 0 either: after pass 1 dst is at least c, because
          // the screened complement is at most 255 - c. Zero cover is sorted out first, since dst
          // may be 0 there.
          for (int32_t x = begin; x < end; ++x) r[x] = c[x] == 0 ? 0 : DivTable(c[x], dst[x]);
        },
        [&](int32_t x, const uint8_t* edge) {
          Block32 cover = loadBlock(c + x);
          // A blank block cannot return early as in pass 1, because zeros still have to replace
          // the old result.
          const bool none = coverageIsZero(cover, edge);
          for (int k = 0; k < kBlockVectors; ++k) {
            const int32_t i = x + k * kVectorBytes;
            VecU8 q = zero<VecU8>();
            if (!none) {
              VecU8 d = load<VecU8>(dst + i);
              VecU16 low = divQuotient(widenLow(cover.v[k]), widenLow(d));
              VecU16 high = divQuotient(widenHigh(cover.v[k]), widenHigh(d));
              // Lanes without cover may have divided by 0; their quotient is dropped for the 0
              // that the scalar columns write.
              q = select(equalMask(cover.v[k], zero<VecU8>()), zero<VecU8>(), packLowBytes(low, high));
            }
            // Whole blocks overwrite the result without reading it; edge blocks load the old bytes
            // to keep those outside the columns.
            store(r + i, edge == nullptr ? q : keepEdge(q, load<VecU8>(r + i), edge, k));
          }
        });
    noise.advance(cols + 4);
  }
  noise.store();
}

namespace {

// Writes source * scale / 255 into the target tip, for scales 1 to 254. The template argument
// changes the spacing of the prefetches and not the bytes written. Zero source rows are not
// skipped, because they have to overwrite what the target held.
template <int PrefetchBlockBytes>
VEXEL_INLINE void ScaleBrushRows(int32_t sourceTip, int32_t targetTip, int32_t tipRow, int32_t tipCol, int32_t rows,
                                 int32_t cols, int32_t scale) {
  PrepareTips(sourceTip, 1);
  PrepareTips(targetTip, 1);
  const uint8_t q = static_cast<uint8_t>(scale);
  if (q == 0 || q == 255 || rows <= 0) return;
  cols = ColumnsOrNone(cols);
  const intptr_t tipRowBytes = gTipRowBytes;
  const uint8_t* s = TipByte(sourceTip, tipRow, tipCol);
  uint8_t* t = TipByte(targetTip, tipRow, tipCol);
  const VecU8 qq = splat<VecU8>(q);
  NoiseCursor noise;
  for (int32_t y = 0; y < rows; ++y, s += tipRowBytes, t += tipRowBytes) {
    const uint8_t* n = noise.row();
    // Prefetches at most 1024 bytes of the next source row: 16 touches at a spacing of 64, 8 at
    // 128. The last row is left out, as no row follows it.
    if (y + 1 < rows)
      for (int32_t b = 0; b < cols && b < 1024; b += PrefetchBlockBytes) touch(s + tipRowBytes + b);
    walkTipRow<32, 1>(
        t, cols,
        [&](int32_t begin, int32_t end) {
          // A source byte of 200 at scale 51 gives 10200 = 255 * 40, so 40 whatever the noise; for
          // products between multiples of 255 the noise byte settles the rounding.
          for (int32_t x = begin; x < end; ++x) t[x] = static_cast<uint8_t>(Dither(s[x] * uint32_t(q), n[x]));
        },
        [&](int32_t x, const uint8_t* edge) {
          Block32 source = loadBlock(s + x);
          for (int k = 0; k < kBlockVectors; ++k) {
            const int32_t i = x + k * kVectorBytes;
            VecU8 scaled = ditherProduct(source.v[k], qq, pairedNoise(n + i, edge));
            store(t + i, edge == nullptr ? scaled : keepEdge(scaled, load<VecU8>(t + i), edge, k));
          }
        });
    noise.advance(cols);
  }
  noise.store();
}

}  // namespace

// Shares its loop with NewScaleBrush2, so a change to the arithmetic in ScaleBrushRows reaches
// both and keeps their bytes equal.
void NewScaleBrush(int32_t sourceTip, int32_t targetTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                   int32_t scale) {
  ScaleBrushRows<64>(sourceTip, targetTip, tipRow, tipCol, rows, cols, scale);
}

// The wide-class form: the same bytes, prefetching in 128-byte blocks.
void NewScaleBrush2(int32_t sourceTip, int32_t targetTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                    int32_t scale) {
  ScaleBrushRows<128>(sourceTip, targetTip, tipRow, tipCol, rows, cols, scale);
}

// Lists the thirteen routines defined above; the templates in the unnamed namespaces are left out,
// as they are reached through these.
VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewBrushTip), VEXEL_ROUTINE(NewMaxBrushTip), VEXEL_ROUTINE(NewPencilTip),
                        VEXEL_ROUTINE(NewMaxPencilTip), VEXEL_ROUTINE(NewAirbrushTip), VEXEL_ROUTINE(NewScaleStampTip),
                        VEXEL_ROUTINE(NewStampTip), VEXEL_ROUTINE(NewBlendTips), VEXEL_ROUTINE(NewPencil3Tips),
                        VEXEL_ROUTINE(NewPencil4Tips), VEXEL_ROUTINE(NewCrossBrush), VEXEL_ROUTINE(NewScaleBrush),
                        VEXEL_ROUTINE(NewScaleBrush2))

}  // namespace vexel::VEXEL_NS
