// The histogram method for floating-point samples: 2048 bins spanning four
// times the weights' reach each side of a centre, rebuilt when a centre's
// reach leaves them, slide along the row.
#include "kernels/filter/bilateral/common.h"

namespace vexel::VEXEL_NS::bilateral {

namespace {

constexpr int32_t kFloatBins = 2048;

struct FloatHistogram {
  float h, scale, binWidth, lo, hi;
  // The last bin (2048) stays empty; values outside the bins are counted in
  // the last lane after it, which the sums never weigh.
  float counts[kFloatBins + kLanesF];
  float centres[kFloatBins + kLanesF];  // each bin's centre value for the current lo
  int32_t laneIndex[kLanesF];
  static constexpr int32_t kOutside = kFloatBins + kLanesF - 1;

  VEXEL_INLINE int32_t bin(float v) const {
    float t = (v - lo) * scale;
    if (!(t > -1.0f && t < static_cast<float>(kFloatBins))) return kOutside;
    return static_cast<int32_t>(t);
  }
  void count(const float* column, intptr_t stride, int32_t n, float change) {
    for (int32_t i = 0; i < n; ++i) counts[bin(column[i * stride])] += change;
  }
  // Counts the n x n window whose top left sample is at `corner`, a row's
  // bins at a time.
  void countWindow(const float* corner, intptr_t stride, int32_t n) {
    alignas(32) int32_t bins[kLanesF];
    const VecF32 low = splat<VecF32>(lo), scaleV = splat<VecF32>(scale);
    for (int32_t dy = 0; dy < n; ++dy, corner += stride) {
      int32_t i = 0;
      for (; i + kLanesF <= n; i += kLanesF) {
        const VecF32 t = (load<VecF32>(corner + i) - low) * scaleV;
        const VecI32 inside = greaterMask(t, splat<VecF32>(-1.0f)) & greaterMask(splat<VecF32>(kFloatBins), t);
        store(bins, select(inside, truncateToInt(t), splat<VecI32>(kOutside)));
        for (int32_t l = 0; l < kLanesF; ++l) counts[bins[l]] += 1.0f;
      }
      for (; i < n; ++i) counts[bin(corner[i])] += 1.0f;
    }
  }
};

void FloatHistogramRow(const float* src, float* dst, int32_t cols, intptr_t stride, int32_t r, FloatHistogram& hg) {
  const int32_t n = 2 * r + 1;
  const float h = hg.h;
  hg.lo = hg.hi = src[0];
  for (int32_t x = 0; x < cols; ++x) {
    const float c = src[x];
    if (c - h < hg.lo || c + h > hg.hi) {
      hg.lo = c - 4 * h;
      hg.hi = c + 4 * h;
      for (float& k : hg.counts) k = 0;
      hg.countWindow(src + x - r - r * stride, stride, n);
      for (int32_t g = 0; g < kFloatBins + kLanesF; g += kLanesF) {
        const VecF32 b = toFloat(load<VecI32>(hg.laneIndex) + splat<VecI32>(g));
        store(hg.centres + g, splat<VecF32>(hg.lo) + (b + splat<VecF32>(0.5f)) * splat<VecF32>(hg.binWidth));
      }
    }
    int32_t b0 = static_cast<int32_t>((c - h - hg.lo) * hg.scale);
    int32_t b1 = static_cast<int32_t>((c + h - hg.lo) * hg.scale);
    b0 = b0 < 0 ? 0 : b0;
    b1 = b1 > kFloatBins ? kFloatBins : b1;
    // Bins a vector at a time: groups without counts are skipped, the others
    // weighed in the lanes (lanes outside b0..b1 weigh 0) and summed in double
    // lanes; the order of the sums changes them only in the last bits of a
    // double.
    VecF64 W0 = zeroF64(), W1 = zeroF64(), S0 = zeroF64(), S1 = zeroF64();
    const VecF32 centre = splat<VecF32>(c), hv = splat<VecF32>(h), one = splat<VecF32>(1.0f);
    // Lanes outside b0 .. b1 weigh 0: only the first and the last group have any.
    const int32_t gFirst = b0 & ~(kLanesF - 1), gLast = b1 & ~(kLanesF - 1);
    auto add = [&](int32_t g, VecF32 k, VecI32 inside) {
      const VecF32 u = load<VecF32>(hg.centres + g);
      VecF32 d = centre - u;
      d = maximum(d, zero<VecF32>() - d);
      const VecF32 t = maximum(one - d / hv, zero<VecF32>());
      const VecF32 weight = bitCast<VecF32>(bitCast<VecI32>(k * t) & inside);
      const VecF64 wLow = widenLowF64(weight), wHigh = widenHighF64(weight);
      W0 = W0 + wLow;
      W1 = W1 + wHigh;
      S0 = S0 + widenLowF64(u) * wLow;
      S1 = S1 + widenHighF64(u) * wHigh;
    };
    auto edge = [&](int32_t g) {
      const VecF32 b = toFloat(load<VecI32>(hg.laneIndex) + splat<VecI32>(g));
      return greaterMask(b, splat<VecF32>(static_cast<float>(b0) - 0.5f)) &
             greaterMask(splat<VecF32>(static_cast<float>(b1) + 0.5f), b);
    };
    const VecI32 all = splat<VecI32>(-1);
    add(gFirst, load<VecF32>(hg.counts + gFirst), edge(gFirst));
    for (int32_t g = gFirst + kLanesF; g < gLast; g += kLanesF) {
      add(g, load<VecF32>(hg.counts + g), all);
    }
    if (gLast > gFirst) add(gLast, load<VecF32>(hg.counts + gLast), edge(gLast));
    alignas(32) double wl[kLanes<VecF64>], sl[kLanes<VecF64>];
    storeF64(wl, W0 + W1);
    storeF64(sl, S0 + S1);
    double W = 0, S = 0;
    for (int32_t l = 0; l < kLanes<VecF64>; ++l) W += wl[l], S += sl[l];
    dst[x] = W == 0 ? c : static_cast<float>(S / W);
    if (x + 1 < cols) {
      hg.count(src + x + r + 1 - r * stride, stride, n, 1.0f);
      hg.count(src + x - r - r * stride, stride, n, -1.0f);
    }
  }
}

}  // namespace

void FloatHistogramRows(const float* src, float* dst, int32_t rows, int32_t cols, intptr_t srcStride,
                        intptr_t dstStride, int32_t r, float h, IdleFn* idle) {
  FloatHistogram hg;
  hg.h = h;
  hg.scale = 256.0f / h;
  hg.binWidth = h / 256.0f;
  for (int32_t l = 0; l < kLanesF; ++l) hg.laneIndex[l] = l;
  for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride) {
    idle();
    FloatHistogramRow(src, dst, cols, srcStride, r, hg);
  }
}

}  // namespace vexel::VEXEL_NS::bilateral
