#include "host/ops/strips.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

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
// few rows are read twice.
int32_t chooseStripRows(const Interleaved& layout, int threads, int32_t reach) {
  const int64_t rowBytes = int64_t(layout.width) * layout.channels * (layout.depth / 8);
  int64_t rows = (int64_t(2) << 20) / std::max<int64_t>(1, rowBytes);
  rows = std::max<int64_t>({rows, int64_t(8) * threads, int64_t(4) * reach, 1});
  return int32_t(std::min<int64_t>(rows, layout.height));
}

// Rows of `count` lines of `bytes` from one layout to another.
void copyRows(const uint8_t* from, ptrdiff_t fromStride, uint8_t* to, ptrdiff_t toStride, int32_t count, size_t bytes) {
  for (int32_t i = 0; i < count; ++i) std::memcpy(to + i * toStride, from + i * fromStride, bytes);
}

}  // namespace

// The reader's and the maker's threads, and the rows between them and the caller.
class StripRunner::Ahead {
 public:
  Ahead(StripRunner& runner, std::function<void(int32_t, const Interleaved&)> source)
      : runner_(runner), source_(std::move(source)) {
    const Interleaved& layout = runner.input_.layout;
    inBytes_ = size_t(layout.width) * size_t(layout.pixelBytes);
    chunkRows_ = std::max<int32_t>(1, std::min<int32_t>(runner.stripRows_, int32_t((256 << 10) / inBytes_) + 1));
    // The reader stays up to two strips ahead of what it has handed on.
    maxQueued_ = std::max(2 * runner.stripRows_, chunkRows_);
    reader_ = std::thread([this] { read(); });
  }
  ~Ahead() { stop(); }

  // Stops both threads and waits for them.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (maker_.joinable()) maker_.join();
    if (reader_.joinable()) reader_.join();
  }

  // The next `count` input rows, as the runner's input.
  void take(int32_t count, const Interleaved& into) {
    for (int32_t done = 0; done < count;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return !chunks_.empty() || readFailure_ || stop_; });
      if (chunks_.empty()) {
        if (readFailure_) std::rethrow_exception(readFailure_);
        throw Error(ErrorCode::kCancelled, std::string(runner_.op_.name) + ": stopped");
      }
      Chunk& chunk = chunks_.front();  // only this thread removes chunks
      const int32_t n = std::min(count - done, chunk.rows - chunk.used);
      const uint8_t* from = chunk.data.data() + size_t(chunk.used) * inBytes_;
      lock.unlock();
      copyRows(from, ptrdiff_t(inBytes_), into.data + intptr_t(done) * into.stride, into.stride, n, inBytes_);
      lock.lock();
      done += n;
      chunk.used += n;
      if (chunk.used == chunk.rows) {
        queued_ -= chunk.rows;
        spareChunks_.push_back(std::move(chunk.data));
        chunks_.pop_front();
        changed_.notify_all();
      }
    }
  }

  // Whole-image operations read everything before the first call.
  void stopReading() {
    if (reader_.joinable()) reader_.join();
  }

  void startMaking(int32_t pixelBytes, int32_t offset) {
    outBytes_ = size_t(runner_.width_) * size_t(pixelBytes);
    pixelBytes_ = pixelBytes;
    offset_ = offset;
    maker_ = std::thread([this] { make(); });
  }

  void rows(int32_t first, int32_t end, const Interleaved& out) {
    if (out.pixelBytes != pixelBytes_ || out.offset != offset_)
      throw Error(ErrorCode::kInternal, std::string(runner_.op_.name) + ": rows asked for in another layout");
    std::unique_lock<std::mutex> lock(mutex_);
    while (!made_.empty() && made_.front().end <= first) {
      spareStrips_.push_back(std::move(made_.front().data));
      made_.pop_front();
    }
    wantedEnd_ = end;
    changed_.notify_all();
    for (int32_t y = first; y < end;) {
      changed_.wait(lock, [&] { return (!made_.empty() && made_.back().end > y) || runFailure_; });
      if (made_.empty() || made_.back().end <= y) std::rethrow_exception(runFailure_);
      for (const Strip& strip : made_) {
        if (strip.end <= y) continue;
        const int32_t n = std::min(end, strip.end) - y;
        copyRows(strip.data.data() + size_t(y - strip.first) * outBytes_, ptrdiff_t(outBytes_),
                 out.data + intptr_t(y - first) * out.stride, out.stride, n, outBytes_);
        y += n;
        if (y >= end) break;
      }
    }
  }

 private:
  struct Chunk {
    std::vector<uint8_t> data;
    int32_t rows = 0, used = 0;
  };
  struct Strip {
    int32_t first = 0, end = 0;
    std::vector<uint8_t> data;
  };

  void read() {
    const Interleaved& layout = runner_.input_.layout;
    for (int32_t next = 0; next < layout.height;) {
      const int32_t n = std::min(chunkRows_, layout.height - next);
      std::vector<uint8_t> data;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || queued_ < maxQueued_; });
        if (stop_) return;
        if (!spareChunks_.empty()) {
          data = std::move(spareChunks_.back());
          spareChunks_.pop_back();
        }
      }
      try {
        data.resize(size_t(n) * inBytes_);
        Interleaved into = layout;
        into.data = data.data();
        into.stride = int32_t(inBytes_);
        into.height = n;
        source_(n, into);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        readFailure_ = std::current_exception();
        changed_.notify_all();
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      chunks_.push_back(Chunk{std::move(data), n, 0});
      queued_ += n;
      next += n;
      changed_.notify_all();
    }
  }

  void make() {
    const int32_t step = runner_.stripRows_;
    for (int32_t first = 0; first < runner_.height_; first += step) {
      const int32_t end = std::min(runner_.height_, first + step);
      std::vector<uint8_t> data;
      {
        // Two strips ahead of the caller, or as far as it waits for.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || first < wantedEnd_ || made_.size() < 3; });
        if (stop_) return;
        if (!spareStrips_.empty()) {
          data = std::move(spareStrips_.back());
          spareStrips_.pop_back();
        }
      }
      try {
        data.resize(size_t(end - first) * outBytes_);
        Interleaved out;
        out.data = data.data();
        out.width = runner_.width_;
        out.height = end - first;
        out.channels = runner_.channels_;
        out.depth = runner_.depth_;
        out.pixelBytes = pixelBytes_;
        out.offset = offset_;
        out.stride = int32_t(outBytes_);
        runner_.make(first, end, out);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        runFailure_ = std::current_exception();
        changed_.notify_all();
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      made_.push_back(Strip{first, end, std::move(data)});
      changed_.notify_all();
    }
  }

  StripRunner& runner_;
  std::function<void(int32_t, const Interleaved&)> source_;
  size_t inBytes_ = 0, outBytes_ = 0;
  int32_t chunkRows_ = 1, maxQueued_ = 1, queued_ = 0;
  int32_t pixelBytes_ = 0, offset_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> chunks_;
  std::vector<std::vector<uint8_t>> spareChunks_, spareStrips_;
  std::deque<Strip> made_;
  int32_t wantedEnd_ = 0;
  std::exception_ptr readFailure_, runFailure_;
  bool stop_ = false;
  std::thread reader_, maker_;
};

