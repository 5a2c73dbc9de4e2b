// The host's plain normal-blend routines.
#include "host/blend/formulas.h"
#include "host/host.h"

namespace vexel::host {

namespace {

using namespace blend;

// The mask is the source's weight: 0 keeps the destination, 255 replaces it, and d = 100, s = 200,
// m = 128 gives 150.
void BlendRect(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols, int32_t srcRowBytes,
               int32_t dstRowBytes, int32_t maskRowBytes) {
  ForEachSample(src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes,
                [](uint32_t s, uint32_t d, uint32_t m) { return Lerp255(d, s, m); });
}

void BlendConst(int16_t value, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols, int32_t dstRowBytes,
                int32_t maskRowBytes) {
  // Only the low byte of the 16-bit value counts, so -1 acts as 255 and 256 as 0.
  const uint32_t v = uint8_t(value);
  // The mask travels in the loop's source position, which is why the lambda receives m first and d
  // second.
  ForEachSample(mask, dst, rows, cols, maskRowBytes, dstRowBytes,
                [&](uint32_t m, uint32_t d) { return Lerp255(d, v, m); });
}

// The factor weighs the destination, the reverse of the mask in BlendRect: 255 keeps dst and 0
// copies src.
void BlendFactor(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
                 uint8_t factor) {
  ForEachSample(src, dst, rows, cols, srcRowBytes, dstRowBytes,
                [&](uint32_t s, uint32_t d) { return Lerp255(s, d, factor); });
}

void MergeNormal(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols, int32_t srcRowBytes,
                 int32_t dstRowBytes, int32_t maskRowBytes, uint8_t opacity) {
  // Opacity and mask are first rounded to one 8-bit weight (128 and 128 give 64), then the blend
  // rounds again. Folding both into a single division could change the last bit of a result.
  ForEachSample(src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes,
                [&](uint32_t s, uint32_t d, uint32_t m) { return Lerp255(d, s, Mul255(opacity, m)); });
}

// One pixel at a time along the column steps; each row starts one row stride
// after the previous one.
void StandardBlend8Normal(const Blend8Parameters* p) {
  for (int32_t y = 0; y < p->rows; ++y) {
    for (int32_t x = 0; x < p->cols; ++x) {
      // A null src means the constant srcValue for every pixel. Offsets are widened to intptr_t
      // before multiplying, so large planes do not overflow 32 bits and negative strides work.
      uint32_t s = p->src ? p->src[intptr_t(y) * p->srcRowBytes + intptr_t(x) * p->srcColBytes] : p->srcValue;
      // Without a mask the weight is 255, which leaves opacity alone in charge.
      uint32_t m = p->mask ? p->mask[intptr_t(y) * p->maskRowBytes + intptr_t(x) * p->maskColBytes] : 255;
      // A reference into the plane: the old value is read as the backdrop and then replaced in
      // place.
      uint8_t& d = p->dst[intptr_t(y) * p->dstRowBytes + intptr_t(x) * p->dstColBytes];
      d = Lerp255(d, s, Mul255(p->opacity, m));
    }
  }
}

}  // namespace

VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotBlendRect, BlendRect);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotBlendConst, BlendConst);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotBlendFactor, BlendFactor);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotMergeNormal, MergeNormal);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotStandardBlend8Normal, StandardBlend8Normal);

}  // namespace vexel::host
