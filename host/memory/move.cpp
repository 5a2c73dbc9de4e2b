// The host's plain inversions, 16-bit lookup and stepped move.
#include <cstring>

#include "host/host.h"

namespace vexel::host {

namespace {

// Inverts, maps and rearranges samples, with one registration per routine at the end. The byte
// routines invert around 255, while the 16-bit ones work on a scale that tops out at 32768. None
// checks for an empty rectangle, because the loops then simply do not run.
void InvertRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                int32_t dstRowBytes) {
  for (int32_t y = 0; y < rows; ++y, src += srcRowBytes, dst += dstRowBytes)
    for (int32_t x = 0; x < cols; ++x) dst[x] = static_cast<uint8_t>(255 - src[x]);
}

void InvertBytes(const uint8_t* src, uint8_t* dst, int32_t count) {
  for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(255 - src[i]);
}

// 16-bit planes: both strides lose their lowest bit.
void InvertDeepRect(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                    int32_t dstRowBytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(src);
  auto* d = reinterpret_cast<uint8_t*>(dst);
  for (int32_t y = 0; y < rows; ++y, s += srcRowBytes & ~1, d += dstRowBytes & ~1) {
    for (int32_t x = 0; x < cols; ++x) {
      uint16_t v;
      std::memcpy(&v, s + 2 * x, 2);
      // 0 and 32768 swap and 16384 stays put. A sample above 32768 wraps: 40000 becomes 58304.
      v = static_cast<uint16_t>(32768 - v);
      std::memcpy(d + 2 * x, &v, 2);
    }
  }
}

void MapRect16bit(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                  int32_t dstRowBytes, const uint16_t* table) {
  const auto* s = reinterpret_cast<const uint8_t*>(src);
  auto* d = reinterpret_cast<uint8_t*>(dst);
  for (int32_t y = 0; y < rows; ++y, s += srcRowBytes & ~1, d += dstRowBytes & ~1) {
    for (int32_t x = 0; x < cols; ++x) {
      uint16_t v;
      std::memcpy(&v, s + 2 * x, 2);
      // The table has one entry per 8 steps, and f is the position between two of them. An input
      // of 32768 gives k = 4096 and f = 0, so 4097 entries cover the range.
      int32_t k = v / 8, f = v % 8;
      int32_t out = table[k];
      // Skipping the exact case also avoids reading past the last entry at 32768.
      if (f != 0) {
        // Adding 4 rounds to the nearest. With entries 100 and 97 and f = 3, delta is -5, which
        // rounds down to -1 and gives 99.
        int32_t delta = f * (table[k + 1] - table[k]) + 4;
        // Rounded down, also for negative deltas.
        out += delta >= 0 ? delta / 8 : -((-delta + 7) / 8);
      }
      v = static_cast<uint16_t>(out);
      std::memcpy(d + 2 * x, &v, 2);
    }
  }
}

// Each step may be negative, with the pointer placed at the matching start. A mirror passes the
// last destination column and a dstColStep of -1; swapping the roles of the destination steps
// transposes or rotates.
void StepMoveRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowStep, int32_t dstRowStep,
                  int32_t srcColStep, int32_t dstColStep) {
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      dst[intptr_t{r} * dstRowStep + intptr_t{c} * dstColStep] =
          src[intptr_t{r} * srcRowStep + intptr_t{c} * srcColStep];
}

}  // namespace

VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotInvertBytes, InvertBytes);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotInvertRect, InvertRect);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotStepMoveRect, StepMoveRect);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotMapRect16bit, MapRect16bit);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotInvertDeepRect, InvertDeepRect);

}  // namespace vexel::host
