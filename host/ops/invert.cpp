// The negative, 8 and 16 bit.
#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

Image runInvert(Session& session, const OperationInputs& inputs, const OptionValues&) {
  // 16-bit samples are the file's (0..65535): inverting both bytes of a
  // sample gives 65535 - v whatever the byte order.
  auto invert = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotInvertRect);
  // Each sample depends on itself alone, so the margin is 0 and the source needs no padded copy.
  return EachPlane(session, inputs.in, 0, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    // The row length is in bytes, so 100 samples of 16 bits pass 200. Byte by byte, 1000 (0x03E8)
    // becomes 0xFC17, which is 64535.
    invert(src.row(first), dst.row(first), end - first, src.width * src.sampleBytes(), src.stride, dst.stride);
  });
}

}  // namespace

// Alpha stays out of it: a negated coverage plane would make opaque pixels transparent and the
// reverse.
const Operation& InvertOperation() {
  static const Operation operation = {"invert",
                                      "negative: 255 - v, 16-bit 65535 - v (memory slot 8)",
                                      {},
                                      nullptr,
                                      false,
                                      true,
                                      runInvert,
                                      false,
                                      AlphaRule::kUntouched,
                                      SampleRange::kFile,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

}  // namespace vexel::host::ops
