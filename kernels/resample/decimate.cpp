// Vertical decimation: each output row the rounded mean of its own number of
// consecutive source rows, divided by multiplying with floor(2^24 / n).
#include "kernels/common/row_walker.h"
#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

namespace {

// The accumulator table of the long groups holds this many columns.
constexpr int32_t kChunkColumns = 2048;
// Up to 256 rows the sums (with n / 2) fit 16-bit lanes: 255 * 256 + 128 < 65536.
constexpr int32_t kShortGroup = 256;

VEXEL_INLINE uint8_t finish(uint32_t acc, uint32_t reciprocal) {
  return static_cast<uint8_t>((acc * reciprocal) >> 24);
}
VEXEL_INLINE VecU16 finishLanes(VecU16 acc, VecU32 reciprocal) {
  return packLowHalves((widenLow(acc) * reciprocal) >> 24, (widenHigh(acc) * reciprocal) >> 24);
}

void shortGroup(const uint8_t* src, uint8_t* dst, int32_t cols, int32_t n, intptr_t srcRowBytes) {
  const uint32_t half = static_cast<uint32_t>(n / 2), reciprocal = (1u << 24) / static_cast<uint32_t>(n);
  const VecU32 r = splat<VecU32>(reciprocal);
  walkRow<kVectorBytes, kVectorBytes>(
      dst, cols,
      [&](int32_t begin, int32_t end) {
        for (int32_t x = begin; x < end; ++x) {
          uint32_t acc = half;
          for (int32_t k = 0; k < n; ++k) acc += src[k * srcRowBytes + x];
          dst[x] = finish(acc, reciprocal);
        }
      },
      [&](int32_t x) {
        VecU16 low = splat<VecU16>(static_cast<uint16_t>(half)), high = low;
        const uint8_t* s = src + x;
        for (int32_t k = 0; k < n; ++k, s += srcRowBytes) {
          VecU8 v = load<VecU8>(s);
          low = low + widenLow(v);
          high = high + widenHigh(v);
        }
        store(dst + x, packLowBytes(finishLanes(low, r), finishLanes(high, r)));
      });
}

// Long groups: row by row into 32-bit accumulators, a chunk of columns at a
// time. Whole vector blocks keep their lanes in widened order, the rest in
// column order; both sides of the table agree.
void longGroup(const uint8_t* src, uint8_t* dst, int32_t cols, int32_t n, intptr_t srcRowBytes) {
  alignas(64) uint32_t acc[kChunkColumns];
  constexpr int32_t lanes = kLanes<VecU32>;
  const uint32_t half = static_cast<uint32_t>(n / 2), reciprocal = (1u << 24) / static_cast<uint32_t>(n);
  for (int32_t x0 = 0; x0 < cols; x0 += kChunkColumns) {
    int32_t width = cols - x0 < kChunkColumns ? cols - x0 : kChunkColumns;
    int32_t full = width / kVectorBytes * kVectorBytes;
    for (int32_t x = 0; x < width; ++x) acc[x] = half;
    const uint8_t* s = src + x0;
    for (int32_t k = 0; k < n; ++k, s += srcRowBytes) {
      for (int32_t x = 0; x < full; x += kVectorBytes) {
        VecU8 v = load<VecU8>(s + x);
        VecU16 low = widenLow(v), high = widenHigh(v);
        VecU32 parts[4] = {widenLow(low), widenHigh(low), widenLow(high), widenHigh(high)};
        for (int q = 0; q < 4; ++q) store(acc + x + q * lanes, load<VecU32>(acc + x + q * lanes) + parts[q]);
      }
      for (int32_t x = full; x < width; ++x) acc[x] += s[x];
    }
    const VecU32 r = splat<VecU32>(reciprocal);
    uint8_t* d = dst + x0;
    for (int32_t x = 0; x < full; x += kVectorBytes) {
      VecU32 q[4];
      for (int i = 0; i < 4; ++i) q[i] = (load<VecU32>(acc + x + i * lanes) * r) >> 24;
      store(d + x, packLowBytes(packLowHalves(q[0], q[1]), packLowHalves(q[2], q[3])));
    }
    for (int32_t x = full; x < width; ++x) d[x] = finish(acc[x], reciprocal);
  }
}

}  // namespace

void NewDecimateV(const uint8_t* src, uint8_t* dst, int32_t outRows, int32_t cols, const int32_t* counts,
                  int32_t srcRowBytes, int32_t dstRowBytes, void*) {
  if (outRows <= 0 || cols <= 0) return;
  for (int32_t i = 0; i < outRows; ++i, dst += dstRowBytes) {
    int32_t n = counts[i];
    if (n <= 0) continue;
    if (n <= kShortGroup)
      shortGroup(src, dst, cols, n, srcRowBytes);
    else
      longGroup(src, dst, cols, n, srcRowBytes);
    src += static_cast<intptr_t>(n) * srcRowBytes;
  }
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewDecimateV))

}  // namespace vexel::VEXEL_NS
