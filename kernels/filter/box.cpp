// Box (moving-average) filters on 8-bit and 16-bit planes: along rows, along
// columns, and square windows. Every output is the exact rounded mean
// floor((sum + floor(N / 2)) / N) of its N samples.
//
// Running sums make the cost per output independent of the window: column
// sums move down one row at a time, and along a row the window sums are
// differences of prefix sums, which the vector unit builds a vector at a time.
#include "frame/globals.h"
#include "kernels/common/row_walker.h"
#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

namespace {

// Column-sum buffers live on the stack; wider rectangles go in strips.
constexpr int32_t kMaxColumns = 2048;
constexpr int32_t kLargestRadius = 1023;
// Radii up to which the square filters keep narrow sums: 16-bit column sums
// of 8-bit samples hold 257 rows of 255, and 32-bit window sums of 16-bit
// samples hold 361 x 361 samples of 32768.
constexpr int32_t kNarrowSumRadius8 = 128;
constexpr int32_t kNarrowSumRadius16 = 180;

template <class Sample>
using BoxFn = void(const Sample*, Sample*, int32_t, int32_t, int32_t, int32_t, int32_t);
using SetBytesFn = void(uint8_t*, int32_t, uint8_t);

// Exact division by the window size. Scalar: the round-up multiply for
// unsigned division by an invariant integer. Vector: (n + 0.5) / d in single
// precision, exact while d * (largest quotient + 1) is below 2^21 (the
// error stays under the 0.5 / d that separates the value from an integer);
// otherwise an estimate biased low, the quotient or one less, put right by
// the remainder.
struct Divider {
  uint32_t multiplier;
  int32_t shift;
  bool powerOfTwo;
  bool floatExact;
  VecF32 inverse;
  VecF32 twoOverDivisorLow;
  VecU32 divisorLanes;
  VecI32 divisorLessOne;
};

VEXEL_INLINE Divider makeDivider(uint32_t d, uint32_t largestQuotient) {
  Divider v;
  v.floatExact = uint64_t(d) * (uint64_t(largestQuotient) + 1) < (uint64_t(1) << 21);
  v.inverse = splat<VecF32>(1.0f / static_cast<float>(d));
  v.shift = d <= 1 ? 0 : 32 - __builtin_clz(d - 1);
  v.powerOfTwo = (d & (d - 1)) == 0;
  v.multiplier =
      v.powerOfTwo ? 0 : static_cast<uint32_t>((uint64_t(1) << (32 + v.shift)) / d + 1 - (uint64_t(1) << 32));
  v.twoOverDivisorLow = splat<VecF32>(static_cast<float>(2.0 / d * (1.0 - 1.0 / (1 << 20))));
  v.divisorLanes = splat<VecU32>(d);
  v.divisorLessOne = splat<VecI32>(static_cast<int32_t>(d - 1));
  return v;
}

VEXEL_INLINE uint32_t divide(uint32_t n, const Divider& v) {
  if (v.powerOfTwo) return n >> v.shift;
  uint32_t t = static_cast<uint32_t>((uint64_t(v.multiplier) * n) >> 32);
  return (t + ((n - t) >> 1)) >> (v.shift - 1);
}

VEXEL_INLINE VecU32 divide(VecU32 n, const Divider& v) {
  if (v.floatExact)
    return bitCast<VecU32>(truncateToInt((toFloat(bitCast<VecI32>(n)) + splat<VecF32>(0.5f)) * v.inverse));
  // Biased low, so the estimate is the quotient or one less.
  VecU32 q = bitCast<VecU32>(truncateToInt(toFloat(bitCast<VecI32>(n >> 1)) * v.twoOverDivisorLow));
  VecI32 remainder = bitCast<VecI32>(n - q * v.divisorLanes);
  return q - bitCast<VecU32>(greaterMask(remainder, v.divisorLessOne));
}

template <class Sample>
VEXEL_INLINE Divider makeMeanDivider(uint32_t n) {
  return makeDivider(n, sizeof(Sample) == 1 ? 255 : 65535);
}

template <class Sample>
VEXEL_INLINE VecU32 widenSamples(const Sample* p) {
  if constexpr (sizeof(Sample) == 1)
    return loadWidenU8ToU32(p);
  else
    return loadWidenU16ToU32(p);
}

// One destination block from the window sums (rounding half included) that
// `sumsAt(k)` gives for the block's lanes k to k + kLanes<VecU32> - 1.
template <class Sample, class SumsAt>
VEXEL_INLINE void storeMeans(Sample* out, const Divider& v, SumsAt&& sumsAt) {
  constexpr int L = kLanes<VecU32>;
  VecI32 q0 = bitCast<VecI32>(divide(sumsAt(0), v)), q1 = bitCast<VecI32>(divide(sumsAt(L), v));
  if constexpr (sizeof(Sample) == 1) {
    VecI32 q2 = bitCast<VecI32>(divide(sumsAt(2 * L), v)), q3 = bitCast<VecI32>(divide(sumsAt(3 * L), v));
    store(out, packInOrderU8(bitCast<VecI16>(packInOrderU16(q0, q1)), bitCast<VecI16>(packInOrderU16(q2, q3))));
  } else {
    store(out, packInOrderU16(q0, q1));
  }
}

template <class Sample>
VEXEL_INLINE uint32_t sumSamples(const Sample* p, int32_t count) {
  constexpr int L = kLanes<VecU32>;
  VecU32 acc = zero<VecU32>();
  int32_t i = 0;
  for (; i + L <= count; i += L) acc = acc + widenSamples(p + i);
  alignas(32) uint32_t lanes[L];
  store(lanes, acc);
  uint32_t sum = 0;
  for (int l = 0; l < L; ++l) sum += lanes[l];
  for (; i < count; ++i) sum += p[i];
  return sum;
}

VEXEL_INLINE uint32_t firstLane(VecU32 v) {
  alignas(32) uint32_t lanes[kLanes<VecU32>];
  store(lanes, v);
  return lanes[0];
}

// ---- along rows

// Window sums of a row as a running sum: the sum at x + 1 is the sum at x
// plus src[x + w] - src[x], so a block of sums is the sum before it plus a
// prefix sum of differences. The last output takes no step after it, so a
// row reads exactly cols + w - 1 samples.
template <class Sample>
void boxRowRows(const Sample* src, Sample* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
                int32_t w) {
  if (rows <= 0 || cols <= 0 || w < 1) return;
  constexpr int32_t kChunk = 1024;
  constexpr int L = kLanes<VecU32>;
  constexpr int32_t blockSamples = kVectorBytes / sizeof(Sample);
  const Divider v = makeMeanDivider<Sample>(static_cast<uint32_t>(w));
  alignas(64) uint32_t window[kChunk];
  for (int32_t y = 0; y < rows; ++y, src = offsetBytes(src, srcRowBytes), dst = offsetBytes(dst, dstRowBytes)) {
    uint32_t running = static_cast<uint32_t>(w / 2) + sumSamples(src, w);
    // The first chunk ends where the destination is aligned, so later chunks have no head.
    const int32_t first = headSamples(dst, cols, kVectorBytes, sizeof(Sample)) + kChunk - blockSamples;
    for (int32_t x0 = 0; x0 < cols;) {
      const int32_t c = x0 == 0 ? (first < cols ? first : cols) : (kChunk < cols - x0 ? kChunk : cols - x0);
      const bool last = x0 + c == cols;
      const int32_t steps = last ? c - 1 : c;
      const Sample* lead = src + x0 + w;
      const Sample* trail = src + x0;
      VecU32 carry = splat<VecU32>(running);
      int32_t t = 0;
      for (; t + L <= steps; t += L) {
        VecU32 d = widenSamples(lead + t) - widenSamples(trail + t);
        VecU32 local = prefixSum(d);
        store(window + t, carry + local - d);
        carry = carry + broadcastLast(local);  // the only step that waits on the last block
      }
      running = firstLane(carry);
      for (; t < steps; ++t) {
        window[t] = running;
        running += uint32_t(lead[t]) - trail[t];
      }
      if (last) window[c - 1] = running;
      Sample* out = dst + x0;
      walkOverlappingRow<kVectorBytes, kVectorBytes, sizeof(Sample)>(
          out, c,
          [&](int32_t begin, int32_t end) {
            for (int32_t x = begin; x < end; ++x) out[x] = static_cast<Sample>(divide(window[x], v));
          },
          [&](int32_t x) { storeMeans(out + x, v, [&](int k) { return load<VecU32>(window + x + k); }); });
      x0 += c;
    }
  }
}

// ---- along columns

template <class Sample>
VEXEL_INLINE void addRow(uint32_t* sums, const Sample* row, int32_t count) {
  constexpr int L = kLanes<VecU32>;
  int32_t x = 0;
  for (; x + L <= count; x += L) store(sums + x, load<VecU32>(sums + x) + widenSamples(row + x));
  for (; x < count; ++x) sums[x] += row[x];
}

template <class Sample>
VEXEL_INLINE void moveDown(uint32_t* sums, const Sample* entering, const Sample* leaving, int32_t count) {
  constexpr int L = kLanes<VecU32>;
  int32_t x = 0;
  for (; x + L <= count; x += L)
    store(sums + x, load<VecU32>(sums + x) + widenSamples(entering + x) - widenSamples(leaving + x));
  for (; x < count; ++x) sums[x] += uint32_t(entering[x]) - leaving[x];
}

template <class Sample>
void boxColStrip(const Sample* src, Sample* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
                 int32_t w) {
  if (rows <= 0 || cols <= 0 || w < 1) return;
  const Divider v = makeMeanDivider<Sample>(static_cast<uint32_t>(w));
  alignas(64) uint32_t sums[kMaxColumns];
  for (int32_t x = 0; x < cols; ++x) sums[x] = static_cast<uint32_t>(w / 2);
  for (int32_t k = 0; k < w; ++k) addRow(sums, offsetBytes(src, intptr_t(k) * srcRowBytes), cols);
  for (int32_t y = 0; y < rows; ++y, dst = offsetBytes(dst, dstRowBytes)) {
    walkOverlappingRow<kVectorBytes, kVectorBytes, sizeof(Sample)>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) dst[x] = static_cast<Sample>(divide(sums[x], v));
        },
        [&](int32_t x) { storeMeans(dst + x, v, [&](int k) { return load<VecU32>(sums + x + k); }); });
    if (y + 1 < rows)
      moveDown(sums, offsetBytes(src, intptr_t(y + w) * srcRowBytes), offsetBytes(src, intptr_t(y) * srcRowBytes),
               cols);
  }
}

