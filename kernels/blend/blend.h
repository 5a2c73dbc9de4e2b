// What every blend kernel shares: the rectangle walk, the operands it reads,
// and the per-sample operations in a scalar and a vector form.
//
// A kernel states its formula once, as a generic lambda over those
// operations: `[](auto d, auto s, auto m) { return lerp(d, multiply(s, d), m); }`.
// The walk calls it with one sample at a time (uint32_t values) in the head
// and tail of each row and with whole vectors in the body, so the three parts
// compute the same function by construction. Each scalar operation below is
// the plain formula; its vector overload is the same number for every input.
#pragma once

#include <type_traits>

#include "kernels/common/arithmetic.h"
#include "kernels/common/row_walker.h"

namespace vexel::VEXEL_NS::blend {

// ---- operands

template <class Sample>
using VectorOf = std::conditional_t<sizeof(Sample) == 1, VecU8, VecU16>;

// A plane read alongside the destination, at the destination's columns.
template <class Sample>
struct Plane {
  const Sample* row;
  int32_t stride;
  uint32_t at(int32_t x) const { return row[x]; }
  VectorOf<Sample> vector(int32_t x) const { return load<VectorOf<Sample>>(row + x); }
  const void* address(int32_t x) const { return row + x; }
  void next() { row = offsetBytes(row, stride); }
  static constexpr bool kIsPlane = true;
};

// A value that stands in for a plane (a constant source, a full mask).
template <class Sample>
struct Constant {
  explicit Constant(uint32_t v) : value(v), splatted(splat<VectorOf<Sample>>(static_cast<Sample>(v))) {}
  uint32_t value;
  VectorOf<Sample> splatted;
  uint32_t at(int32_t) const { return value; }
  VectorOf<Sample> vector(int32_t) const { return splatted; }
  const void* address(int32_t) const { return nullptr; }
  void next() {}
  static constexpr bool kIsPlane = false;
};

// Cache hints; results never depend on them. Measured on x86-64, the
// hardware prefetcher follows these walks by itself, and touching each
// plane's next row at the top of every row (the data streams) cost more than
// it saved on rows of a few hundred bytes, so the kernels give none unless
// their slot's form is defined by its hints (NewOverlapRect2). The kernels
// whose arithmetic is long (the quotient) are the exception: their loads wait
// on memory behind a queue of divides, and touching far ahead, where the
// hardware prefetcher has not yet brought the lines close, lifted the 16 MiB
// plane rate from 75 % of memcpy's to about its full rate.
enum class Hints {
  none,        // nothing (the hardware prefetcher alone)
  touchAhead,  // a touch 300 bytes ahead of every plane in each body block
  touchFar,    // a touch kTouchFarBytes ahead of every plane in each body block
};
constexpr int32_t kTouchFarBytes = 1536;

// The 16-bit kernels clear the lowest bit of every stride.
VEXEL_INLINE int32_t evenStride(int32_t stride) { return stride & ~1; }

// Walks `rows` rows: d = formula(d, operands at the same column...) for every
// sample, the destination aligned to AlignBytes by a scalar head, the body in
// whole BlockBytes blocks, a scalar tail. Each sample and each vector reads
// its columns of every plane before it stores them, so a destination that is
// one of the operand planes (same pointer and stride) gives the same result.
template <int AlignBytes, int BlockBytes, Hints Hint = Hints::none, class Sample, class Formula, class... Operands>
VEXEL_INLINE void walkRect(Sample* dst, int32_t rows, int32_t cols, int32_t dstStride, Formula formula,
                           Operands... operands) {
  if (rows <= 0 || cols <= 0) return;
  using Vector = VectorOf<Sample>;
  constexpr int32_t vectorSamples = kLanes<Vector>;
  constexpr int32_t blockSamples = BlockBytes / static_cast<int32_t>(sizeof(Sample));
  static_assert(blockSamples % vectorSamples == 0);
  for (int32_t y = 0; y < rows; ++y) {
    walkRow<AlignBytes, BlockBytes, sizeof(Sample)>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x)
            dst[x] = static_cast<Sample>(formula(static_cast<uint32_t>(dst[x]), operands.at(x)...));
        },
        [&](int32_t i) {
          if constexpr (Hint != Hints::none) {
            constexpr int32_t ahead = Hint == Hints::touchAhead ? 300 : kTouchFarBytes;
            touch(reinterpret_cast<const uint8_t*>(dst + i) + ahead);
            (
                [&] {
                  if constexpr (Operands::kIsPlane) touch(static_cast<const uint8_t*>(operands.address(i)) + ahead);
                }(),
                ...);
          }
          for (int32_t k = 0; k < blockSamples; k += vectorSamples)
            store(dst + i + k, formula(load<Vector>(dst + i + k), operands.vector(i + k)...));
        });
    dst = offsetBytes(dst, dstStride);
    (operands.next(), ...);
  }
}

