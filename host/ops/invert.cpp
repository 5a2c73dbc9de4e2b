// The negative, 8 and 16 bit.
#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

Image runInvert(Session& session, const OperationInputs& inputs, const OptionValues&) {
  if (inputs.in.depth == 16) {
    auto invert = session.routine<VexelRect16Routine>(kMemory, kVexelMemorySlotInvertDeepRect);
    return EachPlane(session, inputs.in, 0, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
      invert(reinterpret_cast<const uint16_t*>(src.row(first)), reinterpret_cast<uint16_t*>(dst.row(first)),
             end - first, src.width, src.stride, dst.stride);
    });
  }
  auto invert = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotInvertRect);
  return EachPlane(session, inputs.in, 0, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    invert(src.row(first), dst.row(first), end - first, src.width, src.stride, dst.stride);
  });
}

// Maps every plane through curve(x) for x in 0..1 (values in 0..1): an
// 8-bit table through `slot8`, or the interpolated 16-bit table of 4097 entries.

}  // namespace

const Operation& InvertOperation() {
  static const Operation operation = {"invert", "negative (memory slot 8; 16-bit: 64)", {}, nullptr, false, true,
                                      runInvert};
  return operation;
}

}  // namespace vexel::host::ops
