// Half size, averaging 2x2 blocks.
#include <algorithm>

#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

Image runHalf(Session& session, const OperationInputs& inputs, const OptionValues&) {
  RequireEightBit(session, inputs.in);
  auto down = session.routine<VexelDownSample8Routine>(kMemory, kVexelMemorySlotDownSample8);
  const Image& in = inputs.in;
  // Odd sizes round up, so the last column or row is kept: 5 pixels become 3.
  Image out = Like(in, (in.width + 1) / 2, (in.height + 1) / 2, in.channels());
  for (int32_t c = 0; c < in.channels(); ++c) {
    const Plane& src = in.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    session.parallel(out.height, [&](int32_t first, int32_t end) {
      // Output row r draws on source rows 2r and 2r + 1, so bands never share a source row. The
      // minimum trims the last band of an odd height: with 5 rows, output row 2 alone gives min(6,
      // 5) - 4 = 1 source row, where an untrimmed count would read past the plane.
      int32_t sourceRows = std::min(2 * end, in.height) - 2 * first;
      Pixel8DataDesc from{src.row(2 * first), sourceRows, src.stride, in.width, 1};
      Pixel8DataDesc to{dst.row(first), end - first, dst.stride, out.width, 1};
      down(&from, &to, 0, 0);
    });
  }
  return out;
}

}  // namespace

// Averaging mixes pixels, so colours are weighted by their alpha first; otherwise transparent
// neighbours would tint the result.
const Operation& HalfOperation() {
  static const Operation operation = {"half",
                                      "half size, averaging 2x2 blocks (memory slot 40)",
                                      {},
                                      nullptr,
                                      false,
                                      false,
                                      runHalf,
                                      false,
                                      AlphaRule::kPremultiplied,
                                      SampleRange::kHost,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

}  // namespace vexel::host::ops