// ---- 8-bit operations: scalar samples are uint32_t values 0..255

VEXEL_INLINE uint32_t invert(uint32_t a) { return 255 - a; }
VEXEL_INLINE VecU8 invert(VecU8 a) { return a ^ splat<VecU8>(255); }

VEXEL_INLINE uint32_t multiply(uint32_t a, uint32_t b) { return Mul255(a, b); }
VEXEL_INLINE VecU8 multiply(VecU8 a, VecU8 b) { return mul255(a, b); }

// Moves a towards b by w/255: Round255(a (255 - w) + b w).
VEXEL_INLINE uint32_t lerp(uint32_t a, uint32_t b, uint32_t w) { return Lerp255(a, b, w); }
VEXEL_INLINE VecU8 lerp(VecU8 a, VecU8 b, VecU8 w) { return lerp255(a, b, w); }

// a + b - Mul255(a, b); the vector form is 255 - Mul255(255 - a, 255 - b),
// the same number for every pair.
VEXEL_INLINE uint32_t screen(uint32_t a, uint32_t b) { return a + b - Mul255(a, b); }
VEXEL_INLINE VecU8 screen(VecU8 a, VecU8 b) { return invert(multiply(invert(a), invert(b))); }

VEXEL_INLINE uint32_t least(uint32_t a, uint32_t b) { return a < b ? a : b; }
VEXEL_INLINE VecU8 least(VecU8 a, VecU8 b) { return minimum(a, b); }
VEXEL_INLINE uint32_t most(uint32_t a, uint32_t b) { return a > b ? a : b; }
VEXEL_INLINE VecU8 most(VecU8 a, VecU8 b) { return maximum(a, b); }
VEXEL_INLINE uint32_t difference(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }
VEXEL_INLINE VecU8 difference(VecU8 a, VecU8 b) { return absoluteDifference(a, b); }

// All ones where x >= 128.
VEXEL_INLINE VecU8 upperHalfMask(VecU8 x) { return greaterMask(x, splat<VecU8>(127)); }

// Overlay: the destination is the base. Below 128, Mul255(s, 2d); from 128,
// screen(s, 2d - 255). In lanes, with M all ones where d >= 128, both
// branches are M ^ Mul255(s ^ M, 2 (d ^ M)), since
// screen(s, e) = 255 - Mul255(255 - s, 255 - e).
VEXEL_INLINE uint32_t overlay(uint32_t s, uint32_t d) { return d < 128 ? Mul255(s, 2 * d) : screen(s, 2 * d - 255); }
VEXEL_INLINE VecU8 overlay(VecU8 s, VecU8 d) {
  VecU8 upper = upperHalfMask(d);
  VecU8 base = d ^ upper;
  return upper ^ multiply(s ^ upper, base + base);
}

// Hard light: the source is the base, and its upper branch subtracts 256:
// screen(d, 2s - 256), so a white source gives screen(d, 254). In lanes the
// upper branch multiplies by 255 - (2s - 256) = 2 (255 - s) + 1.
VEXEL_INLINE uint32_t hardLight(uint32_t s, uint32_t d) { return s < 128 ? Mul255(d, 2 * s) : screen(d, 2 * s - 256); }
VEXEL_INLINE VecU8 hardLight(VecU8 s, VecU8 d) {
  VecU8 upper = upperHalfMask(s);
  VecU8 base = s ^ upper;
  return upper ^ multiply(d ^ upper, base + base + (upper & splat<VecU8>(1)));
}

// s where m >= 128, else d.
VEXEL_INLINE uint32_t threshold(uint32_t d, uint32_t s, uint32_t m) { return m >= 128 ? s : d; }
VEXEL_INLINE VecU8 threshold(VecU8 d, VecU8 s, VecU8 m) { return select(upperHalfMask(m), s, d); }

// DivTable(n, d): looked up in the host's table one sample at a time, and
// computed in lanes as 255n / d in single precision, + 0.501, truncated; 255
// where n >= d (also d = 0). The divide is correctly rounded, so for n < d
// the sum is within 2^-15 of m + k/d + 0.501 (255n = m d + k, 0 <= k < d),
// where k/d is either at most 1/2 - 1/510 or at least 1/2: it truncates to m
// or to m + 1 exactly as 255n/d rounded half up does.
//
// The lanes work on every fourth sample: group g holds samples 4i + g of each
// 16-byte group in its 32-bit lanes, cut out of the bytes with a mask or a
// shift and multiplied by 255 in the same multiply-add, so that no unpacking
// competes with the divides; the packs and one byte shuffle put the groups
// back in sample order. A quotient of 255 or more saturates to 255 in the
// packs, which gives the n >= d case once d = 0 counts as n + 1 over 1.
alignas(32) inline constexpr uint8_t kQuotientOrder[32] = {0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15,
                                                           0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15};
