// Rectangle copy and inversion of 8-bit and 16-bit planes. The wide-class
// copy shares the ordinary walk: both copy a contiguous rectangle as one run
// and bypass the cache for calls of several MiB.
#include "kernels/common/target.h"
#include "kernels/memory/bytes.h"

namespace vexel::VEXEL_NS {

namespace {

// The vector and scalar forms must give the same bytes for the same input, since the width and
// length of a rectangle decide which of them handles an element.
struct CopyBytes {
  VEXEL_INLINE VecU8 vector(VecU8 v) const { return v; }
  VEXEL_INLINE void scalar(const uint8_t* s, uint8_t* d, intptr_t i) const { d[i] = s[i]; }
};

struct InvertBytes {
  // XOR with 0xFF complements each byte, so 0x12 becomes 0xED, which equals 255 - x.
  VecU8 ones = splat<VecU8>(0xFF);
  VEXEL_INLINE VecU8 vector(VecU8 v) const { return v ^ ones; }
  VEXEL_INLINE void scalar(const uint8_t* s, uint8_t* d, intptr_t i) const { d[i] = static_cast<uint8_t>(~s[i]); }
};

// (32768 - x) mod 65536 on every 16-bit value.
struct InvertDeep {
  VecU16 full = splat<VecU16>(32768);
  // Each 16-bit lane wraps by itself without borrowing from its neighbour: 0 gives 32768, 32768
  // gives 0 and 40000 gives 58304.
  VEXEL_INLINE VecU8 vector(VecU8 v) const { return bitCast<VecU8>(full - bitCast<VecU16>(v)); }
  VEXEL_INLINE void scalar(const uint8_t* s, uint8_t* d, intptr_t i) const {
    // Here i counts 16-bit values, so the byte offset is 2 * i; memcpy reads and writes them
    // through byte pointers without needing alignment.
    uint16_t x;
    std::memcpy(&x, s + 2 * i, 2);
    // The subtraction runs in int and goes negative for x above 32768; the cast reduces it modulo
    // 65536, matching the vector lanes.
    x = static_cast<uint16_t>(32768 - x);
    std::memcpy(d + 2 * i, &x, 2);
  }
};

VEXEL_INLINE void moveRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                           int32_t dstRowBytes) {
  if (cols <= 0) return;
  mapRect<1>(src, dst, rows, cols, srcRowBytes, dstRowBytes, CopyBytes{});
}

VEXEL_INLINE void invertRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                             int32_t dstRowBytes) {
  if (cols <= 0) return;
  mapRect<1>(src, dst, rows, cols, srcRowBytes, dstRowBytes, InvertBytes{});
}

}  // namespace

void NewMoveRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                 int32_t dstRowBytes) {
  moveRect(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}
void NewMoveRect2(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                  int32_t dstRowBytes) {
  moveRect(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

void NewInvertRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                   int32_t dstRowBytes) {
  invertRect(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}
// Not in a slot of its own: the linear inversion's body on every processor.
void NewInvertRect2(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                    int32_t dstRowBytes) {
  invertRect(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

void NewInvertBytes(const uint8_t* src, uint8_t* dst, int32_t count) {
  // One row whose strides both equal its width; a count of zero or less returns at the column
  // check in invertRect.
  NewInvertRect2(src, dst, 1, count, count, count);
}

void NewInvertDeepRect(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                       int32_t dstRowBytes) {
  if (cols <= 0) return;
  // Columns become bytes, widened before doubling so that a large count cannot overflow 32 bits.
  // The strides are already in bytes despite the 16-bit pointers, and lose their lowest bit: 7
  // becomes 6, -7 becomes -8.
  mapRect<2>(reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), rows, intptr_t{cols} * 2,
             srcRowBytes & ~int32_t{1}, dstRowBytes & ~int32_t{1}, InvertDeep{});
}

// NewInvertRect2 is called, not installed, and so not registered.
VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewMoveRect), VEXEL_ROUTINE(NewMoveRect2), VEXEL_ROUTINE(NewInvertRect),
                        VEXEL_ROUTINE(NewInvertBytes), VEXEL_ROUTINE(NewInvertDeepRect))

}  // namespace vexel::VEXEL_NS
