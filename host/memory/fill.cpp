// The host's plain fills, rectangle tests and constant-rectangle queries.
#include <cstring>

#include "host/host.h"

namespace vexel::host {

namespace {

// Fills memory with repeated patterns and answers whether a rectangle holds one value throughout.
// The constant-rectangle queries take the first element as candidate and hand the comparison to
// the matching test routine. Counts are in elements, while row strides are in bytes.
void SetLongs(uint8_t* dst, int32_t count, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  for (int32_t i = 0; i < count; ++i) dst[4 * i] = a, dst[4 * i + 1] = b, dst[4 * i + 2] = c, dst[4 * i + 3] = d;
}

// 16-bit and 32-bit elements are written one native store each; the
// pointer need not be aligned to the element.
void SetShorts(uint16_t* dst, int32_t count, uint16_t value) {
  auto* p = reinterpret_cast<uint8_t*>(dst);
  for (int32_t i = 0; i < count; ++i) std::memcpy(p + 2 * i, &value, 2);
}

void Set32Bit1(void* dst, int32_t count, uint32_t value) {
  auto* p = static_cast<uint8_t*>(dst);
  for (int32_t i = 0; i < count; ++i) std::memcpy(p + 4 * i, &value, 4);
}

// Stops at the first mismatch. An empty rectangle has none and answers 1, unlike ConstRect, which
// answers 0.
uint8_t TestRect(const uint8_t* src, int32_t rows, int32_t cols, int32_t rowBytes, uint8_t value) {
  for (int32_t y = 0; y < rows; ++y, src += rowBytes)
    for (int32_t x = 0; x < cols; ++x)
      if (src[x] != value) return 0;
  return 1;
}

// An empty rectangle answers 0 and reads nothing.
int32_t ConstRect(const uint8_t* src, int32_t rows, int32_t cols, int32_t rowBytes) {
  if (rows <= 0 || cols <= 0) return 0;
  uint8_t value = src[0];
  // The wider return type keeps -1, for mixed bytes, apart from the values 0 to 255. A 0 can mean
  // either all zeros or an empty rectangle.
  return TestRect(src, rows, cols, rowBytes, value) ? value : -1;
}

// Copying through memcpy allows a row that is not aligned to 2 bytes.
uint16_t element16(const uint8_t* row, int32_t x) {
  uint16_t v;
  std::memcpy(&v, row + 2 * x, 2);
  return v;
}

uint8_t TestRectDeep(const uint16_t* src, int32_t rows, int32_t cols, int32_t rowBytes, uint16_t value) {
  // Clears the lowest bit, so a stride of 4097 steps 4096 bytes.
  const int32_t stride = rowBytes & ~1;
  const auto* row = reinterpret_cast<const uint8_t*>(src);
  for (int32_t y = 0; y < rows; ++y, row += stride)
    for (int32_t x = 0; x < cols; ++x)
      if (element16(row, x) != value) return 0;
  return 1;
}

int32_t ConstRect16(const uint16_t* src, int32_t rows, int32_t cols, int32_t rowBytes) {
  if (rows <= 0 || cols <= 0) return 0;
  uint16_t value = element16(reinterpret_cast<const uint8_t*>(src), 0);
  // A plane full of 65535 returns 65535, still distinct from -1.
  return TestRectDeep(src, rows, cols, rowBytes, value) ? value : -1;
}

}  // namespace

VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotSetLongs, SetLongs);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotTestRect, TestRect);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotConstRect, ConstRect);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotSetShorts, SetShorts);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotConstRect16, ConstRect16);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotTestRectDeep, TestRectDeep);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotSet32Bit1, Set32Bit1);

}  // namespace vexel::host