// Strips of 2048 columns; a narrow remainder goes to the host's own routine.
template <class Sample>
void boxCol(const Sample* src, Sample* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
            int32_t w, int hostSlot) {
  for (; cols > kMaxColumns; cols -= kMaxColumns, src += kMaxColumns, dst += kMaxColumns)
    boxColStrip(src, dst, rows, kMaxColumns, srcRowBytes, dstRowBytes, w);
  if (cols < 32) {
    SuiteRoutine<BoxFn<Sample>>(theGlobalData.savedFilter, hostSlot)(src, dst, rows, cols, srcRowBytes, dstRowBytes, w);
    return;
  }
  boxColStrip(src, dst, rows, cols, srcRowBytes, dstRowBytes, w);
}

// ---- square windows

// Column sums of 8-bit samples in 16-bit lanes (radius up to 128), else in 32-bit lanes.
template <class Sum, class Sample>
VEXEL_INLINE void moveColumnSums(Sum* sums, const Sample* entering, const Sample* leaving, int32_t count) {
  if constexpr (sizeof(Sum) == 2) {
    constexpr int L = kLanes<VecU16>;
    int32_t x = 0;
    if (leaving == nullptr) {
      for (; x + L <= count; x += L) store(sums + x, load<VecU16>(sums + x) + loadWidenU8(entering + x));
    } else {
      for (; x + L <= count; x += L)
        store(sums + x, load<VecU16>(sums + x) + loadWidenU8(entering + x) - loadWidenU8(leaving + x));
    }
    for (; x < count; ++x) sums[x] = static_cast<Sum>(sums[x] + entering[x] - (leaving ? leaving[x] : 0));
  } else if (leaving == nullptr) {
    addRow(sums, entering, count);
  } else {
    moveDown(sums, entering, leaving, count);
  }
}

