// Errors of the operations library: a one-line message for the user, the
// code the C interface returns, and the option it names.
#pragma once

#include <stdexcept>
#include <string>

#include "vexel/ops.h"

namespace vexel::host::ops {

enum class ErrorCode {
  kInvalidArgument = VEXEL_OPS_INVALID_ARGUMENT,
  kBadImage = VEXEL_OPS_BAD_IMAGE,
  kTooLarge = VEXEL_OPS_TOO_LARGE,
  kUnsupported = VEXEL_OPS_UNSUPPORTED,
  kMismatch = VEXEL_OPS_MISMATCH,
  kNoRoutine = VEXEL_OPS_NO_ROUTINE,
  kBundle = VEXEL_OPS_BUNDLE,
  kNoMemory = VEXEL_OPS_NO_MEMORY,
  kCancelled = VEXEL_OPS_CANCELLED,
  kInternal = VEXEL_OPS_INTERNAL,
};

struct Error : std::runtime_error {
  Error(ErrorCode code, const std::string& message, std::string option = "")
      : std::runtime_error(message), code(code), option(std::move(option)) {}
  // For messages that are not about one of the kinds above.
  explicit Error(const std::string& message) : Error(ErrorCode::kInternal, message) {}
  ErrorCode code;
  std::string option;  // "radius" when the message is about --radius
};

// A message as a library caller acts on it: where the command would add an
// option of its own (--depth 8), the caller gives other samples instead.
inline std::string ForLibraryCaller(std::string message) {
  static const char* const kCommandAdvice[] = {"; add --depth 8 to work on 8 bits", "; add --depth 8"};
  for (const char* advice : kCommandAdvice) {
    const std::string text = advice;
    if (size_t at = message.find(text); at != std::string::npos)
      return message.replace(at, text.size(), "; give it 8-bit samples");
  }
  return message;
}

}  // namespace vexel::host::ops
