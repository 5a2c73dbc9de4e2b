// Linear and rectangle fills with a repeated element.
//
// The wide-class forms share the walk of the ordinary ones: both write the
// body with aligned whole vectors (kVectorBytes wide in every form) and, for
// calls large enough to leave the cache, with stores that skip reading the
// lines first, the counterpart of establishing a cache block by zeroing it.
#include "kernels/common/target.h"
#include "kernels/memory/bytes.h"

namespace vexel::VEXEL_NS {

namespace {

VEXEL_INLINE void setBytes(uint8_t* dst, int32_t count, uint8_t value) {
  if (count > 0) fillBytes(dst, count, &value, 1);
}

VEXEL_INLINE void setRect(uint8_t* dst, int32_t rows, int32_t cols, int32_t rowBytes, uint8_t value) {
  if (rows <= 0 || cols <= 0) return;
  if (rowBytes == cols) {
    fillBytes(dst, intptr_t{rows} * cols, &value, 1);
    return;
  }
  const VecU8 pattern = splat<VecU8>(value);
  if (intptr_t{rows} * cols >= kStreamingBytes && cols >= kStreamingRowBytes) {
    for (int32_t y = 0; y < rows; ++y, dst += rowBytes) fillRun<true>(dst, cols, &value, 1, pattern);
  } else {
    for (int32_t y = 0; y < rows; ++y, dst += rowBytes) fillRun<false>(dst, cols, &value, 1, pattern);
  }
}

// a b c d at increasing addresses, whatever the byte order.
VEXEL_INLINE void setLongs(uint8_t* dst, int32_t count, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t element[4] = {a, b, c, d};
  if (count > 0) fillBytes(dst, intptr_t{count} * 4, element, 4);
}

VEXEL_INLINE void setShorts(uint16_t* dst, int32_t count, uint16_t value) {
  uint8_t element[2];
  std::memcpy(element, &value, 2);
  if (count > 0) fillBytes(reinterpret_cast<uint8_t*>(dst), intptr_t{count} * 2, element, 2);
}

// The native 32-bit store's bytes.
VEXEL_INLINE void set32Bit(void* dst, int32_t count, uint32_t value) {
  uint8_t element[4];
  std::memcpy(element, &value, 4);
  if (count > 0) fillBytes(static_cast<uint8_t*>(dst), intptr_t{count} * 4, element, 4);
}

}  // namespace

void NewSetBytes(uint8_t* dst, int32_t count, uint8_t value) { setBytes(dst, count, value); }
void NewSetBytes2(uint8_t* dst, int32_t count, uint8_t value) { setBytes(dst, count, value); }

void NewSetRect(uint8_t* dst, int32_t rows, int32_t cols, int32_t rowBytes, uint8_t value) {
  setRect(dst, rows, cols, rowBytes, value);
}
void NewSetRect2(uint8_t* dst, int32_t rows, int32_t cols, int32_t rowBytes, uint8_t value) {
  setRect(dst, rows, cols, rowBytes, value);
}

void NewSetLongs(uint8_t* dst, int32_t count, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  setLongs(dst, count, a, b, c, d);
}
void NewSetLongs2(uint8_t* dst, int32_t count, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  setLongs(dst, count, a, b, c, d);
}

void NewSetShorts(uint16_t* dst, int32_t count, uint16_t value) { setShorts(dst, count, value); }
void NewSetShorts2(uint16_t* dst, int32_t count, uint16_t value) { setShorts(dst, count, value); }

void NewSet32Bit1(void* dst, int32_t count, uint32_t value) { set32Bit(dst, count, value); }
void NewSet32Bit2(void* dst, int32_t count, uint32_t value) { set32Bit(dst, count, value); }

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewSetBytes), VEXEL_ROUTINE(NewSetBytes2), VEXEL_ROUTINE(NewSetRect),
                        VEXEL_ROUTINE(NewSetRect2), VEXEL_ROUTINE(NewSetLongs), VEXEL_ROUTINE(NewSetLongs2),
                        VEXEL_ROUTINE(NewSetShorts), VEXEL_ROUTINE(NewSetShorts2), VEXEL_ROUTINE(NewSet32Bit1),
                        VEXEL_ROUTINE(NewSet32Bit2))

}  // namespace vexel::VEXEL_NS