StripRunner::StripRunner(Session& session, const Operation& op, const OptionValues& options, RowInput input,
                         const Settings& settings)
    : session_(session),
      op_(op),
      options_(options),
      input_(std::move(input)),
      settings_(settings),
      reach_(op.takesOther ? -1 : RowReach(op, options)) {
  const Interleaved& layout = input_.layout;
  CheckSize(layout.width, layout.height, op.name);
  rowBytes_ = (size_t(layout.width) * size_t(layout.pixelBytes) + 63) / 64 * 64;
  width_ = layout.width;
  height_ = layout.height;
  channels_ = layout.channels;
  depth_ = layout.depth == 16 && !settings.depth8 ? 16 : 8;
  stripRows_ = settings.stripRows > 0 ? std::min(settings.stripRows, layout.height)
                                      : chooseStripRows(layout, session.threads(), std::max(0, reach_));
  if (settings.ahead) {
    ahead_ = std::make_unique<Ahead>(*this, input_.read);
    Ahead* ahead = ahead_.get();
    input_.read = [ahead](int32_t count, const Interleaved& into) { ahead->take(count, into); };
  }
  if (reach_ < 0) {
    runWhole();
    if (ahead_) ahead_->stopReading();
    return;
  }
  if (ahead_) ahead_->startMaking(settings.pixelBytes, settings.offset);
}

StripRunner::~StripRunner() {
  // The threads stop before anything they use goes.
  if (ahead_) ahead_->stop();
}

// The input read a strip at a time straight into the planes, then the
// operation; resizing runs its row pass on each strip as it comes.
void StripRunner::runWhole() {
  // Premultiplied alpha needs the operation's own path (RunOperation).
  const bool alpha = (channels_ == 2 || channels_ == 4) && !session_.alphaAsChannel();
  if (std::string(op_.name) == "resize" && !alpha) {
    ResizeRows resize(session_, width_, height_, channels_, depth_, options_);
    window_.resize(rowBytes_ * size_t(stripRows_));
    for (int32_t first = 0; first < height_; first += stripRows_) {
      Interleaved view = input_.layout;
      view.data = window_.data();
      view.stride = int32_t(rowBytes_);
      view.height = std::min(height_ - first, stripRows_);
      input_.read(view.height, view);
      // The row pass computes: the host's 16-bit range, as RunOperation gives it.
      resize.rows(InRange(session_, Split(session_, view, settings_.depth8), false), first);
    }
    std::vector<uint8_t>().swap(window_);
    whole_ = std::make_unique<Image>(resize.finish());
    width_ = whole_->width;
    height_ = whole_->height;
    return;
  }
  Image in;
  in.width = width_;
  in.height = height_;
  in.depth = depth_;
  in.fileRange = depth_ == 16;  // as Split leaves it
  for (int32_t c = 0; c < channels_; ++c) in.planes.push_back(Plane::Make(width_, height_, depth_));
  windowCapacity_ = stripRows_;
  window_.resize(rowBytes_ * size_t(stripRows_));
  for (int32_t first = 0; first < height_; first += stripRows_) {
    Interleaved view = input_.layout;
    view.data = window_.data();
    view.stride = int32_t(rowBytes_);
    view.height = std::min(height_ - first, stripRows_);
    input_.read(view.height, view);
    Image rows = in;
    rows.height = view.height;
    for (Plane& plane : rows.planes) {
      plane.height = view.height;
      plane.base += intptr_t(first) * plane.stride;
    }
    SplitInto(session_, view, settings_.depth8, rows);
  }
  std::vector<uint8_t>().swap(window_);
  OperationInputs inputs{in, nullptr, nullptr, settings_.positional};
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
  if (ahead_) {
    ahead_->rows(first, end, out);
    return;
  }
  make(first, end, out);
}

void StripRunner::make(int32_t first, int32_t end, const Interleaved& out) {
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
  Image in = Split(session_, view, settings_.depth8);
  OperationInputs inputs{in, nullptr, nullptr, settings_.positional};
  Image result = RunOperation(session_, op_, inputs, options_);
  for (Plane& plane : result.planes) {
    plane.base += intptr_t(first - low) * plane.stride;
    plane.height = end - first;
  }
  result.height = end - first;
  Join(session_, result, out);
}

}  // namespace vexel::host::ops
