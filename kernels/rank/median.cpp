// The median filter: the exact median of the (2r + 1)^2 window of every pixel.
//
// r = 1 and 2 run a selection network over the vector lanes: each window
// column is sorted once per output row and shared by the 2r + 1 outputs that
// see it, then a pruned merge of the sorted columns gives the median. Larger
// radii slide a histogram along the row and follow the median as it moves,
// which costs 2(2r + 1) counter updates per pixel; 32-bit counters keep it
// exact for any radius.
#include "kernels/common/row_walker.h"
#include "kernels/filter/setup.h"
#include "kernels/rank/median_networks.h"

namespace vexel::VEXEL_NS {

namespace {

using namespace median_networks;

template <int N>
VEXEL_INLINE void SortColumn(uint8_t* v) {
  if constexpr (N == 3)
    SortColumn3(v);
  else
    SortColumn5(v);
}
template <int N>
VEXEL_INLINE void SortColumn(VecU8* v) {
  if constexpr (N == 3)
    SortColumn3(v);
  else
    SortColumn5(v);
}
template <int N, class T>
VEXEL_INLINE T MedianOfSortedColumns(const T* w) {
  if constexpr (N == 3)
    return MedianOfSortedColumns3(w);
  else
    return MedianOfSortedColumns5(w);
}

// Window sides 3 and 5. Columns are sorted into N rows of a strip buffer
// (index t holds source column x0 - r + t), strips of kStrip outputs.
template <int N>
void MedianNetwork(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                   int32_t dstRowBytes) {
  constexpr int32_t r = N / 2;
  constexpr int32_t kStrip = 1024;
  alignas(32) uint8_t sorted[N][kStrip + 2 * r];
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* top = src + static_cast<intptr_t>(y - r) * srcRowBytes - r;
    uint8_t* out = dst + static_cast<intptr_t>(y) * dstRowBytes;
    for (int32_t x0 = 0; x0 < cols; x0 += kStrip) {
      const int32_t width = cols - x0 < kStrip ? cols - x0 : kStrip;
      const int32_t span = width + 2 * r;
      int32_t t = 0;
      for (; t + kVectorBytes <= span; t += kVectorBytes) {
        VecU8 v[N];
        for (int32_t i = 0; i < N; ++i) v[i] = load<VecU8>(top + static_cast<intptr_t>(i) * srcRowBytes + x0 + t);
        SortColumn<N>(v);
        for (int32_t i = 0; i < N; ++i) store(sorted[i] + t, v[i]);
      }
      for (; t < span; ++t) {
        uint8_t v[N];
        for (int32_t i = 0; i < N; ++i) v[i] = top[static_cast<intptr_t>(i) * srcRowBytes + x0 + t];
        SortColumn<N>(v);
        for (int32_t i = 0; i < N; ++i) sorted[i][t] = v[i];
      }
      uint8_t* o = out + x0;
      auto vector = [&](int32_t k) {
        VecU8 w[N * N];
        for (int32_t c = 0; c < N; ++c)
          for (int32_t i = 0; i < N; ++i) w[c * N + i] = load<VecU8>(sorted[i] + k + c);
        store(o + k, MedianOfSortedColumns<N>(w));
      };
      if (width < kVectorBytes) {
        for (int32_t x = 0; x < width; ++x) {
          uint8_t w[N * N];
          for (int32_t c = 0; c < N; ++c)
            for (int32_t i = 0; i < N; ++i) w[c * N + i] = sorted[i][x + c];
          o[x] = MedianOfSortedColumns<N>(w);
        }
        continue;
      }
      // Vectors only: the first and last unaligned, overlapping the aligned
      // ones (the outputs are written twice with the same bytes).
      vector(0);
      int32_t x = headSamples(o, width, kVectorBytes, 1);
      for (; x + kVectorBytes <= width; x += kVectorBytes) vector(x);
      if (x < width) vector(width - kVectorBytes);
    }
  }
}

// Any radius: a histogram of the window slides along the row; `below` counts
// the window values under the current median m, which is the smallest value
// with more than `rank` window values at or under it.
void MedianHistogram(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                     int32_t dstRowBytes, int32_t r) {
  const int32_t n = 2 * r + 1;
  const int64_t rank = (static_cast<int64_t>(n) * n) / 2;
  uint32_t histogram[256];
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* top = src + static_cast<intptr_t>(y - r) * srcRowBytes - r;
    uint8_t* out = dst + static_cast<intptr_t>(y) * dstRowBytes;
    for (uint32_t& h : histogram) h = 0;
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* row = top + static_cast<intptr_t>(i) * srcRowBytes;
      for (int32_t j = 0; j < n; ++j) ++histogram[row[j]];
    }
    int32_t m = 0;
    int64_t below = 0;
    while (below + histogram[m] <= rank) below += histogram[m++];
    out[0] = static_cast<uint8_t>(m);
    for (int32_t x = 1; x < cols; ++x) {
      const uint8_t* row = top + x - 1;
      for (int32_t i = 0; i < n; ++i, row += srcRowBytes) {
        uint8_t leaving = row[0], entering = row[n];
        --histogram[leaving];
        ++histogram[entering];
        below += static_cast<int64_t>(entering < m) - static_cast<int64_t>(leaving < m);
      }
      if (below > rank) {
        do below -= histogram[--m];
        while (below > rank);
      } else {
        while (below + histogram[m] <= rank) below += histogram[m++];
      }
      out[x] = static_cast<uint8_t>(m);
    }
  }
}

}  // namespace

void NewMedianRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                   int32_t dstRowBytes) {
  if (rows <= 0 || cols <= 0) return;
  const int32_t r = static_cast<int32_t>(gFilterParameter1);
  if (r <= 0) {
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < cols; ++x)
        dst[static_cast<intptr_t>(y) * dstRowBytes + x] = src[static_cast<intptr_t>(y) * srcRowBytes + x];
  } else if (r == 1) {
    MedianNetwork<3>(src, dst, rows, cols, srcRowBytes, dstRowBytes);
  } else if (r == 2) {
    MedianNetwork<5>(src, dst, rows, cols, srcRowBytes, dstRowBytes);
  } else {
    MedianHistogram(src, dst, rows, cols, srcRowBytes, dstRowBytes, r);
  }
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewMedianRect))

}  // namespace vexel::VEXEL_NS
