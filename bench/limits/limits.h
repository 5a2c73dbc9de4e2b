// The machine's own limits for streaming kernels, measured in the same run as
// the kernels they bound: each a few lines of the vector layer, compiled in
// every form the kernels are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vexel::bench {

struct BandwidthLimits {
  // dst = src with stores that bypass the cache; dst aligned to 64 bytes.
  void (*streamCopy)(const uint8_t* src, uint8_t* dst, size_t bytes);
  // dst = value with stores that bypass the cache; dst aligned to 64 bytes.
  void (*streamWrite)(uint8_t* dst, size_t bytes, uint8_t value);
  // dst += src byte by byte (wrapping) with ordinary stores: the walk of a
  // two-input kernel that writes in place.
  void (*addInPlace)(const uint8_t* src, uint8_t* dst, size_t bytes);
};

// The limits in a form (0 scalar, 1 128-bit, 2 256-bit), or the widest this
// build has below it.
const BandwidthLimits& LimitsOfForm(int form);

}  // namespace vexel::bench
