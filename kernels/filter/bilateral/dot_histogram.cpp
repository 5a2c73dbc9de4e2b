// The histogram method, 8-bit: float counts of the window slide along
// the row; each output is a dot product of the counts with the weights of the
// bins within the cut-off, kLanesF bins at a time.
#include "kernels/filter/bilateral/common.h"

namespace vexel::VEXEL_NS::bilateral {

namespace {

constexpr int32_t kBins8 = 256;

struct DotTables {
  // weightOf[255 + k]: the weight of a sample k above the centre; zero beyond the cut-off and the table.
  float weightOf[511 + 2 * kLanesF];
  float firstBins[kLanesF];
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
  for (int32_t l = 0; l < kLanesF; ++l) t.firstBins[l] = static_cast<float>(l);
  const TableWeights weights{table, cutoff};
  const int32_t n = 2 * r + 1;
  const double N = static_cast<double>(n) * n;
  const int32_t steps = (2 * cutoff + 1 + kLanesF - 1) / kLanesF + 1;
  const double quotientError = 4 * ((steps + kLanesF + 4) * kFloatUnit + (N + 4) * kDoubleUnit);
  const VecF32 laneStep = splat<VecF32>(static_cast<float>(kLanesF));
  auto start = [&](DotRow& row) {
    for (float& k : row.counts) k = 0;
    for (int32_t dy = -r; dy <= r; ++dy)
      for (int32_t dx = -r; dx <= r; ++dx) row.counts[row.src[dy * srcStride + dx]] += 1.0f;
  };
  auto output = [&](DotRow& row, int32_t x) {
    const int32_t c = row.src[x];
    const int32_t v0 = c - cutoff > 0 ? c - cutoff : 0;
    const int32_t v1 = c + cutoff < 255 ? c + cutoff : 255;
    // Two sets of sums, so that the additions do not wait on each other.
    VecF32 wSum = zero<VecF32>(), sSum = zero<VecF32>(), wSum2 = zero<VecF32>(), sSum2 = zero<VecF32>();
    VecF32 value = load<VecF32>(t.firstBins) + splat<VecF32>(static_cast<float>(v0));
    const float* weightOf = t.weightOf + 255 - c;
    int32_t v = v0;
    for (; v + kLanesF <= v1; v += 2 * kLanesF) {
      VecF32 hw = load<VecF32>(row.counts + v) * load<VecF32>(weightOf + v);
      VecF32 hw2 = load<VecF32>(row.counts + v + kLanesF) * load<VecF32>(weightOf + v + kLanesF);
      VecF32 value2 = value + laneStep;
      wSum = wSum + hw;
      sSum = sSum + hw * value;
      wSum2 = wSum2 + hw2;
      sSum2 = sSum2 + hw2 * value2;
      value = value2 + laneStep;
    }
    if (v <= v1) {
      VecF32 hw = load<VecF32>(row.counts + v) * load<VecF32>(weightOf + v);
      wSum = wSum + hw;
      sSum = sSum + hw * value;
    }
    // The lanes added in double lanes, then across: no chain of kLanesF additions.
    const VecF32 wAll = wSum + wSum2, sAll = sSum + sSum2;
    alignas(32) double wl[kLanes<VecF64>], sl[kLanes<VecF64>];
    storeF64(wl, widenLowF64(wAll) + widenHighF64(wAll));
    storeF64(sl, widenLowF64(sAll) + widenHighF64(sAll));
    double W = wl[0] + wl[1], S = sl[0] + sl[1];
    if constexpr (kLanes<VecF64> == 4) W += wl[2] + wl[3], S += sl[2] + sl[3];
    double q = S / W;
    if (W > 1e-30 && std::isfinite(q) && RoundsSafely(q, q * quotientError + 1e-9, Rounding::nearest))
      row.dst[x] = FinishInteger<uint8_t>(q, Rounding::nearest, 255);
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
    for (int32_t x = 0; x < cols; ++x) {
      for (int32_t i = 0; i < count; ++i) {
        output(pair[i], x);
        if (x + 1 < cols) slide(pair[i], x);
      }
    }
  }
}

}  // namespace vexel::VEXEL_NS::bilateral