template <class Sum>
VEXEL_INLINE VecU32 loadSums(const Sum* p) {
  if constexpr (sizeof(Sum) == 2)
    return loadWidenU16ToU32(p);
  else
    return load<VecU32>(p);
}

// Moves the column sums down one row (unless `entering` is null) and builds
// their prefix sums in the same pass: prefix[k] is the sum of sums[0..k).
template <class Sum, class Sample>
VEXEL_INLINE void moveSumsAndPrefix(Sum* sums, uint32_t* prefix, const Sample* entering, const Sample* leaving,
                                    int32_t count) {
  constexpr int L = kLanes<VecU32>;
  constexpr int block = sizeof(Sum) == 2 ? kLanes<VecU16> : L;
  prefix[0] = 0;
  VecU32 carry = zero<VecU32>();
  int32_t k = 0;
  for (; k + block <= count; k += block) {
    if (entering != nullptr) {
      if constexpr (sizeof(Sum) == 2)
        store(sums + k, load<VecU16>(sums + k) + loadWidenU8(entering + k) - loadWidenU8(leaving + k));
      else
        store(sums + k, load<VecU32>(sums + k) + widenSamples(entering + k) - widenSamples(leaving + k));
    }
    for (int j = 0; j < block; j += L) {
      VecU32 local = prefixSum(loadSums(sums + k + j));
      store(prefix + k + j + 1, carry + local);
      carry = carry + broadcastLast(local);
    }
  }
  for (; k < count; ++k) {
    if (entering != nullptr) sums[k] = static_cast<Sum>(sums[k] + entering[k] - leaving[k]);
    prefix[k + 1] = prefix[k] + sums[k];
  }
}

