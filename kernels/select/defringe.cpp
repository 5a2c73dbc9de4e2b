// The defringe pass: along each line, a pixel's strength (less one, never
// below 1) and colour move on to the next pixel when they are at least as
// strong as it is.
#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

namespace {

VEXEL_INLINE uint32_t Carried(uint32_t strength) { return strength > 1 ? strength - 1 : strength; }

// One line, keeping the previous pixel in registers.
void DefringeLine(uint8_t* strength, uint8_t* colour, int32_t length, intptr_t step) {
  uint32_t s = strength[0];
  uint8_t c = colour[0];
  for (int32_t k = 1; k < length; ++k) {
    strength += step;
    colour += step;
    uint32_t t = Carried(s);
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
void DefringeAcross(uint8_t* strength, uint8_t* colour, int32_t lines, int32_t length, intptr_t step) {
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
      uint32_t t = Carried(ps[x]);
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

// Transposes the 16 x 16 bytes of every 16-byte group of sixteen vectors:
// four rounds of byte interleaves, each rotating the row and column index
// bits by one.
VEXEL_INLINE void TransposeGroups(VecU8* v) {
  VecU8 a[16], b[16];
  for (int32_t i = 0; i < 8; ++i) a[2 * i] = interleaveLow(v[i], v[i + 8]), a[2 * i + 1] = interleaveHigh(v[i], v[i + 8]);
  for (int32_t i = 0; i < 8; ++i) b[2 * i] = interleaveLow(a[i], a[i + 8]), b[2 * i + 1] = interleaveHigh(a[i], a[i + 8]);
  for (int32_t i = 0; i < 8; ++i) a[2 * i] = interleaveLow(b[i], b[i + 8]), a[2 * i + 1] = interleaveHigh(b[i], b[i + 8]);
  for (int32_t i = 0; i < 8; ++i) v[2 * i] = interleaveLow(a[i], a[i + 8]), v[2 * i + 1] = interleaveHigh(a[i], a[i + 8]);
}

// kBlock x kBlock bytes in kBlock vectors, in place. With two groups a
// vector the groups are transposed within themselves first; the groups off
// the diagonal then change places.
VEXEL_INLINE void TransposeBlock(VecU8* v) {
  TransposeGroups(v);
  if constexpr (kBlock == 32) {
    TransposeGroups(v + 16);
    for (int32_t i = 0; i < 16; ++i) {
      VecU8 x = v[i], y = v[i + 16];
      v[i] = joinLowHalves(x, y);
      v[i + 16] = joinHighHalves(x, y);
    }
  }
}

// One band of `count` lines (at most kBlock; missing lines are neither read
// nor written). The last block is pulled back to end at the line's end; it
// and the first block start from their own position 0, which is a no-op
// (a pixel after itself takes nothing new), and a second pass over pixels
// already passed changes nothing, so every block steps all its positions.
template <bool kForward, bool kFullBand>
void DefringeBand(uint8_t* strength, uint8_t* colour, int32_t count, int32_t length, intptr_t lineStep) {
  const VecU8 one = splat<VecU8>(1);
  const int32_t lines = kFullBand ? kBlock : count;
  VecU8 previous = zero<VecU8>(), previousColour = zero<VecU8>();
  for (int32_t k0 = 0; k0 < length; k0 += kBlock) {
    const bool restart = k0 == 0 || k0 + kBlock > length;
    if (k0 + kBlock > length) k0 = length - kBlock;
    const intptr_t first = kForward ? k0 : -(k0 + kBlock - 1);
    VecU8 s[kBlock], c[kBlock];
#pragma GCC unroll 32
    for (int32_t i = 0; i < kBlock; ++i) {
      if (kFullBand || i < lines) {
        s[i] = load<VecU8>(strength + i * lineStep + first);
        c[i] = load<VecU8>(colour + i * lineStep + first);
      } else {
        s[i] = zero<VecU8>(), c[i] = zero<VecU8>();
      }
    }
    TransposeBlock(s);
    TransposeBlock(c);
    if (restart) previous = s[kForward ? 0 : kBlock - 1], previousColour = c[kForward ? 0 : kBlock - 1];
#pragma GCC unroll 32
    for (int32_t step = 0; step < kBlock; ++step) {
      const int32_t b = kForward ? step : kBlock - 1 - step;
      // t = previous less one, never below 1; taken when t >= max(current, 1).
      VecU8 t = maximum(subSaturate(previous, one), minimum(previous, one));
      VecU8 take = equalMask(maximum(t, maximum(s[b], one)), t);
      s[b] = maximum(s[b], t);
      c[b] = select(take, previousColour, c[b]);
      previous = s[b];
      previousColour = c[b];
    }
    TransposeBlock(s);
    TransposeBlock(c);
#pragma GCC unroll 32
    for (int32_t i = 0; i < lines; ++i) {
      store(strength + i * lineStep + first, s[i]);
      store(colour + i * lineStep + first, c[i]);
    }
  }
}

template <bool kForward>
void DefringeBands(uint8_t* strength, uint8_t* colour, int32_t lines, int32_t length, intptr_t lineStep) {
  int32_t l = 0;
  for (; l + kBlock <= lines; l += kBlock)
    DefringeBand<kForward, true>(strength + l * lineStep, colour + l * lineStep, kBlock, length, lineStep);
  // A part band is still cheaper than a few lines one pixel at a time.
  if (lines - l >= kMinBandLines)
    return DefringeBand<kForward, false>(strength + l * lineStep, colour + l * lineStep, lines - l, length, lineStep);
  for (; l < lines; ++l) DefringeLine(strength + l * lineStep, colour + l * lineStep, length, kForward ? 1 : -1);
}

}  // namespace

void NewDefringeRect(uint8_t* strength, uint8_t* colour, int32_t lines, int32_t length, int32_t lineStep,
                     int32_t positionStep, uint8_t) {
  if (length <= 1 || lines <= 0) return;
  // Across the lines only when a position's pixels of all lines do not
  // overlap the next position's; otherwise the order of the pass matters.
  intptr_t magnitude = positionStep < 0 ? -static_cast<intptr_t>(positionStep) : positionStep;
  if (lineStep == 1 && magnitude >= lines) return DefringeAcross(strength, colour, lines, length, positionStep);
  // Lines along rows, far enough apart not to overlap.
  intptr_t lineGap = lineStep < 0 ? -static_cast<intptr_t>(lineStep) : lineStep;
  if (magnitude == 1 && lineGap >= length && lines >= kMinBandLines && length >= kBlock)
    return positionStep > 0 ? DefringeBands<true>(strength, colour, lines, length, lineStep)
                            : DefringeBands<false>(strength, colour, lines, length, lineStep);
  for (int32_t l = 0; l < lines; ++l)
    DefringeLine(strength + static_cast<intptr_t>(l) * lineStep, colour + static_cast<intptr_t>(l) * lineStep, length,
                 positionStep);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewDefringeRect))

}  // namespace vexel::VEXEL_NS
