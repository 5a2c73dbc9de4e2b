// Half-size copies of 8-bit channels: each 2 x 2 block of source samples
// averaged into one destination sample, with halves rounded upwards.
#include "kernels/common/target.h"
#include "kernels/memory/bytes.h"
#include "vexel/vexel.h"

namespace vexel::VEXEL_NS {

namespace {

constexpr intptr_t V = kVectorBytes;

VEXEL_INLINE uint8_t blockAverage(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  return static_cast<uint8_t>((a + b + c + d + 2) >> 2);
}
VEXEL_INLINE uint8_t pairAverage(uint32_t p, uint32_t q) { return static_cast<uint8_t>((p + q + 1) >> 1); }

// V block averages from 2V bytes of each row: sums of byte pairs in 16-bit
// lanes, whose low bytes are then taken in order.
VEXEL_INLINE VecU8 blockAverages(const uint8_t* a, const uint8_t* b) {
  const VecU16 low = splat<VecU16>(0x00FF), two = splat<VecU16>(2);
  auto pairSums = [&](const uint8_t* p) {
    const VecU16 x = load<VecU16>(p);
    return (x & low) + (x >> 8);
  };
  const VecU16 first = (pairSums(a) + pairSums(b) + two) >> 2;
  const VecU16 second = (pairSums(a + V) + pairSums(b + V) + two) >> 2;
  return unzipEven(bitCast<VecU8>(first), bitCast<VecU8>(second));
}

// One destination row from source rows a and b (the same row for a single
// one), K source columns.
VEXEL_INLINE void downsampleRow(const uint8_t* a, const uint8_t* b, int32_t K, int32_t SC, uint8_t* d, int32_t DC,
                                bool oddColumn) {
  if (K <= 0) return;
  if (oddColumn) {
    d[0] = pairAverage(a[0], b[0]);
    a += SC, b += SC, d += DC, --K;
  }
  const intptr_t pairs = K / 2;
  intptr_t j = 0;
  if (SC == 1 && DC == 1 && pairs >= V) {
    // The last block is taken before any store, so a destination inside
    // the source reads only source samples, as the element loop does.
    const VecU8 last = blockAverages(a + 2 * (pairs - V), b + 2 * (pairs - V));
    for (; j + V <= pairs; j += V) store(d + j, blockAverages(a + 2 * j, b + 2 * j));
    store(d + pairs - V, last);
    j = pairs;
  }
  for (; j < pairs; ++j) {
    const intptr_t x = 2 * j * SC;
    d[j * DC] = blockAverage(a[x], a[x + SC], b[x], b[x + SC]);
  }
  if (K % 2 != 0) d[pairs * DC] = pairAverage(a[intptr_t{K - 1} * SC], b[intptr_t{K - 1} * SC]);
}

}  // namespace

void NewDownSample8(const Pixel8DataDesc* src, const Pixel8DataDesc* dst, int32_t rowPhase, int32_t colPhase) {
  const int32_t R = src->rows, K = src->cols, SR = src->rowBytes, SC = src->colBytes;
  const int32_t DR = dst->rowBytes, DC = dst->colBytes;
  if (R <= 0) return;
  const uint8_t* s = src->data;
  auto* d = const_cast<uint8_t*>(dst->data);
  const bool oddColumn = colPhase == 1;
  int32_t r = 0;
  if (rowPhase == 1) {
    downsampleRow(s, s, K, SC, d, DC, oddColumn);
    s += SR, d += DR, r = 1;
  }
  for (; r + 1 < R; r += 2, s += 2 * intptr_t{SR}, d += DR) downsampleRow(s, s + SR, K, SC, d, DC, oddColumn);
  if (r < R) downsampleRow(s, s, K, SC, d, DC, oddColumn);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewDownSample8))

}  // namespace vexel::VEXEL_NS
