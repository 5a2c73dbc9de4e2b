// Sampling an 8-bit image at 16.16 positions, nearest or bilinear, in one or
// two dimensions, one channel per call (with the whole-pixel shortcut for
// interleaved 3- and 4-byte pixels) or several channels per call.
#include "kernels/common/arithmetic.h"
#include "kernels/resample/resample.h"

namespace vexel::VEXEL_NS {

namespace {

// Position X is in range when 0 <= X - bias <= range; its index is d >> 16
// and its bilinear fraction (d >> 8) & 255. Both in wrapping 32-bit arithmetic.
struct Axis {
  int32_t bias, range;
};
VEXEL_INLINE Axis MakeAxis(int32_t lo, int32_t hi, bool bilinear) {
  uint32_t bias = static_cast<uint32_t>(lo) * 65536u + (bilinear ? 128u : 32768u);
  uint32_t range = (static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo) - 1u) * 65536u;
  return {static_cast<int32_t>(bias), static_cast<int32_t>(range)};
}
VEXEL_INLINE bool Locate(Axis axis, int32_t position, int32_t& index, int32_t& fraction) {
  int32_t d = static_cast<int32_t>(static_cast<uint32_t>(position) - static_cast<uint32_t>(axis.bias));
  if (d < 0 || d > axis.range) return false;
  index = d >> 16;
  fraction = (d >> 8) & 255;
  return true;
}

// One pixel's channels; s addresses sample (r, c), channel 0. A fraction of
// 0 takes the sample itself and reads nothing beyond it.
template <int Channels>
VEXEL_INLINE void Pixel(const uint8_t* s, intptr_t rowBytes, intptr_t colStep, int32_t fy, int32_t fx, bool bilinear,
                        uint8_t* d, int32_t channels) {
  const int32_t n = Channels > 0 ? Channels : channels;
  for (int32_t ch = 0; ch < n; ++ch) {
    const uint8_t* p = s + ch;
    uint32_t m = p[0];
    if (bilinear) {
      if (fx != 0) m = Lerp255(p[0], p[colStep], static_cast<uint32_t>(fx));
      if (fy != 0) {
        const uint8_t* q = p + rowBytes;
        uint32_t l = fx != 0 ? Lerp255(q[0], q[colStep], static_cast<uint32_t>(fx)) : q[0];
        m = Lerp255(m, l, static_cast<uint32_t>(fy));
      }
    }
    d[ch] = static_cast<uint8_t>(m);
  }
}

// Pixel by pixel (the tails of the vector loops); Channels 0 takes
// `channels` at run time.
template <int Channels>
void Loop1D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t channels,
            int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, Axis axis, bool bilinear,
            int32_t firstColumn = 0) {
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* row = src + static_cast<intptr_t>(i) * srcRowBytes;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols;
    for (int32_t j = firstColumn; j < cols; ++j) {
      int32_t c, f;
      if (!Locate(axis, at[j], c, f)) continue;
      Pixel<Channels>(row + static_cast<intptr_t>(c) * srcColStep, 0, srcColStep, 0, f, bilinear,
                      out + static_cast<intptr_t>(j) * dstColStep, channels);
    }
  }
}

template <int Channels>
VEXEL_INLINE void Pixels2D(const int32_t* at, const uint8_t* src, uint8_t* out, int32_t begin, int32_t end,
                           int32_t channels, int32_t srcRowBytes, int32_t srcColStep, int32_t dstColStep, Axis rowAxis,
                           Axis colAxis, bool bilinear) {
  for (int32_t j = begin; j < end; ++j) {
    int32_t r, fy, c, fx;
    if (!Locate(rowAxis, at[2 * j], r, fy) || !Locate(colAxis, at[2 * j + 1], c, fx)) continue;
    Pixel<Channels>(src + static_cast<intptr_t>(r) * srcRowBytes + static_cast<intptr_t>(c) * srcColStep, srcRowBytes,
                    srcColStep, fy, fx, bilinear, out + static_cast<intptr_t>(j) * dstColStep, channels);
  }
}

// ---- 3- and 4-byte pixels, kLanes<VecI32> pixels per step: one gathered 32-bit
// lane per neighbour, mixed in 16-bit lanes with the fraction of each pixel
// spread over its four channels; pixels out of range keep their bytes.

constexpr int32_t kPixels = kLanes<VecI32>;

// Each pixel's fraction in the four 16-bit lanes of its channels, matching
// widenLow / widenHigh of the gathered pixels.
VEXEL_INLINE void SpreadFraction(VecI32 f, VecU16& low, VecU16& high) {
  VecU32 pair = bitCast<VecU32>(f | (f << 16));
  low = bitCast<VecU16>(interleaveLow(pair, pair));
  high = bitCast<VecU16>(interleaveHigh(pair, pair));
}

