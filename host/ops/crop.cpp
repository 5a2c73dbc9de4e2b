// A rectangle of the image, moved through the memory suite's rectangle copy.
#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

Image runCrop(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  const Image& in = inputs.in;
  // 64-bit arithmetic keeps x + width and y + height from wrapping before they are compared with
  // the image. Negative edges are not tested below; that relies on the option ranges, which start
  // at 0.
  const int64_t x = options.integer("x"), y = options.integer("y");
  // Without a width the rectangle runs to the right edge: x = 30 in an image 100 wide leaves 70.
  // With x = 120 this gives -20, which the check below refuses, naming x as the option at fault.
  const int64_t width = options.has("width") ? options.integer("width") : in.width - x;
  const int64_t height = options.has("height") ? options.integer("height") : in.height - y;
  if (x >= in.width || y >= in.height || width <= 0 || height <= 0 || x + width > in.width || y + height > in.height)
    throw Error(ErrorCode::kInvalidArgument,
                "crop: " + std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(x) + "," +
                    std::to_string(y) + " is not inside the " + std::to_string(in.width) + "x" +
                    std::to_string(in.height) + " image",
                x >= in.width || y >= in.height ? (x >= in.width ? "x" : "y") : "width");
  session.require({{kMemory, kVexelMemorySlotMoveRect}});
  auto move = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotMoveRect);
  // The narrowing loses nothing, since the check above has bounded both sizes by the image's own.
  Image out = Like(in, int32_t(width), int32_t(height), in.channels());
  for (int32_t c = 0; c < in.channels(); ++c) {
    const Plane& src = in.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    session.parallel(out.height, [&](int32_t first, int32_t end) {
      // Bands count output rows, so y is added on the source side only. The routine takes its row
      // length in bytes: 70 samples of 16 bits are 140.
      move(src.at(int32_t(x), int32_t(y) + first), dst.row(first), end - first, out.width * src.sampleBytes(),
           src.stride, dst.stride);
    });
  }
  return out;
}

}  // namespace

// Samples are moved and never interpreted, which is why the entry accepts any sample range and
// treats alpha like a colour plane.
const Operation& CropOperation() {
  static const Operation operation = {
      "crop",
      "a rectangle of the image, samples unchanged (memory slot 1)",
      {{"x", K::kInteger, "0", 0, double(kMaxSide - 1), nullptr, "left edge"},
       {"y", K::kInteger, "0", 0, double(kMaxSide - 1), nullptr, "top edge"},
       {"width", K::kInteger, nullptr, 1, double(kMaxSide), nullptr, "width (default: to the right edge)"},
       {"height", K::kInteger, nullptr, 1, double(kMaxSide), nullptr, "height (default: to the bottom edge)"}},
      nullptr,
      false,
      true,
      runCrop,
      false,
      AlphaRule::kLikeColour,
      SampleRange::kAny,
      nullptr,
      OnePassAChannel};
  return operation;
}

}  // namespace vexel::host::ops
