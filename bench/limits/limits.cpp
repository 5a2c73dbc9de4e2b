// Compiled once per form, like the kernels (see limits.h).
#include "bench/limits/limits.h"

#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

namespace {

constexpr size_t V = kVectorBytes;
// Must be a multiple of V. The loops below handle whole steps and leave a shorter tail untouched:
// of 200 bytes, 128 are processed.
constexpr size_t kStep = 128;  // two cache lines a step

void StreamCopy(const uint8_t* src, uint8_t* dst, size_t bytes) {
  for (size_t i = 0; i + kStep <= bytes; i += kStep)
    for (size_t k = 0; k < kStep; k += V) storeStream(dst + i + k, load<VecU8>(src + i + k));
  // Streaming stores are weakly ordered; the fence orders them before later stores.
  streamFence();
}

void StreamWrite(uint8_t* dst, size_t bytes, uint8_t value) {
  const VecU8 v = splat<VecU8>(value);
  for (size_t i = 0; i + kStep <= bytes; i += kStep)
    for (size_t k = 0; k < kStep; k += V) storeStream(dst + i + k, v);
  streamFence();
}

void AddInPlace(const uint8_t* src, uint8_t* dst, size_t bytes) {
  for (size_t i = 0; i + kStep <= bytes; i += kStep)
    for (size_t k = 0; k < kStep; k += V) store(dst + i + k, load<VecU8>(dst + i + k) + load<VecU8>(src + i + k));
}

}  // namespace

// The extern gives this const external linkage, so that forms.cpp can refer to it. Initialisers
// follow the struct's field order.
extern const bench::BandwidthLimits kBandwidthLimits = {StreamCopy, StreamWrite, AddInPlace};

}  // namespace vexel::VEXEL_NS