VEXEL_INLINE VecU8 Mix(VecU8 a, VecU8 b, VecU16 fLow, VecU16 fHigh) {
  return packLowBytes(lerp255Lanes(widenLow(a), widenLow(b), fLow), lerp255Lanes(widenHigh(a), widenHigh(b), fHigh));
}

VEXEL_INLINE VecU32 OutOfRange(VecI32 d, Axis axis) {
  return greaterMask(bitCast<VecU32>(d), splat<VecU32>(static_cast<uint32_t>(axis.range)));
}

VEXEL_INLINE void StoreInRange(uint8_t* out, VecU8 value, VecU32 outside) {
  if (anyTrue(outside)) value = select(bitCast<VecU8>(outside), load<VecU8>(out), value);
  store(out, value);
}

// A pixel's bytes as one 32-bit lane. Three-byte pixels are read with the
// byte after them (the next pixel's first), except in the last column,
// where the load ends at the pixel instead and is shifted down.
template <int Bytes>
VEXEL_INLINE VecU8 FetchPixels(const uint8_t* src, VecI32 offset, VecI32 column, VecI32 lastColumn) {
  if constexpr (Bytes == 4) {
    return bitCast<VecU8>(gatherU32(src, offset));
  } else {
    VecI32 last = equalMask(column, lastColumn);
    VecU32 v = gatherU32(src, offset + last);
    return bitCast<VecU8>(select(bitCast<VecU32>(last), v >> 8, v));
  }
}

// ---- pixel pairs: the neighbours (c, c + 1) of a row in one 8-byte load,
// mixed as byte pairs (lerp255Pairs).

// Each 8-byte half: pixel c's channels interleaved with pixel c + 1's.
alignas(32) constexpr uint8_t kPairOrder4[32] = {0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                                 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15};
alignas(32) constexpr uint8_t kPairOrder3[32] = {0, 3, 1, 4, 2, 5, 6, 7, 8, 11, 9, 12, 10, 13, 14, 15,
                                                 0, 3, 1, 4, 2, 5, 6, 7, 8, 11, 9, 12, 10, 13, 14, 15};

// The weight pairs (255 - f, f) of each pixel over the four 16-bit lanes of
// its channels, for the pixels that loadHalfGroups(offsets) (first) and
// loadHalfGroups(offsets + 2) (second) read with offsets in pixel order.
VEXEL_INLINE void PairWeights(VecI32 f, VecU8& first, VecU8& second) {
  VecU32 u = bitCast<VecU32>((f << 8) | (splat<VecI32>(255) - f));
  u = u | (u << 16);
  first = bitCast<VecU8>(interleaveLow(u, u));
  second = bitCast<VecU8>(interleaveHigh(u, u));
}

// Each pixel's channels (4-byte lanes' worth) in 16-bit lanes.
template <int Bytes>
VEXEL_INLINE VecU16 MixPairs(VecU8 pairs, VecU8 weights) {
  return lerp255Pairs(weights, shuffleBytes(pairs, load<VecU8>(Bytes == 4 ? kPairOrder4 : kPairOrder3)));
}

// The largest offset d whose pair (d >> 16, + 1) lies within the axis:
// (last - 1) + 255/256. In-range offsets above it have the same index and
// fraction, or are the last sample exactly, which the pair before it with
// the full weight 255 on its second sample gives exactly. So a pair and its
// weight are d clamped to this limit (two or more samples).
VEXEL_INLINE int32_t PairLimit(Axis axis) { return axis.range - 256; }

// Each 16-byte group's four 3-byte pixels packed into its first 12 bytes.
alignas(32) constexpr uint8_t kPackThree[32] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15,
                                                0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15, 15, 15, 15};

template <int Bytes>
VEXEL_INLINE void StorePixels(uint8_t* out, VecU8 value, VecU32 outside) {
  if constexpr (Bytes == 4) {
    StoreInRange(out, value, outside);
  } else if (!anyTrue(outside)) {
    alignas(64) uint8_t packed[kVectorBytes];
    store(packed, shuffleBytes(value, load<VecU8>(kPackThree)));
    for (int32_t g = 0; g < kVectorBytes / 16; ++g) std::memcpy(out + 12 * g, packed + 16 * g, 12);
  } else {
    alignas(64) uint32_t values[kPixels], skip[kPixels];
    store(values, value);
    store(skip, outside);
    for (int32_t k = 0; k < kPixels; ++k)
      if (skip[k] == 0) std::memcpy(out + 3 * k, &values[k], 3);
  }
}

// The source pixels of a rotation or warp are not a walk the hardware
// prefetcher follows: asks for the pairs of rows that the first and last
// pixels kAhead pixels on will read (clamped into the plane, two or more
// rows) while this step computes.
constexpr int32_t kAhead = 64;
// The positions are read 2 KiB ahead too: the loops are bound by their
// instructions, and the hardware prefetcher alone keeps too few lines of
// the stream in flight to overlap them.
constexpr int32_t kPositionsAhead = 512;

