// Median over a square window.
#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

// The radius reaches the median routine through the filter parameters set beforehand, not as an
// argument. The two calls therefore belong together under SetupMutex, which RunOperation holds
// because the operation has setsUp true.
Image runMedian(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  RequireEightBit(session, inputs.in);
  session.require({{kFilter, kVexelFilterSlotSetFilterParameters}, {kFilter, kVexelFilterSlotMedianRect}});
  const int32_t radius = options.integer("radius");
  SetFilterParameters(session, radius, 0, 0);
  auto median = session.routine<VexelRectRoutine>(kFilter, kVexelFilterSlotMedianRect);
  // The window reaches radius samples beyond each output sample, so EachPlane is told the radius,
  // where the lookup operations pass 0.
  return EachPlane(session, inputs.in, radius, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    median(src.row(first), dst.row(first), end - first, src.width, src.stride, dst.stride);
  });
}

}  // namespace

// Radius 1 gives a 3x3 window and the limit of 127 gives 255x255. The run refuses 16-bit images,
// in line with sixteenBit being false.
const Operation& MedianOperation() {
  static const Operation operation = {"median",
                                      "median over a (2R+1)^2 window (filter slots 0, 22)",
                                      {{"radius", K::kInteger, "1", 1, 127, nullptr, "window radius"}},
                                      nullptr,
                                      false,
                                      false,
                                      runMedian,
                                      true,
                                      AlphaRule::kPremultiplied,
                                      SampleRange::kHost,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

}  // namespace vexel::host::ops
