// The 16-bit tip routines: 32768 is full coverage and full intensity; changes
// are rounded, not dithered, so the noise stream is left alone. Rows step by
// strides rounded down to even byte counts.
#include <cstring>

#include "kernels/paint/tip_common.h"

namespace vexel::VEXEL_NS {

namespace {

// Samples are read and written bytewise: a tip row may start at any byte.
VEXEL_INLINE uint32_t Sample(const uint8_t* p, int32_t x) {
  uint16_t v;
  // x counts samples and is widened before doubling, so the byte offset is not computed in 32
  // bits.
  std::memcpy(&v, p + 2 * static_cast<intptr_t>(x), 2);
  return v;
}
VEXEL_INLINE void SetSample(uint8_t* p, int32_t x, uint32_t v) {
  uint16_t s = static_cast<uint16_t>(v);
  std::memcpy(p + 2 * static_cast<intptr_t>(x), &s, 2);
}

// Weighted mean with t / 32768 as the share of v; t is expected to be at most 32768, as the
// unsigned 32768 - t wraps above that. With d = 1000, v = 2000 and t = 16384 it gives 1500; t = 0
// returns d and t = 32768 returns v exactly.
VEXEL_INLINE uint32_t Mix(uint32_t d, uint32_t v, uint32_t t) { return (t * v + (32768 - t) * d + 16384) >> 15; }
// Fixed-point product with 32768 as one. Halves round up: 3 * 16384 stands for 1.5 and gives 2.
VEXEL_INLINE uint32_t Scale(uint32_t s, uint32_t scale) { return (s * scale + 16384) >> 15; }

// (a*b + 16384) >> 15 from the halves of the 32-bit product: twice the high
// half plus the rounded top two bits of the low half (low 16 bits kept).
VEXEL_INLINE VecU16 scaleLanes(VecU16 a, VecU16 b) {
  // For a = 3 and b = 16384 the product is 49152: high is 0, low >> 14 is 3, and (3 + 1) >> 1
  // gives 2, as Scale does. With both inputs at most 32768 the result fits its lane.
  VecU16 low = a * b, high = mulHigh(a, b);
  return (high << 1) + (((low >> 14) + splat<VecU16>(1)) >> 1);
}

// Mix(d, v, t) = d + ((t*(v - d) + 16384) >> 15), a signed rounding multiply
// while t and v - d fit in 16 signed bits. The two cases where one does not:
// t = 32768 gives v; v = 32768 with d = 0 gives t.
VEXEL_INLINE VecU16 mixLanes(VecU16 d, VecU16 v, VecU16 t, bool valueIsFull) {
  // v - d may wrap as unsigned but reads as a signed difference: from 2000 toward 1000 at t =
  // 16384 the step is -500, giving 1500 as Mix does.
  VecI16 step = mulHighRound(bitCast<VecI16>(t), bitCast<VecI16>(v - d));
  VecU16 mixed = select(equalMask(t, splat<VecU16>(32768)), v, d + bitCast<VecU16>(step));
  // Where both special cases meet, t and v are both 32768, so the order of the two selects does
  // not matter.
  if (valueIsFull) mixed = select(equalMask(d, zero<VecU16>()), t, mixed);
  return mixed;
}

// A block is 32 bytes at either vector width, two vectors of 16 bytes or one of 32, and so holds
// the 16 samples that walkTipRow<16, 2> is given as its block.
constexpr int kSampleVectors = 32 / kVectorBytes;
constexpr int kLanes16 = kVectorBytes / 2;

struct Block16 {
  VecU16 v[kSampleVectors];
};
VEXEL_INLINE Block16 loadSamples(const uint8_t* row, int32_t x) {
  Block16 b;
  for (int k = 0; k < kSampleVectors; ++k) b.v[k] = load<VecU16>(row + 2 * static_cast<intptr_t>(x + k * kLanes16));
  return b;
}
// ORs the vectors together so that one comparison settles the block. With an edge, samples outside
// the mask do not count.
VEXEL_INLINE bool samplesAreZero(const Block16& b, const uint8_t* edge) {
  VecU16 any = zero<VecU16>();
  for (int k = 0; k < kSampleVectors; ++k)
    any = any | (edge == nullptr ? b.v[k] : b.v[k] & load<VecU16>(edge + k * kVectorBytes));
  return allTrue(equalMask(any, zero<VecU16>()));
}
VEXEL_INLINE uint8_t* sampleAt(uint8_t* row, int32_t x, int k) {
  return row + 2 * static_cast<intptr_t>(x + k * kLanes16);
}
// found must be the samples loaded from the place about to be written, or the store would change
// neighbours outside the columns.
VEXEL_INLINE VecU16 keepEdge16(VecU16 result, VecU16 found, const uint8_t* edge, int k) {
  return edge == nullptr ? result : select(load<VecU16>(edge + k * kVectorBytes), result, found);
}

// Chooses at compile time how MixRows weighs a sample: brush by coverage, maxBrush likewise but
// only where value is above the old sample, airbrush by coverage times flow.
enum class Mode { brush, maxBrush, airbrush };

// The mixing routines: one tip onto one plane.
template <Mode M>
VEXEL_INLINE void MixRows(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* dst16,
                          int32_t dstRowBytes, uint16_t value, uint16_t flow) {
  PrepareTips(tip, 1);
  if (rows <= 0 || cols <= 0) return;
  // Clearing the low bit keeps later rows on the same byte parity as the first: a stride of 101
  // steps by 100.
  const intptr_t tipStep = gTipRowBytes & ~1, dstStep = dstRowBytes & ~1;
  const uint8_t* t = TipByte(tip, tipRow, 2 * static_cast<intptr_t>(tipCol));
  auto* dst = reinterpret_cast<uint8_t*>(dst16);
  const uint32_t v = value, f = flow;
  const bool valueIsFull = value == 32768;
  const VecU16 vv = splat<VecU16>(value), ff = splat<VecU16>(flow);
  for (int32_t y = 0; y < rows; ++y, t += tipStep, dst += dstStep) {
    touchNextRow(t, tipStep, 2 * cols);
    if (rowIsZero(t, 2 * cols)) continue;  // no coverage: the row stays as it is
    walkTipRow<16, 2>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) {
            uint32_t c = Sample(t, x), d = Sample(dst, x);
            // The airbrush needs no test for zero coverage: Scale gives 0, and Mix with weight 0
            // returns d.
            if (M == Mode::airbrush)
              SetSample(dst, x, Mix(d, v, Scale(c, f)));
            else if (c != 0 && (M == Mode::brush || v > d))
              SetSample(dst, x, Mix(d, v, c));
          }
        },
        [&](int32_t x, const uint8_t* edge) {
          Block16 cover = loadSamples(t, x);
          if (samplesAreZero(cover, edge)) return;
          for (int k = 0; k < kSampleVectors; ++k) {
            uint8_t* p = sampleAt(dst, x, k);
            VecU16 d = load<VecU16>(p), painted;
            if constexpr (M == Mode::airbrush)
              painted = mixLanes(d, vv, scaleLanes(cover.v[k], ff), valueIsFull);
            else if constexpr (M == Mode::brush)
              painted = mixLanes(d, vv, cover.v[k], valueIsFull);
            else
              painted = select(greaterMask(vv, d), mixLanes(d, vv, cover.v[k], valueIsFull), d);
            store(p, keepEdge16(painted, d, edge, k));
          }
        });
  }
}

