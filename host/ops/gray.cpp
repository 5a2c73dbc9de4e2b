// Colour to gray, Y = (77 R + 150 G + 29 B + 128) >> 8 (weights 0.299,
// 0.587, 0.114 in 256ths, summing to 256), and gray back to colour, the gray
// plane copied into R, G and B. Alpha is kept as it is.
#include "host/ops/alpha.h"
#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

Image runGray(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  const Image& in = inputs.in;
  const bool alpha = HasAlpha(in);
  // Alpha is left out of the count, so gray with alpha still counts as one colour and skips the
  // weighing.
  const int32_t colours = in.channels() - (alpha ? 1 : 0);
  const bool toColour = options.text("to") == "colour";
  session.require({{kMemory, kVexelMemorySlotMoveRect}});
  auto move = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotMoveRect);
  // Every output plane is filled through this helper, with row lengths in bytes so that one call
  // serves both depths.
  auto copy = [&](const Plane& src, const Plane& dst) {
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      move(src.row(first), dst.row(first), end - first, in.width * src.sampleBytes(), src.stride, dst.stride);
    });
  };
  Image gray = Like(in, in.width, in.height, 1);
  // A gray input is used as it stands; weighing needs three colour planes.
  if (colours == 1) {
    gray.planes[0] = in.planes[0];
  } else {
    // No suite routine weighs three planes into one; this is the library's loop.
    const Plane &r = in.planes[0], &g = in.planes[1], &b = in.planes[2], &y = gray.planes[0];
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      for (int32_t row = first; row < end; ++row) {
        if (in.depth == 8) {
          const uint8_t *rs = r.row(row), *gs = g.row(row), *bs = b.row(row);
          uint8_t* ys = y.row(row);
          // White stays white: 256 * 255 + 128 = 65408, and shifted right by 8 that is 255. Pure
          // red gives (77 * 255 + 128) >> 8 = 77. The 128 rounds to nearest.
          for (int32_t x = 0; x < in.width; ++x) ys[x] = uint8_t((77 * rs[x] + 150 * gs[x] + 29 * bs[x] + 128) >> 8);
        } else {
          auto at = [&](const Plane& p) { return reinterpret_cast<const uint16_t*>(p.row(row)); };
          const uint16_t *rs = at(r), *gs = at(g), *bs = at(b);
          uint16_t* ys = reinterpret_cast<uint16_t*>(y.row(row));
          // The largest sum, 256 * 65535 + 128 = 16777088, fits easily in 32 bits, so no wider
          // type is needed.
          for (int32_t x = 0; x < in.width; ++x)
            ys[x] = uint16_t((77u * rs[x] + 150u * gs[x] + 29u * bs[x] + 128u) >> 8);
        }
      }
    });
  }
  // RGB with alpha becomes 2 planes for gray and 4 for colour; gray with alpha also becomes 4 for
  // colour.
  Image out = Like(in, in.width, in.height, (toColour ? 3 : 1) + (alpha ? 1 : 0));
  // Asking for colour from a colour input still yields gray, repeated in three planes.
  for (int32_t c = 0; c < (toColour ? 3 : 1); ++c) copy(gray.planes[0], out.planes[size_t(c)]);
  // Alpha is the last plane on both sides, whatever number of colours precedes it.
  if (alpha) copy(in.planes.back(), out.planes.back());
  return out;
}

}  // namespace

// Alpha is marked untouched because runGray carries it across itself; weighing it in would turn
// coverage into brightness.
const Operation& GrayOperation() {
  static const Operation operation = {
      "gray",
      "colour to gray, Y = (77 R + 150 G + 29 B + 128) >> 8, or gray to colour",
      {{"to", K::kChoice, "gray", 0, 0, "gray|colour", "gray: one plane; colour: the gray in R, G and B"}},
      nullptr,
      false,
      true,
      runGray,
      false,
      AlphaRule::kUntouched};
  return operation;
}

}  // namespace vexel::host::ops
