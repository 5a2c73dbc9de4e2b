// The host's plain overlay, hard-light, threshold and reverse routines.
#include "host/blend/shapes.h"

namespace vexel::host {

namespace {

using namespace blend;

// The destination is the base.
uint32_t Overlay(uint32_t s, uint32_t d) { return d < 128 ? Mul255(s, 2 * d) : Screen(s, 2 * d - 255); }
// The source is the base; the upper branch subtracts 256.
uint32_t HardLight(uint32_t s, uint32_t d) { return s < 128 ? Mul255(d, 2 * s) : Screen(d, 2 * s - 256); }

// The mask is a switch, not a weight: 128 and above takes the source sample whole, 127 and below
// returns the destination unchanged.
void ThresholdBlend(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                    int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  ForEachSample(src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes,
                [](uint32_t s, uint32_t d, uint32_t m) { return m >= 128 ? s : d; });
}

void ThresholdBlend2(int16_t value, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols, int32_t dstRowBytes,
                     int32_t maskRowBytes) {
  // Only the low eight bits count, so -1 and 255 both give 255.
  const uint32_t s = uint8_t(value);
  // With a constant source, the mask takes the first plane's place, so the lambda receives m
  // before d.
  ForEachSample(mask, dst, rows, cols, maskRowBytes, dstRowBytes,
                [&](uint32_t m, uint32_t d) { return m >= 128 ? s : d; });
}

void ReverseBlend(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                  int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  // The mask value is the weight between s and d, so exchanging those two would reverse its
  // effect.
  ForEachSample(src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes,
                [](uint32_t s, uint32_t d, uint32_t m) { return Lerp255(s, d, m); });
}

}  // namespace

VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotThresholdBlend, ThresholdBlend);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotThresholdBlend2, ThresholdBlend2);
// At the split, d = 127 multiplies by 254 and d = 128 screens with 1; d = 255 screens with 255.
VEXEL_HOST_BLEND(kVexelBlendSlotOverlayBlend, OverlayBlend, Masked<Overlay>);
VEXEL_HOST_BLEND(kVexelBlendSlotOverlayBlend2, OverlayBlend2, MaskedConst<Overlay>);
VEXEL_HOST_BLEND(kVexelBlendSlotOverlayBlend3, OverlayBlend3, Whole<Overlay>);
// Not Overlay with its operands swapped: s = 128 screens with 0, and s = 255 reaches only 254.
VEXEL_HOST_BLEND(kVexelBlendSlotHardLightBlend, HardLightBlend, Masked<HardLight>);
VEXEL_HOST_BLEND(kVexelBlendSlotHardLightBlend2, HardLightBlend2, MaskedConst<HardLight>);
VEXEL_HOST_BLEND(kVexelBlendSlotHardLightBlend3, HardLightBlend3, Whole<HardLight>);
VEXEL_HOST_BLEND(kVexelBlendSlotMergeOverlay, MergeOverlay, Merge<Overlay>);
VEXEL_HOST_BLEND(kVexelBlendSlotMergeHardLight, MergeHardLight, Merge<HardLight>);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotReverseBlend, ReverseBlend);

}  // namespace vexel::host
