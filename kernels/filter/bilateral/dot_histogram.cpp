// The histogram method, 8-bit: float counts of the window slide along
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
struct DotRow {
  const uint8_t* src;
  uint8_t* dst;
  float counts[kBins8 + 2 * kLanesF];
};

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
  // table's and the product's), then the two sets of sums are joined: W and
  // the sum A of |w (c - v)| are each within g = (steps + kLanesF + 6) u of
  // their exact values, and A <= cutoff W, so D / W is within 2 g cutoff
  // (and a little more) of its exact value. Beside it, the reference's own
  // error (double sums of N samples) and that of the double steps here.
  const double tolerance =
      2.2 * (steps + kLanesF + 6) * kFloatUnit * (cutoff > 0 ? cutoff : 0) + 1024 * (N + 4) * kDoubleUnit + 1e-9;
  auto start = [&](DotRow& row) {
    for (float& k : row.counts) k = 0;
    for (int32_t dy = -r; dy <= r; ++dy)
      for (int32_t dx = -r; dx <= r; ++dx) row.counts[row.src[dy * srcStride + dx]] += 1.0f;
  };
  auto sums = [&](DotRow& row, int32_t x, double& W, double& D) {
    const int32_t c = row.src[x];
    const int32_t v0 = c - cutoff > 0 ? c - cutoff : 0;
    const int32_t v1 = c + cutoff < 255 ? c + cutoff : 255;
    // Two sets of sums, so that the additions do not wait on each other.
    VecF32 wSum = zero<VecF32>(), dSum = zero<VecF32>(), wSum2 = zero<VecF32>(), dSum2 = zero<VecF32>();
    const float* weightOf = t.weightOf + 255 - c;
    const float* termOf = t.termOf + 255 - c;
    int32_t v = v0;
    for (; v + kLanesF <= v1; v += 2 * kLanesF) {
      const VecF32 h = load<VecF32>(row.counts + v), h2 = load<VecF32>(row.counts + v + kLanesF);
      wSum = wSum + h * load<VecF32>(weightOf + v);
      dSum = dSum + h * load<VecF32>(termOf + v);
      wSum2 = wSum2 + h2 * load<VecF32>(weightOf + v + kLanesF);
      dSum2 = dSum2 + h2 * load<VecF32>(termOf + v + kLanesF);
    }
    if (v <= v1) {
      const VecF32 h = load<VecF32>(row.counts + v);
      wSum = wSum + h * load<VecF32>(weightOf + v);
      dSum = dSum + h * load<VecF32>(termOf + v);
    }
    // The lanes added in double lanes, then across: no chain of kLanesF additions.
    const VecF32 wAll = wSum + wSum2, dAll = dSum + dSum2;
    alignas(32) double wl[kLanes<VecF64>], dl[kLanes<VecF64>];
    storeF64(wl, widenLowF64(wAll) + widenHighF64(wAll));
    storeF64(dl, widenLowF64(dAll) + widenHighF64(dAll));
    W = wl[0] + wl[1], D = dl[0] + dl[1];
    if constexpr (kLanes<VecF64> == 4) W += wl[2] + wl[3], D += dl[2] + dl[3];
  };
  auto output = [&](DotRow& row, int32_t x, double W, double D) {
    const double m = static_cast<double>(row.src[x]) - D / W;
    if (W > 1e-30 && std::isfinite(m) && RoundsSafely(m, tolerance, Rounding::nearest))
      row.dst[x] = FinishInteger<uint8_t>(m, Rounding::nearest, 255);
    else
      row.dst[x] = ExactOutput(row.src + x, srcStride, r, weights, Rounding::nearest);
  };
  auto slide = [&](DotRow& row, int32_t x) {
    const uint8_t* column = row.src - r * srcStride + x;
    for (int32_t dy = 0; dy < n; ++dy, column += srcStride) {
      row.counts[column[r + 1]] += 1.0f;
      row.counts[column[-r]] -= 1.0f;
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
      double W[kDotRows], D[kDotRows];
      for (int32_t i = 0; i < count; ++i) sums(pair[i], x, W[i], D[i]);
      for (int32_t i = 0; i < count; ++i) output(pair[i], x, W[i], D[i]);
      if (x + 1 < cols)
        for (int32_t i = 0; i < count; ++i) slide(pair[i], x);
    }
  }
}

}  // namespace vexel::VEXEL_NS::bilateral
