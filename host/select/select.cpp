// The host's plain selection routines: the defringe pass and the two
// transparency detectors with the exact Sobel magnitude.
#include <cmath>
#include <cstdint>

#include "host/host.h"

namespace vexel::host {

namespace {

// Carries strength and colour along each line in place, so a value just written feeds the next
// position. Strengths 5 0 0 3 become 5 4 3 3: the last stays because the carried 2 is below it.
// The two step arguments decide whether lines are rows or columns.
void DefringeRect(uint8_t* strength, uint8_t* colour, int32_t lines, int32_t length, int32_t lineStep,
                  int32_t positionStep, uint8_t) {
  if (length <= 1) return;
  for (int32_t l = 0; l < lines; ++l) {
    intptr_t base = static_cast<intptr_t>(l) * lineStep;
    for (int32_t k = 1; k < length; ++k) {
      intptr_t previous = base + static_cast<intptr_t>(k - 1) * positionStep;
      intptr_t current = previous + positionStep;
      int32_t t = strength[previous];
      // Strength fades by one a step but stops at 1, so a 1 keeps spreading across zeros. On a tie
      // the carried colour wins.
      if (t > 1) t -= 1;
      if (t != 0 && t >= strength[current]) {
        strength[current] = static_cast<uint8_t>(t);
        colour[current] = colour[previous];
      }
    }
  }
}

// Reads all eight neighbours, so s needs a sample on every side. Columns of 0, 5 and 10 give gx =
// 40, gy = 0 and a result of 40; larger roots are capped at 255.
uint8_t Magnitude(const uint8_t* s, intptr_t stride) {
  const uint8_t* above = s - stride;
  const uint8_t* below = s + stride;
  int32_t gx = (above[1] + 2 * s[1] + below[1]) - (above[-1] + 2 * s[-1] + below[-1]);
  int32_t gy = (below[-1] + 2 * below[0] + below[1]) - (above[-1] + 2 * above[0] + above[1]);
  double root = std::floor(std::sqrt(static_cast<double>(gx * gx + gy * gy)));
  return static_cast<uint8_t>(root > 255 ? 255 : root);
}

// Keeps the strongest edge among the planes, which share one stride. dst must not overlap them, as
// later pixels still read their neighbours.
void DetectTransparency(const uint8_t* const* planes, int32_t count, uint8_t* dst, int32_t rows, int32_t cols,
                        int32_t srcRowBytes, int32_t dstRowBytes) {
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < cols; ++x) {
      uint8_t best = 0;
      for (int32_t p = 0; p < count; ++p) {
        uint8_t m = Magnitude(planes[p] + static_cast<intptr_t>(y) * srcRowBytes + x, srcRowBytes);
        if (m > best) best = m;
      }
      dst[static_cast<intptr_t>(y) * dstRowBytes + x] = best;
    }
}

void DetectColorTransparency(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* dst, int32_t rows,
                             int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes) {
  const uint8_t* planes[3] = {a, b, c};
  DetectTransparency(planes, 3, dst, rows, cols, srcRowBytes, dstRowBytes);
}

void DetectGrayTransparency(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                            int32_t dstRowBytes) {
  // The address of src serves as a list of one plane.
  DetectTransparency(&src, 1, dst, rows, cols, srcRowBytes, dstRowBytes);
}

}  // namespace

VEXEL_HOST_ROUTINE("sele", kVexelSelectSlotDefringeRect, DefringeRect);
VEXEL_HOST_ROUTINE("sele", kVexelSelectSlotDetectColorTransparency, DetectColorTransparency);
VEXEL_HOST_ROUTINE("sele", kVexelSelectSlotDetectGrayTransparency, DetectGrayTransparency);

}  // namespace vexel::host
