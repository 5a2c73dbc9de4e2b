// The host's plain median filter: every window gathered and partly sorted.
#include <algorithm>
#include <vector>

#include "host/filter/setup.h"
#include "host/host.h"

namespace vexel::host {

namespace {

// Sets each pixel to the median of the (2r + 1) x (2r + 1) window around it, with r read from the
// shared filter settings, so these must be set first and the source needs r readable pixels beyond
// every edge.
void MedianRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                int32_t dstRowBytes) {
  const int32_t r = std::max<int32_t>(static_cast<int32_t>(gHostFilter.parameter1), 0);
  std::vector<uint8_t> window;
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      window.clear();
      for (int32_t dy = -r; dy <= r; ++dy)
        for (int32_t dx = -r; dx <= r; ++dx) window.push_back(src[(y + dy) * intptr_t(srcRowBytes) + x + dx]);
      // The count is odd, so one middle exists: r = 1 gives 9 values and index 4.
      auto middle = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
      std::nth_element(window.begin(), middle, window.end());
      dst[y * intptr_t(dstRowBytes) + x] = *middle;
    }
  }
}

}  // namespace

VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotMedianRect, MedianRect);

}  // namespace vexel::host
