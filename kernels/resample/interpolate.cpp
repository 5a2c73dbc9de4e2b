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
VEXEL_INLINE bool Locate(const Axis& axis, int32_t position, int32_t& index, int32_t& fraction) {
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

// The pixel-by-pixel loops; Channels 0 takes `channels` at run time. One
// dimension is two with a single row of rows and no row fraction.
template <int Channels>
void Loop1D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t channels,
            int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, const Axis& axis,
            bool bilinear, int32_t firstColumn = 0) {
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
                           int32_t channels, int32_t srcRowBytes, int32_t srcColStep, int32_t dstColStep,
                           const Axis& rowAxis, const Axis& colAxis, bool bilinear) {
  for (int32_t j = begin; j < end; ++j) {
    int32_t r, fy, c, fx;
    if (!Locate(rowAxis, at[2 * j], r, fy) || !Locate(colAxis, at[2 * j + 1], c, fx)) continue;
    Pixel<Channels>(src + static_cast<intptr_t>(r) * srcRowBytes + static_cast<intptr_t>(c) * srcColStep, srcRowBytes,
                    srcColStep, fy, fx, bilinear, out + static_cast<intptr_t>(j) * dstColStep, channels);
  }
}

template <int Channels>
void Loop2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t channels,
            int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, const Axis& rowAxis,
            const Axis& colAxis, bool bilinear) {
  for (int32_t i = 0; i < rows; ++i)
    Pixels2D<Channels>(positions + static_cast<intptr_t>(i) * cols * 2, src,
                       dst + static_cast<intptr_t>(i) * dstRowBytes, 0, cols, channels, srcRowBytes, srcColStep,
                       dstColStep, rowAxis, colAxis, bilinear);
}

// ---- 4-byte pixels, kLanes<VecI32> pixels per step: one gathered 32-bit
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

VEXEL_INLINE VecU32 OutOfRange(VecI32 d, const Axis& axis) {
  return greaterMask(bitCast<VecU32>(d), splat<VecU32>(static_cast<uint32_t>(axis.range)));
}

VEXEL_INLINE void StoreInRange(uint8_t* out, VecU8 value, VecU32 outside) {
  if (anyTrue(outside)) value = select(bitCast<VecU8>(outside), load<VecU8>(out), value);
  store(out, value);
}

void Whole2D4Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                  int32_t srcRowBytes, int32_t dstRowBytes, const Axis& rowAxis, const Axis& colAxis, bool bilinear) {
  const VecI32 rowBias = splat<VecI32>(rowAxis.bias), colBias = splat<VecI32>(colAxis.bias);
  const VecI32 rowStep = splat<VecI32>(srcRowBytes);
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
      VecI32 offset = ((dr >> 16) * rowStep + ((dc >> 16) << 2)) & keep;
      VecU8 value;
      if (bilinear) {
        VecI32 fy = (dr >> 8) & splat<VecI32>(255) & keep, fx = (dc >> 8) & splat<VecI32>(255) & keep;
        VecI32 dx = andNot(splat<VecI32>(4), equalMask(fx, zero<VecI32>()));
        VecI32 dy = andNot(rowStep, equalMask(fy, zero<VecI32>()));
        VecU8 s00 = bitCast<VecU8>(gatherU32(src, offset)), s01 = bitCast<VecU8>(gatherU32(src, offset + dx));
        VecU8 s10 = bitCast<VecU8>(gatherU32(src, offset + dy)), s11 = bitCast<VecU8>(gatherU32(src, offset + dy + dx));
        VecU16 fxLow, fxHigh, fyLow, fyHigh;
        SpreadFraction(fx, fxLow, fxHigh);
        SpreadFraction(fy, fyLow, fyHigh);
        value = Mix(Mix(s00, s01, fxLow, fxHigh), Mix(s10, s11, fxLow, fxHigh), fyLow, fyHigh);
      } else {
        value = bitCast<VecU8>(gatherU32(src, offset));
      }
      StoreInRange(out + 4 * j, value, outside);
    }
    Pixels2D<4>(at, src, out, j, cols, 4, srcRowBytes, 4, 4, rowAxis, colAxis, bilinear);
  }
}

void Whole1D4Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                  int32_t srcRowBytes, int32_t dstRowBytes, const Axis& axis, bool bilinear) {
  const VecI32 bias = splat<VecI32>(axis.bias);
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
      VecI32 offset = ((d >> 16) << 2) & keep;
      VecU8 value;
      if (bilinear) {
        VecI32 fx = (d >> 8) & splat<VecI32>(255) & keep;
        VecI32 dx = andNot(splat<VecI32>(4), equalMask(fx, zero<VecI32>()));
        VecU16 fxLow, fxHigh;
        SpreadFraction(fx, fxLow, fxHigh);
        value = Mix(bitCast<VecU8>(gatherU32(row, offset)), bitCast<VecU8>(gatherU32(row, offset + dx)), fxLow, fxHigh);
      } else {
        value = bitCast<VecU8>(gatherU32(row, offset));
      }
      StoreInRange(out + 4 * j, value, outside);
    }
    if (j < cols) {
      // The tail: the same loop over the remaining pixels of this row.
      Loop1D<4>(at, row, out, 1, cols, 4, 0, 4, 0, 4, axis, bilinear, j);
    }
  }
}

