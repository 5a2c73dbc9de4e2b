// The operations on images over the suite slots: one a file in host/ops/,
// each with its options, limits and help in a table beside it. Every front
// end (the `vexel run` command, the C interface in vexel/ops.h) runs them
// through RunOperation.
#pragma once

#include <string>
#include <vector>

#include "host/ops/options.h"
#include "host/ops/planes.h"
#include "host/ops/session.h"

namespace vexel::host::ops {

struct OperationInputs {
  const Image& in;
  const Image* other = nullptr;  // blend: the layer put onto IN
  const Image* mask = nullptr;   // blend --mask
  std::string positional;        // rotate: the angle
};

// What an operation does to the alpha plane of gray+alpha and RGBA images
// (unless the session treats alpha as a channel like the others).
enum class AlphaRule {
  kPremultiplied,  // mixes neighbours: runs on colour premultiplied by alpha and on alpha as coverage
  kUntouched,      // a point operation on colour: alpha is copied as it is
  kLikeColour,     // moves or reads samples without computing: alpha goes with the colour
};
// The 16-bit samples an operation works on.
enum class SampleRange {
  kHost,  // the host's 0..32768 (every operation that computes)
  kAny,   // moves samples only: whatever the planes hold, kept as it is
  kFile,  // the file's 0..65535 (invert: 65535 - v)
};

struct Operation {
  const char* name;
  const char* summary;
  std::vector<OptionSpec> options;
  const char* positional;  // a leading positional argument before IN ("90|180|270"), or null
  bool takesOther;         // a second image after IN
  bool sixteenBit;         // has 16-bit routines
  Image (*run)(Session& session, const OperationInputs& inputs, const OptionValues& options);
  bool setsUp = false;  // uses the bundle's set-up state (SetupMutex)
  AlphaRule alpha = AlphaRule::kPremultiplied;
  SampleRange range = SampleRange::kHost;
  // Refuses an option combination that is wrong for every image (throws
  // Error(kInvalidArgument)), so that front ends can refuse it before
  // reading a file; null when every checked value goes.
  void (*check)(const OptionValues& options) = nullptr;
  // The passes (Session::parallel calls) `run` makes on planes of `channels`
  // channels, stated up front for the progress line ("pass 2 of 6"); null
  // where the count is not fixed. An operation that states it keeps its
  // number of channels unless its alpha rule is kLikeColour.
  int (*passes)(int32_t channels, const OptionValues& options) = nullptr;
};

// The common counts of Operation::passes.
int OnePass(int32_t channels, const OptionValues& options);
int OnePassAChannel(int32_t channels, const OptionValues& options);
int TwoPassesAChannel(int32_t channels, const OptionValues& options);

// "premultiplied", "untouched", "moved with the colour": the column of the help.
const char* AlphaRuleText(AlphaRule rule);

const std::vector<Operation>& Operations();
const Operation* FindOperation(const std::string& name);

// Runs an operation whose options are checked and completed with their
// defaults, holding SetupMutex when it uses set-up state. 16-bit planes are
// brought to the operation's sample range first, and alpha is handled by
// the operation's rule unless the session keeps alpha as a channel. The
// session's progress counts passes from this call's first, out of
// PlannedPasses when that is known.
Image RunOperation(Session& session, const Operation& op, const OperationInputs& inputs, const OptionValues& options);

// Every pass RunOperation will make for these inputs (range mapping,
// premultiplication and the operation's own), or 0 when the operation does
// not state its count.
int PlannedPasses(const Session& session, const Operation& op, const OperationInputs& inputs,
                  const OptionValues& options);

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

// Resizing for input that arrives in strips: the row pass of each strip as
// it comes, into planes of the output width, then the column pass; the same
// bytes as the operation on the whole image. Holds SetupMutex while it lives.
class ResizeRows {
 public:
  ResizeRows(Session& session, int32_t inWidth, int32_t inHeight, int32_t channels, int32_t depth,
             const OptionValues& options);
  // Input rows [first, first + strip.height), in any order, each once.
  void rows(const Image& strip, int32_t first);
  Image finish();
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  Session& session_;
  std::unique_lock<std::mutex> lock_;
  int32_t width_ = 0, height_ = 0;
  bool deep_ = false;
  ResamplePlan across_, down_;
  std::vector<Plane> work_;
};

// The operations, one a file.
const Operation& BlurOperation();
const Operation& BlurMoreOperation();
const Operation& SharpenOperation();
const Operation& SharpenMoreOperation();
const Operation& GaussianOperation();
const Operation& BoxOperation();
const Operation& MedianOperation();
const Operation& MaximumOperation();
const Operation& MinimumOperation();
const Operation& BilateralOperation();
const Operation& NoiseOperation();
const Operation& EdgesOperation();
const Operation& InvertOperation();
const Operation& LevelsOperation();
const Operation& CurveOperation();
const Operation& ResizeOperation();
const Operation& RotateOperation();
const Operation& FlipHOperation();
const Operation& FlipVOperation();
const Operation& HalfOperation();
const Operation& BlendOperation();
const Operation& TransparencyOperation();
const Operation& CropOperation();
const Operation& ConvertOperation();
const Operation& GrayOperation();

}  // namespace vexel::host::ops
