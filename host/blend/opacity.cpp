// The host's plain opacity routine.
#include "host/host.h"

namespace vexel::host {

namespace {

uint32_t Round255(uint32_t x) {
  uint32_t t = x + 128;
  return (t + (t >> 8)) >> 8;
}

void AdjustOpacity(uint8_t* dst, int32_t rows, int32_t cols, int32_t dstRowBytes, int16_t opacity) {
  for (int32_t y = 0; y < rows; ++y, dst += dstRowBytes)
    for (int32_t x = 0; x < cols; ++x) dst[x] = static_cast<uint8_t>(Round255(dst[x] * uint32_t(uint8_t(opacity))));
}

}  // namespace

VEXEL_HOST_ROUTINE("blnd", 1, AdjustOpacity);

}  // namespace vexel::host
