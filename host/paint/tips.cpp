// The host's tip set (paint slot 1), its tip preparation (paint slot 3) and
// the noise rules its plain tip routines follow.
#include "host/paint/tips.h"

#include "host/filter/noise.h"
#include "host/host.h"

namespace vexel::host {

HostTipSet gHostTips;

uint8_t* HostTipByte(int32_t tip, int32_t row, intptr_t byteColumn) {
  return gHostTips.base + static_cast<intptr_t>(tip) * gHostTips.size +
         static_cast<intptr_t>(row) * gHostTips.rowBytes + byteColumn;
}

// The stand-in keeps every tip in memory, so a tip is ready once asked for;
// the record lets tests check which tips were asked for, and when.
void PrepareTips(int32_t first, int32_t count) {
  if (Host* host = Host::Current()) host->tipPreparations.emplace_back(first, count);
}

int32_t NoiseOffset(NoiseLayout layout, const void* written, int32_t cols, int32_t x, int which) {
  auto address = reinterpret_cast<uintptr_t>(written);
  int32_t head = static_cast<int32_t>((32 - address % 32) % 32);
  if (head > cols) head = cols;
  int32_t bodyEnd = head + (cols - head) / 32 * 32;
  bool body = x >= head && x < bodyEnd;
  switch (layout) {
    case NoiseLayout::byColumn:
      return x;
    case NoiseLayout::pairedInBody: {
      if (!body) return x;
      int32_t g = head + (x - head) / 16 * 16, i = x - g;
      return i % 2 == 0 ? g + i / 2 : g + 8 + i / 2;
    }
    case NoiseLayout::twoPerPixel: {
      if (!body) return 2 * x + which;
      int32_t k = head + (x - head) / 32 * 32, j = x - k;
      return 2 * k + j + 32 * which;
    }
  }
  return x;
}

HostNoiseCall::HostNoiseCall() : position_(gHostNoise.position) {}
HostNoiseCall::~HostNoiseCall() { gHostNoise.position = position_; }
uint8_t HostNoiseCall::at(int32_t offset) const { return *reinterpret_cast<const uint8_t*>(position_ + offset); }
void HostNoiseCall::endRow(int32_t advance) {
  position_ += static_cast<intptr_t>(advance);
  if (position_ >= gHostNoise.limit) position_ -= static_cast<intptr_t>(gHostNoise.wrap);
}

uint32_t HostDither(uint32_t t, uint32_t n) {
  uint32_t x = 257 * t;
  uint32_t f = ((x + (x >> 16) + 128) >> 8) & 0xFFFF;
  return (n + f) >> 8;
}

namespace {

int32_t DefineTips(uint8_t* base, int32_t rows, int32_t cols, int32_t rowBytes, int32_t depth, int32_t count) {
  gHostTips = {base, rows, cols, rowBytes, depth, count, rows * rowBytes};
  return 0;
}

}  // namespace

VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotDefineTips, DefineTips);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotPrepareTips, PrepareTips);

}  // namespace vexel::host
