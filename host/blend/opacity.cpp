// The host's plain opacity routine.
#include "host/blend/formulas.h"
#include "host/host.h"

namespace vexel::host {

namespace {

using namespace blend;

// Scales each sample in place by the low byte of opacity: 255 changes nothing, 0 clears, and 200
// at 128 becomes 100.
void AdjustOpacity(uint8_t* dst, int32_t rows, int32_t cols, int32_t dstRowBytes, int16_t opacity) {
  ForEachSample(dst, rows, cols, dstRowBytes, [&](uint32_t d) { return Mul255(d, uint8_t(opacity)); });
}

}  // namespace

VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotAdjustOpacity, AdjustOpacity);

}  // namespace vexel::host
