// Separable weighted filters (Gaussian blurs): a one-dimensional kernel of
// the cached 16-bit weights along rows, along columns, or both.
//
// Every output is bits 8-15 of s = 128 + sum of w[i] * S[i]. Those bits
// depend only on s mod 65536, so the vector bodies add wrapping 16-bit
// products with the full weights and give the exact result for any weights.
// The even and odd bytes of each 16-bit lane are accumulated apart, which
// needs no shuffles and leaves both results in place for the store.
#include "frame/globals.h"
#include "kernels/common/row_walker.h"
#include "kernels/common/simd.h"
#include "kernels/filter/setup.h"

namespace vexel::VEXEL_NS {

namespace {

using RectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// Running sums for one vector of outputs. Each 16-bit lane covers two neighbouring output bytes:
// `even` sums the low byte of the lane, `odd` the high byte, both modulo 65536.
struct Accumulator {
  VecU16 even, odd;
};

// Starting at 128, half of 256, makes the final drop of the low 8 bits round to nearest: a
// weighted sum of 384 (1.5) becomes 512 and gives 2.
VEXEL_INLINE Accumulator startAccumulator() { return {splat<VecU16>(128), splat<VecU16>(128)}; }

VEXEL_INLINE void addTap(Accumulator& a, const uint8_t* p, VecU16 weight) {
  VecU16 x = bitCast<VecU16>(load<VecU8>(p));
  // The product may wrap without harm: 255 * 300 = 76500 is kept as 10964, and the lost 65536 lies
  // above bits 8-15.
  a.even = a.even + (x & splat<VecU16>(0x00FF)) * weight;
  a.odd = a.odd + (x >> 8) * weight;
}

// Two taps of one weight: w * (S[a] + S[b]).
VEXEL_INLINE void addPair(Accumulator& a, const uint8_t* p, const uint8_t* q, VecU16 weight) {
  VecU16 x = bitCast<VecU16>(load<VecU8>(p)), y = bitCast<VecU16>(load<VecU8>(q));
  const VecU16 low = splat<VecU16>(0x00FF);
  // The two bytes add up to at most 510, which fits the lane, so one multiplication serves both
  // taps.
  a.even = a.even + ((x & low) + (y & low)) * weight;
  a.odd = a.odd + ((x >> 8) + (y >> 8)) * weight;
}

VEXEL_INLINE VecU8 finish(const Accumulator& a) {
  // The even result moves down to the low byte, while the odd one already sits in the high byte
  // and only needs its fraction masked off. Sums 0x1234 and 0xABCD combine to 0xAB12.
  return bitCast<VecU8>((a.even >> 8) | (a.odd & splat<VecU16>(0xFF00)));
}

// Scalar counterpart of the vector body, and it has to agree with it bit for bit. The cast keeps
// bits 8-15 without clamping: a weight of 257 on a sample of 255 gives 65663, hence 256, stored as
// 0.
VEXEL_INLINE uint8_t generalSample(const uint8_t* s, intptr_t step, const uint16_t* weights, int32_t n) {
  uint32_t sum = 128;
  for (int32_t i = 0; i < n; ++i) sum += uint32_t(weights[i]) * s[i * step];
  return static_cast<uint8_t>(sum >> 8);
}

// Takes the radius, not the tap count, and reads only weights[0..r]. `s` is the first tap, so the
// centre lies r steps on: for r = 2 the pairs are taps 0 and 4, then 1 and 3, with tap 2 alone.
VEXEL_INLINE uint8_t symmetricSample(const uint8_t* s, intptr_t step, const uint16_t* weights, int32_t r) {
  uint32_t sum = 128 + uint32_t(weights[r]) * s[r * step];
  for (int32_t i = 0; i < r; ++i) sum += uint32_t(weights[i]) * (uint32_t(s[i * step]) + s[(2 * r - i) * step]);
  return static_cast<uint8_t>(sum >> 8);
}

// One pass over the rectangle: `s` is the moved-back source, taps are `step`
// bytes apart (1 along rows, the source stride along columns).
template <class Scalar, class Vector>
VEXEL_INLINE void weightedPass(const uint8_t* s, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                               int32_t dstRowBytes, Scalar&& scalar, Vector&& vector) {
  // The callbacks capture `s` and `dst` by reference, so they follow the current row as the loop
  // advances. Source and destination must not overlap, since later outputs still read samples that
  // earlier ones would have overwritten.
  for (int32_t y = 0; y < rows; ++y, s += srcRowBytes, dst += dstRowBytes) {
    walkOverlappingRow<kVectorBytes, kVectorBytes>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) dst[x] = scalar(s + x);
        },
        [&](int32_t x) { store(dst + x, vector(s + x)); });
  }
}

