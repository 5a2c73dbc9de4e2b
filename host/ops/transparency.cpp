// Transparency detection: the edge strength of gray or colour planes.
#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

// Turns an 8-bit image into a one-channel edge map by handing bands of its rows to a select
// routine. With three or more channels the first three planes go together to the colour routine;
// with fewer, plane 0 alone goes to the gray one. The operation record at the end carries this
// function to its callers.
Image runTransparency(Session& session, const OperationInputs& inputs, const OptionValues&) {
  RequireEightBit(session, inputs.in);
  const Image& in = inputs.in;
  Image out = Like(in, in.width, in.height, 1);
  const Plane& dst = out.planes[0];
  session.require({{kMemory, kVexelMemorySlotSetRect}});
  if (in.channels() >= 3) {
    auto detect =
        session.routine<VexelDetectColorTransparencyRoutine>(kSelect, kVexelSelectSlotDetectColorTransparency);
    // The planes are padded once, before the bands start, and the bands then share them. The
    // routine takes a single source stride, so the three planes need the same padding.
    Plane r = in.planes[0].padded(1), g = in.planes[1].padded(1), b = in.planes[2].padded(1);
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      detect(r.row(first), g.row(first), b.row(first), dst.row(first), end - first, in.width, r.stride, dst.stride);
    });
  } else {
    auto detect = session.routine<VexelRectRoutine>(kSelect, kVexelSelectSlotDetectGrayTransparency);
    Plane src = in.planes[0].padded(1);
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      detect(src.row(first), dst.row(first), end - first, in.width, src.stride, dst.stride);
    });
  }
  return out;
}

}  // namespace

const Operation& TransparencyOperation() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const Operation operation = {"transparency",
                                      "edge strength of the gray or colour planes (select slots 72, 71)",
                                      {},
                                      nullptr,
                                      false,
                                      false,
                                      runTransparency,
                                      false,
                                      AlphaRule::kLikeColour,
                                      SampleRange::kHost,
                                      nullptr,
                                      OnePass};
  return operation;
}

}  // namespace vexel::host::ops