// One strip of at most 2048 - 2r columns: column sums over the 2r + 1 rows,
// then per output row the prefix sums of the column sums, whose differences
// are the window sums. Prefix sums wrap; their differences do not.
template <class Sample, class Sum>
void boxRectStrip(const Sample* src, Sample* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
                  int32_t r) {
  if (rows <= 0 || cols <= 0) return;
  const int32_t i = 2 * r + 1;
  const int32_t columns = cols + 2 * r;
  const uint32_t half = static_cast<uint32_t>(i * i) / 2;
  const Divider v = makeMeanDivider<Sample>(static_cast<uint32_t>(i * i));
  const VecU32 halfLanes = splat<VecU32>(half);
  const Sample* s = offsetBytes(src, -intptr_t(r) * srcRowBytes) - r;
  alignas(64) Sum sums[kMaxColumns];
  alignas(64) uint32_t prefix[kMaxColumns + 1];
  SuiteRoutine<SetBytesFn>(theGlobalData.memoSuite, kVexelMemorySlotSetBytes)(
      reinterpret_cast<uint8_t*>(sums), columns * static_cast<int32_t>(sizeof(Sum)), 0);
  for (int32_t k = 0; k < i; ++k)
    moveColumnSums<Sum, Sample>(sums, offsetBytes(s, intptr_t(k) * srcRowBytes), nullptr, columns);
  moveSumsAndPrefix<Sum, Sample>(sums, prefix, nullptr, nullptr, columns);
  for (int32_t y = 0; y < rows; ++y, dst = offsetBytes(dst, dstRowBytes)) {
    walkOverlappingRow<kVectorBytes, kVectorBytes, sizeof(Sample)>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x)
            dst[x] = static_cast<Sample>(divide(prefix[x + i] - prefix[x] + half, v));
        },
        [&](int32_t x) {
          storeMeans(dst + x, v, [&](int j) {
            return load<VecU32>(prefix + x + i + j) - load<VecU32>(prefix + x + j) + halfLanes;
          });
        });
    if (y + 1 < rows)
      moveSumsAndPrefix<Sum, Sample>(sums, prefix, offsetBytes(s, intptr_t(y + i) * srcRowBytes),
                                     offsetBytes(s, intptr_t(y) * srcRowBytes), columns);
  }
}

void TheRealBoxRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                    int32_t dstRowBytes, int32_t r) {
  boxRectStrip<uint8_t, uint16_t>(src, dst, rows, cols, srcRowBytes, dstRowBytes, r);
}

void TheRealBoxRectLarge(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                         int32_t dstRowBytes, int32_t r) {
  boxRectStrip<uint8_t, uint32_t>(src, dst, rows, cols, srcRowBytes, dstRowBytes, r);
}

void TheRealBoxRectDeepVMX1(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                            int32_t dstRowBytes, int32_t r) {
  boxRectStrip<uint16_t, uint32_t>(src, dst, rows, cols, srcRowBytes, dstRowBytes, r);
}