void doWeightedGeneral(const uint8_t* s, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                       int32_t dstRowBytes, const uint16_t* weights, int32_t n, intptr_t step) {
  // Sized for the largest radius, so n may be at most 101. NewSetWeights keeps to this by not
  // caching a radius above 50.
  VecU16 w[2 * kMaxGaussianRadius + 1];
  for (int32_t i = 0; i < n; ++i) w[i] = splat<VecU16>(weights[i]);
  weightedPass(
      s, dst, rows, cols, srcRowBytes, dstRowBytes,
      [&](const uint8_t* p) { return generalSample(p, step, weights, n); },
      [&](const uint8_t* p) {
        // All taps of one output vector are summed before the next begins, so no partial sums go
        // to memory.
        Accumulator a = startAccumulator();
        for (int32_t i = 0; i < n; ++i) addTap(a, p + i * step, w[i]);
        return finish(a);
      });
}

void DoWeightedRowGeneral(const uint8_t* s, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                          int32_t dstRowBytes, const uint16_t* weights, int32_t n) {
  doWeightedGeneral(s, dst, rows, cols, srcRowBytes, dstRowBytes, weights, n, 1);
}

void DoWeightedColGeneral(const uint8_t* s, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                          int32_t dstRowBytes, const uint16_t* weights, int32_t n) {
  doWeightedGeneral(s, dst, rows, cols, srcRowBytes, dstRowBytes, weights, n, srcRowBytes);
}

// Takes the radius where the general kernel takes 2r + 1. Folding the taps into pairs needs r + 1
// multiplications per sum instead of 2r + 1, for example 11 instead of 21 at radius 10, with the
// same result.
void DoWeightedColSymmetric(const uint8_t* s, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                            int32_t dstRowBytes, const uint16_t* weights, int32_t r) {
  VecU16 w[kMaxGaussianRadius + 1];
  for (int32_t i = 0; i <= r; ++i) w[i] = splat<VecU16>(weights[i]);
  const intptr_t step = srcRowBytes;
  weightedPass(
      s, dst, rows, cols, srcRowBytes, dstRowBytes,
      [&](const uint8_t* p) { return symmetricSample(p, step, weights, r); },
      [&](const uint8_t* p) {
        Accumulator a = startAccumulator();
        for (int32_t i = 0; i < r; ++i) addPair(a, p + i * step, p + (2 * r - i) * step, w[i]);
        addTap(a, p + r * step, w[r]);
        return finish(a);
      });
}

// Symmetric kernels of 2R + 1 taps, the weights held in registers.
template <int R>
VEXEL_INLINE void doWeightedTaps(const uint8_t* s, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                                 int32_t dstRowBytes, const uint16_t* weights, intptr_t step) {
  // R is a compile-time constant, so the tap loops have fixed lengths; the largest, R = 6, needs 7
  // weights for 13 taps.
  VecU16 w[R + 1];
  for (int i = 0; i <= R; ++i) w[i] = splat<VecU16>(weights[i]);
  weightedPass(
      s, dst, rows, cols, srcRowBytes, dstRowBytes,
      [&](const uint8_t* p) { return symmetricSample(p, step, weights, R); },
      [&](const uint8_t* p) {
        Accumulator a = startAccumulator();
        for (int i = 0; i < R; ++i) addPair(a, p + i * step, p + (2 * R - i) * step, w[i]);
        addTap(a, p + R * step, w[R]);
        return finish(a);
      });
}

// Defines the row and column kernel of one size. `taps` only forms the name and R sets the work,
// so each use must keep taps = 2R + 1.
#define VEXEL_TAP_KERNELS(taps, R)                                                                               \
  void DoWeightedRow##taps##Tap(const uint8_t* s, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, \
                                int32_t dstRowBytes, const uint16_t* weights) {                                  \
    doWeightedTaps<R>(s, dst, rows, cols, srcRowBytes, dstRowBytes, weights, 1);                                 \
  }                                                                                                              \
  void DoWeightedCol##taps##Tap(const uint8_t* s, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, \
                                int32_t dstRowBytes, const uint16_t* weights) {                                  \
    doWeightedTaps<R>(s, dst, rows, cols, srcRowBytes, dstRowBytes, weights, srcRowBytes);                       \
  }
VEXEL_TAP_KERNELS(3, 1)
VEXEL_TAP_KERNELS(5, 2)
VEXEL_TAP_KERNELS(7, 3)
VEXEL_TAP_KERNELS(9, 4)
VEXEL_TAP_KERNELS(11, 5)
VEXEL_TAP_KERNELS(13, 6)
#undef VEXEL_TAP_KERNELS

