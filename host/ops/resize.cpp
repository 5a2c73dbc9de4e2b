// Resizing: polyphase resampling with 14-bit weights, a row pass into a
// plane of the output width, then a column pass.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "host/ops/helpers.h"

namespace vexel::host::ops {

// Works out, for one axis, which source samples each output sample reads and with what weights.
// Every output gets a source position and a phase from 0 to 127, and the phase picks one of 128
// weight sets of `width` taps. `margin` is the border the source plane needs for these reads.
ResamplePlan PlanResample(int32_t inSize, int32_t outSize, const std::string& filter) {
  ResamplePlan plan;
  const double scale = double(inSize) / outSize;
  plan.positions.resize(size_t(outSize));
  plan.phases.resize(size_t(outSize));
  if (filter == "nearest") {
    // Width 1: output i is the source sample at position + 1.
    plan.width = 1;
    // One weight of full gain (16384) for each of the 128 phases, though only phase 0 is used.
    plan.weights.assign(128, 16384);
    for (int32_t i = 0; i < outSize; ++i) {
      // Takes the source sample under the output sample's centre. From 4 samples to 2, the outputs
      // read samples 1 and 3, stored as positions 0 and 2.
      int32_t nearest = std::clamp(int32_t(std::floor((i + 0.5) * scale)), 0, inSize - 1);
      plan.positions[size_t(i)] = nearest - 1;
      plan.phases[size_t(i)] = 0;
    }
    plan.margin = 2;
    return plan;
  }
  double support = filter == "linear" ? 1.0 : filter == "cubic" ? 2.0 : 3.0;
  // When reducing, the kernel is widened by the scale so that it covers all the source samples an
  // output stands for. Cubic from 300 to 100 has stretch 3 and 12 taps; when enlarging it keeps 4.
  const double stretch = std::max(1.0, scale);
  int32_t width = 2 * int32_t(std::ceil(support * stretch));
  width = std::min(width, 128);  // far reductions keep a bounded kernel
  auto kernel = [&](double x) {
    x = std::fabs(x / stretch);
    if (filter == "linear") return x < 1 ? 1 - x : 0.0;
    if (filter == "cubic") {  // Catmull-Rom
      if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
      if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
      return 0.0;
    }
    // The formula below would divide zero by zero at the centre, where its limit is 1.
    if (x == 0) return 1.0;
    if (x >= 3) return 0.0;
    const double pi = 3.14159265358979323846;
    return 3 * std::sin(pi * x) * std::sin(pi * x / 3) / (pi * pi * x * x);
  };
  plan.width = int16_t(width);
  plan.weights.resize(size_t(128) * size_t(width));
  for (int32_t phase = 0; phase < 128; ++phase) {
    // Tap k reads the sample at position + 1 - width/2 + k; the output lies
    // phase/128 of a sample after the position.
    std::vector<double> w(static_cast<size_t>(width));
    double total = 0;
    // Cubic at phase 64 without stretch has taps at -1.5, -0.5, 0.5 and 1.5, giving the weights
    // -1024, 9216, 9216 and -1024. Dividing by `total` also makes up for a kernel cut off at 128
    // taps.
    for (int32_t k = 0; k < width; ++k) total += w[size_t(k)] = kernel(1 - width / 2 + k - phase / 128.0);
    int16_t* set = plan.weights.data() + size_t(phase) * size_t(width);
    int32_t sum = 0, largest = 0;
    for (int32_t k = 0; k < width; ++k) {
      sum += set[k] = int16_t(std::lround(16384 * w[size_t(k)] / total));
      if (set[k] > set[largest]) largest = k;
    }
    // Rounding can leave the sum a little off 16384, which would shift flat areas. The largest
    // weight takes the difference, as it changes least in proportion.
    set[largest] = int16_t(set[largest] + 16384 - sum);  // unit gain exactly
  }
  for (int32_t i = 0; i < outSize; ++i) {
    // Sample centres lie at half positions. From 100 samples to 200, output 1 falls at 0.25, so
    // position 0 and phase 32; output 0 falls at -0.25 and is clamped to 0.
    double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(inSize - 1));
    int32_t position = int32_t(std::floor(centre));
    int32_t phase = int32_t(std::lround((centre - position) * 128));
    // A fraction just below 1 rounds to 128, for which there is no weight set, so it becomes phase
    // 0 of the next sample. That sample still exists, because `centre` never passes inSize - 1.
    if (phase == 128) {
      ++position;
      phase = 0;
    }
    plan.positions[size_t(i)] = position;
    plan.phases[size_t(i)] = uint8_t(phase);
  }
  // The furthest tap reads width / 2 samples past the position; the margin is one more than that.
  plan.margin = width / 2 + 1;
  return plan;
}

