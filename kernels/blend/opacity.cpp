// Scaling a plane by an opacity.
#include "kernels/common/arithmetic.h"
#include "kernels/common/row_walker.h"

namespace vexel::VEXEL_NS {

// d = Mul255(d, opacity & 255): only the low byte of the opacity counts.
void NewAdjustOpacity(uint8_t* dst, int32_t rows, int32_t cols, int32_t dstRowBytes, int16_t opacity) {
  if (rows <= 0 || cols <= 0) return;
  const uint32_t o = static_cast<uint8_t>(opacity);
  const VecU8 factor = splat<VecU8>(static_cast<uint8_t>(o));
  for (int32_t y = 0; y < rows; ++y, dst += dstRowBytes) {
    walkRow<32, 32>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) dst[x] = Mul255(dst[x], o);
        },
        [&](int32_t x) {
          for (int32_t k = 0; k < 32; k += kVectorBytes) store(dst + x + k, mulRound255(load<VecU8>(dst + x + k), factor));
        });
  }
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewAdjustOpacity))

}  // namespace vexel::VEXEL_NS
