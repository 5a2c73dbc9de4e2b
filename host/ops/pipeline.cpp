/*
 * Turns a line of words into a list of steps and runs them on one image. Each step's words are
 * checked against its operation while parsing, so a bad option in a later step is reported before
 * the first one runs. RunSteps then hands the image from step to step, each result replacing the
 * one before, with further images and the angle taken from `inputs` by step index. Every Step that
 * ParseSteps returns has a non-null `op`, which RunSteps and StepChannels rely on.
 */
#include "host/ops/pipeline.h"

#include <sstream>

#include "host/ops/error.h"

namespace vexel::host::ops {

std::vector<Step> ParseSteps(const std::vector<std::string>& words) {
  std::vector<Step> steps;
  size_t i = 0;
  // `i` may equal words.size() here, with no words at all or after a closing ':', so that the
  // check below can report the missing operation. The loop is left by the break or by a throw.
  while (i <= words.size()) {
    if (i == words.size() || words[i] == ":")
      throw Error(ErrorCode::kInvalidArgument,
                  steps.empty() ? "no operation given" : "an operation is missing after ':'");
    Step step;
    step.op = FindOperation(words[i]);
    if (step.op == nullptr)
      throw Error(ErrorCode::kInvalidArgument, "unknown operation '" + words[i] + "' (try vexel run --help)");
    const Operation& op = *step.op;
    for (++i; i < words.size() && words[i] != ":"; ++i) {
      const std::string& word = words[i];
      if (word == "-h" || word == "--help") {
        step.help = true;
        continue;
      }
      // A lone "-" counts as a positional. Other words that start with a single '-', such as
      // "-90", and a bare "--" are refused.
      if (word.size() < 3 || word.compare(0, 2, "--") != 0) {
        if (word.size() > 1 && word[0] == '-')
          throw Error(ErrorCode::kInvalidArgument, std::string(op.name) + ": unknown option '" + word + "'");
        step.positionals.push_back(word);
        continue;
      }
      std::string name = word.substr(2), value;
      // Split at the first '=', so "--fit=a=b" gives the value "a=b". "--width=" gives an empty
      // value and does not take the next word.
      const size_t equals = name.find('=');
      if (equals != std::string::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
      }
      const OptionSpec* spec = FindOption(op, name);
      if (spec == nullptr)
        throw Error(ErrorCode::kInvalidArgument,
                    std::string(op.name) + ": unknown option '--" + name + "' (try vexel run " + op.name + " --help)",
                    name);
      if (spec->kind == OptionSpec::kFlag) {
        if (equals != std::string::npos)
          throw Error(ErrorCode::kInvalidArgument, std::string(op.name) + ": --" + name + " takes no value", name);
        step.values.values[name].assign(1, '1');
        continue;
      }
      // The next word is taken as the value even if it starts with "--"; only ":" is kept back,
      // since it ends the step.
      if (equals == std::string::npos) {
        if (i + 1 >= words.size() || words[i + 1] == ":")
          throw Error(ErrorCode::kInvalidArgument, std::string(op.name) + ": --" + name + " needs a value", name);
        value = words[++i];
      }
      // An option given twice keeps its last value.
      step.values.values[name] = CheckValue(op, *spec, value);
    }
    // Defaults go in first, so that CheckOptions sees the complete set of values.
    ApplyDefaults(op, step.values);
    CheckOptions(op, step.values);
    steps.push_back(std::move(step));
    if (i == words.size()) break;
    ++i;  // the ':'
  }
  return steps;
}

// There is no quoting: a value cannot contain white space, and ":" needs white space around it to
// separate steps.
std::vector<Step> ParseSteps(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return ParseSteps(words);
}

Image RunSteps(Session& session, const std::vector<Step>& steps, const std::vector<StepInputs>& inputs, Image image,
               const std::function<void(size_t)>& starting) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const Operation& op = *steps[i].op;
    // Tested when the step's turn comes, on the image the earlier steps made, so those have
    // already run when this throws.
    if (image.depth == 16 && !op.sixteenBit)
      throw Error(ErrorCode::kUnsupported,
                  std::string(op.name) + ": no 16-bit routine serves this operation; add --depth 8 to work on 8 bits");
    if (starting) starting(i);
    // `inputs` may be shorter than `steps`; the steps beyond its end get no further inputs.
    const StepInputs& extra = i < inputs.size() ? inputs[i] : StepInputs{};
    if (op.takesOther && extra.other == nullptr)
      throw Error(ErrorCode::kInvalidArgument, std::string(op.name) + ": needs the image to put onto IN");
    if (op.positional) CheckPositional(op, extra.positional);
    image =
        RunOperation(session, op, OperationInputs{image, extra.other, extra.mask, extra.positional}, steps[i].values);
  }
  return image;
}

// Alpha is taken to be present with 2 or 4 channels and survives "gray": 4 channels become 2, or
// stay 4 with --to colour.
int32_t StepChannels(const Step& step, int32_t channels) {
  const std::string name = step.op->name;
  const int32_t alpha = channels == 2 || channels == 4 ? 1 : 0;
  if (name == "gray") return (step.values.text("to") == "colour" ? 3 : 1) + alpha;
  if (name == "transparency") return 1;
  return channels;
}

}  // namespace vexel::host::ops