// A touch `bytes` from base by integer arithmetic: the address may lie
// outside the arrays (a prefetch never faults), and is never formed as a
// pointer into them.
VEXEL_INLINE void TouchAt(const void* base, intptr_t bytes) {
  touch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(bytes)));
}

template <int Bytes>
VEXEL_INLINE void TouchAhead2D(const int32_t* at, int32_t j, int32_t cols, const uint8_t* src, int32_t srcRowBytes,
                               Axis rowAxis, Axis colAxis) {
  const uint32_t rowLimit = static_cast<uint32_t>(PairLimit(rowAxis));
  const uint32_t colLimit = static_cast<uint32_t>(colAxis.range);
  for (int32_t n = 0; n < 2; ++n) {
    int32_t k = j + kAhead + n * (kPixels - 1);
    k = k < cols ? k : cols - 1;
    uint32_t dr = static_cast<uint32_t>(at[2 * k]) - static_cast<uint32_t>(rowAxis.bias);
    uint32_t dc = static_cast<uint32_t>(at[2 * k + 1]) - static_cast<uint32_t>(colAxis.bias);
    dr = dr < rowLimit ? dr : rowLimit;
    dc = dc < colLimit ? dc : colLimit;
    const uint8_t* p = src + static_cast<intptr_t>(dr >> 16) * srcRowBytes + static_cast<intptr_t>(dc >> 16) * Bytes;
    touch(p);
    touch(p + srcRowBytes);
  }
}

// Bilinear whole pixels, two or more rows and enough columns for pairs: as
// the byte pairs below, each step's offsets and weights a step ahead.
template <int Bytes>
struct PixelPairStep {
  alignas(64) int32_t at[kPixels];
  VecU8 w0, w1;
  VecU16 fyLow, fyHigh;
  VecU32 outside;
  bool single;  // 3-byte pixels: a pair ends in the last column
};

struct PairAxes {
  VecI32 rowBias, colBias, rowStep, rowLimit, colLimit, lastPair;
  Axis rowAxis, colAxis;
};

template <int Bytes>
VEXEL_INLINE void PreparePixelPairs(const int32_t* at, const PairAxes& a, PixelPairStep<Bytes>& step) {
  TouchAt(at, 4 * kPositionsAhead);
  VecI32 rp, cp;
  deinterleavePairs(at, rp, cp);
  VecI32 dr = rp - a.rowBias, dc = cp - a.colBias;
  VecU32 outside = OutOfRange(dr, a.rowAxis) | OutOfRange(dc, a.colAxis);
  step.outside = outside;
  // Positions out of range read pixel (0, 0).
  VecI32 r = minimum(andNot(dr, bitCast<VecI32>(outside)), a.rowLimit);
  VecI32 d = minimum(andNot(dc, bitCast<VecI32>(outside)), a.colLimit);
  if constexpr (Bytes == 3) step.single = anyTrue(equalMask(d >> 16, a.lastPair));
  storeOffsets(step.at, (r >> 16) * a.rowStep + (d >> 16) * splat<VecI32>(Bytes));
  PairWeights((d >> 8) & splat<VecI32>(255), step.w0, step.w1);
  SpreadFraction((r >> 8) & splat<VecI32>(255), step.fyLow, step.fyHigh);
}

// A 3-byte pair ending in the last column would read two bytes past it:
// those steps go pixel by pixel.
template <int Bytes>
VEXEL_INLINE void FinishPixelPairs(const PixelPairStep<Bytes>& step, const int32_t* at, const uint8_t* src,
                                   const uint8_t* below, uint8_t* out, int32_t srcRowBytes, Axis rowAxis,
                                   Axis colAxis) {
  if (allTrue(step.outside)) return;
  if (Bytes == 3 && step.single)
    return Pixels2D<Bytes>(at, src, out, 0, kPixels, Bytes, srcRowBytes, Bytes, Bytes, rowAxis, colAxis, true);
  VecU16 v0 = lerp255Lanes(MixPairs<Bytes>(loadHalfGroups(src, step.at), step.w0),
                           MixPairs<Bytes>(loadHalfGroups(below, step.at), step.w0), step.fyLow);
  VecU16 v1 = lerp255Lanes(MixPairs<Bytes>(loadHalfGroups(src, step.at + 2), step.w1),
                           MixPairs<Bytes>(loadHalfGroups(below, step.at + 2), step.w1), step.fyHigh);
  StorePixels<Bytes>(out, packSaturateU8(bitCast<VecI16>(v0), bitCast<VecI16>(v1)), step.outside);
}

