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

}  // namespace

void NewDefringeRect(uint8_t* strength, uint8_t* colour, int32_t lines, int32_t length, int32_t lineStep,
                     int32_t positionStep, uint8_t) {
  if (length <= 1 || lines <= 0) return;
  // Across the lines only when a position's pixels of all lines do not
  // overlap the next position's; otherwise the order of the pass matters.
  intptr_t magnitude = positionStep < 0 ? -static_cast<intptr_t>(positionStep) : positionStep;
  if (lineStep == 1 && magnitude >= lines) return DefringeAcross(strength, colour, lines, length, positionStep);
  for (int32_t l = 0; l < lines; ++l)
    DefringeLine(strength + static_cast<intptr_t>(l) * lineStep, colour + static_cast<intptr_t>(l) * lineStep, length,
                 positionStep);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewDefringeRect))

}  // namespace vexel::VEXEL_NS
