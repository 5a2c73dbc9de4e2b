// The host's plain weighted filters: each output is bits 8-15 of
// 128 + the sum of weight i times the sample i places after the output
// position moved back by the radius. Radius 0 copies.
#include "host/filter/setup.h"
#include "host/host.h"

namespace vexel::host {

namespace {

void WeightedPass(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                  int32_t dstRowBytes, intptr_t step) {
  if (rows <= 0 || cols <= 0) return;
  const int32_t r = gHostFilter.radius;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = src + intptr_t(y) * srcRowBytes;
    uint8_t* d = dst + intptr_t(y) * dstRowBytes;
    for (int32_t x = 0; x < cols; ++x) {
      if (r == 0) {
        d[x] = s[x];
        continue;
      }
      uint32_t sum = 128;
      for (int32_t i = 0; i <= 2 * r; ++i) sum += uint32_t(gHostFilter.weights[i]) * s[x + (i - r) * step];
      d[x] = static_cast<uint8_t>(sum >> 8);
    }
  }
}

void WeightedRow(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                 int32_t dstRowBytes) {
  WeightedPass(src, dst, rows, cols, srcRowBytes, dstRowBytes, 1);
}

void WeightedCol(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                 int32_t dstRowBytes) {
  WeightedPass(src, dst, rows, cols, srcRowBytes, dstRowBytes, srcRowBytes);
}

// Rows into work buffer 0 (the radius above and below too), then columns.
void WeightedRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                  int32_t dstRowBytes) {
  if (rows <= 0 || cols <= 0) return;
  const intptr_t r = gHostFilter.radius;
  uint8_t* work = gHostFilter.workBuffer[0];
  WeightedRow(src - r * srcRowBytes, work, rows + 2 * int32_t(r), cols, srcRowBytes, srcRowBytes);
  WeightedCol(work + r * srcRowBytes, dst, rows, cols, srcRowBytes, dstRowBytes);
}

}  // namespace

VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotWeightedRow, WeightedRow);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotWeightedCol, WeightedCol);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotWeightedRect, WeightedRect);

}  // namespace vexel::host
