// The transparency detectors: the exact Sobel edge magnitude of one plane,
// or the largest of three planes' magnitudes, over a cleared destination.
#include <cmath>

#include "frame/globals.h"
#include "kernels/common/row_walker.h"
#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

namespace {

using SetRectFn = void(uint8_t*, int32_t, int32_t, int32_t, uint8_t);

// min(255, floor(sqrt(gx^2 + gy^2))). In single precision the sum (at most
// 2 080 800) is exact and the rounded root never reaches the next integer,
// so truncating it gives the exact floor.
VEXEL_INLINE uint8_t Magnitude(const uint8_t* s, intptr_t stride) {
  // Reads the eight neighbours of s, so every source plane needs one readable pixel beyond the
  // rectangle on all four sides.
  const uint8_t* a = s - stride;
  const uint8_t* b = s + stride;
  // Each gradient lies within -1020 to 1020. A right column of 10s beside zeros gives gx = 10 + 20
  // + 10 = 40, gy = 10 - 10 = 0 and the result 40; a column of 100s gives 400, stored as 255.
  int32_t gx = (a[1] + 2 * s[1] + b[1]) - (a[-1] + 2 * s[-1] + b[-1]);
  int32_t gy = (b[-1] + 2 * b[0] + b[1]) - (a[-1] + 2 * a[0] + a[1]);
  int32_t root = static_cast<int32_t>(static_cast<float>(std::sqrt(static_cast<double>(gx * gx + gy * gy))));
  return static_cast<uint8_t>(root > 255 ? 255 : root);
}

VEXEL_INLINE VecI16 wide(const uint8_t* p, bool high) {
  VecU8 v = load<VecU8>(p);
  return bitCast<VecI16>(high ? widenHigh(v) : widenLow(v));
}

// Interleaving puts gx and gy of a pixel side by side, so multiplying the pairs by themselves and
// adding gives gx * gx + gy * gy in one 32-bit lane.
VEXEL_INLINE VecI32 rootLanes(VecI16 gx, VecI16 gy, bool high) {
  VecI16 pairs = high ? interleaveHigh(gx, gy) : interleaveLow(gx, gy);
  return truncateToInt(squareRoot(toFloat(mulAddPairs(pairs, pairs))));
}

// The magnitudes of kVectorBytes pixels from x, in order.
VEXEL_INLINE VecU8 magnitudeBlock(const uint8_t* s, intptr_t stride, int32_t x) {
  const uint8_t* a = s - stride + x;
  const uint8_t* m = s + x;
  const uint8_t* b = s + stride + x;
  VecI16 half[2];
  for (int h = 0; h < 2; ++h) {
    bool high = h == 1;
    VecI16 al = wide(a - 1, high), ac = wide(a, high), ar = wide(a + 1, high);
    VecI16 ml = wide(m - 1, high), mr = wide(m + 1, high);
    VecI16 bl = wide(b - 1, high), bc = wide(b, high), br = wide(b + 1, high);
    // The weights sum to 4 on each side, so no intermediate exceeds 4 * 255 = 1020 and 16-bit
    // lanes cannot overflow.
    VecI16 gx = (ar + (mr << 1) + br) - (al + (ml << 1) + bl);
    VecI16 gy = (bl + (bc << 1) + br) - (al + (ac << 1) + ar);
    // Roots reach at most 1442, so this pack leaves them unchanged; the clamp to 255 comes from
    // the byte pack below.
    half[h] = packSaturateI16(rootLanes(gx, gy, false), rootLanes(gx, gy, true));
  }
  return packSaturateU8(half[0], half[1]);
}

// dst = max(dst, magnitude of each plane), all planes in one pass.
void SobelMaxRect(const uint8_t* const* planes, int32_t count, uint8_t* dst, int32_t rows, int32_t cols,
                  int32_t srcRowBytes, int32_t dstRowBytes) {
  if (rows <= 0 || cols <= 0) return;
  for (int32_t y = 0; y < rows; ++y, dst += dstRowBytes) {
    // Widened before the multiply, so that a large plane's offset does not overflow 32 bits.
    const intptr_t offset = static_cast<intptr_t>(y) * srcRowBytes;
    // Row y + 1 will read row y + 2 as its lower neighbour, the only one of its three rows not yet
    // read here; the last row has no successor to prepare for.
    if (y + 1 < rows)
      for (int32_t p = 0; p < count; ++p) touch(planes[p] + offset + 2 * static_cast<intptr_t>(srcRowBytes));
    // Both callbacks compute the same values, so where the row is split does not affect the
    // result.
    walkRow<kVectorBytes, kVectorBytes>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) {
            uint8_t best = dst[x];
            for (int32_t p = 0; p < count; ++p) {
              uint8_t v = Magnitude(planes[p] + offset + x, srcRowBytes);
              if (v > best) best = v;
            }
            dst[x] = best;
          }
        },
        [&](int32_t x) {
          VecU8 best = load<VecU8>(dst + x);
          for (int32_t p = 0; p < count; ++p) best = maximum(best, magnitudeBlock(planes[p] + offset, srcRowBytes, x));
          store(dst + x, best);
        });
  }
}

// SobelMaxRect only ever raises dst, so old contents above a magnitude would survive without this
// fill.
void clearRect(uint8_t* dst, int32_t rows, int32_t cols, int32_t dstRowBytes) {
  SuiteRoutine<SetRectFn>(theGlobalData.memoSuite, kVexelMemorySlotSetRect)(dst, rows, cols, dstRowBytes, 0);
}

}  // namespace

void NewDetectGrayTransparency(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                               int32_t dstRowBytes) {
  // The clear comes before any source read, so dst must not overlap src.
  clearRect(dst, rows, cols, dstRowBytes);
  SobelMaxRect(&src, 1, dst, rows, cols, srcRowBytes, dstRowBytes);
}

void NewDetectColorTransparency(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* dst, int32_t rows,
                                int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes) {
  clearRect(dst, rows, cols, dstRowBytes);
  // Magnitudes of 10, 40 and 25 at one pixel leave 40 in dst; the order of the planes does not
  // matter.
  const uint8_t* planes[3] = {a, b, c};
  SobelMaxRect(planes, 3, dst, rows, cols, srcRowBytes, dstRowBytes);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewDetectGrayTransparency), VEXEL_ROUTINE(NewDetectColorTransparency))

}  // namespace vexel::VEXEL_NS