template <int Bytes>
void PixelPairs2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                  int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis) {
  const PairAxes axes = {splat<VecI32>(rowAxis.bias),
                         splat<VecI32>(colAxis.bias),
                         splat<VecI32>(srcRowBytes),
                         splat<VecI32>(PairLimit(rowAxis)),
                         splat<VecI32>(PairLimit(colAxis)),
                         splat<VecI32>((colAxis.range >> 16) - 1),
                         rowAxis,
                         colAxis};
  const uint8_t* below = src + srcRowBytes;
  const int32_t steps = cols / kPixels;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols * 2;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    PixelPairStep<Bytes> even = {}, odd = {};
    if (steps > 0) PreparePixelPairs<Bytes>(at, axes, even);
    for (int32_t k = 0; k < steps; k += 2) {
      const int32_t j = k * kPixels;
      TouchAhead2D<Bytes>(at, j, cols, src, srcRowBytes, rowAxis, colAxis);
      if (k + 1 < steps) PreparePixelPairs<Bytes>(at + 2 * (j + kPixels), axes, odd);
      FinishPixelPairs<Bytes>(even, at + 2 * j, src, below, out + Bytes * j, srcRowBytes, rowAxis, colAxis);
      if (k + 1 >= steps) break;
      TouchAhead2D<Bytes>(at, j + kPixels, cols, src, srcRowBytes, rowAxis, colAxis);
      if (k + 2 < steps) PreparePixelPairs<Bytes>(at + 2 * (j + 2 * kPixels), axes, even);
      FinishPixelPairs<Bytes>(odd, at + 2 * (j + kPixels), src, below, out + Bytes * (j + kPixels), srcRowBytes,
                              rowAxis, colAxis);
    }
    Pixels2D<Bytes>(at, src, out, steps * kPixels, cols, Bytes, srcRowBytes, Bytes, Bytes, rowAxis, colAxis, true);
  }
}

// Nearest 4-byte pixels. The row and column lanes of the positions stay
// interleaved, so each vector gives its pixels' offsets (in both lanes of a
// pixel) with no deinterleaving. A chunk's offsets are worked out a chunk
// ahead of the copies that read them, and meanwhile touch the source line of
// one pixel in eight and the positions 2 KiB on: the rotated walk leaves the
// hardware prefetcher behind and meets a new page every few pixels, and the
// loop is bound by its instructions, so the position stream needs asking
// for early to overlap them. The copies are single 4-byte loads (the gather
// instruction is slower on the processors this form runs on).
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

template <int Bytes>
void WholePixels2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                   int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis, bool bilinear) {
  // Pairs of 3-byte pixels need a third column, for the two bytes an 8-byte
  // load reads beyond the pair.
  if (bilinear && colAxis.range >= (Bytes == 4 ? 65536 : 2 * 65536) && rowAxis.range >= 65536)
    return PixelPairs2D<Bytes>(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis);
  if (Bytes == 4 && !bilinear)
    return Nearest2D(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis);
  const VecI32 rowBias = splat<VecI32>(rowAxis.bias), colBias = splat<VecI32>(colAxis.bias);
  const VecI32 rowStep = splat<VecI32>(srcRowBytes), lastColumn = splat<VecI32>(colAxis.range >> 16);
  // Three-byte pixels need a second column to read towards.
  const int32_t vectorCols = Bytes == 3 && colAxis.range < 65536 ? 0 : cols;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols * 2;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    int32_t j = 0;
    for (; j + kPixels <= vectorCols; j += kPixels) {
      VecI32 rp, cp;
      deinterleavePairs(at + 2 * j, rp, cp);
      VecI32 dr = rp - rowBias, dc = cp - colBias;
      VecU32 outside = OutOfRange(dr, rowAxis) | OutOfRange(dc, colAxis);
      if (allTrue(outside)) continue;
      VecI32 keep = bitCast<VecI32>(outside) ^ splat<VecI32>(-1);
      VecI32 c = (dc >> 16) & keep;
      VecU8 value;
      if (bilinear) {
        VecI32 fy = (dr >> 8) & splat<VecI32>(255) & keep, fx = (dc >> 8) & splat<VecI32>(255) & keep;
        VecI32 top = ((dr >> 16) * rowStep) & keep;
        VecI32 bottom = top + andNot(rowStep, equalMask(fy, zero<VecI32>()));
        VecI32 next = c + andNot(splat<VecI32>(1), equalMask(fx, zero<VecI32>()));
        VecI32 left = c * splat<VecI32>(Bytes), right = next * splat<VecI32>(Bytes);
        VecU8 s00 = FetchPixels<Bytes>(src, top + left, c, lastColumn);
        VecU8 s01 = FetchPixels<Bytes>(src, top + right, next, lastColumn);
        VecU8 s10 = FetchPixels<Bytes>(src, bottom + left, c, lastColumn);
        VecU8 s11 = FetchPixels<Bytes>(src, bottom + right, next, lastColumn);
        VecU16 fxLow, fxHigh, fyLow, fyHigh;
        SpreadFraction(fx, fxLow, fxHigh);
        SpreadFraction(fy, fyLow, fyHigh);
        value = Mix(Mix(s00, s01, fxLow, fxHigh), Mix(s10, s11, fxLow, fxHigh), fyLow, fyHigh);
      } else {
        VecI32 top = ((dr >> 16) * rowStep) & keep;
        value = FetchPixels<Bytes>(src, top + c * splat<VecI32>(Bytes), c, lastColumn);
      }
      StorePixels<Bytes>(out + Bytes * j, value, outside);
    }
    Pixels2D<Bytes>(at, src, out, j, cols, Bytes, srcRowBytes, Bytes, Bytes, rowAxis, colAxis, bilinear);
  }
}

