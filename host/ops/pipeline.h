// Several operations on one image in memory, one after another: decoded
// once, each step on the planes the last one made, encoded once. The bytes
// are those of the steps run one by one through lossless files of the same
// depth: every step maps 16-bit samples and handles alpha as it would alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/ops/operations.h"

namespace vexel::host::ops {

struct Step {
  const Operation* op = nullptr;
  OptionValues values;                   // checked, defaults filled in
  std::vector<std::string> positionals;  // as given, for the caller to assign
  bool help = false;                     // --help or -h among the step's words
};

// Steps as words: "OP [--option VALUE | --option=VALUE | --flag | WORD]..."
// separated by ":" words. Throws Error(kInvalidArgument) naming the step
// ("resize: unknown option '--wide'").
std::vector<Step> ParseSteps(const std::vector<std::string>& words);
// The same from one line of text split at white space.
std::vector<Step> ParseSteps(const std::string& text);

// What a step takes besides the image the last step made.
struct StepInputs {
  const Image* other = nullptr;  // blend's OTHER
  const Image* mask = nullptr;   // blend's --mask
  std::string positional;        // rotate's angle
};

// Runs the steps in order; `starting(i)` is called before step i. A step
// that has no 16-bit routines refuses a 16-bit image (Error kUnsupported).
Image RunSteps(Session& session, const std::vector<Step>& steps, const std::vector<StepInputs>& inputs, Image image,
               const std::function<void(size_t)>& starting = nullptr);

// The channels step `step` makes of an image of `channels` (gray and
// transparency change them), so that an output format can be checked first.
int32_t StepChannels(const Step& step, int32_t channels);

}  // namespace vexel::host::ops
