// Nearest 4-byte pixels. The row and column lanes of the positions stay
// interleaved, so each vector gives its pixels' offsets (in both lanes of a
// pixel) with no deinterleaving. A chunk's offsets are worked out a chunk
// ahead of the copies that read them, and meanwhile touch the source line of
// one pixel in eight and the positions 2 KiB on: the rotated walk leaves the
// hardware prefetcher behind and meets a new page every few pixels, and the
// loop is bound by its instructions, so the position stream needs asking
// for early to overlap them. The copies are single 4-byte loads (the gather
// instruction is slower on the processors this form runs on).
#include "kernels/resample/interpolate/common.h"

namespace vexel::VEXEL_NS::interpolate {

namespace {

constexpr int32_t kNearestChunk = 64;
constexpr int32_t kPixelsPerVector = kLanes<VecI32> / 2;

struct NearestAxes {
  VecI32 bias, scale;
  VecU32 range;
  VecU8 swap;  // exchanges the two lanes of each pixel
};

// True when every pixel of the chunk is in range. Only then are the offsets
// read: a chunk with a pixel out of range goes pixel by pixel (its touches
// may ask for any address).
VEXEL_INLINE bool PrepareNearest(const int32_t* at, int32_t pixels, const NearestAxes& a, int32_t* o,
                                 const uint8_t* src) {
  VecU32 outsideAny = zero<VecU32>();
  for (int32_t k = 0; k < 2 * pixels; k += kLanes<VecI32>) {
    VecI32 d = load<VecI32>(at + k) - a.bias;
    outsideAny = outsideAny | greaterMask(bitCast<VecU32>(d), a.range);
    VecI32 m = (d >> 16) * a.scale;
    store(o + k, m + bitCast<VecI32>(shuffleBytes(bitCast<VecU8>(m), a.swap)));
    if (k % 16 == 0) {
      TouchAt(src, o[k]);
      TouchAt(at + k, 4 * kPositionsAhead);
    }
  }
  return !anyTrue(outsideAny);
}

VEXEL_INLINE void CopyNearest(const int32_t* o, const int32_t* at, int32_t pixels, bool allInside, const uint8_t* src,
                              uint8_t* out, Axis rowAxis, Axis colAxis) {
  if (!allInside) {
    for (int32_t k = 0; k < pixels; ++k) {
      int32_t r, fy, c, fx;
      if (Locate(rowAxis, at[2 * k], r, fy) && Locate(colAxis, at[2 * k + 1], c, fx))
        std::memcpy(out + 4 * k, src + o[2 * k], 4);
    }
    return;
  }
  int32_t k = 0;
  for (; k + 4 <= pixels; k += 4) {
    uint32_t v[4];
    for (int32_t n = 0; n < 4; ++n) std::memcpy(&v[n], src + o[2 * (k + n)], 4);
    std::memcpy(out + 4 * k, v, 16);
  }
  for (; k < pixels; ++k) std::memcpy(out + 4 * k, src + o[2 * k], 4);
}

}  // namespace

void Nearest2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
               int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis) {
  alignas(64) int32_t lanes[3][kLanes<VecI32>];
  alignas(64) uint8_t swap[kVectorBytes];
  for (int32_t k = 0; k < kLanes<VecI32>; ++k) {
    const bool row = k % 2 == 0;
    lanes[0][k] = row ? rowAxis.bias : colAxis.bias;
    lanes[1][k] = row ? srcRowBytes : 4;
    lanes[2][k] = row ? rowAxis.range : colAxis.range;
  }
  for (int32_t b = 0; b < kVectorBytes; ++b) swap[b] = static_cast<uint8_t>((b & ~7) | ((b + 4) & 7));
  const NearestAxes axes = {load<VecI32>(lanes[0]), load<VecI32>(lanes[1]), bitCast<VecU32>(load<VecI32>(lanes[2])),
                            load<VecU8>(swap)};
  const int32_t vectorCols = cols - cols % kPixelsPerVector;
  alignas(64) int32_t offsets[2][2 * kNearestChunk];
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols * 2;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    bool allInside[2] = {false, false};
    if (vectorCols > 0)
      allInside[0] = PrepareNearest(at, vectorCols < kNearestChunk ? vectorCols : kNearestChunk, axes, offsets[0], src);
    for (int32_t c0 = 0, cur = 0; c0 < vectorCols; c0 += kNearestChunk, cur ^= 1) {
      const int32_t next = c0 + kNearestChunk;
      if (next < vectorCols) {
        const int32_t n = vectorCols - next < kNearestChunk ? vectorCols - next : kNearestChunk;
        allInside[cur ^ 1] = PrepareNearest(at + 2 * next, n, axes, offsets[cur ^ 1], src);
      }
      const int32_t n = vectorCols - c0 < kNearestChunk ? vectorCols - c0 : kNearestChunk;
      CopyNearest(offsets[cur], at + 2 * c0, n, allInside[cur], src, out + 4 * c0, rowAxis, colAxis);
    }
    Pixels2D<4>(at, src, out, vectorCols, cols, 4, srcRowBytes, 4, 4, rowAxis, colAxis, false);
  }
}

}  // namespace vexel::VEXEL_NS::interpolate