template <int Bytes>
void WholePixels1D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                   int32_t srcRowBytes, int32_t dstRowBytes, Axis axis, bool bilinear) {
  const VecI32 bias = splat<VecI32>(axis.bias), lastColumn = splat<VecI32>(axis.range >> 16);
  // Three-byte pixels need a second column to read towards; so do pairs.
  const bool pairs = axis.range >= 65536;
  const VecI32 limit = splat<VecI32>(PairLimit(axis));
  const int32_t vectorCols = Bytes == 3 && !pairs ? 0 : cols;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols;
    const uint8_t* row = src + static_cast<intptr_t>(i) * srcRowBytes;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    int32_t j = 0;
    for (; j + kPixels <= vectorCols; j += kPixels) {
      VecI32 d = load<VecI32>(at + j) - bias;
      VecU32 outside = OutOfRange(d, axis);
      if (allTrue(outside)) continue;
      VecI32 keep = bitCast<VecI32>(outside) ^ splat<VecI32>(-1);
      VecI32 c = (d >> 16) & keep;
      VecU8 value;
      if (Bytes == 4 && bilinear && pairs) {
        // Pixels (c, c + 1) in one load.
        VecI32 p = minimum(d & keep, limit);
        alignas(64) int32_t pairAt[kPixels];
        storeOffsets(pairAt, (p >> 16) << 2);
        VecU8 w0, w1;
        PairWeights((p >> 8) & splat<VecI32>(255), w0, w1);
        value = packSaturateU8(bitCast<VecI16>(MixPairs<4>(loadHalfGroups(row, pairAt), w0)),
                               bitCast<VecI16>(MixPairs<4>(loadHalfGroups(row, pairAt + 2), w1)));
      } else if (bilinear) {
        VecI32 fx = (d >> 8) & splat<VecI32>(255) & keep;
        VecI32 next = c + andNot(splat<VecI32>(1), equalMask(fx, zero<VecI32>()));
        VecU16 fxLow, fxHigh;
        SpreadFraction(fx, fxLow, fxHigh);
        value = Mix(FetchPixels<Bytes>(row, c * splat<VecI32>(Bytes), c, lastColumn),
                    FetchPixels<Bytes>(row, next * splat<VecI32>(Bytes), next, lastColumn), fxLow, fxHigh);
      } else {
        value = FetchPixels<Bytes>(row, c * splat<VecI32>(Bytes), c, lastColumn);
      }
      StorePixels<Bytes>(out + Bytes * j, value, outside);
    }
    if (j < cols) Loop1D<Bytes>(at, row, out, 1, cols, Bytes, 0, Bytes, 0, Bytes, axis, bilinear, j);
  }
}

// ---- one channel at any steps, kLanes<VecI32> pixels per step: bytes
// gathered one lane each and mixed in 32-bit lanes; results written back
// one byte at a time for the pixels in range.

VEXEL_INLINE void ScatterInRange(uint8_t* out, intptr_t dstColStep, VecU32 value, VecU32 outside) {
  alignas(64) uint32_t values[kPixels], skip[kPixels];
  store(values, value);
  store(skip, outside);
  for (int32_t k = 0; k < kPixels; ++k)
    if (skip[k] == 0) out[k * dstColStep] = static_cast<uint8_t>(values[k]);
}

// Bilinear, one channel of adjacent samples, two or more rows and columns:
// the byte pairs (c, c + 1) of rows r and r + 1 by single 16-bit loads,
// mixed as the pixel pairs above, 2 * kPixels pixels per step.
constexpr int32_t kPairStep = 2 * kPixels;

// A step's offsets, weights and out-of-range lanes, worked out one step
// ahead of its loads so that they overlap the step before.
struct BytePairStep {
  alignas(64) int32_t at[kPairStep];
  VecU8 weights;
  VecU16 fy;
  VecU32 outside[2];
};

struct BytePairAxes {
  VecI32 rowBias, colBias, rowStep, rowLimit, colLimit;
  Axis rowAxis, colAxis;
};

