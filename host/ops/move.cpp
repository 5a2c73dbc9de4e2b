// Rotation and flips: the stepped move, by destination rows. A 16-bit
// plane moves as two byte planes (low and high bytes) with doubled column steps.
#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

// Describes a move as plain steps through memory: output sample (r, c) is read at sourceOffset + r
// * sourceRow + c * sourceColumn from the start of the source plane. All three values count bytes,
// and the steps may be negative, which is how rows or columns are read backwards.
struct Steps {
  intptr_t sourceOffset;            // bytes from the source plane's row 0, column 0 to output row 0's first sample
  int32_t sourceRow, sourceColumn;  // source steps per output row and column, in samples
};

// Does the work for every rotation and flip; the callers differ only in the steps they supply and
// in transpose, which swaps width and height for quarter turns.
Image runMove(Session& session, const OperationInputs& inputs, bool transpose, Steps (*steps)(const Plane& src)) {
  session.require({{kMemory, kVexelMemorySlotStepMoveRect},
                   {kMemory, kVexelMemorySlotMoveRect},
                   {kMemory, kVexelMemorySlotSetBytes}});
  auto move = session.routine<VexelStepMoveRectRoutine>(kMemory, kVexelMemorySlotStepMoveRect);
  const Image& in = inputs.in;
  const int32_t width = transpose ? in.height : in.width, height = transpose ? in.width : in.height;
  Image out = Like(in, width, height, in.channels());
  const int32_t bytes = in.depth / 8;
  for (int32_t c = 0; c < in.channels(); ++c) {
    const Plane& src = in.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    // Worked out for each plane, since the steps depend on that plane's own stride and sample
    // size.
    Steps s = steps(src);
    session.parallel(height, [&](int32_t first, int32_t end) {
      // One turn for 8-bit samples, two for 16-bit ones: part 0 moves the first byte of each
      // sample and part 1 the second. Both bytes keep their order within the sample.
      for (int32_t part = 0; part < bytes; ++part) {
        // A band starting at output row first begins that many source row steps in. The product is
        // widened to intptr_t because first * sourceRow can exceed 32 bits on large planes.
        const uint8_t* from = src.row(0) + s.sourceOffset + intptr_t(first) * s.sourceRow + part;
        // The last argument is the output's column step: with 2 bytes a sample, each part writes
        // every other byte and leaves the other part's bytes alone.
        move(from, dst.row(first) + part, end - first, width, s.sourceRow, dst.stride, s.sourceColumn, bytes);
      }
    });
  }
  return out;
}

// Picks the steps for the clockwise angle. Anything other than 90 or 270 is taken as 180, so the
// angle has to pass CheckPositional beforehand.
Image runRotate(Session& session, const OperationInputs& inputs, const OptionValues&) {
  const std::string& angle = inputs.positional;
  if (angle == "90")  // output (r, c) = input (H - 1 - c, r)
    return runMove(session, inputs, true, [](const Plane& p) {
      int32_t b = p.sampleBytes();
      // Starts at the bottom left and climbs a column for each output row. For a 4x3 8-bit plane
      // with stride 4, the offset is 8 and output row 0 reads bytes 8, 4, 0.
      return Steps{intptr_t(p.height - 1) * p.stride, b, -p.stride};
    });
  if (angle == "270")  // output (r, c) = input (c, W - 1 - r)
    return runMove(session, inputs, true, [](const Plane& p) {
      int32_t b = p.sampleBytes();
      // Starts at the top right and goes down a column for each output row. In the same 4x3 plane,
      // output row 0 reads bytes 3, 7, 11.
      return Steps{intptr_t(p.width - 1) * b, -b, p.stride};
    });
  return runMove(session, inputs, false, [](const Plane& p) {  // 180
    int32_t b = p.sampleBytes();
    // Starts at the last sample and walks back through columns and rows: bytes 11, 10, 9, 8 make
    // output row 0 of that 4x3 plane.
    return Steps{intptr_t(p.height - 1) * p.stride + intptr_t(p.width - 1) * b, -p.stride, -b};
  });
}

// Each output row starts at the last sample of the same source row and steps backwards; the rows
// keep their order.
Image runFlipH(Session& session, const OperationInputs& inputs, const OptionValues&) {
  return runMove(session, inputs, false, [](const Plane& p) {
    int32_t b = p.sampleBytes();
    return Steps{intptr_t(p.width - 1) * b, p.stride, -b};
  });
}

// Starts at the last row and goes up a stride at a time, while the columns run forward.
Image runFlipV(Session& session, const OperationInputs& inputs, const OptionValues&) {
  return runMove(session, inputs, false, [](const Plane& p) {
    return Steps{intptr_t(p.height - 1) * p.stride, -p.stride, p.sampleBytes()};
  });
}

}  // namespace

// Alpha has to turn with the colour, hence kLikeColour. No sample value is computed, so kAny
// spares 16-bit planes a range mapping.
const Operation& RotateOperation() {
  static const Operation operation = {"rotate",
                                      "rotate clockwise by 90, 180 or 270 degrees (memory slot 11)",
                                      {},
                                      "90|180|270",
                                      false,
                                      true,
                                      runRotate,
                                      false,
                                      AlphaRule::kLikeColour,
                                      SampleRange::kAny,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

// Alpha is mirrored as one more plane, so the pass count includes it.
const Operation& FlipHOperation() {
  static const Operation operation = {"flip-h",
                                      "mirror left to right (memory slot 11)",
                                      {},
                                      nullptr,
                                      false,
                                      true,
                                      runFlipH,
                                      false,
                                      AlphaRule::kLikeColour,
                                      SampleRange::kAny,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

// Uses the same rules for alpha and sample range as flip-h, since it too only relocates samples.
const Operation& FlipVOperation() {
  static const Operation operation = {"flip-v",
                                      "mirror top to bottom (memory slot 11)",
                                      {},
                                      nullptr,
                                      false,
                                      true,
                                      runFlipV,
                                      false,
                                      AlphaRule::kLikeColour,
                                      SampleRange::kAny,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

}  // namespace vexel::host::ops
