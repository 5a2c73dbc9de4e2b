/*
 * Takes one operation from a caller's option texts and interleaved buffers to a planar result, and
 * vets the parsed steps of a pipeline. OptionsOf produces the values that RunOnViews hands to
 * RunOperation. RunOnViews repeats CheckInputs itself, so an early call by the front end is a way
 * to fail cheaply and not a precondition. Bad input leaves as an Error, and the input checks come
 * before any plane is split.
 */
#include "host/ops/call.h"

namespace vexel::host::ops {

OptionValues OptionsOf(const Operation& op, const std::map<std::string, std::string>& given,
                       const std::string& positional) {
  OptionValues values;
  for (const auto& [name, value] : given) {
    const OptionSpec* spec = FindOption(op, name);
    if (spec == nullptr)
      throw Error(ErrorCode::kInvalidArgument, std::string(op.name) + ": no parameter " + name, name);
    // A flag's text is stored as given; for the other kinds the text CheckValue returns is stored,
    // not the caller's own.
    values.values[name] = spec->kind == OptionSpec::kFlag ? value : CheckValue(op, *spec, value);
  }
  // Defaults go in first, so that the combination check judges the full set of values the
  // operation will see.
  ApplyDefaults(op, values);
  CheckOptions(op, values);
  if (op.positional) CheckPositional(op, positional);
  return values;
}

void CheckInputs(const Operation& op, const Interleaved& in, const Interleaved* mask, const char* eightBit) {
  if (mask != nullptr && mask->channels != 1)
    throw Error(ErrorCode::kMismatch,
                std::string(op.name) + ": the mask must be gray (1 channel), not " + std::to_string(mask->channels),
                "mask");
  if (in.depth == 16 && !op.sixteenBit)
    throw Error(ErrorCode::kUnsupported,
                std::string(op.name) + ": no 16-bit routine serves this operation; give it " + eightBit + " samples");
}

Image RunOnViews(Session& session, const Operation& op, const Interleaved& in, const Interleaved* other,
                 const Interleaved* mask, const std::string& positional, const OptionValues& values) {
  CheckInputs(op, in, mask);
  Image planes = Split(session, in, false);
  // The inputs below hold pointers to these two, so both must stay in scope until RunOperation
  // returns.
  Image otherPlanes, maskPlanes;
  if (other != nullptr) otherPlanes = Split(session, *other, false);
  if (mask != nullptr) maskPlanes = Split(session, *mask, in.depth == 8);
  OperationInputs inputs{planes, other ? &otherPlanes : nullptr, mask ? &maskPlanes : nullptr, positional};
  return RunOperation(session, op, inputs, values);
}

std::vector<StepInputs> CheckSteps(const std::vector<Step>& steps, const std::string& callInstead) {
  // Entry i belongs to step i; a step whose operation takes no word keeps an empty entry, so the
  // indices stay aligned.
  std::vector<StepInputs> inputs(steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    const Operation& op = *steps[i].op;
    if (op.takesOther || steps[i].values.has("mask"))
      throw Error(ErrorCode::kInvalidArgument,
                  std::string(op.name) + ": a pipeline takes no second image; call " + callInstead + op.name);
    const size_t wanted = op.positional ? 1 : 0;
    // The count must match exactly: a surplus word is refused as firmly as a missing one, and a
    // request for help is not a runnable step.
    if (steps[i].help || steps[i].positionals.size() != wanted)
      throw Error(ErrorCode::kInvalidArgument, std::string(op.name) + ": expected " +
                                                   (op.positional ? std::string(op.positional) : "no word") +
                                                   " besides the options");
    if (op.positional) {
      CheckPositional(op, steps[i].positionals[0]);
      inputs[i].positional = steps[i].positionals[0];
    }
  }
  return inputs;
}

Interleaved PackedView(const Image& image, uint8_t* data) {
  Interleaved view;
  view.data = data;
  view.width = image.width;
  view.height = image.height;
  view.channels = image.channels();
  view.depth = image.depth;
  // Three channels at 16 bits give 3 * (16 / 8) = 6 bytes a pixel, so a row 100 pixels wide has a
  // stride of 600.
  view.pixelBytes = image.channels() * (image.depth / 8);
  view.stride = view.pixelBytes * image.width;
  return view;
}

}  // namespace vexel::host::ops