// The 16-bit pencils replace a sample or keep it, without mixing. Blank rows are not skipped,
// since a threshold of 0 accepts zero coverage.
template <bool Max>
VEXEL_INLINE void PencilRows16(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows,
                               int32_t cols, uint16_t* dst16, int32_t dstRowBytes, uint16_t value) {
  PrepareTips(tip, 1);
  if (rows <= 0 || cols <= 0) return;
  const intptr_t tipStep = gTipRowBytes & ~1, dstStep = dstRowBytes & ~1;
  const uint8_t* t = TipByte(tip, tipRow, 2 * static_cast<intptr_t>(tipCol));
  auto* dst = reinterpret_cast<uint8_t*>(dst16);
  const VecU16 vv = splat<VecU16>(value), tt = splat<VecU16>(threshold);
  for (int32_t y = 0; y < rows; ++y, t += tipStep, dst += dstStep) {
    touchNextRow(t, tipStep, 2 * cols);
    walkTipRow<16, 2>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x)
            if (Sample(t, x) >= threshold && (!Max || Sample(dst, x) < value)) SetSample(dst, x, value);
        },
        [&](int32_t x, const uint8_t* edge) {
          Block16 cover = loadSamples(t, x), reached;
          for (int k = 0; k < kSampleVectors; ++k) {
            reached.v[k] = equalMask(maximum(cover.v[k], tt), cover.v[k]);
            // With the edge folded into reached, the zero test below can pass a null edge and the
            // store needs no keepEdge16.
            if (edge != nullptr) reached.v[k] = reached.v[k] & load<VecU16>(edge + k * kVectorBytes);
          }
          if (samplesAreZero(reached, nullptr)) return;  // nothing reaches the threshold
          for (int k = 0; k < kSampleVectors; ++k) {
            uint8_t* p = sampleAt(dst, x, k);
            VecU16 d = load<VecU16>(p);
            store(p, select(reached.v[k], Max ? maximum(d, vv) : vv, d));
          }
        });
  }
}

}  // namespace

