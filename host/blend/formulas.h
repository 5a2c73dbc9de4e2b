// The host's plain blend arithmetic, written from the definitions and
// nothing else: these routines are what the extension's kernels are held to.
#pragma once

#include <cstdint>

namespace vexel::host::blend {

inline uint32_t Round255(uint32_t x) {
  uint32_t t = x + 128;
  return (t + (t >> 8)) >> 8;
}
inline uint8_t Mul255(uint32_t a, uint32_t b) { return static_cast<uint8_t>(Round255(a * b)); }
inline uint8_t Lerp255(uint32_t a, uint32_t b, uint32_t w) {
  return static_cast<uint8_t>(Round255(a * (255 - w) + b * w));
}
inline uint8_t Screen(uint32_t a, uint32_t b) { return static_cast<uint8_t>(a + b - Mul255(a, b)); }
// 255 when n >= d (also d = 0), else 255n/d rounded half up.
inline uint8_t DivTable(uint32_t n, uint32_t d) { return static_cast<uint8_t>(n >= d ? 255 : (510 * n + d) / (2 * d)); }
// 16-bit product, 32768 full intensity: (a*b + 16384) >> 15, low 16 bits.
inline uint16_t Product15(uint16_t a, uint16_t b) { return static_cast<uint16_t>((uint32_t(a) * b + 16384) >> 15); }

// Element loops over the argument shapes: dst[x] = f(...) for every sample.
template <class F>
void ForEachSample(uint8_t* dst, int32_t rows, int32_t cols, int32_t dstRowBytes, F f) {
  for (int32_t y = 0; y < rows; ++y, dst += dstRowBytes)
    for (int32_t x = 0; x < cols; ++x) dst[x] = static_cast<uint8_t>(f(dst[x]));
}
template <class F>
void ForEachSample(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                   int32_t dstRowBytes, F f) {
  for (int32_t y = 0; y < rows; ++y, src += srcRowBytes, dst += dstRowBytes)
    for (int32_t x = 0; x < cols; ++x) dst[x] = static_cast<uint8_t>(f(src[x], dst[x]));
}
template <class F>
void ForEachSample(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                   int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes, F f) {
  for (int32_t y = 0; y < rows; ++y, src += srcRowBytes, dst += dstRowBytes, mask += maskRowBytes)
    for (int32_t x = 0; x < cols; ++x) dst[x] = static_cast<uint8_t>(f(src[x], dst[x], mask[x]));
}
template <class F>
void ForEachSample(const uint8_t* a, const uint8_t* b, uint8_t* dst, int32_t rows, int32_t cols, int32_t aRowBytes,
                   int32_t bRowBytes, int32_t dstRowBytes, F f) {
  for (int32_t y = 0; y < rows; ++y, a += aRowBytes, b += bRowBytes, dst += dstRowBytes)
    for (int32_t x = 0; x < cols; ++x) dst[x] = static_cast<uint8_t>(f(a[x], b[x]));
}

}  // namespace vexel::host::blend
