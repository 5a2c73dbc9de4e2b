// Edge-preserving smoothing.
#include <cmath>

#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

// Fills a table of range weights, hands it to the library through SetFilterParameters, then runs
// the filter slot of the right depth over the planes. The slot calls carry neither radius, spread
// nor table, so the parameters must be set before EachPlane starts.
Image runBilateral(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  const int32_t radius = options.integer("radius");
  const int32_t spread = options.integer("spread");
  const bool deep = inputs.in.depth == 16;
  const int slot = deep ? kVexelFilterSlotBilateralRectDeep : kVexelFilterSlotBilateralRect;
  session.require(
      {{kFilter, kVexelFilterSlotSetFilterParameters}, {kFilter, slot}, {kMemory, kVexelMemorySlotMoveRect}});
  // The range weights, indexed by the difference centre - sample, addressed at 0.
  const int32_t span = deep ? 32768 : 255;
  // For 16-bit samples one 8-bit level is 32768 / 255, about 128.5, so a spread of 20 reaches
  // about 2570 sample steps.
  const double levels = deep ? 32768.0 / 255.0 : 1.0;  // the spread is in 8-bit levels
  std::vector<float> table(size_t(2 * span + 1));
  for (int32_t d = -span; d <= span; ++d) {
    // A Gaussian in d: the weight is 1 at d = 0 and exp(-0.5), about 0.61, where d is one spread
    // away.
    double x = d / (levels * spread);
    table[size_t(d + span)] = float(std::exp(-0.5 * x * x));
  }
  // The pointer is to the middle entry, so an index of -255 reaches element 0 of the 8-bit table
  // and +255 its last, element 510. It passes as a bare address that owns nothing: the table must
  // stay alive and unmoved until the filter calls below are done.
  SetFilterParameters(session, radius, spread, reinterpret_cast<intptr_t>(table.data() + span));
  if (deep) {
    auto filter = session.routine<VexelRect16Routine>(kFilter, slot);
    return EachPlane(session, inputs.in, radius, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
      filter(reinterpret_cast<const uint16_t*>(src.row(first)), reinterpret_cast<uint16_t*>(dst.row(first)),
             end - first, src.width, src.stride, dst.stride);
    });
  }
  auto filter = session.routine<VexelRectRoutine>(kFilter, slot);
  return EachPlane(session, inputs.in, radius, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    filter(src.row(first), dst.row(first), end - first, src.width, src.stride, dst.stride);
  });
}

}  // namespace

// The description is built on the first call and the same object is returned afterwards. The lower
// bound of 1 for spread keeps the division in runBilateral away from zero.
const Operation& BilateralOperation() {
  static const Operation operation = {"bilateral",
                                      "edge-preserving smoothing (filter slots 0, 157; 16-bit: 156)",
                                      {{"radius", K::kInteger, "2", 1, 50, nullptr, "window radius"},
                                       {"spread", K::kInteger, "20", 1, 255, nullptr, "range spread in 8-bit levels"}},
                                      nullptr,
                                      false,
                                      true,
                                      runBilateral,
                                      true,
                                      AlphaRule::kPremultiplied,
                                      SampleRange::kHost,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

}  // namespace vexel::host::ops
