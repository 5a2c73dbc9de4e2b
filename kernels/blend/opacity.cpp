// Scaling a plane by an opacity.
#include "kernels/blend/blend.h"

namespace vexel::VEXEL_NS {

using namespace blend;

// d = Mul255(d, opacity & 255): only the low byte of the opacity counts.
void NewAdjustOpacity(uint8_t* dst, int32_t rows, int32_t cols, int32_t dstRowBytes, int16_t opacity) {
  const uint32_t o = static_cast<uint8_t>(opacity);
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes, [](auto d, auto k) { return multiply(d, k); }, Constant<uint8_t>(o));
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewAdjustOpacity))

}  // namespace vexel::VEXEL_NS