// Radii above 180: window sums of 16-bit samples need 64 bits.
void TheRealBoxRectLargeDeepVMX1(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                                 int32_t dstRowBytes, int32_t r) {
  if (rows <= 0 || cols <= 0) return;
  const int32_t i = 2 * r + 1;
  const int32_t columns = cols + 2 * r;
  const uint64_t n = uint64_t(i) * uint64_t(i);
  const uint16_t* s = offsetBytes(src, -intptr_t(r) * srcRowBytes) - r;
  alignas(64) uint32_t sums[kMaxColumns];
  uint64_t prefix[kMaxColumns + 1];
  SuiteRoutine<SetBytesFn>(theGlobalData.memoSuite, kVexelMemorySlotSetBytes)(
      reinterpret_cast<uint8_t*>(sums), columns * static_cast<int32_t>(sizeof(uint32_t)), 0);
  for (int32_t k = 0; k < i; ++k) addRow(sums, offsetBytes(s, intptr_t(k) * srcRowBytes), columns);
  for (int32_t y = 0; y < rows; ++y, dst = offsetBytes(dst, dstRowBytes)) {
    prefix[0] = 0;
    for (int32_t k = 0; k < columns; ++k) prefix[k + 1] = prefix[k] + sums[k];
    for (int32_t x = 0; x < cols; ++x) dst[x] = static_cast<uint16_t>((prefix[x + i] - prefix[x] + n / 2) / n);
    if (y + 1 < rows)
      moveDown(sums, offsetBytes(s, intptr_t(y + i) * srcRowBytes), offsetBytes(s, intptr_t(y) * srcRowBytes), columns);
  }
}

// Strips of at most 2048 - 2r columns. A radius above 1023 would leave a
// strip no column, so such calls write nothing.
template <class Sample>
void boxRect(const Sample* src, Sample* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
             int32_t r, BoxFn<Sample>* narrow, BoxFn<Sample>* wide, int32_t narrowRadius) {
  if (rows <= 0 || cols <= 0 || r < 0 || r > kLargestRadius) return;
  BoxFn<Sample>* kernel = r <= narrowRadius ? narrow : wide;
  // As many strips as the 2048 - 2r limit needs, of even widths, so no strip is so narrow that it goes scalar.
  const int32_t widest = kMaxColumns - 2 * r;
  const int32_t strips = (cols + widest - 1) / widest;
  int32_t strip = ((cols + strips - 1) / strips + 63) & ~63;
  if (strip > widest) strip = widest;
  for (; cols > strip; cols -= strip, src += strip, dst += strip)
    kernel(src, dst, rows, strip, srcRowBytes, dstRowBytes, r);
  kernel(src, dst, rows, cols, srcRowBytes, dstRowBytes, r);
}

}  // namespace

void NewBoxRow(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
               int32_t w) {
  if (cols <= 0) return;
  if (cols <= 32) {
    SuiteRoutine<BoxFn<uint8_t>>(theGlobalData.savedFilter, 33)(src, dst, rows, cols, srcRowBytes, dstRowBytes, w);
    return;
  }
  boxRowRows(src, dst, rows, cols, srcRowBytes, dstRowBytes, w);
}

void NewBoxCol(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
               int32_t w) {
  boxCol(src, dst, rows, cols, srcRowBytes, dstRowBytes, w, kVexelFilterSlotBoxCol);
}

void NewBoxRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
                int32_t r) {
  boxRect<uint8_t>(src, dst, rows, cols, srcRowBytes, dstRowBytes, r, TheRealBoxRect, TheRealBoxRectLarge,
                   kNarrowSumRadius8);
}

void NewBoxRowDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                   int32_t dstRowBytes, int32_t w) {
  boxRowRows(src, dst, rows, cols, srcRowBytes, dstRowBytes, w);
}

void NewBoxColDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                   int32_t dstRowBytes, int32_t w) {
  boxCol(src, dst, rows, cols, srcRowBytes, dstRowBytes, w, kVexelFilterSlotBoxColDeep);
}

void NewBoxRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                    int32_t dstRowBytes, int32_t r) {
  boxRect<uint16_t>(src, dst, rows, cols, srcRowBytes, dstRowBytes, r, TheRealBoxRectDeepVMX1,
                    TheRealBoxRectLargeDeepVMX1, kNarrowSumRadius16);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewBoxRow), VEXEL_ROUTINE(NewBoxCol), VEXEL_ROUTINE(NewBoxRect),
                        VEXEL_ROUTINE(NewBoxRowDeep), VEXEL_ROUTINE(NewBoxColDeep), VEXEL_ROUTINE(NewBoxRectDeep))

}  // namespace vexel::VEXEL_NS
