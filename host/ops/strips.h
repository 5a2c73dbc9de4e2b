// An operation on an image that arrives a band of rows at a time, giving its
// result a band of rows at a time: a point or neighbourhood operation runs on
// strips of the input with the rows of its reach above and below, so that
// memory holds a few strips instead of whole images; the others gather the
// whole input into their planes first. The bytes are those of the operation
// on the whole image, for every strip height and thread count.
//
// Ahead, the runner overlaps the steps on threads of its own: one reads
// (decodes) the input rows, one runs the operation on the strips the reader
// has filled, both a few strips in front of the caller, which writes
// (encodes) the result's rows as they come.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/ops/operations.h"
#include "host/ops/split_join.h"

namespace vexel::host::ops {

// How many rows above and below an output row the operation reads, or -1
// when its rows depend on the whole image (a change of size, a turn, a
// flip top to bottom, noise seeded by row, a second image).
int32_t RowReach(const Operation& op, const OptionValues& options);

// Rows of an interleaved input in order: read(count, into) fills the first
// `count` rows of `into` with the next rows. `layout` gives the shape and the
// pixel layout (pixelBytes, offset; its data and stride are ignored).
struct RowInput {
  Interleaved layout;
  std::function<void(int32_t count, const Interleaved& into)> read;
};

class StripRunner {
 public:
  struct Settings {
    bool depth8 = false;     // reduce 16-bit input to 8 bits first
    std::string positional;  // rotate's angle
    int32_t stripRows = 0;   // the most result rows made at a time; 0: chosen from the image
    // Read and run on threads of the runner's own, a few strips ahead of the
    // caller. The session is then the runner's until it is destroyed.
    bool ahead = false;
    // With `ahead`, the result's pixel layout (the caller's views must have it).
    int32_t pixelBytes = 0, offset = 0;
  };
  // The options must be checked and completed. Whole-image operations read
  // and run here.
  StripRunner(Session& session, const Operation& op, const OptionValues& options, RowInput input,
              const Settings& settings);
  ~StripRunner();
  StripRunner(const StripRunner&) = delete;
  StripRunner& operator=(const StripRunner&) = delete;

  // The result's shape.
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t channels() const { return channels_; }
  int32_t depth() const { return depth_; }
  // Whether the operation runs on strips (false: on the whole image).
  bool strips() const { return reach_ >= 0; }

  // Writes result rows [first, end) into rows 0.. of `out` (the result's
  // shape). Calls must come in order: `first` never below an earlier call's
  // `first`. Errors of reading or running surface here.
  void rows(int32_t first, int32_t end, const Interleaved& out);

 private:
  class Ahead;
  void readTo(int32_t end);
  void runWhole();
  void make(int32_t first, int32_t end, const Interleaved& out);
  void runStrip(int32_t first, int32_t end, const Interleaved& out);

  Session& session_;
  const Operation& op_;
  const OptionValues& options_;
  RowInput input_;
  Settings settings_;
  int32_t reach_;
  int32_t stripRows_ = 0;
  int32_t width_ = 0, height_ = 0, channels_ = 0, depth_ = 8;
  // Input rows [windowFirst_, windowFirst_ + windowRows_) in `window_`.
  std::vector<uint8_t> window_;
  size_t rowBytes_ = 0;
  int32_t windowFirst_ = 0, windowRows_ = 0, windowCapacity_ = 0;
  int32_t lastFirst_ = 0;
  // The whole result, for operations that need the whole image.
  std::unique_ptr<Image> whole_;
  std::unique_ptr<Ahead> ahead_;
};

}  // namespace vexel::host::ops