VEXEL_INLINE void PrepareBytePairs(const int32_t* at, const BytePairAxes& a, BytePairStep& step) {
  TouchAt(at, 4 * kPositionsAhead);
  TouchAt(at, 4 * kPositionsAhead + 64);
  VecI32 weight[2], fy[2];
  for (int32_t h = 0; h < 2; ++h) {
    VecI32 rp, cp;
    deinterleavePairs(at + 2 * h * kPixels, rp, cp);
    VecI32 dr = rp - a.rowBias, dc = cp - a.colBias;
    VecU32 outside = OutOfRange(dr, a.rowAxis) | OutOfRange(dc, a.colAxis);
    step.outside[h] = outside;
    // Positions out of range read sample (0, 0).
    VecI32 r = minimum(andNot(dr, bitCast<VecI32>(outside)), a.rowLimit);
    VecI32 d = minimum(andNot(dc, bitCast<VecI32>(outside)), a.colLimit);
    weight[h] = (d >> 8) & splat<VecI32>(255);
    fy[h] = (r >> 8) & splat<VecI32>(255);
    storeOffsets(step.at + h * kPixels, (r >> 16) * a.rowStep + (d >> 16));
  }
  VecU16 fx = packInOrderU16(weight[0], weight[1]);
  step.weights = bitCast<VecU8>((fx << 8) | (fx ^ splat<VecU16>(255)));
  step.fy = packInOrderU16(fy[0], fy[1]);
}

VEXEL_INLINE void FinishBytePairs(const BytePairStep& step, const uint8_t* src, const uint8_t* below, uint8_t* out,
                                  int32_t dstColStep) {
  if (allTrue(step.outside[0] & step.outside[1])) return;
  VecU16 top, bottom;
  loadLanesU16x2(src, below, step.at, top, bottom);
  VecU16 value = lerp255Lanes(lerp255Pairs(step.weights, bitCast<VecU8>(top)),
                              lerp255Pairs(step.weights, bitCast<VecU8>(bottom)), step.fy);
  if (dstColStep == 1 && !anyTrue(step.outside[0] | step.outside[1])) {
    storeLowBytes(out, value);
  } else {
    alignas(64) uint16_t values[kPairStep];
    alignas(64) uint32_t skip[kPairStep];
    store(values, value);
    store(skip, step.outside[0]);
    store(skip + kPixels, step.outside[1]);
    for (int32_t k = 0; k < kPairStep; ++k)
      if (skip[k] == 0) out[static_cast<intptr_t>(k) * dstColStep] = static_cast<uint8_t>(values[k]);
  }
}

void BytePairs2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                 int32_t srcRowBytes, int32_t dstRowBytes, int32_t dstColStep, Axis rowAxis, Axis colAxis) {
  const BytePairAxes axes = {splat<VecI32>(rowAxis.bias),
                             splat<VecI32>(colAxis.bias),
                             splat<VecI32>(srcRowBytes),
                             splat<VecI32>(PairLimit(rowAxis)),
                             splat<VecI32>(PairLimit(colAxis)),
                             rowAxis,
                             colAxis};
  const uint8_t* below = src + srcRowBytes;
  const int32_t steps = cols / kPairStep;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols * 2;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    BytePairStep even = {}, odd = {};
    if (steps > 0) PrepareBytePairs(at, axes, even);
    for (int32_t k = 0; k < steps; k += 2) {
      const intptr_t j = static_cast<intptr_t>(k) * kPairStep;
      if (k + 1 < steps) PrepareBytePairs(at + 2 * (j + kPairStep), axes, odd);
      FinishBytePairs(even, src, below, out + j * dstColStep, dstColStep);
      if (k + 1 >= steps) break;
      if (k + 2 < steps) PrepareBytePairs(at + 2 * (j + 2 * kPairStep), axes, even);
      FinishBytePairs(odd, src, below, out + (j + kPairStep) * dstColStep, dstColStep);
    }
    Pixels2D<1>(at, src, out, steps * kPairStep, cols, 1, srcRowBytes, 1, dstColStep, rowAxis, colAxis, true);
  }
}

