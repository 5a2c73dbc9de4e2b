// The argument shapes the 8-bit mode kernels share: masked with a source
// plane, masked with a constant, unmasked, and unmasked with an opacity. Each
// takes a mode `(s, d) -> r`; the masked and merge forms move d towards r by
// the mask (or opacity) over 255.
#pragma once

#include "kernels/blend/blend.h"

namespace vexel::VEXEL_NS::blend {

// The mode's result r is computed from the old destination, then weighted by the mask. With d =
// 100, r = 200 and m = 128 this is (100*127 + 200*128)/255, rounded to 150; m = 0 keeps d.
template <class Mode>
VEXEL_INLINE void maskedRect(Mode mode, const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows,
                             int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  // The walk passes the destination first and then the operands in the order listed, so the source
  // must stay before the mask. Both are byte planes, and swapping them would still compile.
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes, [mode](auto d, auto s, auto m) { return lerp(d, mode(s, d), m); },
      Plane<uint8_t>{src, srcRowBytes}, Plane<uint8_t>{mask, maskRowBytes});
}

// Only the low byte of the value counts.
template <class Mode>
VEXEL_INLINE void maskedConst(Mode mode, int16_t value, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                              int32_t dstRowBytes, int32_t maskRowBytes) {
  // The constant fills the source's place in the lambda, so the formula matches maskedRect; a
  // value of 300 acts as 44.
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes, [mode](auto d, auto s, auto m) { return lerp(d, mode(s, d), m); },
      Constant<uint8_t>(static_cast<uint8_t>(value)), Plane<uint8_t>{mask, maskRowBytes});
}

// One opacity weights the whole plane in place of a mask: 0 keeps d and 255 stores the mode's
// result exactly.
template <class Mode>
VEXEL_INLINE void mergeRect(Mode mode, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                            int32_t srcRowBytes, int32_t dstRowBytes, uint8_t opacity) {
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes, [mode](auto d, auto s, auto k) { return lerp(d, mode(s, d), k); },
      Plane<uint8_t>{src, srcRowBytes}, Constant<uint8_t>(opacity));
}

// BlockBytes comes first because it cannot be deduced from the arguments, while Mode can; callers
// write only the number.
template <int BlockBytes, class Mode>
VEXEL_INLINE void plainRect(Mode mode, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                            int32_t srcRowBytes, int32_t dstRowBytes) {
  // One number sets both walk parameters, which the 16-bit kernels give separately as 16 and 32.
  // The mode's result replaces d with no weighting.
  walkRect<BlockBytes, BlockBytes>(
      dst, rows, cols, dstRowBytes, [mode](auto d, auto s) { return mode(s, d); }, Plane<uint8_t>{src, srcRowBytes});
}

}  // namespace vexel::VEXEL_NS::blend

// One definition per routine, so each routine's name appears where it is defined.
#define VEXEL_MASKED_SOURCE(name, mode)                                                                             \
  void name(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols, int32_t srcRowBytes, \
            int32_t dstRowBytes, int32_t maskRowBytes) {                                                            \
    maskedRect(mode, src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes);                           \
  }
// Macros ignore namespaces, so the file that expands these needs the blend namespace in scope for
// the shape templates to be found.
#define VEXEL_MASKED_CONSTANT(name, mode)                                                                      \
  void name(int16_t value, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols, int32_t dstRowBytes, \
            int32_t maskRowBytes) {                                                                            \
    maskedConst(mode, value, dst, mask, rows, cols, dstRowBytes, maskRowBytes);                                \
  }
// The block size becomes a template argument and must be a compile-time constant.
#define VEXEL_UNMASKED(name, blockBytes, mode)                                                                        \
  void name(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes) { \
    plainRect<blockBytes>(mode, src, dst, rows, cols, srcRowBytes, dstRowBytes);                                      \
  }
// The opacity is already a byte, so it needs no narrowing, unlike the 16-bit value of the constant
// form.
#define VEXEL_MERGE(name, mode)                                                                                     \
  void name(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes, \
            uint8_t opacity) {                                                                                      \
    mergeRect(mode, src, dst, rows, cols, srcRowBytes, dstRowBytes, opacity);                                       \
  }
