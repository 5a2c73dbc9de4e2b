// Box (mean) blur, 8 and 16 bit.
#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

// Picks the box routine by depth and runs it over the planes. The radius goes along as the last
// argument of each call, so unlike runBilateral nothing has to be set in the library beforehand.
Image runBox(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  const int32_t radius = options.integer("radius");
  if (inputs.in.depth == 16) {
    session.require({{kFilter, kVexelFilterSlotBoxRectDeep}, {kMemory, kVexelMemorySlotSetBytes}});
    auto box = session.routine<VexelRect16SizeRoutine>(kFilter, kVexelFilterSlotBoxRectDeep);
    // The callback serves the rows from first up to but not including end, so 10 and 20 mean ten
    // rows.
    return EachPlane(session, inputs.in, radius, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
      box(reinterpret_cast<const uint16_t*>(src.row(first)), reinterpret_cast<uint16_t*>(dst.row(first)), end - first,
          src.width, src.stride, dst.stride, radius);
    });
  }
  // The list names more than the one slot fetched below: the row, column and set-bytes slots are
  // not called from here, yet they are required along with it.
  session.require({{kFilter, kVexelFilterSlotBoxRect},
                   {kFilter, kVexelFilterSlotBoxRow},
                   {kFilter, kVexelFilterSlotBoxCol},
                   {kMemory, kVexelMemorySlotSetBytes}});
  auto box = session.routine<VexelRectSizeRoutine>(kFilter, kVexelFilterSlotBoxRect);
  return EachPlane(session, inputs.in, radius, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    box(src.row(first), dst.row(first), end - first, src.width, src.stride, dst.stride, radius);
  });
}

}  // namespace

// The radius counts pixels on each side of the centre: the default of 2 gives a 5 x 5 window, and
// the limit of 1023 a window 2047 pixels wide. The description is built once, on the first call,
// and shared after that.
const Operation& BoxOperation() {
  static const Operation operation = {"box",
                                      "box (mean) blur over a (2R+1)^2 window (filter slot 31; 16-bit: 77)",
                                      {{"radius", K::kInteger, "2", 1, 1023, nullptr, "window radius"}},
                                      nullptr,
                                      false,
                                      true,
                                      runBox,
                                      false,
                                      AlphaRule::kPremultiplied,
                                      SampleRange::kHost,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

}  // namespace vexel::host::ops
