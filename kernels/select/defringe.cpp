// The defringe pass: along each line, a pixel's strength (less one, never
// below 1) and colour move on to the next pixel when they are at least as
// strong as it is.
#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

namespace {

VEXEL_INLINE uint32_t carried(uint32_t strength) { return strength > 1 ? strength - 1 : strength; }

// One line, keeping the previous pixel in registers.
void defringeLine(uint8_t* strength, uint8_t* colour, int32_t length, intptr_t step) {
  uint32_t s = strength[0];
  uint8_t c = colour[0];
  for (int32_t k = 1; k < length; ++k) {
    strength += step;
    colour += step;
    uint32_t t = carried(s);
    if (t != 0 && t >= *strength) {
      *strength = static_cast<uint8_t>(t);
      *colour = c;
      s = t;
    } else {
      s = *strength;
      c = *colour;
    }
  }
}

// Lines that are adjacent columns: position by position, every line at once.
void defringeAcross(uint8_t* strength, uint8_t* colour, int32_t lines, int32_t length, intptr_t step) {
  const VecU8 one = splat<VecU8>(1);
  for (int32_t k = 1; k < length; ++k) {
    const uint8_t* ps = strength + (k - 1) * step;
    const uint8_t* pc = colour + (k - 1) * step;
    uint8_t* cs = strength + k * step;
    uint8_t* cc = colour + k * step;
    int32_t x = 0;
    for (; x + kVectorBytes <= lines; x += kVectorBytes) {
      VecU8 p = load<VecU8>(ps + x), s = load<VecU8>(cs + x);
      VecU8 t = p - (greaterMask(p, one) & one);
      VecU8 take = andNot(equalMask(maximum(t, s), t), equalMask(t, zero<VecU8>()));
      store(cs + x, select(take, t, s));
      store(cc + x, select(take, load<VecU8>(pc + x), load<VecU8>(cc + x)));
    }
    for (; x < lines; ++x) {
      uint32_t t = carried(ps[x]);
      if (t != 0 && t >= cs[x]) cs[x] = static_cast<uint8_t>(t), cc[x] = pc[x];
    }
  }
}

// Lines along rows (position step 1 or -1): a band of kBlock lines is cut
// into blocks of kBlock positions; each block is transposed, so that vector b
// holds position b of every line of the band, the pass steps from vector to
// vector (each lane its own line), and the block is transposed back.
constexpr int32_t kBlock = kVectorBytes;
constexpr int32_t kMinBandLines = 4;

// Four vectors a, b, c, d to o[2g + h] = interleave_h(interleave_g(a, c),
// interleave_g(b, d)) (g, h: 0 low, 1 high), all within 16-byte groups.
// (The scalar form takes the path without blocks and never calls it.)
[[maybe_unused]] VEXEL_INLINE void Quad(VecU8 a, VecU8 b, VecU8 c, VecU8 d, VecU8* o) {
  VecU8 low0 = interleaveLow(a, c), high0 = interleaveHigh(a, c);
  VecU8 low1 = interleaveLow(b, d), high1 = interleaveHigh(b, d);
  o[0] = interleaveLow(low0, low1), o[1] = interleaveHigh(low0, low1);
  o[2] = interleaveLow(high0, high1), o[3] = interleaveHigh(high0, high1);
}

// kBlocks blocks of kBlock x kBlock bytes: vector i of block n from
// in(n, i), vector i of its transpose to out(n, i, v). Within each 16-byte
// group, a 16 x 16 transpose is two passes of Quad over vectors i, i + 4,
// i + 8, i + 12 (four rounds of byte interleaves, each rotating the row and
// column index bits by one); with two groups a vector the groups off the
// diagonal then change places. Each pass keeps four (eight) vectors in
// registers; the blocks take turns, so that neighbouring blocks' vectors of a
// line are loaded (stored) together.
template <int32_t kBlocks, class In, class Out>
VEXEL_INLINE void transposeBlocks(In in, Out out) {
  VecU8 half[kBlocks][kBlock];
#pragma GCC unroll 2
  for (int32_t g = 0; g < kBlock; g += 16)
#pragma GCC unroll 4
    for (int32_t i = 0; i < 4; ++i)
#pragma GCC unroll 4
      for (int32_t n = 0; n < kBlocks; ++n)
        Quad(in(n, g + i), in(n, g + i + 4), in(n, g + i + 8), in(n, g + i + 12), &half[n][g + 4 * i]);
#pragma GCC unroll 4
  for (int32_t j = 0; j < 4; ++j)
#pragma GCC unroll 4
    for (int32_t n = 0; n < kBlocks; ++n) {
      VecU8 x[4];
      Quad(half[n][j], half[n][j + 4], half[n][j + 8], half[n][j + 12], x);
      if constexpr (kBlock == 32) {
        VecU8 y[4];
        Quad(half[n][16 + j], half[n][16 + j + 4], half[n][16 + j + 8], half[n][16 + j + 12], y);
#pragma GCC unroll 4
        for (int32_t k = 0; k < 4; ++k)
          out(n, 4 * j + k, joinLowHalves(x[k], y[k])), out(n, 16 + 4 * j + k, joinHighHalves(x[k], y[k]));
      } else {
#pragma GCC unroll 4
        for (int32_t k = 0; k < 4; ++k) out(n, 4 * j + k, x[k]);
      }
    }
}

// The first pass of a transpose the other way round: on 32-byte vectors the
// groups of lines i and i + 16 are joined first, so that the second pass
// (Quad over half[g + j], half[g + j + 4], ...) gives positions g + 4j to
// g + 4j + 3 of every line, in order, for the pass along the lines to take
// from registers.
template <int32_t kBlocks, class In>
VEXEL_INLINE void transposeInFirstPass(In in, VecU8 (*half)[kBlock]) {
#pragma GCC unroll 4
  for (int32_t i = 0; i < 4; ++i)
#pragma GCC unroll 4
    for (int32_t n = 0; n < kBlocks; ++n) {
      if constexpr (kBlock == 32) {
        VecU8 a[4], b[4];
#pragma GCC unroll 4
        for (int32_t m = 0; m < 4; ++m) {
          VecU8 low = in(n, i + 4 * m), high = in(n, i + 4 * m + 16);
          a[m] = joinLowHalves(low, high), b[m] = joinHighHalves(low, high);
        }
        Quad(a[0], a[1], a[2], a[3], &half[n][4 * i]);
        Quad(b[0], b[1], b[2], b[3], &half[n][16 + 4 * i]);
      } else {
        Quad(in(n, i), in(n, i + 4), in(n, i + 8), in(n, i + 12), &half[n][4 * i]);
      }
    }
}

// Positions a span covers: a cache line of every line of the band.
constexpr int32_t kSpanBlocks = 64 / kBlock;
constexpr int32_t kSpan = kSpanBlocks * kBlock;
constexpr int32_t kTouchAhead = 256;
// Fewest whole spans a skewed band has (its groups take kGroups - 1 spans more).
constexpr int32_t kMinSkewSpans = 8;

// Lines of a band in kGroups groups; on strides that put every line of a
// band into a few cache sets, group g runs `skew` positions behind group g - 1,
// so that the lines a span reads and writes spread over more sets.
constexpr int32_t kGroups = 4;
constexpr int32_t kGroupLines = kBlock / kGroups;
alignas(32) constexpr uint8_t kLaneIndex[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// The lines of a band, kBlocks blocks each from position k0 - g * skew for
// group g, where that lies within positions [0, end) (other groups' lines
// are neither read nor written). previous and previousColour hold each
// line's position before; lines that start at position 0, or all lines with
// `restartAll`, start from their own first position instead, which is a no-op
// (a pixel after itself takes nothing new) when that position is finished.
template <bool kForward, bool kFullBand, bool kSkewed, int32_t kBlocks>
VEXEL_INLINE void defringeSpan(uint8_t* strength, uint8_t* colour, int32_t lines, intptr_t lineStep, int32_t k0,
                               int32_t skew, int32_t end, int32_t length, bool restartAll, VecU8& previous,
                               VecU8& previousColour, int32_t nextLines) {
  const VecU8 one = splat<VecU8>(1);
  VecU8 s[kBlocks][kBlock], c[kBlocks][kBlock];
  bool active[kGroups];
  int32_t restartFirst = kBlock, restartEnd = 0;  // lanes that start here
  if constexpr (!kSkewed) skew = 0;
  for (int32_t g = 0; g < kGroups; ++g) {
    const int32_t first = k0 - g * skew;
    active[g] = !kSkewed || (first >= 0 && first + kBlocks * kBlock <= end);
    if (kSkewed && active[g] && (restartAll || first == 0)) {
      if (restartFirst > g * kGroupLines) restartFirst = g * kGroupLines;
      restartEnd = (g + 1) * kGroupLines;
    }
  }
  // Block n's first byte in memory for line i.
  auto offset = [&](int32_t n, int32_t i) __attribute__((always_inline))->intptr_t {
    const int32_t first = k0 - i / kGroupLines * skew + n * kBlock;
    return (kForward ? first : -(first + kBlock - 1)) + i * lineStep;
  };
  auto has = [&](int32_t i) __attribute__((always_inline)) { return kFullBand ? active[i / kGroupLines] : i < lines; };
  auto row = [&](const uint8_t* p, int32_t n, int32_t i) __attribute__((always_inline)) {
    return has(i) ? load<VecU8>(p + offset(n, i)) : zero<VecU8>();
  };
  auto put = [&](uint8_t * p, int32_t n, int32_t i, VecU8 v) __attribute__((always_inline)) {
    if (has(i)) store(p + offset(n, i), v);
  };
  // The next band's lines, ready for its turn: four cache lines further on,
  // so that on a power-of-two stride they do not share cache sets with the
  // lines of this span.
  for (int32_t i = 0; i < nextLines; ++i) {
    const int32_t first = k0 - i / kGroupLines * skew;
    if (first < 0 || first + kTouchAhead + kSpan > length) continue;
    const intptr_t at = kBlock * lineStep + offset(0, i) + (kForward ? kTouchAhead : -kTouchAhead);
    touch(strength + at);
    touch(colour + at);
  }
  VecU8 halfS[kBlocks][kBlock], halfC[kBlocks][kBlock];
  transposeInFirstPass<kBlocks>(
      [&](int32_t n, int32_t i) __attribute__((always_inline)) { return row(strength, n, i); }, halfS);
  transposeInFirstPass<kBlocks>(
      [&](int32_t n, int32_t i) __attribute__((always_inline)) { return row(colour, n, i); }, halfC);
  // Four positions at a time out of the second pass, in the order of the
  // pass along the lines (vector b of a block is position b, or kBlock - 1 - b
  // going backwards).
#pragma GCC unroll 4
  for (int32_t n = 0; n < kBlocks; ++n)
#pragma GCC unroll 8
    for (int32_t q = 0; q < kBlock / 4; ++q) {
      const int32_t g = (kForward ? q : kBlock / 4 - 1 - q) * 4;  // first vector of the four
      const int32_t part = g & ~15, j = (g & 15) >> 2;
      VecU8 xs[4], xc[4];
      Quad(halfS[n][part + j], halfS[n][part + j + 4], halfS[n][part + j + 8], halfS[n][part + j + 12], xs);
      Quad(halfC[n][part + j], halfC[n][part + j + 4], halfC[n][part + j + 8], halfC[n][part + j + 12], xc);
      if (!kSkewed && n == 0 && q == 0 && (restartAll || k0 == 0)) {
        previous = xs[kForward ? 0 : 3], previousColour = xc[kForward ? 0 : 3];
      } else if (kSkewed && n == 0 && q == 0 && restartFirst < restartEnd) {
        const VecU8 lane = load<VecU8>(kLaneIndex);
        const VecU8 starts = andNot(greaterMask(splat<VecU8>(static_cast<uint8_t>(restartEnd)), lane),
                                    greaterMask(splat<VecU8>(static_cast<uint8_t>(restartFirst)), lane));
        previous = select(starts, xs[kForward ? 0 : 3], previous);
        previousColour = select(starts, xc[kForward ? 0 : 3], previousColour);
      }
#pragma GCC unroll 4
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t b = kForward ? k : 3 - k;
        // t = previous less one, never below 1; taken when t >= max(current, 1).
        VecU8 t = maximum(subSaturate(previous, one), minimum(previous, one));
        VecU8 take = equalMask(maximum(t, maximum(xs[b], one)), t);
        previous = maximum(xs[b], t);
        previousColour = select(take, previousColour, xc[b]);
        s[n][g + b] = previous;
        c[n][g + b] = previousColour;
      }
    }
  transposeBlocks<kBlocks>(
      [&](int32_t n, int32_t i) __attribute__((always_inline)) { return s[n][i]; },
      [&](int32_t n, int32_t i, VecU8 v) __attribute__((always_inline)) { put(strength, n, i, v); });
  transposeBlocks<kBlocks>(
      [&](int32_t n, int32_t i) __attribute__((always_inline)) { return c[n][i]; },
      [&](int32_t n, int32_t i, VecU8 v) __attribute__((always_inline)) { put(colour, n, i, v); });
}

// One band of `count` lines (at most kBlock; missing lines are neither read
// nor written): whole spans, skewed with kSkewed, then single blocks, each
// starting on the last position before it (finished by then, whatever the
// skew), the last pulled back to end at the line's end; a second pass over
// pixels already passed changes nothing.
template <bool kForward, bool kFullBand, bool kSkewed>
void defringeBand(uint8_t* strength, uint8_t* colour, int32_t count, int32_t length, intptr_t lineStep,
                  int32_t nextLines) {
  const int32_t lines = kFullBand ? kBlock : count;
  VecU8 previous = zero<VecU8>(), previousColour = zero<VecU8>();
  const int32_t spans = length / kSpan, end = spans * kSpan;
  const int32_t skew = kSkewed ? kSpan : 0;
  const int32_t steps = spans + (kSkewed ? kGroups - 1 : 0);
  for (int32_t t = 0; t < steps; ++t)
    defringeSpan<kForward, kFullBand, kSkewed, kSpanBlocks>(strength, colour, lines, lineStep, t * kSpan, skew, end,
                                                            length, false, previous, previousColour, nextLines);
  if (end == length) return;
  for (int32_t k0 = end > 0 ? end - 1 : 0;; k0 += kBlock - 1) {
    if (k0 + kBlock > length) k0 = length - kBlock;
    defringeSpan<kForward, kFullBand, false, 1>(strength, colour, lines, lineStep, k0, 0, length, length, true,
                                                previous, previousColour, 0);
    if (k0 + kBlock >= length) break;
  }
}

// The portable form holds its lanes in arrays: there the transposes would
// cost more than they save, so its lines go pixel by pixel.
template <class V>
constexpr bool kLaneArrays = requires(V v) {
  v.lane;
};
constexpr bool kBlockPath = !kLaneArrays<VecU8>;

template <bool kForward>
void defringeBands(uint8_t* strength, uint8_t* colour, int32_t lines, int32_t length, intptr_t lineStep) {
  int32_t l = 0;
  if constexpr (kBlockPath) {
    // Lines 1024 bytes apart or a multiple of that share a few of the
    // 64-byte sets of a 4 KB way: 32 lines of two planes are too many for
    // them (16 lines are not).
    const bool skewed = kBlock == 32 && (lineStep & 1023) == 0 && length / kSpan >= kMinSkewSpans;
    for (; l + kBlock <= lines; l += kBlock) {
      const int32_t after = lines - l - kBlock, nextLines = after < kMinBandLines ? 0 : after < kBlock ? after : kBlock;
      uint8_t* const ps = strength + l * lineStep;
      uint8_t* const pc = colour + l * lineStep;
      if constexpr (kBlock == 32)
        if (skewed) {
          defringeBand<kForward, true, true>(ps, pc, kBlock, length, lineStep, nextLines);
          continue;
        }
      defringeBand<kForward, true, false>(ps, pc, kBlock, length, lineStep, nextLines);
    }
    // A part band is still cheaper than a few lines one pixel at a time.
    if (lines - l >= kMinBandLines)
      return defringeBand<kForward, false, false>(strength + l * lineStep, colour + l * lineStep, lines - l, length,
                                                  lineStep, 0);
  }
  for (; l < lines; ++l) defringeLine(strength + l * lineStep, colour + l * lineStep, length, kForward ? 1 : -1);
}

}  // namespace