void Single2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
              int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, Axis rowAxis,
              Axis colAxis, bool bilinear) {
  const VecI32 rowBias = splat<VecI32>(rowAxis.bias), colBias = splat<VecI32>(colAxis.bias);
  const VecI32 rowStep = splat<VecI32>(srcRowBytes), colStep = splat<VecI32>(srcColStep);
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols * 2;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    int32_t j = 0;
    for (; j + kPixels <= cols; j += kPixels) {
      VecI32 rp, cp;
      deinterleavePairs(at + 2 * j, rp, cp);
      VecI32 dr = rp - rowBias, dc = cp - colBias;
      VecU32 outside = OutOfRange(dr, rowAxis) | OutOfRange(dc, colAxis);
      if (allTrue(outside)) continue;
      VecI32 keep = bitCast<VecI32>(outside) ^ splat<VecI32>(-1);
      VecI32 offset = ((dr >> 16) * rowStep + (dc >> 16) * colStep) & keep;
      VecU32 value;
      if (bilinear) {
        VecI32 fy = (dr >> 8) & splat<VecI32>(255) & keep, fx = (dc >> 8) & splat<VecI32>(255) & keep;
        VecI32 dx = andNot(colStep, equalMask(fx, zero<VecI32>()));
        VecI32 dy = andNot(rowStep, equalMask(fy, zero<VecI32>()));
        VecU32 fxu = bitCast<VecU32>(fx), fyu = bitCast<VecU32>(fy);
        VecU32 m = lerp255Lanes(gatherU8(src, offset), gatherU8(src, offset + dx), fxu);
        VecU32 l = lerp255Lanes(gatherU8(src, offset + dy), gatherU8(src, offset + dy + dx), fxu);
        value = lerp255Lanes(m, l, fyu);
      } else {
        value = gatherU8(src, offset);
      }
      ScatterInRange(out + static_cast<intptr_t>(j) * dstColStep, dstColStep, value, outside);
    }
    Pixels2D<1>(at, src, out, j, cols, 1, srcRowBytes, srcColStep, dstColStep, rowAxis, colAxis, bilinear);
  }
}

// Adjacent samples of two or more columns are read as byte pairs.
void OneChannel2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                  int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, Axis rowAxis,
                  Axis colAxis, bool bilinear) {
  if (bilinear && srcColStep == 1 && colAxis.range >= 65536 && rowAxis.range >= 65536)
    return BytePairs2D(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, dstColStep, rowAxis, colAxis);
  Single2D(positions, src, dst, rows, cols, srcRowBytes, srcColStep, dstRowBytes, dstColStep, rowAxis, colAxis,
           bilinear);
}

void Single1D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
              int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, Axis axis,
              bool bilinear) {
  const VecI32 bias = splat<VecI32>(axis.bias), colStep = splat<VecI32>(srcColStep);
  const bool adjacent = srcColStep == 1 && axis.range >= 65536;
  const VecI32 lastPair = splat<VecI32>((axis.range >> 16) - 1);
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* at = positions + static_cast<intptr_t>(i) * cols;
    const uint8_t* row = src + static_cast<intptr_t>(i) * srcRowBytes;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    int32_t j = 0;
    for (; j + kPixels <= cols; j += kPixels) {
      VecI32 d = load<VecI32>(at + j) - bias;
      VecU32 outside = OutOfRange(d, axis);
      if (allTrue(outside)) continue;
      VecI32 keep = bitCast<VecI32>(outside) ^ splat<VecI32>(-1);
      VecI32 offset = ((d >> 16) * colStep) & keep;
      VecU32 value;
      if (bilinear && adjacent) {
        VecI32 fx = (d >> 8) & splat<VecI32>(255) & keep;
        VecI32 c = (d >> 16) & keep, first = minimum(c, lastPair);
        VecU32 weight = bitCast<VecU32>(select(equalMask(c, first), fx, splat<VecI32>(255)));
        VecU32 pair = gatherU16(row, first);
        value = lerp255Lanes(pair & splat<VecU32>(255), pair >> 8, weight);
      } else if (bilinear) {
        VecI32 fx = (d >> 8) & splat<VecI32>(255) & keep;
        VecI32 dx = andNot(colStep, equalMask(fx, zero<VecI32>()));
        value = lerp255Lanes(gatherU8(row, offset), gatherU8(row, offset + dx), bitCast<VecU32>(fx));
      } else {
        value = gatherU8(row, offset);
      }
      ScatterInRange(out + static_cast<intptr_t>(j) * dstColStep, dstColStep, value, outside);
    }
    if (j < cols) Loop1D<1>(at, row, out, 1, cols, 1, 0, srcColStep, 0, dstColStep, axis, bilinear, j);
  }
}

