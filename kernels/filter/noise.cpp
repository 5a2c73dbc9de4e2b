// Adding a prepared field of signed noise values to an 8-bit plane.
#include "kernels/common/row_walker.h"
#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

namespace {

VEXEL_INLINE uint8_t addNoise(uint8_t s, int16_t n) {
  int32_t sum = int32_t(s) + n;
  return static_cast<uint8_t>(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
}

// The sum of a byte and any 16-bit value saturates in signed 16 bits at a
// value that still clamps to the same byte, so every noise value gives the
// full-width result; the saturating pack then clamps to a byte.
VEXEL_INLINE void addNoiseVector(const uint8_t* src, const int16_t* noise, uint8_t* dst) {
  VecU8 s = load<VecU8>(src);
  VecI16 low = addSaturate(bitCast<VecI16>(zipLow(s, zero<VecU8>())), load<VecI16>(noise));
  VecI16 high = addSaturate(bitCast<VecI16>(zipHigh(s, zero<VecU8>())), load<VecI16>(noise + kLanes<VecI16>));
  store(dst, packInOrderU8(low, high));
}

template <int PrefetchBlockBytes>
VEXEL_INLINE void addNoiseRows(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                               int32_t dstRowBytes, const int16_t* noise, const uint16_t* rowOffsets,
                               int32_t firstRowOffset, int32_t noiseStart) {
  if (rows <= 0 || cols <= 0) return;
  for (int32_t y = 0; y < rows; ++y, src += srcRowBytes, dst += dstRowBytes) {
    const int16_t* n = noise + noiseStart + rowOffsets[firstRowOffset + y];
    if (y + 1 < rows)
      for (int32_t b = 0; b < cols && b < 4 * PrefetchBlockBytes; b += PrefetchBlockBytes)
        __builtin_prefetch(src + srcRowBytes + b, 0);
    walkRow<32, 32>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) dst[x] = addNoise(src[x], n[x]);
        },
        [&](int32_t x) {
          for (int32_t k = 0; k < 32; k += kVectorBytes) addNoiseVector(src + x + k, n + x + k, dst + x + k);
        });
  }
}

}  // namespace

void NewAddNoiseRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                     int32_t dstRowBytes, const int16_t* noise, const uint16_t* rowOffsets, int32_t firstRowOffset,
                     int32_t noiseStart) {
  addNoiseRows<32>(src, dst, rows, cols, srcRowBytes, dstRowBytes, noise, rowOffsets, firstRowOffset, noiseStart);
}

// The wide-class form: the same sums, prefetching the next row in 128-byte blocks.
void NewAddNoiseRectG5(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                       int32_t dstRowBytes, const int16_t* noise, const uint16_t* rowOffsets, int32_t firstRowOffset,
                       int32_t noiseStart) {
  addNoiseRows<128>(src, dst, rows, cols, srcRowBytes, dstRowBytes, noise, rowOffsets, firstRowOffset, noiseStart);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewAddNoiseRect), VEXEL_ROUTINE(NewAddNoiseRectG5))

}  // namespace vexel::VEXEL_NS
