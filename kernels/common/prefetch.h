// Cache hints. Results never depend on them; each kernel keeps the ones that
// measure faster.
#pragma once

#include <cstdint>

#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

// The data-stream control word for a row of `bytes` bytes: n blocks of 128
// bytes at a stride of 128 (block size field 8 vectors of 16 bytes); a count
// of 256 or more is written as 0, which the field reads as 256.
constexpr uint32_t RowStreamControlWord(int32_t bytes) {
  int32_t n = (bytes + 127) >> 7;
  return n < 256 ? 0x08000080u + (static_cast<uint32_t>(n) << 16) : 0x08000080u;
}

// Fields of a control word.
constexpr int32_t StreamBlockBytes(uint32_t word) {
  uint32_t vectors = (word >> 24) & 31;
  return static_cast<int32_t>(vectors == 0 ? 32 : vectors) * 16;
}
constexpr int32_t StreamBlockCount(uint32_t word) {
  uint32_t count = (word >> 16) & 255;
  return static_cast<int32_t>(count == 0 ? 256 : count);
}
constexpr int32_t StreamStride(uint32_t word) {
  int16_t stride = static_cast<int16_t>(word & 0xFFFF);
  return stride == 0 ? 32768 : stride;
}

// Starts a stream: here, a software prefetch of the first block of each of the
// first few blocks the word describes; the hardware prefetcher follows a
// steady walk by itself.
VEXEL_INLINE void streamTouch(const void* p, uint32_t word) {
  const auto* byte = static_cast<const uint8_t*>(p);
  int32_t count = StreamBlockCount(word);
  int32_t stride = StreamStride(word);
  for (int32_t i = 0; i < count && i < 4; ++i) __builtin_prefetch(byte + static_cast<intptr_t>(i) * stride, 0);
}
VEXEL_INLINE void streamStop() {}

}  // namespace vexel::VEXEL_NS
