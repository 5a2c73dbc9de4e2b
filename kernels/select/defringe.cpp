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

// Lines along rows (position step 1 or -1): blocks of kVectorBytes lines by
// kVectorBytes positions are transposed, so each vector holds one position
// of every line, stepped along in order, and transposed back.
constexpr int32_t kBlock = kVectorBytes;

// The perfect-shuffle transpose: log2(kBlock) rounds of zipping row i with
// row i + kBlock / 2 (each round rotates the row and column index bits by one).
VEXEL_INLINE void TransposeBlock(const VecU8* in, VecU8* out) {
  constexpr int32_t rounds = kBlock == 32 ? 5 : 4;
  VecU8 buffer[2][kBlock];
  const VecU8* from = in;
  for (int32_t r = 0; r < rounds; ++r) {
    VecU8* to = r == rounds - 1 ? out : buffer[r & 1];
    for (int32_t i = 0; i < kBlock / 2; ++i) {
      to[2 * i] = zipLow(from[i], from[i + kBlock / 2]);
      to[2 * i + 1] = zipHigh(from[i], from[i + kBlock / 2]);
    }
    from = to;
  }
}

void DefringeBlocks(uint8_t* strength, uint8_t* colour, int32_t lines, int32_t length, intptr_t lineStep,
                    intptr_t positionStep) {
  const VecU8 one = splat<VecU8>(1);
  const int32_t fullLines = lines / kBlock * kBlock, fullPositions = length / kBlock * kBlock;
  for (int32_t l0 = 0; l0 < fullLines; l0 += kBlock) {
    VecU8 previous = zero<VecU8>(), previousColour = zero<VecU8>();
    for (int32_t k0 = 0; k0 < fullPositions; k0 += kBlock) {
      VecU8 rowsS[kBlock], rowsC[kBlock], s[kBlock], c[kBlock];
      const intptr_t first = positionStep > 0 ? k0 : -(k0 + kBlock - 1);
      for (int32_t i = 0; i < kBlock; ++i) {
        intptr_t offset = (l0 + i) * lineStep + first;
        rowsS[i] = load<VecU8>(strength + offset);
        rowsC[i] = load<VecU8>(colour + offset);
      }
      TransposeBlock(rowsS, s);
      TransposeBlock(rowsC, c);
      for (int32_t step = 0; step < kBlock; ++step) {
        const int32_t b = positionStep > 0 ? step : kBlock - 1 - step;
        if (k0 > 0 || step > 0) {
          VecU8 t = previous - (greaterMask(previous, one) & one);
          VecU8 take = andNot(equalMask(maximum(t, s[b]), t), equalMask(t, zero<VecU8>()));
          s[b] = select(take, t, s[b]);
          c[b] = select(take, previousColour, c[b]);
        }
        previous = s[b];
        previousColour = c[b];
      }
      TransposeBlock(s, rowsS);
      TransposeBlock(c, rowsC);
      for (int32_t i = 0; i < kBlock; ++i) {
        intptr_t offset = (l0 + i) * lineStep + first;
        store(strength + offset, rowsS[i]);
        store(colour + offset, rowsC[i]);
      }
    }
    if (fullPositions < length)
      for (int32_t i = 0; i < kBlock; ++i) {
        intptr_t offset = (l0 + i) * lineStep + (fullPositions - 1) * positionStep;
        DefringeLine(strength + offset, colour + offset, length - fullPositions + 1, positionStep);
      }
  }
  for (int32_t l = fullLines; l < lines; ++l)
    DefringeLine(strength + l * lineStep, colour + l * lineStep, length, positionStep);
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
  if (magnitude == 1 && lineGap >= length && lines >= kBlock && length >= kBlock)
    return DefringeBlocks(strength, colour, lines, length, lineStep, positionStep);
  for (int32_t l = 0; l < lines; ++l)
    DefringeLine(strength + static_cast<intptr_t>(l) * lineStep, colour + static_cast<intptr_t>(l) * lineStep, length,
                 positionStep);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewDefringeRect))

}  // namespace vexel::VEXEL_NS
