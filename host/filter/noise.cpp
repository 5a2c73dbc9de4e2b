// The host's noise table routine and its plain add-noise filter.
#include "host/filter/noise.h"

#include "host/host.h"

namespace vexel::host {

HostNoiseStream gHostNoise;

namespace {

int32_t SetNoiseTable(const uint8_t* table, int32_t length, int32_t wrap) {
  gHostNoise.position = reinterpret_cast<uintptr_t>(table);
  // wrap counts bytes from the table's start. Only the address is kept, not a copy, so the table
  // must outlive the use of the stream.
  gHostNoise.limit = gHostNoise.position + static_cast<intptr_t>(wrap);
  gHostNoise.wrap = wrap;
  gHostNoise.length = length;
  return 0;
}

void AddNoiseRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                  int32_t dstRowBytes, const int16_t* noise, const uint16_t* rowOffsets, int32_t firstRowOffset,
                  int32_t noiseStart) {
  for (int32_t y = 0; y < rows; ++y) {
    // Offsets count 16-bit entries: noiseStart 5 and a row offset of 20 start the row at entry 25.
    // The noise comes from the arguments, not from gHostNoise.
    const int16_t* n = noise + noiseStart + rowOffsets[firstRowOffset + y];
    const uint8_t* s = src + static_cast<intptr_t>(y) * srcRowBytes;
    uint8_t* d = dst + static_cast<intptr_t>(y) * dstRowBytes;
    for (int32_t x = 0; x < cols; ++x) {
      // The sum is formed in 32 bits and then limited, so 250 + 10 gives 255 instead of wrapping
      // to 4.
      int32_t sum = int32_t(s[x]) + n[x];
      if (sum < 0) sum = 0;
      if (sum > 255) sum = 255;
      d[x] = static_cast<uint8_t>(sum);
    }
  }
}

}  // namespace

VEXEL_HOST_ROUTINE("core", kVexelCoreSlotSetNoiseTable, SetNoiseTable);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotAddNoiseRect, AddNoiseRect);

}  // namespace vexel::host
