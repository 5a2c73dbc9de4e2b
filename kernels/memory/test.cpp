// Rectangle tests and constant-rectangle queries. The wide-class forms share
// the ordinary scan (four vectors compared a step; prefetch is left to the
// hardware, which follows a steady scan by itself).
#include "kernels/common/target.h"
#include "kernels/memory/bytes.h"

namespace vexel::VEXEL_NS {

namespace {

// Whether every element of the rectangle equals `element` (E bytes). The
// last element of the first row is checked first: it rejects most
// non-uniform rectangles without a scan.
VEXEL_INLINE bool testRect(const uint8_t* src, int32_t rows, intptr_t rowBytes, intptr_t stride, const uint8_t* element,
                           int E) {
  if (std::memcmp(src + rowBytes - E, element, static_cast<size_t>(E)) != 0) return false;
  if (stride == rowBytes) return testRun(src, rowBytes * rows, element, E);
  for (int32_t y = 0; y < rows; ++y, src += stride)
    if (!testRun(src, rowBytes, element, E)) return false;
  return true;
}

VEXEL_INLINE uint8_t testRect8(const uint8_t* src, int32_t rows, int32_t cols, int32_t rowBytes, uint8_t value) {
  if (rows <= 0 || cols <= 0) return 1;
  return testRect(src, rows, cols, rowBytes, &value, 1) ? 1 : 0;
}

// An empty rectangle reads nothing and answers 0, as the 16-bit query does.
VEXEL_INLINE int32_t constRect8(const uint8_t* src, int32_t rows, int32_t cols, int32_t rowBytes) {
  if (rows <= 0 || cols <= 0) return 0;
  uint8_t value = src[0];
  return testRect8(src, rows, cols, rowBytes, value) ? value : -1;
}

// 16-bit rows: the stride loses its lowest bit (towards minus infinity).
VEXEL_INLINE bool testRect16(const uint16_t* src, int32_t rows, int32_t cols, int32_t rowBytes, uint16_t value) {
  const intptr_t stride = rowBytes & ~int32_t{1};
  const auto* bytes = reinterpret_cast<const uint8_t*>(src);
  uint8_t element[2];
  std::memcpy(element, &value, 2);
  if (rows > 1) {
    const uint8_t* last = bytes + (rows - 1) * stride;
    if (std::memcmp(last, element, 2) != 0 || std::memcmp(last + 2 * (cols - 1), element, 2) != 0) return false;
  }
  return testRect(bytes, rows, intptr_t{cols} * 2, stride, element, 2);
}

}  // namespace

uint8_t NewTestRect(const uint8_t* src, int32_t rows, int32_t cols, int32_t rowBytes, uint8_t value) {
  return testRect8(src, rows, cols, rowBytes, value);
}
uint8_t NewTestRect2(const uint8_t* src, int32_t rows, int32_t cols, int32_t rowBytes, uint8_t value) {
  return testRect8(src, rows, cols, rowBytes, value);
}

int32_t NewConstRect(const uint8_t* src, int32_t rows, int32_t cols, int32_t rowBytes) {
  return constRect8(src, rows, cols, rowBytes);
}
int32_t NewConstRect2(const uint8_t* src, int32_t rows, int32_t cols, int32_t rowBytes) {
  return constRect8(src, rows, cols, rowBytes);
}

uint8_t NewTestRectDeep(const uint16_t* src, int32_t rows, int32_t cols, int32_t rowBytes, uint16_t value) {
  if (rows <= 0 || cols <= 0) return 1;
  return testRect16(src, rows, cols, rowBytes, value) ? 1 : 0;
}

int32_t NewConstRect16(const uint16_t* src, int32_t rows, int32_t cols, int32_t rowBytes) {
  if (rows <= 0 || cols <= 0) return 0;
  uint16_t value;
  std::memcpy(&value, src, 2);
  return testRect16(src, rows, cols, rowBytes, value) ? value : -1;
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewTestRect), VEXEL_ROUTINE(NewTestRect2), VEXEL_ROUTINE(NewConstRect),
                        VEXEL_ROUTINE(NewConstRect2), VEXEL_ROUTINE(NewTestRectDeep), VEXEL_ROUTINE(NewConstRect16))

}  // namespace vexel::VEXEL_NS
