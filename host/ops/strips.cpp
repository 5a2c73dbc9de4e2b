#include "host/ops/strips.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vexel::host::ops {

int32_t RowReach(const Operation& op, const OptionValues& options) {
  const std::string name = op.name;
  if (name == "invert" || name == "levels" || name == "curve" || name == "flip-h") return 0;
  // The 3x3 filters and Sobel read one row each side.
  if (name == "blur" || name == "blur-more" || name == "sharpen" || name == "sharpen-more" || name == "edges") return 1;
  // A window of the radius; minimum and maximum repeat a 3x3 step `radius` times.
  if (name == "gaussian" || name == "box" || name == "median" || name == "bilateral" || name == "minimum" ||
      name == "maximum")
    return options.integer("radius");
  return -1;
}

namespace {

// Result rows made at a time: about 2 MiB of planes, at least 8 rows a
// thread and four times the reach, so that the passes' bands stay long and
// the rows read twice few.
int32_t chooseStripRows(const Interleaved& layout, int threads, int32_t reach) {
  const int64_t rowBytes = int64_t(layout.width) * layout.channels * (layout.depth / 8);
  int64_t rows = (int64_t(2) << 20) / std::max<int64_t>(1, rowBytes);
  rows = std::max<int64_t>({rows, int64_t(8) * threads, int64_t(4) * reach, 1});
  return int32_t(std::min<int64_t>(rows, layout.height));
}

}  // namespace

StripRunner::StripRunner(Session& session, const Operation& op, const OptionValues& options, RowInput input,
                         bool depth8, std::string positional, int32_t stripRows)
    : session_(session),
      op_(op),
      options_(options),
      input_(std::move(input)),
      depth8_(depth8),
      positional_(std::move(positional)),
      reach_(op.takesOther ? -1 : RowReach(op, options)) {
  const Interleaved& layout = input_.layout;
  CheckSize(layout.width, layout.height, op.name);
  rowBytes_ = (size_t(layout.width) * size_t(layout.pixelBytes) + 63) / 64 * 64;
  width_ = layout.width;
  height_ = layout.height;
  channels_ = layout.channels;
  depth_ = layout.depth == 16 && !depth8 ? 16 : 8;
  if (reach_ < 0) {
    runWhole();
    return;
  }
  stripRows_ = stripRows > 0 ? std::min(stripRows, layout.height) : chooseStripRows(layout, session.threads(), reach_);
}

StripRunner::~StripRunner() = default;

void StripRunner::runWhole() {
  windowCapacity_ = height_;
  window_.resize(rowBytes_ * size_t(height_));
  readTo(height_);
  Interleaved view = input_.layout;
  view.data = window_.data();
  view.stride = int32_t(rowBytes_);
  Image in = Split(session_, view, depth8_);
  std::vector<uint8_t>().swap(window_);
  OperationInputs inputs{in, nullptr, nullptr, positional_};
  whole_ = std::make_unique<Image>(RunOperation(session_, op_, inputs, options_));
  width_ = whole_->width;
  height_ = whole_->height;
  channels_ = whole_->channels();
  depth_ = whole_->depth;
}

// Reads input rows up to `end` into the window, which already holds the rows
// from windowFirst_.
void StripRunner::readTo(int32_t end) {
  const int32_t have = windowFirst_ + windowRows_;
  if (end <= have) return;
  const int32_t need = end - windowFirst_;
  if (need > windowCapacity_) {
    windowCapacity_ = need;
    window_.resize(rowBytes_ * size_t(need));
  }
  Interleaved into = input_.layout;
  into.data = window_.data() + size_t(windowRows_) * rowBytes_;
  into.stride = int32_t(rowBytes_);
  into.height = end - have;
  input_.read(end - have, into);
  windowRows_ = need;
}

void StripRunner::rows(int32_t first, int32_t end, const Interleaved& out) {
  if (first < lastFirst_ || first < 0 || end > height_ || first >= end)
    throw Error(ErrorCode::kInternal, std::string(op_.name) + ": rows asked for out of order");
  lastFirst_ = first;
  if (whole_) {
    Image part = *whole_;
    part.height = end - first;
    for (Plane& plane : part.planes) {
      plane.height = end - first;
      plane.base += intptr_t(first) * plane.stride;
    }
    Join(session_, part, out);
    return;
  }
  // Later calls start at `first` or after: the input rows below its reach
  // are not read again, and the rows kept move to the front.
  const int32_t low = std::max(0, first - reach_);
  if (low > windowFirst_ + windowRows_) readTo(low);
  if (low > windowFirst_) {
    const int32_t drop = std::min(low - windowFirst_, windowRows_);
    std::memmove(window_.data(), window_.data() + size_t(drop) * rowBytes_, size_t(windowRows_ - drop) * rowBytes_);
    windowFirst_ += drop;
    windowRows_ -= drop;
  }
  // A strip at a time, so that the planes of a large band are never whole.
  for (int32_t part = first; part < end; part += stripRows_) {
    Interleaved slice = out;
    slice.data = out.data + intptr_t(part - first) * out.stride;
    slice.height = std::min(end, part + stripRows_) - part;
    runStrip(part, part + slice.height, slice);
  }
}

void StripRunner::runStrip(int32_t first, int32_t end, const Interleaved& out) {
  // The input rows the result rows read.
  const int32_t low = std::max(0, first - reach_);
  const int32_t high = std::min(height_, end + reach_);
  readTo(high);
  // The operation on rows [low, high): the rows within the reach of a cut
  // see the cut's replicated border and are left out, unless the cut is the
  // image's own edge.
  Interleaved view = input_.layout;
  view.data = window_.data() + size_t(low - windowFirst_) * rowBytes_;
  view.stride = int32_t(rowBytes_);
  view.height = high - low;
  Image in = Split(session_, view, depth8_);
  OperationInputs inputs{in, nullptr, nullptr, positional_};
  Image result = RunOperation(session_, op_, inputs, options_);
  for (Plane& plane : result.planes) {
    plane.base += intptr_t(first - low) * plane.stride;
    plane.height = end - first;
  }
  result.height = end - first;
  Join(session_, result, out);
}

}  // namespace vexel::host::ops