namespace {

// The --fit box as its two sides.
std::pair<int64_t, int64_t> fitBox(const std::string& box) {
  long long boxWidth = 0, boxHeight = 0;
  char tail = 0;
  // `tail` catches anything after the second number: "800x600" converts two fields and passes,
  // "800x600px" converts three and is refused.
  if (std::sscanf(box.c_str(), "%lldx%lld%c", &boxWidth, &boxHeight, &tail) != 2 || boxWidth < 1 || boxHeight < 1 ||
      boxWidth > kMaxSide || boxHeight > kMaxSide)
    throw Error(ErrorCode::kInvalidArgument,
                "resize: --fit: '" + box + "' is not WIDTHxHEIGHT (1 to " + std::to_string(kMaxSide) + " each)", "fit");
  return {boxWidth, boxHeight};
}

// Exactly one way of giving the size, and a --fit box that reads.
void checkResize(const OptionValues& options) {
  // Width and height count as one way of giving the size, so they may be given together.
  const bool sized = options.has("width") || options.has("height");
  const int given = int(sized) + int(options.has("scale")) + int(options.has("fit"));
  if (given == 0) throw Error(ErrorCode::kInvalidArgument, "resize: give --width, --height, --scale or --fit", "width");
  if (given > 1)
    throw Error(ErrorCode::kInvalidArgument, "resize: give one of --width/--height, --scale and --fit",
                options.has("scale") ? "scale" : "fit");
  if (options.has("fit")) fitBox(options.text("fit"));
}

}  // namespace

// Settles the output size, plans both axes and allocates the planes between the two passes. The
// lock is taken first because the resample weights are set through a routine and then used by
// later calls, so no other setup may come between. The order of use is constructor, rows() until
// every input row is in, then finish().
ResizeRows::ResizeRows(Session& session, int32_t inWidth, int32_t inHeight, int32_t channels, int32_t depth,
                       const OptionValues& options)
    : session_(session), lock_(SetupMutex()) {
  checkResize(options);
  // 0 stands for a side not given, to be filled in from the aspect below.
  int64_t width = options.has("width") ? options.integer("width") : 0;
  int64_t height = options.has("height") ? options.integer("height") : 0;
  if (options.has("scale")) {
    const double scale = options.number("scale") / 100;
    // A strong reduction could round to 0, so each side is kept at 1 or more.
    width = std::max<int64_t>(1, std::llround(inWidth * scale));
    height = std::max<int64_t>(1, std::llround(inHeight * scale));
  }
  if (options.has("fit")) {
    // The largest size inside the box that keeps the aspect.
    const auto [boxWidth, boxHeight] = fitBox(options.text("fit"));
    // Compares the aspects without dividing. For a 4000x2000 image and the box 800x600, 800 * 2000
    // is below 600 * 4000, so the width limits and the result is 800x400.
    if (boxWidth * inHeight <= boxHeight * inWidth) {
      width = boxWidth;
      height = std::max<int64_t>(1, std::llround(double(inHeight) * boxWidth / inWidth));
    } else {
      height = boxHeight;
      width = std::max<int64_t>(1, std::llround(double(inWidth) * boxHeight / inHeight));
    }
  }
  // With one side given, the other follows the aspect: width 200 for a 400x300 image gives height
  // 150. With both given neither line applies, and the aspect may change.
  if (width == 0) width = std::max<int64_t>(1, std::llround(double(inWidth) * height / inHeight));
  if (height == 0) height = std::max<int64_t>(1, std::llround(double(inHeight) * width / inWidth));
  CheckSize(width, height, "resize: output");
  width_ = int32_t(width);
  height_ = int32_t(height);
  deep_ = depth == 16;
  session.require({{kResample, kVexelResampleSlotSetResample},
                   {kResample, deep_ ? kVexelResampleSlotResampleHDeep : kVexelResampleSlotResampleH},
                   {kResample, deep_ ? kVexelResampleSlotResampleVDeep : kVexelResampleSlotResampleV},
                   {kMemory, kVexelMemorySlotBlockMove}});
  const std::string filter = options.text("filter");
  across_ = PlanResample(inWidth, width_, filter);
  down_ = PlanResample(inHeight, height_, filter);
  // The row pass covers every input row; the column pass reads the margin
  // above and below, replicated once all rows are in.
  for (int32_t c = 0; c < channels; ++c) work_.push_back(Plane::Make(width_, inHeight, depth, down_.margin));
}

