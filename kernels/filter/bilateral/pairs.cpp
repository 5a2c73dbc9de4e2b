// The pair method (symmetric tables): table[c - v] = table[v - c], so a
// pair of samples within a window of each other has one weight w for both of
// its outputs, and each pair is weighed once. Outputs sum W = sum of w and
// D = sum of w (c - v), so that the mean is c - D / W: a pair's terms are
// (w, w d) for the output of its first sample and (w, -w d) for that of its
// second, and the sums need no sample values. For each row of first samples
// and each pair offset: the differences as table indices (a vector pass),
// then the weights looked up by single loads a vector at a time, the terms
// stored and summed for the first samples; then the sums of this row's
// outputs, and the second samples' sums for the rows below into a ring that
// waits for those rows. Rows go in bands, each in strips of columns. Terms
// and sums are single precision, with the exactness rule of WindowRow: a
// fixed bound for 8-bit samples, one that follows each window's terms for
// 16-bit ones.
#include "kernels/filter/bilateral/common.h"

namespace vexel::VEXEL_NS::bilateral {

namespace {

// The widest strip (a multiple of `step`, at most `most`) whose terms of
// every pair fit in `budget` terms.
template <int32_t R>
constexpr int32_t PairStrip(int32_t budget, int32_t step, int32_t most) {
  const int32_t pairs = R + R * (2 * R + 1), lead = (R + kLanesF - 1) / kLanesF * kLanesF;
  const int32_t fit = (budget / pairs - 2 * lead) / step * step;
  return fit > most ? most : fit < 2 * step ? 2 * step : fit;
}

// T: the type of the table indices.
template <class T, int32_t R, int32_t Strip>
struct PairShape {
  static constexpr int32_t kR = R;
  static constexpr int32_t kN = 2 * R + 1;
  // Offsets of the second sample: (0, 1 .. R), then rows 1 .. R, columns -R .. R.
  static constexpr int32_t kPairs = R + R * kN;
  static constexpr int32_t kRing = R + 1;
  static constexpr int32_t kStrip = Strip;
  static constexpr int32_t kBand = 64;
  // Terms of column x at x - x0 + kLead, so that the outputs' columns are aligned.
  static constexpr int32_t kLead = (R + kLanesF - 1) / kLanesF * kLanesF;
  static constexpr int32_t kPitch = kStrip + 2 * kLead;
  // Index rows are written a vector of samples at a time.
  static constexpr int32_t kIndexPitch = kPitch + kVectorBytes / static_cast<int32_t>(sizeof(T));
  // Copies of the source rows: column x at x - x0 + kLead + R, zero beyond the plane.
  static constexpr int32_t kCopyPitch = kIndexPitch + 2 * R;
  static constexpr int32_t dy(int32_t k) { return k < R ? 0 : 1 + (k - R) / kN; }
  static constexpr int32_t dx(int32_t k) { return k < R ? k + 1 : (k - R) % kN - R; }
  static constexpr int32_t pair(int32_t dy, int32_t dx) { return dy == 0 ? dx - 1 : R + (dy - 1) * kN + dx + R; }
  // The terms of pair k that some output of a strip of `width` columns needs:
  // first samples x0 - max(dx, 0) .. x0 + width - min(dx, 0), whole vectors.
  static constexpr int32_t first(int32_t k) { return dx(k) > 0 ? kLead - kLanesF : kLead; }
  static constexpr int32_t end(int32_t k, int32_t width) { return dx(k) < 0 ? kLead + width + kLanesF : kLead + width; }
};

template <class T>
using SampleVector = std::conditional_t<std::is_same_v<T, uint8_t>, VecU8, VecU16>;

// idx[i] = |a[i] - b[i]| for i in 0 .. count - 1 and on to the next whole
// vector, limited to `largest` (the table's last index).
template <class T>
VEXEL_INLINE void PairIndices(const T* a, const T* b, int32_t count, T largest, T* idx) {
  constexpr int32_t kV = kVectorBytes / static_cast<int32_t>(sizeof(T));
  using V = SampleVector<T>;
  const V limit = splat<V>(largest);
  for (int32_t i = 0; i < count; i += kV)
    store(idx + i, minimum(absoluteDifference(load<V>(a + i), load<V>(b + i)), limit));
}

// out[u] = row[from + u] for u in 0 .. count - 1 where from + u lies in
// lo .. hi - 1 (the columns the plane has), 0 elsewhere.
template <class T>
VEXEL_INLINE void CopyRow(const T* row, int32_t from, int32_t count, int32_t lo, int32_t hi, T* out) {
  const int32_t a = lo - from > 0 ? lo - from : 0;
  const int32_t b = hi - from < count ? hi - from : count;
  if (a > 0) std::memset(out, 0, sizeof(T) * static_cast<size_t>(a < count ? a : count));
  if (b > a) std::memcpy(out + a, row + from + a, sizeof(T) * static_cast<size_t>(b - a));
  if (b < count) {
    const int32_t c = b > 0 ? b : 0;
    std::memset(out + c, 0, sizeof(T) * static_cast<size_t>(count - c));
  }
}

// The frame both pair kernels share. Planes narrower than one block of
// `block` columns are summed as the reference does. Otherwise rows go in
// bands of kBand, each in strips of kStrip columns of the vector body (the
// first whole blocks of each row). A strip's source rows are copied with zero
// borders into a ring of R + 1 rows; `begin()` starts each strip (the kernel
// clears its sums). Then for each row y from R rows above the band, once row
// y + R is copied: the idle routine and the row's columns beyond the body
// (first strip, rows of the band), and `pairs(y, y0, y1, x0, width, row,
// first, seconds)`, where `first` is the copy of row y and seconds[k] that of
// pair k's second samples, column x0 - kLead + j at index j of each.
template <class P, class T, class Begin, class Pairs>
void PairFrame(const T* src, T* dst, int32_t rows, int32_t cols, int32_t block, intptr_t srcStride, intptr_t dstStride,
               const TableWeights& weights, Rounding rounding, IdleFn* idle, Begin begin, Pairs pairs) {
  constexpr int32_t R = P::kR, kRing = P::kRing, kPairs = P::kPairs, kStrip = P::kStrip;
  const int32_t body = cols / block * block;
  if (body == 0) {
    for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride) {
      idle();
      for (int32_t x = 0; x < cols; ++x) dst[x] = ExactOutput(src + x, srcStride, R, weights, rounding);
    }
    return;
  }
  alignas(32) T copies[kRing][P::kCopyPitch];
  // Bands of rows, each in strips of columns: a strip's rows stay few enough
  // for the address translations, at the cost of R rows of pairs again a band.
  for (int32_t y0 = 0; y0 < rows; y0 += P::kBand) {
    const int32_t y1 = y0 + P::kBand < rows ? y0 + P::kBand : rows;
    for (int32_t x0 = 0; x0 < body; x0 += kStrip) {
      const int32_t width = x0 + kStrip < body ? kStrip : body - x0;
      const int32_t from = x0 - P::kLead - R;  // the column of copies[.][0]
      begin();
      for (int32_t y = y0 - R; y < y0; ++y)
        CopyRow(src + y * srcStride, from, P::kCopyPitch, -R, cols + R, copies[(y + kRing) % kRing]);
      for (int32_t y = y0 - R; y < y1; ++y) {
        const T* row = src + y * srcStride;
        CopyRow(row + R * srcStride, from, P::kCopyPitch, -R, cols + R, copies[(y + R) % kRing]);
        if (x0 == 0 && y >= y0) {
          idle();
          for (int32_t x = body; x < cols; ++x)
            dst[y * dstStride + x] = ExactOutput(row + x, srcStride, R, weights, rounding);
        }
        const T* seconds[kPairs];
        for (int32_t k = 0; k < kPairs; ++k) seconds[k] = copies[(y + P::dy(k) + kRing) % kRing] + R + P::dx(k);
        pairs(y, y0, y1, x0, width, row, copies[(y + kRing) % kRing] + R, seconds);
      }
    }
  }
}

// 8-bit outputs of kLanesF means c - D / W: floor(mean + 0.5) limited to 0 .. 255;
// `ok` marks the lanes where no rounding point lies within `tolerance`.
VEXEL_INLINE VecI32 RoundedMeans(VecF32 c, VecF32 W, VecF32 D, float tolerance, VecI32& ok) {
  const VecF32 t = (c + splat<VecF32>(0.5f)) - D / W;
  const VecF32 below = toFloat(truncateToInt(t));
  const VecF32 tol = splat<VecF32>(tolerance);
  ok = greaterMask(t - below, tol) & greaterMask(below + splat<VecF32>(1.0f) - t, tol);
  ok = ok & greaterMask(W, splat<VecF32>(1e-30f)) & greaterMask(splat<VecF32>(1e30f), W);
  return truncateToInt(minimum(t, splat<VecF32>(255.0f)));
}

// idx[i] = a[i] - b[i] + 255 for i in 0 .. count - 1 and on to the next whole vector.
VEXEL_INLINE void PairOffsets(const uint8_t* a, const uint8_t* b, int32_t count, uint16_t* idx) {
  constexpr int32_t kV = kLanes<VecU16>;
  const VecU16 bias = splat<VecU16>(255);
  for (int32_t i = 0; i < count; i += kV) store(idx + i, loadWidenU8(a + i) - loadWidenU8(b + i) + bias);
}

// 8-bit: a table of (w, w d) for every difference d, one 8-byte load a pair;
// terms and sums are kept as such pairs, kLanesF / 2 pairs a vector.
template <int32_t R>
void PairRowsOf8(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, intptr_t srcStride, intptr_t dstStride,
                 const TableWeights& weights, IdleFn* idle) {
  using P = PairShape<uint16_t, R, PairStrip<R>(2048, 2 * kLanesF, 512)>;
  constexpr int32_t kPairs = P::kPairs, kRing = P::kRing, kStrip = P::kStrip, kPitch = P::kPitch;
  constexpr int32_t kLead = P::kLead, kBlock = 2 * kLanesF, kHalf = kLanesF / 2, kGroups = kBlock / kHalf;
  static_assert(kStrip % kBlock == 0 && kLanes<VecU16> == kBlock);
  const float* table = weights.table;
  // |error of c + 0.5 - D / W| <= 255 (2N + 1) u + 256 u over N terms, and the reference's in double.
  const double N = static_cast<double>(P::kN) * P::kN;
  const float tolerance = static_cast<float>(512 * (N + 2) * kFloatUnit + 1024 * (N + 4) * kDoubleUnit + 4e-5);
  // (w, w d) for every difference d, at 2 (d + 255).
  alignas(32) float termOf[2 * 511];
  for (int32_t d = -255; d <= 255; ++d) {
    termOf[2 * (255 + d)] = table[d];
    termOf[2 * (255 + d) + 1] = table[d] * static_cast<float>(d);
  }
  alignas(32) int32_t flipBits[kLanesF], centreBits[kLanesF];
  for (int32_t l = 0; l < kLanesF; ++l) {
    flipBits[l] = l % 2 ? INT32_MIN : 0;
    float c = l % 2 ? 0.0f : table[0];
    std::memcpy(&centreBits[l], &c, 4);
  }
  const VecI32 flipMask = load<VecI32>(flipBits);
  const VecF32 centreTerm = load<VecF32>(centreBits);
  // The terms of the second sample of a pair: (w, -w d).
  auto flip = [&](VecF32 v) { return bitCast<VecF32>(bitCast<VecI32>(v) ^ flipMask); };
  alignas(32) uint16_t index[kPairs][P::kIndexPitch];
  alignas(32) float terms[kPairs][2 * kPitch], firsts[2 * kPitch];
  alignas(32) float ring[kRing][2 * kStrip];
  alignas(32) float totals[2 * kBlock];
  auto begin = [&] {
    for (float* r : ring)
      for (int32_t s = 0; s < 2 * kStrip; ++s) r[s] = 0;
  };
  auto pairs = [&](int32_t y, int32_t y0, int32_t y1, int32_t x0, int32_t width, const uint8_t* row,
                   const uint8_t* first, const uint8_t* const* seconds) {
    // The offsets of the pairs whose first sample is in this row (column
    // x0 - kLead + j at j), then their terms, and the sums of the terms of
    // each first sample.
    const int32_t jBegin = kLead - kLanesF, jEnd = kLead + width + kLanesF;
    for (int32_t k = 0; k < kPairs; ++k)
      PairOffsets(first + jBegin, seconds[k] + jBegin, jEnd - jBegin, index[k] + jBegin);
    // The columns beyond the strip that pairs reaching back or forward need.
    constexpr int32_t kEdge = (R + kHalf - 1) / kHalf * kHalf;
    for (int32_t k = 0; k < kPairs; ++k) {
      const int32_t j0 = P::dx(k) > 0 ? kLead - kEdge : kLead + width;
      if (P::dx(k) != 0)
        for (int32_t j = j0; j < j0 + kEdge; j += kHalf) store(terms[k] + 2 * j, lookupPairsF32(termOf, index[k] + j));
    }
    for (int32_t j = kLead; j < kLead + width; j += kHalf) {
      VecF32 f1 = zero<VecF32>(), f2 = zero<VecF32>();
#pragma GCC unroll 64
      for (int32_t k = 0; k < kPairs; k += 2) {
        const VecF32 t1 = lookupPairsF32(termOf, index[k] + j);
        store(terms[k] + 2 * j, t1);
        f1 = f1 + t1;
        if (k + 1 < kPairs) {
          const VecF32 t2 = lookupPairsF32(termOf, index[k + 1] + j);
          store(terms[k + 1] + 2 * j, t2);
          f2 = f2 + t2;
        }
      }
      store(firsts + 2 * j, f1 + f2);
    }
    for (int32_t x = x0; x < x0 + width; x += kBlock) {
      const int32_t j = 2 * (x - x0 + kLead);  // terms of first samples at x
      // Second samples in the rows below: their outputs' sums wait in the ring.
      for (int32_t dy = 1; dy <= R; ++dy) {
        if (y + dy < y0 || y + dy >= y1) continue;
        float* target = ring[(y + dy) % kRing] + 2 * (x - x0);
        for (int32_t g = 0; g < kGroups; ++g) {
          VecF32 p1 = zero<VecF32>(), p2 = zero<VecF32>();
          for (int32_t d = -R; d <= R; d += 2) {
            p1 = p1 + load<VecF32>(terms[P::pair(dy, d)] + j - 2 * d + g * kLanesF);
            if (d + 1 <= R) p2 = p2 + load<VecF32>(terms[P::pair(dy, d + 1)] + j - 2 * d - 2 + g * kLanesF);
          }
          store(target + g * kLanesF, load<VecF32>(target + g * kLanesF) + flip(p1 + p2));
        }
      }
      if (y < y0) continue;
      float* mine = ring[y % kRing] + 2 * (x - x0);
      for (int32_t g = 0; g < kGroups; ++g) {
        // Pairs whose first sample is the output's, and pairs of the row whose second sample it is.
        const VecF32 f = (load<VecF32>(mine + g * kLanesF) + centreTerm) + load<VecF32>(firsts + j + g * kLanesF);
        store(mine + g * kLanesF, zero<VecF32>());
        VecF32 back = zero<VecF32>();
        for (int32_t d = 1; d <= R; ++d) back = back + load<VecF32>(terms[P::pair(0, d)] + j - 2 * d + g * kLanesF);
        store(totals + g * kLanesF, f + flip(back));
      }
      VecI32 W1, D1, W2, D2, ok1, ok2;
      deinterleavePairs(reinterpret_cast<const int32_t*>(totals), W1, D1);
      deinterleavePairs(reinterpret_cast<const int32_t*>(totals) + 2 * kLanesF, W2, D2);
      VecI32 v1 = RoundedMeans(LoadValues(row + x), bitCast<VecF32>(W1), bitCast<VecF32>(D1), tolerance, ok1);
      VecI32 v2 = RoundedMeans(LoadValues(row + x + kLanesF), bitCast<VecF32>(W2), bitCast<VecF32>(D2), tolerance, ok2);
      uint8_t* out = dst + y * dstStride + x;
      storeLowBytes(out, packInOrderU16(v1, v2));
      if (!allTrue(ok1 & ok2)) {
        alignas(32) int32_t good[kBlock];
        store(good, ok1);
        store(good + kLanesF, ok2);
        for (int32_t l = 0; l < kBlock; ++l)
          if (!good[l]) out[l] = ExactOutput(row + x + l, srcStride, R, weights, Rounding::nearest);
      }
    }
  };
  PairFrame<P>(src, dst, rows, cols, kBlock, srcStride, dstStride, weights, Rounding::nearest, idle, begin, pairs);
}

// 16-bit: single-precision terms (w, w d) and sums, as for 8 bits, with a
// bound that follows the window: where no term passes through more than n
// rounded additions, |error of D / W| is at most (2 n + 1) u A / W
// (u = 2^-24, and a little more), A the sum of |w d|, summed beside D. The means
// c - D / W are then formed in double, where a mean of up to 32768 keeps its
// place against the truncation point. Where the bound (with the reference's
// own error) reaches a truncation point, or W is out of the bound's range,
// the output is summed again as the reference does.
template <int32_t R>
void PairRowsOf16(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, intptr_t srcStride,
                  intptr_t dstStride, const TableWeights& weights, IdleFn* idle) {
  using P = PairShape<uint16_t, R, 64>;
  constexpr int32_t kPairs = P::kPairs, kRing = P::kRing, kStrip = P::kStrip, kPitch = P::kPitch;
  constexpr int32_t kLead = P::kLead, kLanesD = kLanes<VecF64>, kBlock = kLanes<VecU16>, kQuarters = 4;
  static_assert(kStrip % kBlock == 0 && kLanesF == 2 * kLanesD && kBlock == 2 * kLanesF);
  const float* table = weights.table;
  // The most additions a term passes through: the first samples' sums
  // (kChains chains, their joins, two more in the output and R terms of the
  // row), or a ring sum (R + 1 in its chain, the join, R in the ring and the
  // same R + 2 in the output).
  constexpr int32_t kChains = R <= 2 ? 2 : 4, kJoins = R <= 2 ? 1 : 2;
  constexpr int32_t kFirstDepth = (kPairs + kChains - 1) / kChains + kJoins + 2 + R, kRingDepth = 3 * R + 4;
  constexpr int32_t kDepth = kFirstDepth > kRingDepth ? kFirstDepth : kRingDepth;
  // The bound per unit of A / W; and in sample units, the reference's own error (double sums
  // of up to 81 samples of up to 65535) and that of the double steps here.
  const double perA = (2 * kDepth + 3) * kFloatUnit * 1.05, slack = 4e-9;
  const VecF32 centreWeight = splat<VecF32>(table[0]);
  auto constant = [](double v) {
    alignas(32) double lanes[kLanesD];
    for (double& l : lanes) l = v;
    return loadF64(lanes);
  };
  const VecF64 smallest = constant(kLeastDeepW), largest = constant(kMostDeepW), one = constant(1.0);
  const VecF64 boundPerA = constant(perA), boundPerW = constant(slack);
  alignas(32) uint16_t index[kPairs][P::kIndexPitch];
  alignas(32) float termW[kPairs][kPitch], termD[kPairs][kPitch], firstW[kPitch], firstD[kPitch], firstA[kPitch];
  alignas(32) float ringW[kRing][kStrip], ringD[kRing][kStrip], ringA[kRing][kStrip];
  auto begin = [&] {
    for (int32_t i = 0; i < kRing; ++i)
      for (int32_t s = 0; s < kStrip; ++s) ringW[i][s] = ringD[i][s] = ringA[i][s] = 0;
  };
  auto pairs = [&](int32_t y, int32_t y0, int32_t y1, int32_t x0, int32_t width, const uint16_t* row,
                   const uint16_t* first, const uint16_t* const* seconds) {
    // Indices |d| of the pairs whose first sample is in this row (column x0 - kLead + j at j).
    for (int32_t k = 0; k < kPairs; ++k) {
      const int32_t j0 = P::first(k);
      PairIndices(first + j0, seconds[k] + j0, P::end(k, width) - j0, uint16_t{32768}, index[k] + j0);
    }
    // The terms (w, w d) of pair k at column j: stored, and returned for the first sample's sums.
    struct Terms {
      VecF32 w, d;
    };
    auto weigh = [&](int32_t k, int32_t j) {
      const VecF32 w = lookupF32(table, index[k] + j);
      const VecF32 d = w * toFloat(LoadIntegers(first + j) - LoadIntegers(seconds[k] + j));
      store(termW[k] + j, w);
      store(termD[k] + j, d);
      return Terms{w, d};
    };
    // The columns beyond the strip that pairs reaching back or forward need.
    for (int32_t k = 0; k < kPairs; ++k) {
      if (P::dx(k) > 0) weigh(k, kLead - kLanesF);
      if (P::dx(k) < 0) weigh(k, kLead + width);
    }
    for (int32_t j = kLead; j < kLead + width; j += kLanesF) {
      // kChains sums of each kind, so that none waits long on its own adds.
      VecF32 w[kChains], d[kChains], a[kChains];
      for (int32_t c = 0; c < kChains; ++c) w[c] = d[c] = a[c] = zero<VecF32>();
#pragma GCC unroll 64
      for (int32_t k = 0; k < kPairs; ++k) {
        const Terms t = weigh(k, j);
        const int32_t c = k % kChains;
        w[c] = w[c] + t.w, d[c] = d[c] + t.d, a[c] = a[c] + Magnitude(t.d);
      }
      for (int32_t span = kChains / 2; span > 0; span /= 2)
        for (int32_t c = 0; c < span; ++c)
          w[c] = w[c] + w[c + span], d[c] = d[c] + d[c + span], a[c] = a[c] + a[c + span];
      store(firstW + j, w[0]);
      store(firstD + j, d[0]);
      store(firstA + j, a[0]);
    }
    for (int32_t x = x0; x < x0 + width; x += kBlock) {
      VecF64 means[kQuarters], sums[kQuarters], bounds[kQuarters];
      for (int32_t g = 0; g < 2; ++g) {
        const int32_t s = x - x0 + g * kLanesF, j = s + kLead;
        // Second samples in the rows below: their outputs' sums wait in the ring.
        for (int32_t dy = 1; dy <= R; ++dy) {
          if (y + dy < y0 || y + dy >= y1) continue;
          VecF32 w[2] = {zero<VecF32>(), zero<VecF32>()}, d[2] = {w[0], w[0]}, a[2] = {w[0], w[0]};
          for (int32_t dx = -R; dx <= R; ++dx) {
            const int32_t k = P::pair(dy, dx), h = (dx + R) & 1;
            const VecF32 t = load<VecF32>(termD[k] + j - dx);
            w[h] = w[h] + load<VecF32>(termW[k] + j - dx), d[h] = d[h] + t, a[h] = a[h] + Magnitude(t);
          }
          float* tw = ringW[(y + dy) % kRing] + s;
          float* td = ringD[(y + dy) % kRing] + s;
          float* ta = ringA[(y + dy) % kRing] + s;
          store(tw, load<VecF32>(tw) + (w[0] + w[1]));
          store(td, load<VecF32>(td) - (d[0] + d[1]));
          store(ta, load<VecF32>(ta) + (a[0] + a[1]));
        }
        if (y < y0) continue;
        // Pairs whose first sample is the output's, and pairs of the row whose second sample it is.
        float* mw = ringW[y % kRing] + s;
        float* md = ringD[y % kRing] + s;
        float* ma = ringA[y % kRing] + s;
        VecF32 W = (load<VecF32>(mw) + centreWeight) + load<VecF32>(firstW + j);
        VecF32 D = load<VecF32>(md) + load<VecF32>(firstD + j), A = load<VecF32>(ma) + load<VecF32>(firstA + j);
        store(mw, zero<VecF32>());
        store(md, zero<VecF32>());
        store(ma, zero<VecF32>());
        for (int32_t dx = 1; dx <= R; ++dx) {
          const VecF32 t = load<VecF32>(termD[P::pair(0, dx)] + j - dx);
          W = W + load<VecF32>(termW[P::pair(0, dx)] + j - dx), D = D - t, A = A + Magnitude(t);
        }
        const VecF32 centres = LoadValues(row + x + g * kLanesF);
        for (int32_t half = 0; half < 2; ++half) {
          const int32_t q = 2 * g + half;
          const VecF64 w = half ? widenHighF64(W) : widenLowF64(W);
          const VecF64 c = half ? widenHighF64(centres) : widenLowF64(centres);
          means[q] = c - (half ? widenHighF64(D) : widenLowF64(D)) / w;
          sums[q] = w;
          bounds[q] = (half ? widenHighF64(A) : widenLowF64(A)) * boundPerA + w * boundPerW;
        }
      }
      if (y < y0) continue;
      // S / W truncated where no truncation point lies within the bound; 0 .. 32768.
      // The distances are compared as multiples of W, which is positive.
      bool safe = true;
      VecF64 below[kQuarters];
      for (int32_t q = 0; q < kQuarters; ++q) {
        below[q] = floorF64(means[q]);
        safe = safe && allGreaterF64(sums[q], smallest) && allGreaterF64(largest, sums[q]) &&
               allGreaterF64((means[q] - below[q]) * sums[q], bounds[q]) &&
               allGreaterF64((below[q] + one - means[q]) * sums[q], bounds[q]);
      }
      uint16_t* out = dst + y * dstStride + x;
      if (safe) {
        const VecF32 low = narrowF32(below[0], below[1]), high = narrowF32(below[2], below[3]);
        const VecF32 top = splat<VecF32>(32768.0f), bottom = zero<VecF32>();
        store(out, packInOrderU16(truncateToInt(maximum(minimum(low, top), bottom)),
                                  truncateToInt(maximum(minimum(high, top), bottom))));
        continue;
      }
      alignas(32) double m[kBlock], w[kBlock], e[kBlock];
      for (int32_t q = 0; q < kQuarters; ++q) {
        storeF64(m + q * kLanesD, means[q]);
        storeF64(w + q * kLanesD, sums[q]);
        storeF64(e + q * kLanesD, bounds[q]);
      }
      for (int32_t l = 0; l < kBlock; ++l)
        out[l] = SettledDeepOutput(m[l], w[l], e[l], row + x + l, srcStride, R, weights);
    }
  };
  PairFrame<P>(src, dst, rows, cols, kBlock, srcStride, dstStride, weights, Rounding::truncate, idle, begin, pairs);
}

}  // namespace

void PairRows8(int32_t r, const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, intptr_t srcStride,
               intptr_t dstStride, const TableWeights& weights, IdleFn* idle) {
  static_assert(kMaxPairRadius == 4);
  switch (r) {
    case 1:
      return PairRowsOf8<1>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
    case 2:
      return PairRowsOf8<2>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
    case 3:
      return PairRowsOf8<3>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
    default:
      return PairRowsOf8<4>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
  }
}

void PairRows16(int32_t r, const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, intptr_t srcStride,
                intptr_t dstStride, const TableWeights& weights, IdleFn* idle) {
  switch (r) {
    case 1:
      return PairRowsOf16<1>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
    case 2:
      return PairRowsOf16<2>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
    case 3:
      return PairRowsOf16<3>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
    default:
      return PairRowsOf16<4>(src, dst, rows, cols, srcStride, dstStride, weights, idle);
  }
}

}  // namespace vexel::VEXEL_NS::bilateral