VEXEL_INLINE VecI32 quotientLanes(VecI32 numerator, VecU32 denominator) {
  return truncateToInt(toFloat(numerator) / toFloat(bitCast<VecI32>(denominator)) + splat<VecF32>(0.501f));
}
VEXEL_INLINE uint32_t quotient(uint32_t n, uint32_t d) { return DivTable(n, d); }
VEXEL_INLINE VecU8 quotient(VecU8 n, VecU8 d) {
  const VecU8 one = splat<VecU8>(1);
  n = n | subSaturate(one, d);
  d = maximum(d, one);
  const VecU16 lowByte = splat<VecU16>(0xFF);
  VecI16 nEven = bitCast<VecI16>(bitCast<VecU16>(n) & lowByte), nOdd = bitCast<VecI16>(bitCast<VecU16>(n) >> 8);
  VecU32 dEven = bitCast<VecU32>(bitCast<VecU16>(d) & lowByte), dOdd = bitCast<VecU32>(bitCast<VecU16>(d) >> 8);
  const VecI16 times255Low = bitCast<VecI16>(splat<VecU32>(255));
  const VecI16 times255High = bitCast<VecI16>(splat<VecU32>(255u << 16));
  const VecU32 lowHalf = splat<VecU32>(0xFFFF);
  VecI32 q0 = quotientLanes(mulAddPairs(nEven, times255Low), dEven & lowHalf);
  VecI32 q1 = quotientLanes(mulAddPairs(nOdd, times255Low), dOdd & lowHalf);
  VecI32 q2 = quotientLanes(mulAddPairs(nEven, times255High), dEven >> 16);
  VecI32 q3 = quotientLanes(mulAddPairs(nOdd, times255High), dOdd >> 16);
  return shuffleBytes(packSaturateU8(packSaturateI16(q0, q2), packSaturateI16(q1, q3)), load<VecU8>(kQuotientOrder));
}

// ---- 16-bit operations: samples 0..32768, 32768 full intensity

// (a*b + 16384) >> 15, low 16 bits, for any 16-bit a and b. In lanes from
// the two halves of the 32-bit product: with lo = q*16384 + r (r < 16384),
// (lo + 16384) >> 15 is (q + 1) >> 1.
VEXEL_INLINE uint32_t product15(uint32_t a, uint32_t b) { return static_cast<uint16_t>((a * b + 16384) >> 15); }
VEXEL_INLINE VecU16 product15(VecU16 a, VecU16 b) {
  VecU16 high = mulHigh(a, b);
  VecU16 low = a * b;
  return (high << 1) + (((low >> 14) + splat<VecU16>(1)) >> 1);
}

// 32768 - P(32768 - s, 32768 - d), in 16-bit arithmetic.
VEXEL_INLINE uint32_t screen15(uint32_t s, uint32_t d) {
  return static_cast<uint16_t>(32768 - product15(static_cast<uint16_t>(32768 - s), static_cast<uint16_t>(32768 - d)));
}
VEXEL_INLINE VecU16 screen15(VecU16 s, VecU16 d) {
  const VecU16 full = splat<VecU16>(32768);
  return full - product15(full - s, full - d);
}

// (s*m + d*(32768 - m) + 16384) >> 15, low 16 bits, in 32-bit modular
// arithmetic; in lanes as (s - d)*m + 32768 d + 16384, the same residue.
VEXEL_INLINE uint32_t blend15(uint32_t d, uint32_t s, uint32_t m) {
  return static_cast<uint16_t>((s * m + d * (32768u - m) + 16384u) >> 15);
}
VEXEL_INLINE VecU32 blend15Lanes(VecU32 d, VecU32 s, VecU32 m) {
  return ((s - d) * m + (d << 15) + splat<VecU32>(16384)) >> 15;
}
VEXEL_INLINE VecU16 blend15(VecU16 d, VecU16 s, VecU16 m) {
  return packLowHalves(blend15Lanes(widenLow(d), widenLow(s), widenLow(m)),
                       blend15Lanes(widenHigh(d), widenHigh(s), widenHigh(m)));
}

VEXEL_INLINE VecU16 least(VecU16 a, VecU16 b) { return minimum(a, b); }
VEXEL_INLINE VecU16 most(VecU16 a, VecU16 b) { return maximum(a, b); }

}  // namespace vexel::VEXEL_NS::blend
