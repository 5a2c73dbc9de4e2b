// What the interpolation paths share: the axes of 16.16 positions, the
// pixel-by-pixel form every vector path ends its rows with, the loads,
// mixes and stores of whole 3- and 4-byte pixels and of pixel pairs, the
// touches ahead, and each path's entry point (one file each beside this one;
// kernels/resample/interpolate.cpp chooses among them).
#pragma once

#include <cstring>

#include "kernels/common/arithmetic.h"

namespace vexel::VEXEL_NS::interpolate {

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

// A row's vector steps with each step's offsets and weights worked out one
// step ahead of its loads, so that they overlap the step before: for step k,
// `ahead(k)` (touches for the steps further on), `prepare(k + 1, next)`, then
// `finish(k, current)`. The callbacks are meant to be inlined (always_inline):
// a step kept in memory between them costs more than the step itself.
template <class Step, class Ahead, class Prepare, class Finish>
VEXEL_INLINE void StepsAhead(int32_t steps, Ahead&& ahead, Prepare&& prepare, Finish&& finish) {
  Step even = {}, odd = {};
  if (steps > 0) prepare(0, even);
  for (int32_t k = 0; k < steps; k += 2) {
    ahead(k);
    if (k + 1 < steps) prepare(k + 1, odd);
    finish(k, even);
    if (k + 1 >= steps) break;
    ahead(k + 1);
    if (k + 2 < steps) prepare(k + 2, even);
    finish(k + 1, odd);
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

// ---- the paths

// Whole 3- and 4-byte pixels, one gathered lane a pixel (whole_pixels.cpp).
template <int Bytes>
void WholePixels1D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                   int32_t srcRowBytes, int32_t dstRowBytes, Axis axis, bool bilinear);
template <int Bytes>
void WholePixels2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                   int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis, bool bilinear);
// Bilinear whole pixels as pixel pairs (pixel_pairs.cpp): two or more rows,
// and two or more columns for 4-byte pixels, three for 3-byte ones.
template <int Bytes>
void PixelPairs2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                  int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis);
// Nearest 4-byte pixels (nearest.cpp).
void Nearest2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
               int32_t srcRowBytes, int32_t dstRowBytes, Axis rowAxis, Axis colAxis);
// One channel at any steps (single.cpp).
void Single1D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
              int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, Axis axis,
              bool bilinear);
void Single2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
              int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, Axis rowAxis,
              Axis colAxis, bool bilinear);
// Bilinear, one channel of adjacent samples, as byte pairs (byte_pairs.cpp):
// two or more rows and columns.
void BytePairs2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                 int32_t srcRowBytes, int32_t dstRowBytes, int32_t dstColStep, Axis rowAxis, Axis colAxis);

}  // namespace vexel::VEXEL_NS::interpolate