// ---- one channel at any steps, kLanes<VecI32> pixels per step: bytes
// gathered one lane each and mixed in 32-bit lanes; results written back
// one byte at a time for the pixels in range.

VEXEL_INLINE VecU32 Lerp32(VecU32 a, VecU32 b, VecU32 f) {
  VecU32 t = a * (splat<VecU32>(255) - f) + b * f + splat<VecU32>(128);
  return (t + (t >> 8)) >> 8;
}

VEXEL_INLINE void ScatterInRange(uint8_t* out, intptr_t dstColStep, VecU32 value, VecU32 outside) {
  alignas(64) uint32_t values[kPixels], skip[kPixels];
  store(values, value);
  store(skip, outside);
  for (int32_t k = 0; k < kPixels; ++k)
    if (skip[k] == 0) out[k * dstColStep] = static_cast<uint8_t>(values[k]);
}

void Single2D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
              int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, const Axis& rowAxis,
              const Axis& colAxis, bool bilinear) {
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
        VecU32 m = Lerp32(gatherU8(src, offset), gatherU8(src, offset + dx), fxu);
        VecU32 l = Lerp32(gatherU8(src, offset + dy), gatherU8(src, offset + dy + dx), fxu);
        value = Lerp32(m, l, fyu);
      } else {
        value = gatherU8(src, offset);
      }
      ScatterInRange(out + static_cast<intptr_t>(j) * dstColStep, dstColStep, value, outside);
    }
    Pixels2D<1>(at, src, out, j, cols, 1, srcRowBytes, srcColStep, dstColStep, rowAxis, colAxis, bilinear);
  }
}

void Single1D(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
              int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep, const Axis& axis,
              bool bilinear) {
  const VecI32 bias = splat<VecI32>(axis.bias), colStep = splat<VecI32>(srcColStep);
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
      if (bilinear) {
        VecI32 fx = (d >> 8) & splat<VecI32>(255) & keep;
        VecI32 dx = andNot(colStep, equalMask(fx, zero<VecI32>()));
        value = Lerp32(gatherU8(row, offset), gatherU8(row, offset + dx), bitCast<VecU32>(fx));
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
                          int32_t srcRowBytes, int32_t dstRowBytes, const Axis& axis, bool bilinear) {
  Loop1D<3>(positions, src, dst, rows, cols, 3, srcRowBytes, 3, dstRowBytes, 3, axis, bilinear);
}
void DoInterp1DNoPin4Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                          int32_t srcRowBytes, int32_t dstRowBytes, const Axis& axis, bool bilinear) {
  Whole1D4Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
}
void DoInterp2DNoPin3Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                          int32_t srcRowBytes, int32_t dstRowBytes, const Axis& rowAxis, const Axis& colAxis,
                          bool bilinear) {
  Loop2D<3>(positions, src, dst, rows, cols, 3, srcRowBytes, 3, dstRowBytes, 3, rowAxis, colAxis, bilinear);
}
void DoInterp2DNoPin4Byte(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                          int32_t srcRowBytes, int32_t dstRowBytes, const Axis& rowAxis, const Axis& colAxis,
                          bool bilinear) {
  Whole2D4Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
}

// Nothing can be in range when a dimension has no sample.
VEXEL_INLINE bool Empty(int32_t rows, int32_t cols, const Axis& axis) { return rows <= 0 || cols <= 0 || axis.range < 0; }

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
             int32_t srcRowBytes, int32_t dstRowBytes, const Axis& axis, bool bilinear) {
  if (Empty(rows, cols, axis)) return;
  if (n == 3) DoInterp1DNoPin3Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
  else DoInterp1DNoPin4Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, axis, bilinear);
}

void Whole2D(int32_t n, const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
             int32_t srcRowBytes, int32_t dstRowBytes, const Axis& rowAxis, const Axis& colAxis, bool bilinear) {
  if (Empty(rows, cols, rowAxis) || colAxis.range < 0) return;
  if (n == 3) DoInterp2DNoPin3Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
  else DoInterp2DNoPin4Byte(positions, src, dst, rows, cols, srcRowBytes, dstRowBytes, rowAxis, colAxis, bilinear);
}

}  // namespace

void NewInterpolate1DNoPin(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                           int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes, int32_t dstColStep,
                           int32_t lo, int32_t hi, int16_t interpolate) {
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
  Single2D(positions, src, dst, rows, cols, srcRowBytes, srcColStep, dstRowBytes, dstColStep, rowAxis, colAxis,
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
    Single2D(positions, src + ch, dst + ch, rows, cols, srcRowBytes, srcColStep, dstRowBytes, dstColStep, rowAxis,
             colAxis, bilinear);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewInterpolate1DNoPin), VEXEL_ROUTINE(NewInterpolate2DNoPin),
                        VEXEL_ROUTINE(NewInterpolate1DMulti), VEXEL_ROUTINE(NewInterpolate2DMulti))

}  // namespace vexel::VEXEL_NS