// Row pass for a strip whose top row is input row `first`. Strips may come in any order, provided
// that together they cover the whole input height before finish(), and they must have the depth
// given to the constructor.
void ResizeRows::rows(const Image& strip, int32_t first) {
  auto setResample = session_.routine<VexelSetResampleRoutine>(kResample, kVexelResampleSlotSetResample);
  for (int32_t c = 0; c < strip.channels(); ++c) {
    // The pass reads past the left and right edges, so the strip is copied with a replicated
    // border that wide.
    Plane src = strip.planes[size_t(c)].padded(across_.margin);
    const Plane& work = work_[size_t(c)];
    // The row and column passes share this setting, so each sets its own weights before its
    // routine runs.
    setResample(across_.width, across_.weights.data());
    if (deep_) {
      auto h = session_.routine<VexelResampleDeepRoutine>(kResample, kVexelResampleSlotResampleHDeep);
      session_.parallel(strip.height, [&](int32_t from, int32_t end) {
        h(reinterpret_cast<const uint16_t*>(src.row(from)), reinterpret_cast<uint16_t*>(work.row(first + from)),
          end - from, width_, across_.positions.data(), across_.phases.data(), src.stride, work.stride);
      });
    } else {
      auto h = session_.routine<VexelResampleRoutine>(kResample, kVexelResampleSlotResampleH);
      session_.parallel(strip.height, [&](int32_t from, int32_t end) {
        h(src.row(from), work.row(first + from), end - from, width_, across_.positions.data(), across_.phases.data(),
          src.stride, work.stride, nullptr);
      });
    }
  }
}

// Column pass over the collected rows. It can be done only once, since it empties `work_` as it
// goes.
Image ResizeRows::finish() {
  auto setResample = session_.routine<VexelSetResampleRoutine>(kResample, kVexelResampleSlotSetResample);
  Image out;
  out.width = width_;
  out.height = height_;
  out.depth = deep_ ? 16 : 8;
  for (size_t c = 0; c < work_.size(); ++c) {
    out.planes.push_back(Plane::Make(width_, height_, out.depth));
    Plane& work = work_[c];
    const Plane& dst = out.planes.back();
    // Has to wait until now: the border below repeats the last input row, which may have come with
    // any strip.
    work.replicateBorder();
    setResample(down_.width, down_.weights.data());
    if (deep_) {
      auto v = session_.routine<VexelResampleDeepRoutine>(kResample, kVexelResampleSlotResampleVDeep);
      session_.parallel(height_, [&](int32_t first, int32_t end) {
        // The source pointer stays at row 0 for every band because the positions are absolute row
        // numbers; only the destination, positions and phases move on with `first`.
        v(reinterpret_cast<const uint16_t*>(work.row(0)), reinterpret_cast<uint16_t*>(dst.row(first)), end - first,
          width_, down_.positions.data() + first, down_.phases.data() + first, work.stride, dst.stride);
      });
    } else {
      auto v = session_.routine<VexelResampleRoutine>(kResample, kVexelResampleSlotResampleV);
      session_.parallel(height_, [&](int32_t first, int32_t end) {
        v(work.row(0), dst.row(first), end - first, width_, down_.positions.data() + first, down_.phases.data() + first,
          work.stride, dst.stride, nullptr);
      });
    }
    work = Plane();  // each channel's rows go as soon as they are used
  }
  return out;
}

namespace {

// The whole image goes through as a single strip.
Image runResize(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  const Image& in = inputs.in;
  ResizeRows resize(session, in.width, in.height, in.channels(), in.depth, options);
  resize.rows(in, 0);
  return resize.finish();
}

}  // namespace

const Operation& ResizeOperation() {
  static const Operation operation = {
      "resize",
      "polyphase resampling with 14-bit weights (resample slots 4, 5, 6; 16-bit: 14, 15)",
      {{"width", K::kInteger, nullptr, 1, double(kMaxSide), nullptr, "output width (default: keep aspect)"},
       {"height", K::kInteger, nullptr, 1, double(kMaxSide), nullptr, "output height (default: keep aspect)"},
       {"scale", K::kNumber, nullptr, 0.01, 10000, nullptr, "both sides in percent of the input's"},
       {"fit", K::kText, nullptr, 0, 0, nullptr, "WIDTHxHEIGHT: the largest size inside it that keeps the aspect"},
       {"filter", K::kChoice, "cubic", 0, 0, "nearest|linear|cubic|lanczos", "interpolation filter"}},
      nullptr,
      false,
      true,
      runResize,
      false,  // ResizeRows holds SetupMutex itself
      AlphaRule::kPremultiplied,
      SampleRange::kHost,
      checkResize,
      TwoPassesAChannel};
  return operation;
}

}  // namespace vexel::host::ops
