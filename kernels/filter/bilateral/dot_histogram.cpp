// The histogram method, 8-bit: integer counts of the window slide along
// the row; each output is two dot products of the counts with the bins
// within the cut-off, kLanesF bins at a time: W, the sum of the weights w,
// and D, the sum of w (c - v), so that the mean is c - D / W. D needs no bin
// values, so a step is two products and two sums for each of W and D.
#include "kernels/filter/bilateral/common.h"

namespace vexel::VEXEL_NS::bilateral {

namespace {

constexpr int32_t kBins8 = 256;

struct DotTables {
  // weightOf[255 + k]: the weight of a sample k above the centre; zero beyond the cut-off and the table.
  // termOf[255 + k]: that weight times -k, the term of D.
  float weightOf[511 + 2 * kLanesF];
  float termOf[511 + 2 * kLanesF];
};

// The counts of one row's window; rows run kDotRows at a time, each output
// of one row between those of the others, so that the counts a slide has
// just changed are not read back at once (a load that overlaps a store in
// flight waits for it).
constexpr int32_t kDotRows = 4;
static_assert(kDotRows == 4, "LaneTotals joins four rows' sums");
struct DotRow {
  const uint8_t* src;
  uint8_t* dst;
  int32_t counts[kBins8 + 2 * kLanesF];
};

// The totals of the lanes of a, b, c and d, in lanes 0 .. 3 in the order
// a, c, b, d: a tree of additions, log2(kLanesF) deep.
VEXEL_INLINE VecF32 LaneTotals(VecF32 a, VecF32 b, VecF32 c, VecF32 d) {
  auto low = [](VecF32 x, VecF32 y) { return bitCast<VecF32>(interleaveLow(bitCast<VecU32>(x), bitCast<VecU32>(y))); };
  auto high = [](VecF32 x, VecF32 y) {
    return bitCast<VecF32>(interleaveHigh(bitCast<VecU32>(x), bitCast<VecU32>(y)));
  };
  const VecF32 ab = low(a, b) + high(a, b), cd = low(c, d) + high(c, d);
  VecF32 t = low(ab, cd) + high(ab, cd);
  if constexpr (kLanesF == 8) t = t + bitCast<VecF32>(joinHighHalves(bitCast<VecU8>(t), bitCast<VecU8>(t)));
  return t;
}

// The rows of a group in the lanes of LaneTotals.
constexpr int32_t kLaneRow[4] = {0, 2, 1, 3};

}  // namespace

void DotHistogramRows8(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, intptr_t srcStride,
                       intptr_t dstStride, int32_t r, int32_t cutoff, const float* table, IdleFn* idle) {
  DotTables t;
  for (int32_t k = -255; k < 256 + 2 * kLanesF; ++k)
    t.weightOf[255 + k] = (k <= cutoff && k >= -cutoff && k <= 255) ? table[-k] : 0.0f;
  for (int32_t k = -255; k < 256 + 2 * kLanesF; ++k) t.termOf[255 + k] = t.weightOf[255 + k] * static_cast<float>(-k);
  const TableWeights weights{table, cutoff};
  const int32_t n = 2 * r + 1;
  const double N = static_cast<double>(n) * n;
  const int32_t steps = (2 * cutoff + 1 + kLanesF - 1) / kLanesF + 1;
  // Each lane sums at most `steps` products of two roundings each (the term
  // table's and the product's), then the two sets of sums are joined and the
  // lanes added in a tree: W and the sum A of |w (c - v)| are each within
  // g = (steps + kLanesF + 6) u of their exact values, and A <= cutoff W, so D / W is within 2 g cutoff
  // (and a little more) of its exact value. Beside it, the reference's own
  // error (double sums of N samples) and that of the double steps here.
  const double tolerance =
      2.2 * (steps + kLanesF + 6) * kFloatUnit * (cutoff > 0 ? cutoff : 0) + 1024 * (N + 4) * kDoubleUnit + 1e-9;
  auto start = [&](DotRow& row) {
    for (int32_t& k : row.counts) k = 0;
    for (int32_t dy = -r; dy <= r; ++dy)
      for (int32_t dx = -r; dx <= r; ++dx) ++row.counts[row.src[dy * srcStride + dx]];
  };
  auto sums = [&](DotRow & row, int32_t x, VecF32 & W, VecF32 & D) __attribute__((always_inline)) {
    const int32_t c = row.src[x];
    const int32_t v0 = c - cutoff > 0 ? c - cutoff : 0;
    const int32_t v1 = c + cutoff < 255 ? c + cutoff : 255;
    // Two sets of sums, so that the additions do not wait on each other.
    VecF32 wSum = zero<VecF32>(), dSum = zero<VecF32>(), wSum2 = zero<VecF32>(), dSum2 = zero<VecF32>();
    const float* weightOf = t.weightOf + 255 - c;
    const float* termOf = t.termOf + 255 - c;
    int32_t v = v0;
    for (; v + kLanesF <= v1; v += 2 * kLanesF) {
      const VecF32 h = toFloat(load<VecI32>(row.counts + v)), h2 = toFloat(load<VecI32>(row.counts + v + kLanesF));
      wSum = wSum + h * load<VecF32>(weightOf + v);
      dSum = dSum + h * load<VecF32>(termOf + v);
      wSum2 = wSum2 + h2 * load<VecF32>(weightOf + v + kLanesF);
      dSum2 = dSum2 + h2 * load<VecF32>(termOf + v + kLanesF);
    }
    if (v <= v1) {
      const VecF32 h = toFloat(load<VecI32>(row.counts + v));
      wSum = wSum + h * load<VecF32>(weightOf + v);
      dSum = dSum + h * load<VecF32>(termOf + v);
    }
    W = wSum + wSum2, D = dSum + dSum2;
  };
  constexpr int32_t kLanesD = kLanes<VecF64>;
  auto constant = [](double v) {
    alignas(32) double lanes[kLanesD];
    for (double& l : lanes) l = v;
    return loadF64(lanes);
  };
  const VecF64 half = constant(0.5), one = constant(1.0), least = constant(1e-30), margin = constant(tolerance);
  // The outputs of a group's rows at column x from their lane sums. The
  // centres c are integers, so floor(c - D / W + 0.5) is c + floor(0.5 - D / W)
  // with the same distance to its rounding point: that is found in double
  // lanes, and where it is above the tolerance for every row (and every W
  // above 1e-30) the outputs are c + floor(...) limited to 0 .. 255; other
  // rows, and those the group lacks (W 0), are settled one at a time.
  auto outputs = [&](DotRow * group, int32_t count, int32_t x, VecF32 w0, VecF32 w1, VecF32 w2, VecF32 w3, VecF32 d0,
                     VecF32 d1, VecF32 d2, VecF32 d3) __attribute__((always_inline)) {
    const VecF32 wt = LaneTotals(w0, w1, w2, w3), dt = LaneTotals(d0, d1, d2, d3);
    alignas(32) double below[4], fractions[4], sums[4];
    bool safe = true;
    for (int32_t h = 0; h < 4 / kLanesD; ++h) {
      const VecF64 w = h ? widenHighF64(wt) : widenLowF64(wt), d = h ? widenHighF64(dt) : widenLowF64(dt);
      const VecF64 u = half - d / w, b = floorF64(u);
      safe = safe && allGreaterF64(w, least) && allGreaterF64(u - b, margin) && allGreaterF64(b + one - u, margin);
      storeF64(below + h * kLanesD, b);
      storeF64(fractions + h * kLanesD, u);
      storeF64(sums + h * kLanesD, w);
    }
    if (safe && count == kDotRows) {
      for (int32_t l = 0; l < 4; ++l) {
        DotRow& row = group[kLaneRow[l]];
        const int32_t v = row.src[x] + static_cast<int32_t>(below[l]);
        row.dst[x] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      return;
    }
    for (int32_t l = 0; l < 4; ++l) {
      const int32_t i = kLaneRow[l];
      if (i >= count) continue;
      DotRow& row = group[i];
      const double m = static_cast<double>(row.src[x]) + (fractions[l] - 0.5);
      if (sums[l] > 1e-30 && std::isfinite(m) && RoundsSafely(m, tolerance, Rounding::nearest))
        row.dst[x] = FinishInteger<uint8_t>(m, Rounding::nearest, 255);
      else
        row.dst[x] = ExactOutput(row.src + x, srcStride, r, weights, Rounding::nearest);
    }
  };
  auto slide = [&](DotRow& row, int32_t x) {
    const uint8_t* column = row.src - r * srcStride + x;
    for (int32_t dy = 0; dy < n; ++dy, column += srcStride) {
      ++row.counts[column[r + 1]];
      --row.counts[column[-r]];
    }
  };
  DotRow pair[kDotRows];
  for (int32_t y = 0; y < rows; y += kDotRows) {
    const int32_t count = y + kDotRows <= rows ? kDotRows : rows - y;
    for (int32_t i = 0; i < count; ++i) {
      idle();
      pair[i].src = src + (y + i) * srcStride;
      pair[i].dst = dst + (y + i) * dstStride;
      start(pair[i]);
    }
    // Each row's sums, then their outputs: the divisions and checks of the
    // rows overlap instead of each waiting at the end of its own sums.
    for (int32_t x = 0; x < cols; ++x) {
      VecF32 w[kDotRows], d[kDotRows];
      for (int32_t i = 0; i < kDotRows; ++i) w[i] = d[i] = zero<VecF32>();
#pragma GCC unroll 4
      for (int32_t i = 0; i < kDotRows; ++i)
        if (i < count) sums(pair[i], x, w[i], d[i]);
      outputs(pair, count, x, w[0], w[1], w[2], w[3], d[0], d[1], d[2], d[3]);
      if (x + 1 < cols)
        for (int32_t i = 0; i < count; ++i) slide(pair[i], x);
    }
  }
}

}  // namespace vexel::VEXEL_NS::bilateral
