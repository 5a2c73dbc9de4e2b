// The host's plain 3x3 filters, one pixel at a time from its nine samples.
#include <cmath>

#include "host/filter/setup.h"
#include "host/host.h"

namespace vexel::host {

namespace {

// Apply3x3 fills this by position, so the order of the fields must match its initialiser: the row
// above, the pixel's own row, then the row below.
struct Neighbours {
  int32_t ul, u, ur, l, p, r, dl, d, dr;
};

// Calls the formula once per pixel and keeps the low 8 bits of its result, so a formula must
// return 0 to 255 itself. The source needs a border of one pixel on each side and must not share
// memory with dst, as later pixels still read unfiltered neighbours.
template <class Formula>
void Apply3x3(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
              Formula formula) {
  if (rows <= 0 || cols <= 0) return;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* m = src + intptr_t(y) * srcRowBytes;
    const uint8_t* up = m - srcRowBytes;
    const uint8_t* down = m + srcRowBytes;
    for (int32_t x = 0; x < cols; ++x) {
      Neighbours n{up[x - 1], up[x], up[x + 1], m[x - 1], m[x], m[x + 1], down[x - 1], down[x], down[x + 1]};
      dst[intptr_t(y) * dstRowBytes + x] = static_cast<uint8_t>(formula(n));
    }
  }
}

// The sharpening formulas need this because their negative weights can carry a result outside 0 to
// 255 at an edge.
int32_t Clamp(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// floor(v / 4) for negative v too.
int32_t FloorQuarter(int32_t v) { return v >= 0 ? v / 4 : -((-v + 3) / 4); }

// The weights add up to 8 and the 4 rounds halves up. A pixel of 100 among zeros gives 404 / 8 =
// 50, and all 255 gives 2044 / 8 = 255, so no clamp is needed.
void BlurRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes) {
  Apply3x3(src, dst, rows, cols, srcRowBytes, dstRowBytes,
           [](const Neighbours& n) { return (4 * n.p + n.l + n.r + n.u + n.d + 4) / 8; });
}

void BlurMoreRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                  int32_t dstRowBytes) {
  Apply3x3(src, dst, rows, cols, srcRowBytes, dstRowBytes, [](const Neighbours& n) {
    // Four corners at weight 1 and five samples at weight 2 make the divisor 14, with 7 for
    // rounding. The result cannot pass 255.
    return (n.ul + n.ur + n.dl + n.dr + 2 * (n.p + n.l + n.r + n.u + n.d) + 7) / 14;
  });
}

// The weights 8 and four times -1 leave 4, so flat areas keep their value. A pixel of 100 with
// neighbours of 90 gives (800 - 360 + 2) / 4 = 110.
void SharpenRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                 int32_t dstRowBytes) {
  Apply3x3(src, dst, rows, cols, srcRowBytes, dstRowBytes,
           [](const Neighbours& n) { return Clamp(FloorQuarter(8 * n.p - (n.l + n.r + n.u + n.d) + 2)); });
}

void SharpenMoreRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                     int32_t dstRowBytes) {
  Apply3x3(src, dst, rows, cols, srcRowBytes, dstRowBytes, [](const Neighbours& n) {
    int32_t ring = n.l + n.r + n.u + n.d + n.ul + n.ur + n.dl + n.dr;
    // The weights again leave 4, as 12 - 8. With all eight neighbours at 90, a pixel of 100
    // becomes (1200 - 720 + 2) / 4 = 120.
    return Clamp(FloorQuarter(12 * n.p - ring + 2));
  });
}

// The integer square root of gx^2 + gy^2, limited to 255, then the table of
// filter parameter 1.
void SobelRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes) {
  // Parameter 1 must hold the address of a 256-byte table when this filter is called.
  const auto* table = reinterpret_cast<const uint8_t*>(gHostFilter.parameter1);
  Apply3x3(src, dst, rows, cols, srcRowBytes, dstRowBytes, [table](const Neighbours& n) {
    int32_t gx = (n.ur + 2 * n.r + n.dr) - (n.ul + 2 * n.l + n.dl);
    int32_t gy = (n.dl + 2 * n.d + n.dr) - (n.ul + 2 * n.u + n.ur);
    // Each gradient lies within -1020 to 1020, so the sum is at most 2080800 and fits in 32 bits.
    int32_t squared = gx * gx + gy * gy;
    // The floating-point root is only a first estimate; the two loops move it to the exact floor.
    // For 99 the result is 9, since 10 * 10 is already too large.
    auto root = static_cast<int32_t>(std::sqrt(static_cast<double>(squared)));
    while (root * root > squared) --root;
    while ((root + 1) * (root + 1) <= squared) ++root;
    // Gradients of 30 and 40 read entry 50, while 300 and 400 give 500 and read entry 255.
    return table[root > 255 ? 255 : root];
  });
}

}  // namespace

VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotBlurRect, BlurRect);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotBlurMoreRect, BlurMoreRect);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotSharpenRect, SharpenRect);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotSharpenMoreRect, SharpenMoreRect);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotSobelRect, SobelRect);

}  // namespace vexel::host
