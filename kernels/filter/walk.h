// The row walk of the filters. A filter reads one plane and writes another,
// so outputs never depend on each other: the first and last block of a row
// may be stored unaligned, overlapping the aligned body with the same
// values. A row of at least one block then has no scalar outputs; every
// store still lies inside the row.
#pragma once

#include "kernels/common/row_walker.h"

namespace vexel::VEXEL_NS {

template <int BlockBytes, int SampleBytes = 1, class Scalar, class Block>
VEXEL_INLINE void walkFilterRow(const void* dst, int32_t cols, Scalar&& scalar, Block&& block) {
  constexpr int32_t blockSamples = BlockBytes / SampleBytes;
  if (cols < blockSamples) {
    if (cols > 0) scalar(0, cols);
    return;
  }
  int32_t i = headSamples(dst, cols, BlockBytes, SampleBytes);
  if (i > 0) block(0);
  for (; i + blockSamples <= cols; i += blockSamples) block(i);
  if (i < cols) block(cols - blockSamples);
}

}  // namespace vexel::VEXEL_NS
