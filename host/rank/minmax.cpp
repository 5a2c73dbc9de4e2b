// The host's plain minimum and maximum filters: R steps, each the extreme of
// a pixel and its 4 or 8 neighbours, through whole intermediate planes.
#include <algorithm>
#include <vector>

#include "host/filter/setup.h"
#include "host/host.h"

namespace vexel::host {

namespace {

// One step over a plane: out(y, x) from in(y - 1 .. y + 1, x - 1 .. x + 1),
// with `in` addressing the input pixel under output (0, 0).
void PlainStep(const uint8_t* in, intptr_t inRowBytes, uint8_t* out, intptr_t outRowBytes, int32_t rows, int32_t cols,
               bool max, bool connect8) {
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      int value = in[y * inRowBytes + x];
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (!connect8 && dy != 0 && dx != 0) continue;
          int v = in[(y + dy) * inRowBytes + x + dx];
          value = max ? std::max(value, v) : std::min(value, v);
        }
      }
      out[y * outRowBytes + x] = static_cast<uint8_t>(value);
    }
  }
}

void MinOrMaxOnce(const uint8_t* src, uint8_t* dst, uint8_t*, int32_t rows, int32_t cols, int32_t srcRowBytes,
                  int32_t dstRowBytes, uint8_t connect8) {
  PlainStep(src, srcRowBytes, dst, dstRowBytes, rows, cols, gHostFilter.parameter1 != 0, connect8 != 0);
}

void MinOrMaxRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                  int32_t dstRowBytes) {
  const int32_t radius = static_cast<int32_t>(gHostFilter.parameter3);
  const bool max = gHostFilter.parameter1 != 0;
  const bool alternate = gHostFilter.parameter2 != 0;
  if (rows <= 0 || cols <= 0) return;
  if (radius <= 0) {
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < cols; ++x) dst[y * intptr_t(dstRowBytes) + x] = src[y * intptr_t(srcRowBytes) + x];
    return;
  }
  // The source with its border of R, then each step's plane, one pixel smaller on every side.
  int32_t width = cols + 2 * radius, height = rows + 2 * radius;
  std::vector<uint8_t> plane(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      plane[static_cast<size_t>(y) * width + x] = src[(y - radius) * intptr_t(srcRowBytes) + x - radius];
  bool connect8 = !alternate || max;
  for (int32_t k = 1; k <= radius; ++k) {
    int32_t w = width - 2, h = height - 2;
    std::vector<uint8_t> next(static_cast<size_t>(w) * h);
    PlainStep(plane.data() + width + 1, width, next.data(), w, h, w, max, connect8);
    plane.swap(next);
    width = w;
    height = h;
    if (alternate) connect8 = !connect8;
  }
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < cols; ++x) dst[y * intptr_t(dstRowBytes) + x] = plane[static_cast<size_t>(y) * width + x];
}

}  // namespace

VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotMinOrMaxOnce, MinOrMaxOnce);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotMinOrMaxRect, MinOrMaxRect);

}  // namespace vexel::host
