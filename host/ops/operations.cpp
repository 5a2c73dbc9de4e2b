#include "host/ops/operations.h"

#include "host/ops/helpers.h"

namespace vexel::host::ops {

void RequireEightBit(const Session& session, const Image& image) {
  if (image.depth != 8)
    throw Error(ErrorCode::kUnsupported,
                session.operation() + ": no 16-bit routine serves this operation; add --depth 8 to work on 8 bits");
}

int32_t SetFilterParameters(Session& session, intptr_t p1, int32_t p2, intptr_t p3) {
  auto set = session.routine<VexelSetFilterParametersRoutine>(kFilter, kVexelFilterSlotSetFilterParameters);
  return set(0, p1, p2, p3);
}

Image CopyOf(Session& session, const Image& in) {
  auto move = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotMoveRect);
  Image out = Like(in, in.width, in.height, in.channels());
  for (int32_t c = 0; c < in.channels(); ++c) {
    const Plane& src = in.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      move(src.row(first), dst.row(first), end - first, in.width * src.sampleBytes(), src.stride, dst.stride);
    });
  }
  return out;
}

const std::vector<Operation>& Operations() {
  // In the order `vexel run --help` lists them.
  static const std::vector<Operation> operations = {
      BlurOperation(),   BlurMoreOperation(),     SharpenOperation(), SharpenMoreOperation(), GaussianOperation(),
      BoxOperation(),    MedianOperation(),       MaximumOperation(), MinimumOperation(),     BilateralOperation(),
      NoiseOperation(),  EdgesOperation(),        InvertOperation(),  LevelsOperation(),      CurveOperation(),
      ResizeOperation(), RotateOperation(),       FlipHOperation(),   FlipVOperation(),       HalfOperation(),
      BlendOperation(),  TransparencyOperation(),
  };
  return operations;
}

const Operation* FindOperation(const std::string& name) {
  for (const Operation& op : Operations())
    if (name == op.name) return &op;
  return nullptr;
}

Image RunOperation(Session& session, const Operation& op, const OperationInputs& inputs, const OptionValues& options) {
  session.setOperation(op.name);
  if (!op.setsUp) return op.run(session, inputs, options);
  std::lock_guard<std::mutex> lock(SetupMutex());
  return op.run(session, inputs, options);
}

}  // namespace vexel::host::ops
