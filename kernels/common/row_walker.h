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

// The overlapping walk, for kernels whose outputs depend only on their
// inputs, or that keep the bytes an edge block must not change. A row of at
// least one block is done wholly in blocks: `block(x)` for the aligned body,
// and for the unaligned head and tail the block that starts (ends) the row,
// `edge(x, begin, end)`, whose samples [begin, end) are the ones the body
// does not cover. Every store lies inside the row. Shorter rows are done by
// `scalar(begin, end)`.
template <int AlignBytes, int BlockBytes, int SampleBytes = 1, class Scalar, class Block, class Edge>
VEXEL_INLINE void walkOverlappingRow(const void* dst, int32_t cols, Scalar&& scalar, Block&& block, Edge&& edge) {
  static_assert(BlockBytes % SampleBytes == 0);
  constexpr int32_t blockSamples = BlockBytes / SampleBytes;
  if (cols < blockSamples) {
    if (cols > 0) scalar(0, cols);
    return;
  }
  const int32_t head = headSamples(dst, cols, AlignBytes, SampleBytes);
  if (head > 0) edge(0, 0, head);
  int32_t x = head;
  for (; x + blockSamples <= cols; x += blockSamples) block(x);
  if (x < cols) edge(cols - blockSamples, x - (cols - blockSamples), blockSamples);
}

// The same where an edge block may store all its samples again (outputs
// that depend only on the inputs: the bytes written twice are the same).
template <int AlignBytes, int BlockBytes, int SampleBytes = 1, class Scalar, class Block>
VEXEL_INLINE void walkOverlappingRow(const void* dst, int32_t cols, Scalar&& scalar, Block&& block) {
  walkOverlappingRow<AlignBytes, BlockBytes, SampleBytes>(dst, cols, scalar, block,
                                                          [&](int32_t x, int32_t, int32_t) { block(x); });
}

// Pointer arithmetic in bytes, for strides.
template <class T>
VEXEL_INLINE T* offsetBytes(T* p, intptr_t bytes) {
  using Byte = std::conditional_t<std::is_const_v<T>, const uint8_t, uint8_t>;
  return reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + bytes);
}

}  // namespace vexel::VEXEL_NS
