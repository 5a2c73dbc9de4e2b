// Blending of 16-bit planes: samples 0..32768, 32768 full intensity.
//
// Each routine clears the lowest bit of every stride; the destination is
// aligned to 16 bytes by the head and the body takes 16 samples per step.
// No cache hints: the touches ahead measured slower than none here.
#include "kernels/blend/blend.h"

namespace vexel::VEXEL_NS {

using namespace blend;

namespace {

template <class Mode>
VEXEL_INLINE void deepRect(Mode mode, const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols,
                           int32_t srcRowBytes, int32_t dstRowBytes) {
  walkRect<16, 32>(dst, rows, cols, evenStride(dstRowBytes), mode, Plane<uint16_t>{src, evenStride(srcRowBytes)});
}

}  // namespace

// (s*m + d*(32768 - m) + 16384) >> 15.
void NewBlendRectDeep(const uint16_t* src, uint16_t* dst, const uint16_t* mask, int32_t rows, int32_t cols,
                      int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  walkRect<16, 32>(
      dst, rows, cols, evenStride(dstRowBytes), [](auto d, auto s, auto m) { return blend15(d, s, m); },
      Plane<uint16_t>{src, evenStride(srcRowBytes)}, Plane<uint16_t>{mask, evenStride(maskRowBytes)});
}

// P(d, opacity).
void NewAdjustOpacityDeep(uint16_t* dst, int32_t rows, int32_t cols, int32_t dstRowBytes, uint16_t opacity) {
  walkRect<16, 32>(
      dst, rows, cols, evenStride(dstRowBytes), [](auto d, auto k) { return product15(d, k); },
      Constant<uint16_t>(opacity));
}

void NewMultiplyRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                         int32_t dstRowBytes) {
  deepRect([](auto d, auto s) { return product15(s, d); }, src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

void NewScreenRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                       int32_t dstRowBytes) {
  deepRect([](auto d, auto s) { return screen15(s, d); }, src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

void NewMinimumRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                        int32_t dstRowBytes) {
  deepRect([](auto d, auto s) { return least(s, d); }, src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

void NewMaximumRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                        int32_t dstRowBytes) {
  deepRect([](auto d, auto s) { return most(s, d); }, src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewAdjustOpacityDeep), VEXEL_ROUTINE(NewMultiplyRectDeep),
                        VEXEL_ROUTINE(NewMinimumRectDeep), VEXEL_ROUTINE(NewBlendRectDeep),
                        VEXEL_ROUTINE(NewMaximumRectDeep), VEXEL_ROUTINE(NewScreenRectDeep))

}  // namespace vexel::VEXEL_NS
