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
  std::memcpy(&v, p + 2 * static_cast<intptr_t>(x), 2);
  return v;
}
VEXEL_INLINE void SetSample(uint8_t* p, int32_t x, uint32_t v) {
  uint16_t s = static_cast<uint16_t>(v);
  std::memcpy(p + 2 * static_cast<intptr_t>(x), &s, 2);
}

VEXEL_INLINE uint32_t Mix(uint32_t d, uint32_t v, uint32_t t) { return (t * v + (32768 - t) * d + 16384) >> 15; }
VEXEL_INLINE uint32_t Scale(uint32_t s, uint32_t scale) { return (s * scale + 16384) >> 15; }

// Full 32-bit products of 16-bit lanes, as (low lanes, high lanes) pairs of
// 32-bit vectors that packLowHalves puts back in order.
struct Products {
  VecU32 low, high;
};
VEXEL_INLINE Products multiply(VecU16 a, VecU16 b) {
  VecU16 lo = a * b, hi = mulHigh(a, b);
  return {bitCast<VecU32>(interleaveLow(lo, hi)), bitCast<VecU32>(interleaveHigh(lo, hi))};
}
VEXEL_INLINE VecU16 roundedShift15(VecU32 low, VecU32 high) {
  const VecU32 half = splat<VecU32>(16384);
  return packLowHalves((low + half) >> 15, (high + half) >> 15);
}
VEXEL_INLINE VecU16 mixLanes(VecU16 d, VecU16 v, VecU16 t) {
  Products a = multiply(t, v), b = multiply(splat<VecU16>(32768) - t, d);
  return roundedShift15(a.low + b.low, a.high + b.high);
}
VEXEL_INLINE VecU16 scaleLanes(VecU16 s, VecU16 scale) {
  Products p = multiply(s, scale);
  return roundedShift15(p.low, p.high);
}

constexpr int kBlockSamples = 16;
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
VEXEL_INLINE bool samplesAreZero(const Block16& b) {
  VecU16 any = b.v[0];
  for (int k = 1; k < kSampleVectors; ++k) any = any | b.v[k];
  return allTrue(equalMask(any, zero<VecU16>()));
}
VEXEL_INLINE uint8_t* sampleAt(uint8_t* row, int32_t x, int k) {
  return row + 2 * static_cast<intptr_t>(x + k * kLanes16);
}

enum class Mode { brush, maxBrush, airbrush };

// The mixing routines: one tip onto one plane.
template <Mode M>
VEXEL_INLINE void MixRows(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* dst16,
                          int32_t dstRowBytes, uint16_t value, uint16_t flow) {
  PrepareTips(tip, 1);
  if (rows <= 0 || cols <= 0) return;
  const intptr_t tipStep = gTipRowBytes & ~1, dstStep = dstRowBytes & ~1;
  const uint8_t* t = TipByte(tip, tipRow, 2 * static_cast<intptr_t>(tipCol));
  auto* dst = reinterpret_cast<uint8_t*>(dst16);
  const uint32_t v = value, f = flow;
  const VecU16 vv = splat<VecU16>(value), ff = splat<VecU16>(flow);
  for (int32_t y = 0; y < rows; ++y, t += tipStep, dst += dstStep) {
    touch(t + tipStep);
    touch(dst + dstStep);
    walkRow<16, 32, 2>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) {
            uint32_t c = Sample(t, x), d = Sample(dst, x);
            if (M == Mode::airbrush) SetSample(dst, x, Mix(d, v, Scale(c, f)));
            else if (c != 0 && (M == Mode::brush || v > d)) SetSample(dst, x, Mix(d, v, c));
          }
        },
        [&](int32_t x) {
          Block16 cover = loadSamples(t, x);
          if (samplesAreZero(cover)) return;
          for (int k = 0; k < kSampleVectors; ++k) {
            uint8_t* p = sampleAt(dst, x, k);
            VecU16 d = load<VecU16>(p);
            if constexpr (M == Mode::airbrush) store(p, mixLanes(d, vv, scaleLanes(cover.v[k], ff)));
            else if constexpr (M == Mode::brush) store(p, mixLanes(d, vv, cover.v[k]));
            else store(p, select(greaterMask(vv, d), mixLanes(d, vv, cover.v[k]), d));
          }
        });
  }
}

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
    touch(t + tipStep);
    touch(dst + dstStep);
    walkRow<16, 32, 2>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x)
            if (Sample(t, x) >= threshold && (!Max || Sample(dst, x) < value)) SetSample(dst, x, value);
        },
        [&](int32_t x) {
          Block16 cover = loadSamples(t, x);
          for (int k = 0; k < kSampleVectors; ++k) {
            uint8_t* p = sampleAt(dst, x, k);
            VecU16 d = load<VecU16>(p);
            VecU16 reached = equalMask(maximum(cover.v[k], tt), cover.v[k]);
            store(p, select(reached, Max ? maximum(d, vv) : vv, d));
          }
        });
  }
}

}  // namespace

void NewBrushTip16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* dst,
                      int32_t dstRowBytes, uint16_t value) {
  MixRows<Mode::brush>(tip, tipRow, tipCol, rows, cols, dst, dstRowBytes, value, 0);
}

void NewMaxBrushTip16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* dst,
                         int32_t dstRowBytes, uint16_t value) {
  MixRows<Mode::maxBrush>(tip, tipRow, tipCol, rows, cols, dst, dstRowBytes, value, 0);
}

void NewAirbrushTip16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* dst,
                         int32_t dstRowBytes, uint16_t value, uint16_t flow) {
  MixRows<Mode::airbrush>(tip, tipRow, tipCol, rows, cols, dst, dstRowBytes, value, flow);
}

void NewPencilTip16M16(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                       uint16_t* dst, int32_t dstRowBytes, uint16_t value) {
  PencilRows16<false>(tip, threshold, tipRow, tipCol, rows, cols, dst, dstRowBytes, value);
}

void NewMaxPencilTip16M16(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows,
                          int32_t cols, uint16_t* dst, int32_t dstRowBytes, uint16_t value) {
  PencilRows16<true>(tip, threshold, tipRow, tipCol, rows, cols, dst, dstRowBytes, value);
}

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
    touch(s + step);
    walkRow<16, 32, 2>(
        t, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) SetSample(t, x, Scale(Sample(s, x), q));
        },
        [&](int32_t x) {
          Block16 source = loadSamples(s, x);
          for (int k = 0; k < kSampleVectors; ++k) store(sampleAt(t, x, k), scaleLanes(source.v[k], qq));
        });
  }
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewBrushTip16M16), VEXEL_ROUTINE(NewMaxBrushTip16M16),
                        VEXEL_ROUTINE(NewAirbrushTip16M16), VEXEL_ROUTINE(NewPencilTip16M16),
                        VEXEL_ROUTINE(NewMaxPencilTip16M16), VEXEL_ROUTINE(NewScaleBrush16))

}  // namespace vexel::VEXEL_NS
