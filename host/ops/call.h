// One operation on interleaved images in memory, as the front ends over the
// library (the C interface, the Python module) call it: the option texts
// checked, the inputs checked against the operation, split into planes, run.
// Each front end builds its own views and joins the result where it wants it.
#pragma once

#include <map>
#include <string>

#include "host/ops/operations.h"
#include "host/ops/pipeline.h"
#include "host/ops/split_join.h"

namespace vexel::host::ops {

// Option values as the command line gives them (flags as "1"), checked and
// completed with their defaults, their combination checked (CheckOptions);
// the positional word checked when the operation takes one. Throws Error
// naming the option.
OptionValues OptionsOf(const Operation& op, const std::map<std::string, std::string>& given,
                       const std::string& positional);

// Checks that the mask (when given) is gray and that a 16-bit input has
// routines; `eightBit` names 8-bit samples as the caller knows them
// ("8-bit", "uint8"). Cheap: call it before taking a session.
void CheckInputs(const Operation& op, const Interleaved& in, const Interleaved* mask, const char* eightBit = "8-bit");

// Runs `op` on `in` (and `other`, `mask` when given: null otherwise) on
// `session` as it is set up: checks the inputs, splits them, runs.
Image RunOnViews(Session& session, const Operation& op, const Interleaved& in, const Interleaved* other,
                 const Interleaved* mask, const std::string& positional, const OptionValues& values);

// Steps parsed from one text for a single image in memory: each with its
// positional word and no second image (a step that needs one is refused,
// with `callInstead` + the operation's name as the call to use instead,
// e.g. "vexel_ops_"). Returns their inputs for RunSteps.
std::vector<StepInputs> CheckSteps(const std::vector<Step>& steps, const std::string& callInstead);

// A view of packed rows of `image`'s shape at `data` (width * pixel bytes a row).
Interleaved PackedView(const Image& image, uint8_t* data);

}  // namespace vexel::host::ops