// The whole-pixel kernels: all n channels of each pixel, src and dst at channel 0.
void DoInterp1DNoPin3Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                          int32_t srcRowBytes, int32_t dstRowBytes, Axis axis, bool bilinear) {
  WholePixels1D<3>(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
}
void DoInterp1DNoPin4Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                          int32_t srcRowBytes, int32_t dstRowBytes, Axis axis, bool bilinear) {
  WholePixels1D<4>(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
}
void DoInterp2DNoPin3Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                          int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis, bool bilinear) {
  WholePixels2D<3>(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
}
void DoInterp2DNoPin4Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                          int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis, bool bilinear) {
  WholePixels2D<4>(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
}

// Nothing can be in range when a dimension has no sample.
VEXEL_INLINE bool Empty(int32_t rows, int32_t cols, Axis axis) { return rows <= 0 || cols <= 0 || axis.range < 0; }

// The whole-pixel shortcut: true when this call is a later channel of the
// layout the last whole-pixel call of this thread computed (it then does
// nothing, and the last channel's call forgets the layout); otherwise the
// call records itself and the caller computes every channel.
bool LaterChannel(InterpolationState& state, const uint8_t* src, const uint8_t* dst, int32_t n) {
  if (state.lastChannels == n) {
    uintptr_t ds = reinterpret_cast<uintptr_t>(src) - reinterpret_cast<uintptr_t>(state.lastSrc);
    uintptr_t dd = reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(state.lastDst);
    const uintptr_t last = static_cast<uintptr_t>(n - 1);
    if (ds <= last && dd <= last) {
      if (ds == last || dd == last) state = {0, nullptr, nullptr};
      return true;
    }
  }
  state = {n, src, dst};
  return false;
}

void Whole1D(int32_t n, const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
             int32_t srcRowBytes, int32_t dstRowBytes, Axis axis, bool bilinear) {
  if (Empty(rows, cols, axis)) return;
  if (n == 3)
    DoInterp1DNoPin3Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
  else
    DoInterp1DNoPin4Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
}

void Whole2D(int32_t n, const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
             int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis, bool bilinear) {
  if (Empty(rows, cols, rowAxis) || colAxis.range < 0) return;
  if (n == 3)
    DoInterp2DNoPin3Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
  else
    DoInterp2DNoPin4Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
}

}  // namespace

void NewInterpolate1DNoPin(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                           int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, int32_t lo,
                           int32_t hi, int16_t interpolate) {
  const bool bilinear = interpolate != 0;
  const Axis axis = MakeAxis(lo, hi, bilinear);
  if (srcColStep == dstColStep && (srcColStep == 3 || srcColStep == 4)) {
    if (LaterChannel(gInterpolation1DState, src, dst, srcColStep)) return;
    return Whole1D(srcColStep, positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
  }
  if (Empty(rows, cols, axis)) return;
  Single1D(positions, src, dst, rows, cols, srcRowBytes, srcColStep, dstRowBytes, dstColStep, axis, bilinear);
}

void NewInterpolate2DNoPin(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                           int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep,
                           int32_t rowLo, int32_t rowHi, int32_t colLo, int32_t colHi, int16_t interpolate) {
  const bool bilinear = interpolate != 0;
  const Axis rowAxis = MakeAxis(rowLo, rowHi, bilinear), colAxis = MakeAxis(colLo, colHi, bilinear);
  if (srcColStep == dstColStep && (srcColStep == 3 || srcColStep == 4)) {
    if (LaterChannel(gInterpolation2DState, src, dst, srcColStep)) return;
    return Whole2D(srcColStep, positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
  }
  if (Empty(rows, cols, rowAxis) || colAxis.range < 0) return;
  OneChannel2D(positions, src, dst, rows, cols, srcRowBytes, srcColStep, dstRowBytes, dstColStep, rowAxis, colAxis,
               bilinear);
}

void NewInterpolate1DMulti(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                           int32_t channels, int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes,
                           int32_t dstColStep, int32_t lo, int32_t hi, int16_t interpolate) {
  const bool bilinear = interpolate != 0;
  const Axis axis = MakeAxis(lo, hi, bilinear);
  if (channels <= 0 || Empty(rows, cols, axis)) return;
  if ((channels == 3 || channels == 4) && srcColStep == channels && dstColStep == channels)
    return Whole1D(channels, positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
  // Any other count: one channel after another (each pixel's channels are independent).
  for (int32_t ch = 0; ch < channels; ++ch)
    Single1D(positions, src + ch, dst + ch, rows, cols, srcRowBytes, srcColStep, dstRowBytes, dstColStep, axis,
             bilinear);
}

void NewInterpolate2DMulti(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                           int32_t channels, int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes,
                           int32_t dstColStep, int32_t rowLo, int32_t rowHi, int32_t colLo, int32_t colHi,
                           int16_t interpolate) {
  const bool bilinear = interpolate != 0;
  const Axis rowAxis = MakeAxis(rowLo, rowHi, bilinear), colAxis = MakeAxis(colLo, colHi, bilinear);
  if (channels <= 0 || Empty(rows, cols, rowAxis) || colAxis.range < 0) return;
  if ((channels == 3 || channels == 4) && srcColStep == channels && dstColStep == channels)
    return Whole2D(channels, positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
  for (int32_t ch = 0; ch < channels; ++ch)
    OneChannel2D(positions, src + ch, dst + ch, rows, cols, srcRowBytes, srcColStep, dstRowBytes, dstColStep, rowAxis,
                 colAxis, bilinear);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewInterpolate1DNoPin), VEXEL_ROUTINE(NewInterpolate2DNoPin),
                        VEXEL_ROUTINE(NewInterpolate1DMulti), VEXEL_ROUTINE(NewInterpolate2DMulti))

}  // namespace vexel::VEXEL_NS
