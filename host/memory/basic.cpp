// The host's plain fill, copy and lookup routines: the ones other bottlenecks
// call through the live memory table.
#include <cstring>

#include "host/host.h"

namespace vexel::host {

namespace {

// Plain byte loops for moving, filling and mapping, each placed in a memory-suite slot by the
// registrations at the end. Strides are in bytes and may exceed the width; the gap bytes are left
// alone. Copying runs forward, so an overlapping destination ahead of its source would read bytes
// already written.
void MoveRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes) {
  if (rows <= 0 || cols <= 0) return;
  for (int32_t y = 0; y < rows; ++y, src += srcRowBytes, dst += dstRowBytes)
    for (int32_t x = 0; x < cols; ++x) dst[x] = src[x];
}

// A zero or negative count writes nothing.
void SetBytes(uint8_t* dst, int32_t count, uint8_t value) {
  for (int32_t i = 0; i < count; ++i) dst[i] = value;
}

void SetRect(uint8_t* dst, int32_t rows, int32_t cols, int32_t rowBytes, uint8_t value) {
  if (rows <= 0 || cols <= 0) return;
  for (int32_t y = 0; y < rows; ++y, dst += rowBytes)
    for (int32_t x = 0; x < cols; ++x) dst[x] = value;
}

// The table needs an entry for every byte value that occurs, up to 256. Mapping in place works,
// since each byte is read before it is written.
void MapRect8bit(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
                 const uint8_t* table) {
  if (rows <= 0 || cols <= 0) return;
  for (int32_t y = 0; y < rows; ++y, src += srcRowBytes, dst += dstRowBytes)
    for (int32_t x = 0; x < cols; ++x) dst[x] = table[src[x]];
}

void MapRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
             const uint8_t* table) {
  MapRect8bit(src, dst, rows, cols, srcRowBytes, dstRowBytes, table);
}

}  // namespace

VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotMoveRect, MoveRect);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotSetBytes, SetBytes);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotSetRect, SetRect);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotMapRect, MapRect);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotMapRect8bit, MapRect8bit);

}  // namespace vexel::host
