// Minimum and maximum: one step at a time through slot 20, so that
// threads never share the host's work buffers.
#include <algorithm>

#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

// Repeats a one-step minimum or maximum `radius` times on each channel, alpha included. With 3x3
// steps alone, radius 3 covers a 7x7 square.
Image runRank(Session& session, const OperationInputs& inputs, const OptionValues& options, bool maximum) {
  RequireEightBit(session, inputs.in);
  // Both slots are looked up before any work, so a missing routine throws here and not halfway
  // through.
  session.require({{kFilter, kVexelFilterSlotSetFilterParameters}, {kFilter, kVexelFilterSlotMinOrMaxOnce}});
  const int32_t radius = options.integer("radius");
  const bool alternate = options.flag("round");
  SetFilterParameters(session, maximum ? 1 : 0, alternate ? 1 : 0, radius);
  auto once = session.routine<VexelMinOrMaxOnceRoutine>(kFilter, kVexelFilterSlotMinOrMaxOnce);
  const Image& in = inputs.in;
  Image out;
  out.width = in.width;
  out.height = in.height;
  out.depth = 8;
  for (int32_t c = 0; c < in.channels(); ++c) {
    // Each step reads one sample beyond the edge, hence the margin of 1. The padded copy also
    // keeps the caller's plane unchanged, since `a` and `b` are both written to in turn.
    Plane a = in.planes[size_t(c)].padded(1);
    Plane b = Plane::Make(in.width, in.height, 8, 1);
    // As the host's filter does: with alternation a maximum starts with the
    // 3x3 window and a minimum with the plus, switching every step.
    bool connect8 = !alternate || maximum;
    for (int32_t step = 0; step < radius; ++step) {
      const int32_t scratchStride = (std::min(a.stride, b.stride) + 15) & ~15;
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        // Each band has scratch rows of its own, so bands running at once do not write to the same
        // memory.
        std::vector<uint8_t> scratch(size_t(scratchStride) * 3 + 16);
        once(a.row(first), b.row(first), scratch.data(), end - first, in.width, a.stride, b.stride,
             uint8_t(connect8 ? 1 : 0));
      });
      // The step wrote only the inner samples, and the next one reads the border of this result,
      // so it is refreshed before the swap.
      b.replicateBorder();
      // After the swap `a` holds the newest result, which is why `a` is what goes into the output.
      std::swap(a, b);
      // With "round" and radius 3, a maximum runs 3x3, plus, 3x3, and a minimum runs plus, 3x3,
      // plus.
      if (alternate) connect8 = !connect8;
    }
    out.planes.push_back(a);
  }
  return out;
}

// One pass a step a channel.
int rankPasses(int32_t channels, const OptionValues& options) { return channels * options.integer("radius"); }

Image runMaximum(Session& s, const OperationInputs& in, const OptionValues& o) { return runRank(s, in, o, true); }
Image runMinimum(Session& s, const OperationInputs& in, const OptionValues& o) { return runRank(s, in, o, false); }

}  // namespace

// The entry is built on the first call and lives as long as the process, so references to it stay
// valid.
const Operation& MaximumOperation() {
  static const Operation operation = {
      "maximum",
      "grey dilation: R steps of the 3x3 maximum (filter slots 0, 20)",
      {{"radius", K::kInteger, "1", 1, 100, nullptr, "number of steps"},
       {"round", K::kFlag, nullptr, 0, 0, nullptr, "alternate 3x3 and plus steps (an octagon, not a square)"}},
      nullptr,
      false,
      false,
      runMaximum,
      true,
      AlphaRule::kPremultiplied,
      SampleRange::kHost,
      nullptr,
      rankPasses};
  return operation;
}

const Operation& MinimumOperation() {
  static const Operation operation = {
      "minimum",
      "grey erosion: R steps of the 3x3 minimum (filter slots 0, 20)",
      {{"radius", K::kInteger, "1", 1, 100, nullptr, "number of steps"},
       {"round", K::kFlag, nullptr, 0, 0, nullptr, "alternate plus and 3x3 steps (an octagon, not a square)"}},
      nullptr,
      false,
      false,
      runMinimum,
      true,
      AlphaRule::kPremultiplied,
      SampleRange::kHost,
      nullptr,
      rankPasses};
  return operation;
}

}  // namespace vexel::host::ops
