// Overlay, hard light, threshold and reverse blending of 8-bit planes.
#include "kernels/blend/shapes.h"

namespace vexel::VEXEL_NS {

using namespace blend;

namespace {

// Wrapping the mode in a generic lambda gives the shared shapes one object to pass along, usable
// with scalar and vector operands alike.
constexpr auto kOverlay = [](auto s, auto d) { return overlay(s, d); };
constexpr auto kHardLight = [](auto s, auto d) { return hardLight(s, d); };
// Takes the destination first, unlike the two modes above, because it goes to walkRect directly
// and not through a wrapper that swaps the operands.
constexpr auto kThreshold = [](auto d, auto s, auto m) { return threshold(d, s, m); };

}  // namespace

VEXEL_MASKED_SOURCE(NewOverlayBlend, kOverlay)
VEXEL_MASKED_CONSTANT(NewOverlayBlend2, kOverlay)
VEXEL_UNMASKED(NewOverlayBlend3, 32, kOverlay)
VEXEL_MERGE(NewMergeOverlay, kOverlay)
VEXEL_MASKED_SOURCE(NewHardLightBlend, kHardLight)
VEXEL_MASKED_CONSTANT(NewHardLightBlend2, kHardLight)
VEXEL_UNMASKED(NewHardLightBlend3, 32, kHardLight)
VEXEL_MERGE(NewMergeHardLight, kHardLight)

void NewThresholdBlend(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                       int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  // The mask is an operand of the mode itself; no lerp is added here as in the masked shapes.
  walkRect<32, 32>(dst, rows, cols, dstRowBytes, kThreshold, Plane<uint8_t>{src, srcRowBytes},
                   Plane<uint8_t>{mask, maskRowBytes});
}

// Only the low byte of the value counts.
void NewThresholdBlend2(int16_t value, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                        int32_t dstRowBytes, int32_t maskRowBytes) {
  // The cast wraps modulo 256, so -1 gives 255 and 256 gives 0.
  walkRect<32, 32>(dst, rows, cols, dstRowBytes, kThreshold, Constant<uint8_t>(static_cast<uint8_t>(value)),
                   Plane<uint8_t>{mask, maskRowBytes});
}

// The mask is the weight the destination keeps: 0 gives the source.
void NewReverseBlend(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                     int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  // Source and destination trade places in the lerp compared with the masked shapes. With s = 200,
  // d = 100 and m = 64 the result is (200*191 + 100*64)/255, rounded to 175; m = 255 leaves d
  // unchanged.
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes, [](auto d, auto s, auto m) { return lerp(s, d, m); },
      Plane<uint8_t>{src, srcRowBytes}, Plane<uint8_t>{mask, maskRowBytes});
}

// The shape macros only define functions, so a routine added above must be named here as well.
VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewThresholdBlend), VEXEL_ROUTINE(NewThresholdBlend2),
                        VEXEL_ROUTINE(NewOverlayBlend), VEXEL_ROUTINE(NewOverlayBlend2),
                        VEXEL_ROUTINE(NewOverlayBlend3), VEXEL_ROUTINE(NewHardLightBlend),
                        VEXEL_ROUTINE(NewHardLightBlend2), VEXEL_ROUTINE(NewHardLightBlend3),
                        VEXEL_ROUTINE(NewMergeOverlay), VEXEL_ROUTINE(NewMergeHardLight),
                        VEXEL_ROUTINE(NewReverseBlend))

}  // namespace vexel::VEXEL_NS
