// The image as it is, for a change of file format (OUT's extension).
#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

// Nothing here depends on the target format: the planes are copied at their own depth and the
// options are ignored.
Image runConvert(Session& session, const OperationInputs& inputs, const OptionValues&) {
  // CopyOf moves the planes through this slot, so it is named before the copy starts.
  session.require({{kMemory, kVexelMemorySlotMoveRect}});
  return CopyOf(session, inputs.in);
}

}  // namespace

// The entry is built on the first call and lives until the program ends, so callers may keep the
// reference.
const Operation& ConvertOperation() {
  static const Operation operation = {"convert",
                                      "the same samples in another file format: OUT's (memory slot 1)",
                                      {},
                                      nullptr,
                                      false,
                                      true,
                                      runConvert,
                                      false,
                                      AlphaRule::kLikeColour,
                                      SampleRange::kAny,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

}  // namespace vexel::host::ops
