/*
 * Lists the operations and runs one of them on an image, from checking its options to restoring
 * alpha. RunOperation checks the options, names the operation in the session, plans the progress
 * count, maps 16-bit inputs to the operation's range and then applies its alpha rule around the
 * actual run. PlannedPasses follows the same decisions without touching samples, so the two must
 * be changed together. The remaining functions are shared helpers that the operations call from
 * their own run functions or name in their tables.
 */
#include "host/ops/operations.h"

#include "host/ops/alpha.h"
#include "host/ops/helpers.h"
#include "host/ops/split_join.h"

namespace vexel::host::ops {

// The message takes its name from the session, which RunOperation sets before the operation runs.
void RequireEightBit(const Session& session, const Image& image) {
  if (image.depth != 8)
    throw Error(ErrorCode::kUnsupported,
                session.operation() + ": no 16-bit routine serves this operation; add --depth 8 to work on 8 bits");
}

// The values stay in the filter suite after the call for a later routine to read, so an operation
// using this should have setsUp true and thereby run under SetupMutex.
int32_t SetFilterParameters(Session& session, intptr_t p1, int32_t p2, intptr_t p3) {
  auto set = session.routine<VexelSetFilterParametersRoutine>(kFilter, kVexelFilterSlotSetFilterParameters);
  return set(0, p1, p2, p3);
}

// Copies rows as bytes, so one routine serves both depths: a 16-bit row of 100 samples is moved as
// 200 bytes.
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

// Built on first use from copies of the operations and unchanged afterwards, so pointers handed
// out by FindOperation stay valid.
const std::vector<Operation>& Operations() {
  // In the order `vexel run --help` lists them.
  static const std::vector<Operation> operations = {
      BlurOperation(),   BlurMoreOperation(),     SharpenOperation(), SharpenMoreOperation(), GaussianOperation(),
      BoxOperation(),    MedianOperation(),       MaximumOperation(), MinimumOperation(),     BilateralOperation(),
      NoiseOperation(),  EdgesOperation(),        InvertOperation(),  LevelsOperation(),      CurveOperation(),
      ResizeOperation(), RotateOperation(),       FlipHOperation(),   FlipVOperation(),       HalfOperation(),
      BlendOperation(),  TransparencyOperation(), CropOperation(),    ConvertOperation(),     GrayOperation(),
  };
  return operations;
}

// Matches the whole name, case included, and returns null for an unknown one.
const Operation* FindOperation(const std::string& name) {
  for (const Operation& op : Operations())
    if (name == op.name) return &op;
  return nullptr;
}

const char* AlphaRuleText(AlphaRule rule) {
  switch (rule) {
    case AlphaRule::kPremultiplied:
      return "premultiplied";
    case AlphaRule::kUntouched:
      return "kept";
    case AlphaRule::kLikeColour:
      return "as colour";
  }
  return "";
}

namespace {

// Holds the lock for the operation's own run alone; range mapping and premultiplication happen
// outside it. A run function with setsUp must not lock SetupMutex itself, as one thread cannot
// take a std::mutex twice.
Image runLocked(Session& session, const Operation& op, const OperationInputs& inputs, const OptionValues& options) {
  if (!op.setsUp) return op.run(session, inputs, options);
  std::lock_guard<std::mutex> lock(SetupMutex());
  return op.run(session, inputs, options);
}

}  // namespace

// These receive the number of channels the operation really runs on, which leaves out alpha under
// kUntouched. For 4 channels they give 1, 4 and 8.
int OnePass(int32_t, const OptionValues&) { return 1; }
int OnePassAChannel(int32_t channels, const OptionValues&) { return channels; }
int TwoPassesAChannel(int32_t channels, const OptionValues&) { return 2 * channels; }

int PlannedPasses(const Session& session, const Operation& op, const OperationInputs& inputs,
                  const OptionValues& options) {
  if (op.passes == nullptr) return 0;
  // As RunOperation goes: InRange maps each plane of a 16-bit image not yet in the range.
  const bool keep = op.range == SampleRange::kAny;
  const bool fileRange = op.range == SampleRange::kFile;
  // A 16-bit image in the wrong range costs a pass for each channel, alpha included. A missing
  // image, an 8-bit one or one already in range costs nothing.
  auto mapped = [&](const Image* image) {
    return image && !keep && image->depth == 16 && image->fileRange != fileRange ? image->channels() : 0;
  };
  const int ranging = mapped(&inputs.in) + mapped(inputs.other) + mapped(inputs.mask);
  const Image& in = inputs.in;
  const int32_t channels = in.channels();
  if (session.alphaAsChannel() || !HasAlpha(in) || op.alpha == AlphaRule::kLikeColour)
    return ranging + op.passes(channels, options);
  if (op.alpha == AlphaRule::kUntouched) return ranging + op.passes(channels - 1, options);
  // Premultiply and Unpremultiply: a pass for each colour plane.
  const bool otherToo = inputs.other && HasAlpha(*inputs.other) && inputs.other->channels() == channels;
  // Each colour plane takes one pass to premultiply and one to undo it, plus a third when the
  // other image is premultiplied too. An 8-bit RGBA median makes 3 * 2 + 4 = 10 passes.
  return ranging + (channels - 1) * (otherToo ? 3 : 2) + op.passes(channels, options);
}

Image RunOperation(Session& session, const Operation& op, const OperationInputs& inputs, const OptionValues& options) {
  CheckOptions(op, options);
  // Set before any work so that errors raised further on can name the operation.
  session.setOperation(op.name);
  if (Progress* progress = session.progress()) {
    progress->passes = PlannedPasses(session, op, inputs, options);
    progress->pass = 0;
  }
  // Computing operations see the host's 16-bit range, invert the file's.
  const bool keep = op.range == SampleRange::kAny;
  const bool fileRange = op.range == SampleRange::kFile;
  Image in = keep ? inputs.in : InRange(session, inputs.in, fileRange);
  Image other, mask;
  if (inputs.other) other = keep ? *inputs.other : InRange(session, *inputs.other, fileRange);
  if (inputs.mask) mask = keep ? *inputs.mask : InRange(session, *inputs.mask, fileRange);
  // Refers to the local images above, so it must not outlive this call. Inputs that were not given
  // stay null.
  OperationInputs ranged{in, inputs.other ? &other : nullptr, inputs.mask ? &mask : nullptr, inputs.positional};

  if (session.alphaAsChannel() || !HasAlpha(in) || op.alpha == AlphaRule::kLikeColour)
    return runLocked(session, op, ranged, options);
  if (op.alpha == AlphaRule::kUntouched) {
    // Works on a copy of the image with its last plane, alpha, taken off; that plane is put back
    // unchanged after the run.
    Image colour = in;
    colour.planes.pop_back();
    Image out = runLocked(session, op, OperationInputs{colour, ranged.other, ranged.mask, ranged.positional}, options);
    out.planes.push_back(in.planes.back());  // the colour's range: the operation ran on `in`'s
    return out;
  }
  Image premultiplied = Premultiply(session, in);
  Image otherPremultiplied;
  // Another image without alpha, or with a different channel count, is passed on as it is;
  // otherPremultiplied then has no planes, which is what the choice below tests.
  if (inputs.other && HasAlpha(other) && other.channels() == in.channels())
    otherPremultiplied = Premultiply(session, other);
  Image out =
      runLocked(session, op,
                OperationInputs{premultiplied, otherPremultiplied.planes.empty() ? ranged.other : &otherPremultiplied,
                                ranged.mask, ranged.positional},
                options);
  // Alpha is divided out again only if the result still has the input's channels, as an operation
  // may return fewer or more.
  if (out.channels() == in.channels()) Unpremultiply(session, out);
  return out;
}

}  // namespace vexel::host::ops
