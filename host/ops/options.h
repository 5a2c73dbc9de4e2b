// The options of an operation: kind, default, range and help of each, as
// a table beside each operation, and the checks every front end shares, so
// that a bad value gets the same message through each.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vexel::host::ops {

struct Operation;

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

const OptionSpec* FindOption(const Operation& op, const std::string& name);
// Checks a value against its option's kind, range and choices and returns
// it; throws Error(kInvalidArgument) naming the operation and the option
// ("box: --radius: 2000 is out of range (1 to 1023)").
std::string CheckValue(const Operation& op, const OptionSpec& spec, const std::string& value);
// Checks the leading positional argument (rotate's angle).
void CheckPositional(const Operation& op, const std::string& value);
// Fills in the defaults of the options not given.
void ApplyDefaults(const Operation& op, OptionValues& values);
// Checks the combination of completed values that needs no image
// ("resize: give --width, ..."); throws Error(kInvalidArgument).
void CheckOptions(const Operation& op, const OptionValues& values);
// A number as the shortest text that reads back as the same double.
std::string NumberText(double value);

}  // namespace vexel::host::ops
