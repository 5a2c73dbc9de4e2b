// The operations of `vexel run`, each through the suite slots that serve it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/run/session.h"

namespace vexel::host::run {

struct OptionSpec {
  enum Kind { kInteger, kNumber, kChoice, kFlag, kText };
  const char* name;  // without the leading dashes
  Kind kind;
  const char* fallback;  // default as text; null when the option is required (or a flag)
  double low, high;      // range of numbers
  const char* choices;   // "a|b|c" for kChoice
  const char* help;
};

// Parsed values of one operation's options, checked against its specs.
class OptionValues {
 public:
  std::map<std::string, std::string> values;
  bool has(const std::string& name) const { return values.count(name) != 0; }
  int32_t integer(const std::string& name) const;
  double number(const std::string& name) const;
  const std::string& text(const std::string& name) const;
  bool flag(const std::string& name) const { return has(name); }
};

struct OperationInputs {
  const Image& in;
  const Image* other = nullptr;  // blend: the layer put onto IN
  const Image* mask = nullptr;   // blend --mask
  std::string positional;        // rotate: the angle
};

struct Operation {
  const char* name;
  const char* summary;
  std::vector<OptionSpec> options;
  const char* positional;  // a leading positional argument before IN ("90|180|270"), or null
  bool takesOther;         // a second image after IN
  bool sixteenBit;         // has 16-bit routines
  Image (*run)(Session& session, const OperationInputs& inputs, const OptionValues& options);
};

const std::vector<Operation>& Operations();
const Operation* FindOperation(const std::string& name);

// Weights as a host builds them (exposed for the tests).
std::vector<int32_t> GaussianWeights(int32_t radius, double sigma, int32_t unity);
struct ResamplePlan {
  int16_t width = 0;               // weights a set
  std::vector<int16_t> weights;    // 128 sets
  std::vector<int32_t> positions;  // one an output
  std::vector<uint8_t> phases;
  int32_t margin = 0;  // source border the taps reach
};
ResamplePlan PlanResample(int32_t inSize, int32_t outSize, const std::string& filter);

}  // namespace vexel::host::run