using TapKernel = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, const uint16_t*);
// Indexed by radius: entry 3 is the 7-tap kernel. Entry 0 is null because radius 0 goes to the
// copy. The limit of 6 in ChooseWeightedRowKernel must match the last index here.
constexpr TapKernel* kRowTapKernels[] = {nullptr,           DoWeightedRow3Tap,  DoWeightedRow5Tap, DoWeightedRow7Tap,
                                         DoWeightedRow9Tap, DoWeightedRow11Tap, DoWeightedRow13Tap};
constexpr TapKernel* kColTapKernels[] = {nullptr,           DoWeightedCol3Tap,  DoWeightedCol5Tap, DoWeightedCol7Tap,
                                         DoWeightedCol9Tap, DoWeightedCol11Tap, DoWeightedCol13Tap};

}  // namespace

// `src` points at the centre sample of the first output, so r samples must be readable on both
// sides of each row. With r = 2 and 100 columns, src[-2] to src[101] are read.
void NewWeightedRow(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                    int32_t dstRowBytes) {
  if (rows <= 0 || cols <= 0) return;
  const int32_t r = gGaussianSampleRadius;
  const uint8_t* s = src - r;
  switch (ChooseWeightedRowKernel(r, gGaussianSymmetric)) {
    case WeightedKernel::copy:
      // The radius is 0 here, so `s` equals `src`.
      SuiteRoutine<RectFn>(theGlobalData.memoSuite, kVexelMemorySlotMoveRect)(s, dst, rows, cols, srcRowBytes,
                                                                              dstRowBytes);
      return;
    case WeightedKernel::taps:
      kRowTapKernels[r](s, dst, rows, cols, srcRowBytes, dstRowBytes, gGaussianWeights);
      return;
    default:
      // Also runs before any weights are cached: radius, weight and symmetry flag are then 0, so
      // each sum is 128 and each output 0.
      DoWeightedRowGeneral(s, dst, rows, cols, srcRowBytes, dstRowBytes, gGaussianWeights, 2 * r + 1);
      return;
  }
}

// Needs r readable rows above and below the rectangle.
void NewWeightedCol(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                    int32_t dstRowBytes) {
  if (rows <= 0 || cols <= 0) return;
  const int32_t r = gGaussianSampleRadius;
  // Widened before multiplying, as r * srcRowBytes can exceed 32 bits with a very large stride.
  const uint8_t* s = src - static_cast<intptr_t>(r) * srcRowBytes;
  switch (ChooseWeightedColKernel(r, gGaussianSymmetric)) {
    case WeightedKernel::copy:
      SuiteRoutine<RectFn>(theGlobalData.memoSuite, kVexelMemorySlotMoveRect)(s, dst, rows, cols, srcRowBytes,
                                                                              dstRowBytes);
      return;
    case WeightedKernel::taps:
      kColTapKernels[r](s, dst, rows, cols, srcRowBytes, dstRowBytes, gGaussianWeights);
      return;
    case WeightedKernel::symmetricColumn:
      // Passes r, not the tap count as the general call does.
      DoWeightedColSymmetric(s, dst, rows, cols, srcRowBytes, dstRowBytes, gGaussianWeights, r);
      return;
    default:
      DoWeightedColGeneral(s, dst, rows, cols, srcRowBytes, dstRowBytes, gGaussianWeights, 2 * r + 1);
      return;
  }
}

// Row pass into work buffer 0 (r extra rows above and below, at the source
// stride), then the column pass; both through the live table.
void NewWeightedRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                     int32_t dstRowBytes) {
  if (rows <= 0 || cols <= 0) return;
  const intptr_t r = gGaussianSampleRadius;
  // The host must have recorded a buffer that holds rows + 2r rows at the source stride, apart
  // from both `src` and `dst`.
  uint8_t* work = gFilterWorkBuffer[0];
  // For 10 rows and r = 3 this filters 16 rows, starting 3 above the rectangle. The called routine
  // steps back r samples to the left itself.
  SuiteRoutine<RectFn>(theGlobalData.filtSuite, kVexelFilterSlotWeightedRow)(
      src - r * srcRowBytes, work, rows + 2 * static_cast<int32_t>(r), cols, srcRowBytes, srcRowBytes);
  // Starts at work row r, because the column routine steps back r rows to work row 0. Both
  // routines read the cached radius again, so it must not change between the calls.
  SuiteRoutine<RectFn>(theGlobalData.filtSuite, kVexelFilterSlotWeightedCol)(work + r * srcRowBytes, dst, rows, cols,
                                                                             srcRowBytes, dstRowBytes);
}

// Only the three entry points are registered; the kernels above are reached through the switches
// in the row and column routines.
VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewWeightedRow), VEXEL_ROUTINE(NewWeightedCol), VEXEL_ROUTINE(NewWeightedRect))

}  // namespace vexel::VEXEL_NS
