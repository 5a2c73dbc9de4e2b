// Fixed 3x3 neighbourhood filters on one 8-bit plane: blur, blur more,
// sharpen, sharpen more and the Sobel edge magnitude.
//
// The vector bodies split every loaded 16-bit lane into its even and odd
// byte, compute the formula on both halves in 16-bit lanes, and join the two
// byte results in place: no shuffles, and each source row is loaded at the
// three neighbouring offsets once per block.
#include "frame/globals.h"
#include "kernels/common/row_walker.h"
#include "kernels/common/simd.h"
#include "kernels/filter/setup.h"

namespace vexel::VEXEL_NS {

namespace {

using MapRectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, const uint8_t*);

// The nine samples around a pixel, as integers (scalar) or as 16-bit lanes.
template <class T>
struct Block3x3 {
  T ul, u, ur, l, p, r, dl, d, dr;
};

// Loads of one source row at x - 1, x, x + 1, split into even and odd bytes.
struct RowLanes {
  VecI16 left[2], centre[2], right[2];
};

VEXEL_INLINE VecI16 lowBytes(const uint8_t* p) {
  return bitCast<VecI16>(bitCast<VecU16>(load<VecU8>(p)) & splat<VecU16>(0x00FF));
}
VEXEL_INLINE VecI16 highBytes(const uint8_t* p) { return bitCast<VecI16>(bitCast<VecU16>(load<VecU8>(p)) >> 8); }

// Even outputs (half 0) sit in the low bytes of the centre load, odd ones in
// the high bytes; an even output's right neighbour is the odd centre and an
// odd output's left neighbour the even centre, so four splits serve a row.
VEXEL_INLINE RowLanes loadRow(const uint8_t* p) {
  RowLanes row;
  row.centre[0] = lowBytes(p);
  row.centre[1] = highBytes(p);
  row.left[0] = lowBytes(p - 1);
  row.left[1] = row.centre[0];
  row.right[0] = row.centre[1];
  row.right[1] = highBytes(p + 1);
  return row;
}

VEXEL_INLINE Block3x3<VecI16> lanesOf(const RowLanes& up, const RowLanes& mid, const RowLanes& down, int half) {
  return {up.left[half],   up.centre[half], up.right[half],    mid.left[half],  mid.centre[half],
          mid.right[half], down.left[half], down.centre[half], down.right[half]};
}

// Both halves' results (each lane 0..255) back into bytes in memory order.
VEXEL_INLINE VecU8 joinBytes(VecI16 even, VecI16 odd) {
  return bitCast<VecU8>(bitCast<VecU16>(even) | (bitCast<VecU16>(odd) << 8));
}

template <class T>
VEXEL_INLINE Block3x3<T> scalarBlock(const uint8_t* up, const uint8_t* mid, const uint8_t* down) {
  return {T(up[-1]), T(up[0]), T(up[1]), T(mid[-1]), T(mid[0]), T(mid[1]), T(down[-1]), T(down[0]), T(down[1])};
}

VEXEL_INLINE VecI16 clampByte(VecI16 v) { return minimum(maximum(v, zero<VecI16>()), splat<VecI16>(255)); }
VEXEL_INLINE int32_t clampByte(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
template <class T>
VEXEL_INLINE T constant(int32_t c) {
  if constexpr (std::is_same_v<T, VecI16>)
    return splat<VecI16>(static_cast<int16_t>(c));
  else
    return c;
}

// Each formula once, for scalar integers and for 16-bit lanes alike.
struct Blur {
  template <class T>
  static T apply(const Block3x3<T>& b) {
    return ((b.p << 2) + b.l + b.r + b.u + b.d + constant<T>(4)) >> 3;
  }
  // The same in bytes: with q = floor((L + R + U + D) / 4), the output is
  // floor((P + q + 1) / 2), the rounded-up average of P and q; q itself is
  // the floor of the average of the pairs' floor averages, rounded up where
  // both pairs had odd sums.
  static VecU8 applyBytes(const uint8_t* up, const uint8_t* mid, const uint8_t* down) {
    const VecU8 one = splat<VecU8>(1);
    VecU8 l = load<VecU8>(mid - 1), r = load<VecU8>(mid + 1), u = load<VecU8>(up), d = load<VecU8>(down);
    VecU8 oddLR = (l ^ r) & one, oddUD = (u ^ d) & one;
    VecU8 lr = average(l, r) - oddLR, ud = average(u, d) - oddUD;
    VecU8 q = average(lr, ud) - andNot((lr ^ ud) & one, oddLR & oddUD);
    return average(load<VecU8>(mid), q);
  }
};
struct BlurMore {
  // (sum + 7) / 14 as (sum + 7) * 4682 >> 16, exact for every sum that occurs.
  static int32_t apply(const Block3x3<int32_t>& b) {
    int32_t t = b.ul + b.ur + b.dl + b.dr + 2 * (b.p + b.l + b.r + b.u + b.d) + 7;
    return (t * 4682) >> 16;
  }
  static VecI16 apply(const Block3x3<VecI16>& b) {
    VecI16 t = b.ul + b.ur + b.dl + b.dr + ((b.p + b.l + b.r + b.u + b.d) << 1) + splat<VecI16>(7);
    return bitCast<VecI16>(mulHigh(bitCast<VecU16>(t), splat<VecU16>(4682)));
  }
};
struct Sharpen {
  template <class T>
  static T apply(const Block3x3<T>& b) {
    return clampByte(((b.p << 3) - (b.l + b.r + b.u + b.d) + constant<T>(2)) >> 2);
  }
};
struct SharpenMore {
  template <class T>
  static T apply(const Block3x3<T>& b) {
    T ring = b.l + b.r + b.u + b.d + b.ul + b.ur + b.dl + b.dr;
    return clampByte(((b.p << 3) + (b.p << 2) - ring + constant<T>(2)) >> 2);
  }
};
// Exact floor(sqrt(gx^2 + gy^2)), limited to 255: n is below 2^22, so its
// single-precision square root is never rounded up to the next integer.
struct Sobel {
  static int32_t apply(const Block3x3<int32_t>& b) {
    int32_t gx = (b.ur + 2 * b.r + b.dr) - (b.ul + 2 * b.l + b.dl);
    int32_t gy = (b.dl + 2 * b.d + b.dr) - (b.ul + 2 * b.u + b.ur);
    int32_t m = static_cast<int32_t>(__builtin_sqrtf(static_cast<float>(gx * gx + gy * gy)));
    return m > 255 ? 255 : m;
  }
  static VecI32 magnitude(VecI16 pairs) {
    VecI32 n = mulAddPairs(pairs, pairs);
    return minimum(truncateToInt(squareRoot(toFloat(n))), splat<VecI32>(255));
  }
  static VecI16 apply(const Block3x3<VecI16>& b) {
    VecI16 gx = (b.ur + (b.r << 1) + b.dr) - (b.ul + (b.l << 1) + b.dl);
    VecI16 gy = (b.dl + (b.d << 1) + b.dr) - (b.ul + (b.u << 1) + b.ur);
    return packSaturateI16(magnitude(interleaveLow(gx, gy)), magnitude(interleaveHigh(gx, gy)));
  }
};

template <class Filter>
VEXEL_INLINE uint8_t scalarOutput(const uint8_t* up, const uint8_t* mid, const uint8_t* down) {
  return static_cast<uint8_t>(Filter::apply(scalarBlock<int32_t>(up, mid, down)));
}

template <class Filter>
VEXEL_INLINE VecU8 vectorOutput(const RowLanes& up, const RowLanes& mid, const RowLanes& down) {
  return joinBytes(Filter::apply(lanesOf(up, mid, down, 0)), Filter::apply(lanesOf(up, mid, down, 1)));
}

template <class Filter>
void filter3x3(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes) {
  if (rows <= 0 || cols <= 0) return;
  for (int32_t y = 0; y < rows; ++y, src += srcRowBytes, dst += dstRowBytes) {
    const uint8_t* up = src - srcRowBytes;
    const uint8_t* down = src + srcRowBytes;
    walkOverlappingRow<kVectorBytes, kVectorBytes>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) dst[x] = scalarOutput<Filter>(up + x, src + x, down + x);
        },
        [&](int32_t x) {
          if constexpr (requires { Filter::applyBytes(up, src, down); })
            store(dst + x, Filter::applyBytes(up + x, src + x, down + x));
          else
            store(dst + x, vectorOutput<Filter>(loadRow(up + x), loadRow(src + x), loadRow(down + x)));
        });
  }
}

}  // namespace

void NewBlurRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                 int32_t dstRowBytes) {
  filter3x3<Blur>(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

void NewBlurMoreRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                     int32_t dstRowBytes) {
  filter3x3<BlurMore>(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

void NewSharpenRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                    int32_t dstRowBytes) {
  filter3x3<Sharpen>(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

void NewSharpenMoreRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                        int32_t dstRowBytes) {
  filter3x3<SharpenMore>(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

// The wide-class form: two output rows per pass share their four source
// rows. Both rows have the same head only when the destination stride is a
// multiple of the block, so other strides, and a last odd row, go one by one.
void NewSharpenMoreRect2(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                         int32_t dstRowBytes) {
  if (rows <= 0 || cols <= 0) return;
  int32_t y = 0;
  if (dstRowBytes % kVectorBytes == 0) {
    for (; y + 2 <= rows; y += 2, src += 2 * srcRowBytes, dst += 2 * dstRowBytes) {
      const uint8_t* up = src - srcRowBytes;
      const uint8_t* down = src + srcRowBytes;
      const uint8_t* below = down + srcRowBytes;
      uint8_t* next = dst + dstRowBytes;
      walkOverlappingRow<kVectorBytes, kVectorBytes>(
          dst, cols,
          [&](int32_t begin, int32_t end) {
            for (int32_t x = begin; x < end; ++x) {
              dst[x] = scalarOutput<SharpenMore>(up + x, src + x, down + x);
              next[x] = scalarOutput<SharpenMore>(src + x, down + x, below + x);
            }
          },
          [&](int32_t x) {
            RowLanes a = loadRow(up + x), b = loadRow(src + x), c = loadRow(down + x), d = loadRow(below + x);
            store(dst + x, vectorOutput<SharpenMore>(a, b, c));
            store(next + x, vectorOutput<SharpenMore>(b, c, d));
          });
    }
  }
  NewSharpenMoreRect(src, dst, rows - y, cols, srcRowBytes, dstRowBytes);
}

// The magnitudes, then the whole rectangle mapped in place through the
// 256-byte table of filter parameter 1 by the live memory suite.
void NewSobelRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                  int32_t dstRowBytes) {
  const auto* table = reinterpret_cast<const uint8_t*>(gFilterParameter1);
  if (rows <= 0 || cols <= 0) return;
  filter3x3<Sobel>(src, dst, rows, cols, srcRowBytes, dstRowBytes);
  SuiteRoutine<MapRectFn>(theGlobalData.memoSuite, kVexelMemorySlotMapRect8bit)(dst, dst, rows, cols, dstRowBytes,
                                                                                dstRowBytes, table);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewBlurRect), VEXEL_ROUTINE(NewBlurMoreRect), VEXEL_ROUTINE(NewSharpenRect),
                        VEXEL_ROUTINE(NewSharpenMoreRect), VEXEL_ROUTINE(NewSharpenMoreRect2),
                        VEXEL_ROUTINE(NewSobelRect))

}  // namespace vexel::VEXEL_NS
