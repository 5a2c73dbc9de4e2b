// The host's plain 16-bit blend routines: samples 0..32768, 32768 full
// intensity; every stride has its lowest bit cleared.
#include <algorithm>

#include "host/blend/formulas.h"
#include "host/host.h"

namespace vexel::host {

namespace {

using namespace blend;

// Strides count bytes, hence the step through a byte pointer. Clearing the lowest bit keeps rows
// on whole samples and rounds down: 101 becomes 100, and -101 becomes -102.
uint16_t* Advance(uint16_t* p, int32_t stride) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(p) + (stride & ~1));
}
const uint16_t* Advance(const uint16_t* p, int32_t stride) {
  return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(p) + (stride & ~1));
}

// Reads each destination sample before overwriting it, so f sees the old value. Its result is cut
// to 16 bits, and zero or negative rows or cols do nothing.
template <class F>
void ForEachDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                 int32_t dstRowBytes, F f) {
  for (int32_t y = 0; y < rows; ++y, src = Advance(src, srcRowBytes), dst = Advance(dst, dstRowBytes))
    for (int32_t x = 0; x < cols; ++x) dst[x] = static_cast<uint16_t>(f(src[x], dst[x]));
}

void BlendRectDeep(const uint16_t* src, uint16_t* dst, const uint16_t* mask, int32_t rows, int32_t cols,
                   int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      uint32_t s = src[x], d = dst[x], m = mask[x];
      // The weights add up to 32768, so the sum peaks at 2^30 plus the rounding half and fits 32
      // bits. With s = 32768, d = 0 and m = 16384 the result is 16384; m = 32768 returns s
      // exactly. A mask above 32768 would wrap the subtraction.
      dst[x] = static_cast<uint16_t>((s * m + d * (32768 - m) + 16384) >> 15);
    }
    src = Advance(src, srcRowBytes);
    dst = Advance(dst, dstRowBytes);
    mask = Advance(mask, maskRowBytes);
  }
}

// Works in place without a mask, scaling each sample by opacity on the same scale, where 32768
// stands for full.
void AdjustOpacityDeep(uint16_t* dst, int32_t rows, int32_t cols, int32_t dstRowBytes, uint16_t opacity) {
  for (int32_t y = 0; y < rows; ++y, dst = Advance(dst, dstRowBytes))
    for (int32_t x = 0; x < cols; ++x) dst[x] = Product15(dst[x], opacity);
}

void MultiplyRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                      int32_t dstRowBytes) {
  ForEachDeep(src, dst, rows, cols, srcRowBytes, dstRowBytes, [](uint16_t s, uint16_t d) { return Product15(s, d); });
}

void ScreenRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                    int32_t dstRowBytes) {
  // Multiplies the complements and complements the product. This relies on samples not exceeding
  // 32768, or a complement would go negative.
  ForEachDeep(src, dst, rows, cols, srcRowBytes, dstRowBytes,
              [](uint16_t s, uint16_t d) { return 32768 - Product15(32768 - s, 32768 - d); });
}

void MinimumRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                     int32_t dstRowBytes) {
  // Both lambda parameters are uint16_t because std::min needs matching types.
  ForEachDeep(src, dst, rows, cols, srcRowBytes, dstRowBytes, [](uint16_t s, uint16_t d) { return std::min(s, d); });
}

void MaximumRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                     int32_t dstRowBytes) {
  ForEachDeep(src, dst, rows, cols, srcRowBytes, dstRowBytes, [](uint16_t s, uint16_t d) { return std::max(s, d); });
}

}  // namespace

VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotAdjustOpacityDeep, AdjustOpacityDeep);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotMultiplyRectDeep, MultiplyRectDeep);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotMinimumRectDeep, MinimumRectDeep);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotBlendRectDeep, BlendRectDeep);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotMaximumRectDeep, MaximumRectDeep);
VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotScreenRectDeep, ScreenRectDeep);

}  // namespace vexel::host
