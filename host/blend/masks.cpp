// The host's plain mask and matte routines.
#include <algorithm>

#include "host/blend/formulas.h"
#include "host/host.h"

namespace vexel::host {

namespace {

using namespace blend;

// b becomes the union, then a its share of it, sample by sample.
void CrossMasks(uint8_t* a, uint8_t* b, int32_t rows, int32_t cols, int32_t aRowBytes, int32_t bRowBytes) {
  // At 128 and 128 the union is 192 and a's share becomes 255 * 128 / 192 = 170. Where both masks
  // are 0 the union is 0 too, and DivTable's n >= d case stores 255 in a, not 0.
  for (int32_t y = 0; y < rows; ++y, a += aRowBytes, b += bRowBytes) {
    for (int32_t x = 0; x < cols; ++x) {
      // The old a[x] is held in av because the share is taken from it after b[x] has already been
      // overwritten by the union.
      uint32_t av = a[x], u = Screen(av, b[x]);
      b[x] = static_cast<uint8_t>(u);
      a[x] = DivTable(av, u);
    }
  }
}

// The counterpart of CrossMasks with b in front: a's share is only what it adds to b. At 128 and
// 128 the union is 192, a adds 64, and a becomes 85.
void CrossMasksBehind(uint8_t* a, uint8_t* b, int32_t rows, int32_t cols, int32_t aRowBytes, int32_t bRowBytes) {
  for (int32_t y = 0; y < rows; ++y, a += aRowBytes, b += bRowBytes) {
    for (int32_t x = 0; x < cols; ++x) {
      uint32_t bv = b[x], u = Screen(a[x], bv);
      b[x] = static_cast<uint8_t>(u);
      // Screen never returns less than either input, so u - bv cannot wrap below zero.
      a[x] = DivTable(u - bv, u);
    }
  }
}

// Divides the source by the mask and ignores the old destination. A source at or above its mask
// saturates at 255, and so does any source where the mask is 0. For s = 64 and m = 128 the
// quotient 127.5 rounds up to 128.
void DeBlackMat(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols, int32_t srcRowBytes,
                int32_t dstRowBytes, int32_t maskRowBytes) {
  ForEachSample(src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes,
                [](uint32_t s, uint32_t, uint32_t m) { return DivTable(s, m); });
}

// Fades the source to 0 as the mask falls: s = 128 under m = 128 gives 64, which DeBlackMat turns
// back into 128.
void ApplyBlackMat(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                   int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  ForEachSample(src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes,
                [](uint32_t s, uint32_t, uint32_t m) { return Lerp255(0, s, m); });
}

// Mask 0 gives 255 and mask 255 gives the source unchanged; s = 0 under m = 128 gives 127.
void ApplyWhiteMat(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                   int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  ForEachSample(src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes,
                [](uint32_t s, uint32_t, uint32_t m) { return Lerp255(255, s, m); });
}

// Like the two above with 128 as the backdrop, so a source of 128 stays 128 under every mask
// value.
void ApplyGrayMat(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                  int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  ForEachSample(src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes,
                [](uint32_t s, uint32_t, uint32_t m) { return Lerp255(128, s, m); });
}

void CombineMasks(const uint8_t* a, const uint8_t* b, uint8_t* dst, int32_t rows, int32_t cols, int32_t aRowBytes,
                  int32_t bRowBytes, int32_t dstRowBytes, uint8_t invertA, uint8_t invertB, uint8_t invertResult) {
  // Any non-zero flag inverts. With all three set this is the union of the masks: 128 and 128
  // become 127 and 127, their product 63, and the result 192, the same as Screen.
  ForEachSample(a, b, dst, rows, cols, aRowBytes, bRowBytes, dstRowBytes, [&](uint32_t av, uint32_t bv) {
    uint32_t r = Mul255(invertA ? 255 - av : av, invertB ? 255 - bv : bv);
    return invertResult ? 255 - r : r;
  });
}

void OverlapRect(const uint8_t* a, const uint8_t* b, uint8_t* dst, int32_t rows, int32_t cols, int32_t aRowBytes,
                 int32_t bRowBytes, int32_t dstRowBytes) {
  // Moves from the smaller value towards the product by the difference of the two. Equal values
  // come back unchanged, and 64 with 192 goes from 64 towards 48 by 128/255, giving 56.
  ForEachSample(a, b, dst, rows, cols, aRowBytes, bRowBytes, dstRowBytes, [](uint32_t av, uint32_t bv) {
    uint32_t lo = std::min(av, bv), hi = std::max(av, bv);
    return Lerp255(lo, Mul255(av, bv), hi - lo);
  });
}

}  // namespace

VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotCrossMasks, CrossMasks);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotDeBlackMat, DeBlackMat);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotApplyBlackMat, ApplyBlackMat);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotApplyWhiteMat, ApplyWhiteMat);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotApplyGrayMat, ApplyGrayMat);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotCrossMasksBehind, CrossMasksBehind);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotCombineMasks, CombineMasks);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotOverlapRect, OverlapRect);

}  // namespace vexel::host