// Flow enters the mix only in airbrush mode, so the 0 passed here has no effect.
void NewBrushTip16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* dst,
                      int32_t dstRowBytes, uint16_t value) {
  MixRows<Mode::brush>(tip, tipRow, tipCol, rows, cols, dst, dstRowBytes, value, 0);
}

void NewMaxBrushTip16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* dst,
                         int32_t dstRowBytes, uint16_t value) {
  MixRows<Mode::maxBrush>(tip, tipRow, tipCol, rows, cols, dst, dstRowBytes, value, 0);
}

// A flow of 32768 leaves the coverage as it is and so gives the same result as NewBrushTip16M16.
void NewAirbrushTip16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* dst,
                         int32_t dstRowBytes, uint16_t value, uint16_t flow) {
  MixRows<Mode::airbrush>(tip, tipRow, tipCol, rows, cols, dst, dstRowBytes, value, flow);
}

void NewPencilTip16M16(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                       uint16_t* dst, int32_t dstRowBytes, uint16_t value) {
  PencilRows16<false>(tip, threshold, tipRow, tipCol, rows, cols, dst, dstRowBytes, value);
}

void NewMaxPencilTip16M16(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                          uint16_t* dst, int32_t dstRowBytes, uint16_t value) {
  PencilRows16<true>(tip, threshold, tipRow, tipCol, rows, cols, dst, dstRowBytes, value);
}

// Writes source * scale / 32768 into the target tip: 32768 copies and 0 clears, both through the
// full loop. Zero source samples are written too, since they must replace what the target held.
void NewScaleBrush16(int32_t sourceTip, int32_t targetTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                     int32_t scale) {
  PrepareTips(sourceTip, 1);
  PrepareTips(targetTip, 1);
  if (rows <= 0 || cols <= 0) return;
  const intptr_t step = gTipRowBytes & ~1;
  const uint8_t* s = TipByte(sourceTip, tipRow, 2 * static_cast<intptr_t>(tipCol));
  uint8_t* t = TipByte(targetTip, tipRow, 2 * static_cast<intptr_t>(tipCol));
  const uint32_t q = static_cast<uint16_t>(scale);
  const VecU16 qq = splat<VecU16>(static_cast<uint16_t>(q));
  for (int32_t y = 0; y < rows; ++y, s += step, t += step) {
    touchNextRow(s, step, 2 * cols);
    walkTipRow<16, 2>(
        t, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) SetSample(t, x, Scale(Sample(s, x), q));
        },
        [&](int32_t x, const uint8_t* edge) {
          Block16 source = loadSamples(s, x);
          for (int k = 0; k < kSampleVectors; ++k) {
            uint8_t* p = sampleAt(t, x, k);
            VecU16 scaled = scaleLanes(source.v[k], qq);
            // Whole blocks do without reading the target; edge blocks need the old samples to
            // restore those outside the columns.
            store(p, edge == nullptr ? scaled : keepEdge16(scaled, load<VecU16>(p), edge, k));
          }
        });
  }
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewBrushTip16M16), VEXEL_ROUTINE(NewMaxBrushTip16M16),
                        VEXEL_ROUTINE(NewAirbrushTip16M16), VEXEL_ROUTINE(NewPencilTip16M16),
                        VEXEL_ROUTINE(NewMaxPencilTip16M16), VEXEL_ROUTINE(NewScaleBrush16))

}  // namespace vexel::VEXEL_NS
