// Bilateral filters for 8-bit, 16-bit and floating-point planes: each output
// is the mean of its (2r + 1)^2 window, every sample weighted by its
// difference from the centre. This file chooses the method; each method
// lives in its own file under kernels/filter/bilateral/:
//   window sums      every sample of every window (window.cpp)
//   pairs            symmetric tables, r <= 4: each pair of samples weighed
//                    once for both of its outputs (pairs.cpp)
//   histogram        large windows: a histogram slides along the row
//                    (histogram.cpp; 8-bit dot products, dot_histogram.cpp;
//                    floating point, float_histogram.cpp)
#include "frame/globals.h"
#include "kernels/filter/bilateral/common.h"
#include "kernels/filter/setup.h"

namespace vexel::VEXEL_NS {

namespace {

using namespace bilateral;
using MoveRectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// 8-bit: r = 1 with s of at least this takes the direct method (every
// difference weighed, no cut-off); from kHistogramRadius8 on, windows are
// counted in a histogram.
constexpr int32_t kDirectRadius = 1, kDirectSigma = 25;
constexpr int32_t kHistogramRadius8 = 5;
// 16-bit and floating point: the histogram from these radii on.
constexpr int32_t kHistogramRadius16 = 30;
constexpr int32_t kHistogramRadiusFloat = 8;
// Every radius below the histogram's that the pairs could take has its
// weight table built once for every difference.
static_assert(kMaxPairRadius < kHistogramRadius8 && kMaxPairRadius < kHistogramRadius16);

template <class T>
bool CopyForRadiusZero(const T* src, T* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
                       int32_t r) {
  if (r != 0) return false;
  SuiteRoutine<MoveRectFn>(theGlobalData.memoSuite, 1)(
      reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), rows,
      cols * static_cast<int32_t>(sizeof(T)), srcRowBytes, dstRowBytes);
  return true;
}

// The largest difference that weighs anything, limited to 0 .. largest; -1
// (an empty window) for a negative s.
int32_t Cutoff(int32_t s, int32_t largest) {
  const int32_t cutoff = static_cast<int32_t>(std::ceil(2.5 * s));
  return cutoff > largest ? largest : cutoff < 0 ? -1 : cutoff;
}

}  // namespace

void NewBilateralRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                      int32_t dstRowBytes) {
  const int32_t r = static_cast<int32_t>(gFilterParameter1);
  const int32_t s = gFilterParameter2;
  const float* table = reinterpret_cast<const float*>(gFilterParameter3);
  if (CopyForRadiusZero(src, dst, rows, cols, srcRowBytes, dstRowBytes, r)) return;
  if (rows <= 0 || cols <= 0 || r < 0) return;
  IdleFn* idle = SuiteRoutine<IdleFn>(theGlobalData.coreSuite, 1);
  const bool direct = r == kDirectRadius && s >= kDirectSigma;
  const int32_t cutoff = direct ? 255 : Cutoff(s, 255);
  if (!direct && r >= kHistogramRadius8) {
    if (cutoff < 0 || BoundedTable(table, cutoff))
      DotHistogramRows8(src, dst, rows, cols, srcRowBytes, dstRowBytes, r, cutoff, table, idle);
    else
      HistogramRows<uint8_t, 255>(src, dst, rows, cols, srcRowBytes, dstRowBytes, r, cutoff, table, false, idle);
    return;
  }
  // Every difference an 8-bit window can hold, zero beyond the cut-off.
  float local[511];
  for (int32_t d = -255; d <= 255; ++d) local[255 + d] = (d <= cutoff && d >= -cutoff) ? table[d] : 0.0f;
  const TableWeights weights{local + 255, 255};
  if (r <= kMaxPairRadius && SymmetricBoundedTable(local + 255, 255))
    return PairRows8(r, src, dst, rows, cols, srcRowBytes, dstRowBytes, weights, idle);
  WindowRows(src, dst, rows, cols, srcRowBytes, dstRowBytes, r, weights, Rounding::nearest,
             BoundedTable(local + 255, 255), idle);
}

void NewBilateralRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                          int32_t dstRowBytes) {
  const int32_t r = static_cast<int32_t>(gFilterParameter1);
  const int32_t s = gFilterParameter2;
  const float* table = reinterpret_cast<const float*>(gFilterParameter3);
  if (CopyForRadiusZero(src, dst, rows, cols, srcRowBytes, dstRowBytes, r)) return;
  if (rows <= 0 || cols <= 0 || r < 0) return;
  IdleFn* idle = SuiteRoutine<IdleFn>(theGlobalData.coreSuite, 1);
  const intptr_t srcStride = srcRowBytes / 2, dstStride = dstRowBytes / 2;
  if (r >= kHistogramRadius16) {
    const int32_t cutoff = Cutoff(s, 32768);
    HistogramRows<uint16_t, 32768>(src, dst, rows, cols, srcStride, dstStride, r, cutoff, table,
                                   cutoff < 0 || BoundedTable(table, cutoff), idle);
    return;
  }
  const TableWeights weights{table, 32768};
  if (r <= kMaxPairRadius && SymmetricBoundedTable(table, 32768))
    return PairRows16(r, src, dst, rows, cols, srcStride, dstStride, weights, idle);
  WindowRows(src, dst, rows, cols, srcStride, dstStride, r, weights, Rounding::truncate, BoundedTable(table, 32768),
             idle);
}

void NewBilateralRectFloat(const float* src, float* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                           int32_t dstRowBytes) {
  const int32_t r = static_cast<int32_t>(gFilterParameter1);
  const int32_t s = gFilterParameter2;
  if (CopyForRadiusZero(src, dst, rows, cols, srcRowBytes, dstRowBytes, r)) return;
  if (rows <= 0 || cols <= 0 || r < 0) return;
  IdleFn* idle = SuiteRoutine<IdleFn>(theGlobalData.coreSuite, 1);
  const intptr_t srcStride = srcRowBytes / 4, dstStride = dstRowBytes / 4;
  const float h = 2.5f * static_cast<float>(s) / 255.0f;
  if (r >= kHistogramRadiusFloat) return FloatHistogramRows(src, dst, rows, cols, srcStride, dstStride, r, h, idle);
  WindowRows(src, dst, rows, cols, srcStride, dstStride, r, FloatWeights{h}, Rounding::nearest, h > 0, idle);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewBilateralRect), VEXEL_ROUTINE(NewBilateralRectDeep),
                        VEXEL_ROUTINE(NewBilateralRectFloat))

}  // namespace vexel::VEXEL_NS
