/*
 * Checks option text against an operation's table and turns it into values. The values stay as
 * text in OptionValues and are converted at each read, so a front end should pass each one through
 * CheckValue, then call ApplyDefaults, and only then read them or call CheckOptions. Failed checks
 * throw an Error that carries the option's name, while the lookup in FindOption reports an unknown
 * name with null.
 */
#include "host/ops/options.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/ops/error.h"
#include "host/ops/operations.h"

namespace vexel::host::ops {

// Goes through number so that whole numbers written as 1e2 are read as 100. Reading an option that
// is absent throws std::out_of_range from at().
int32_t OptionValues::integer(const std::string& name) const { return int32_t(std::lround(number(name))); }
double OptionValues::number(const std::string& name) const { return std::stod(values.at(name)); }
const std::string& OptionValues::text(const std::string& name) const { return values.at(name); }

const OptionSpec* FindOption(const Operation& op, const std::string& name) {
  for (const OptionSpec& o : op.options)
    if (name == o.name) return &o;
  return nullptr;
}

std::string CheckValue(const Operation& op, const OptionSpec& spec, const std::string& value) {
  const std::string where = std::string(op.name) + ": --" + spec.name;
  // Builds the Error and leaves the throw to the caller, so each failing branch visibly ends
  // there.
  auto fail = [&](const std::string& why) { return Error(ErrorCode::kInvalidArgument, where + why, spec.name); };
  if (spec.kind == OptionSpec::kInteger || spec.kind == OptionSpec::kNumber) {
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(value.c_str(), &end);
    // The end test refuses trailing text such as 12px, errno catches overflow such as 1e999, and
    // isfinite refuses inf and nan, which strtod accepts.
    if (value.empty() || *end != '\0' || errno != 0 || !std::isfinite(v))
      throw fail(": '" + value + "' is not a number");
    if (spec.kind == OptionSpec::kInteger && v != std::floor(v)) throw fail(": '" + value + "' is not a whole number");
    if (v < spec.low || v > spec.high) {
      // A long value is cut to fit the buffer, since snprintf stops at its size.
      char text[160];
      std::snprintf(text, sizeof text, ": %s is out of range (%g to %g)", value.c_str(), spec.low, spec.high);
      throw fail(text);
    }
  } else if (spec.kind == OptionSpec::kChoice) {
    // Bars around both the list and the value make it match a whole choice: 9 is not found in
    // |90|180|270|.
    std::string choices = std::string("|") + spec.choices + "|";
    if (value.empty() || choices.find("|" + value + "|") == std::string::npos)
      throw fail(": '" + value + "' is not one of " + spec.choices);
  }
  return value;
}

// Call this only for an operation that has a positional argument; a null list cannot be made into
// a string.
void CheckPositional(const Operation& op, const std::string& value) {
  std::string choices = std::string("|") + op.positional + "|";
  if (value.empty() || choices.find("|" + value + "|") == std::string::npos)
    throw Error(ErrorCode::kInvalidArgument,
                std::string(op.name) + ": angle '" + value + "' is not one of " + op.positional, "angle");
}

void ApplyDefaults(const Operation& op, OptionValues& values) {
  // A flag counts as on when it is present at all, so filling one in would switch it on. A
  // required option has no fallback and stays absent.
  for (const OptionSpec& o : op.options)
    if (!values.has(o.name) && o.fallback != nullptr && o.kind != OptionSpec::kFlag) values.values[o.name] = o.fallback;
}

// Needs the defaults filled in first, because the checks read options that may not have been
// given.
void CheckOptions(const Operation& op, const OptionValues& values) {
  if (op.check) op.check(values);
}

std::string NumberText(double value) {
  // to_chars ignores the locale and writes no terminating zero, so the string is built from the
  // end pointer it returns.
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

}  // namespace vexel::host::ops