void NewDefringeRect(uint8_t* strength, uint8_t* colour, int32_t lines, int32_t length, int32_t lineStep,
                     int32_t positionStep, uint8_t) {
  if (length <= 1 || lines <= 0) return;
  // Across the lines only when a position's pixels of all lines do not
  // overlap the next position's; otherwise the order of the pass matters.
  intptr_t magnitude = positionStep < 0 ? -static_cast<intptr_t>(positionStep) : positionStep;
  if (lineStep == 1 && magnitude >= lines) return defringeAcross(strength, colour, lines, length, positionStep);
  // Lines along rows, far enough apart not to overlap.
  intptr_t lineGap = lineStep < 0 ? -static_cast<intptr_t>(lineStep) : lineStep;
  if (magnitude == 1 && lineGap >= length && lines >= kMinBandLines && length >= kBlock)
    return positionStep > 0 ? defringeBands<true>(strength, colour, lines, length, lineStep)
                            : defringeBands<false>(strength, colour, lines, length, lineStep);
  for (int32_t l = 0; l < lines; ++l)
    defringeLine(strength + static_cast<intptr_t>(l) * lineStep, colour + static_cast<intptr_t>(l) * lineStep, length,
                 positionStep);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewDefringeRect))

}  // namespace vexel::VEXEL_NS
