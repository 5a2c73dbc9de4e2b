// The row walk every rectangle kernel shares: a scalar head up to the
// destination's alignment, a body of whole blocks, and a scalar tail.
//
// Kernels give the per-sample formula as `scalar(begin, end)`, which handles
// samples [begin, end) one at a time, and the vector body as `block(i)`, which
// handles the BlockBytes / SampleBytes samples from i. Sharing one walk keeps
// the three parts from drifting apart.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernels/common/target.h"

namespace vexel::VEXEL_NS {

// Number of head samples before `dst` reaches a multiple of `alignBytes`.
VEXEL_INLINE int32_t headSamples(const void* dst, int32_t cols, int32_t alignBytes, int32_t sampleBytes) {
  auto address = reinterpret_cast<uintptr_t>(dst);
  int32_t head = static_cast<int32_t>((alignBytes - address % alignBytes) % alignBytes) / sampleBytes;
  return head < cols ? head : cols;
}

template <int AlignBytes, int BlockBytes, int SampleBytes = 1, class Scalar, class Block>
VEXEL_INLINE void walkRow(const void* dst, int32_t cols, Scalar&& scalar, Block&& block) {
  static_assert(BlockBytes % SampleBytes == 0);
  constexpr int32_t blockSamples = BlockBytes / SampleBytes;
  int32_t head = headSamples(dst, cols, AlignBytes, SampleBytes);
  if (head > 0) scalar(0, head);
  int32_t i = head;
  for (; i + blockSamples <= cols; i += blockSamples) block(i);
  if (i < cols) scalar(i, cols);
}

// Pointer arithmetic in bytes, for strides.
template <class T>
VEXEL_INLINE T* offsetBytes(T* p, intptr_t bytes) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + bytes);
}

}  // namespace vexel::VEXEL_NS
