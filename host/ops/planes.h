// The host's planes: one channel of 8- or 16-bit samples with a replicated
// border, and an image as a set of planes of one size and depth.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/image/image.h"

namespace vexel::host::ops {

// The size limits are the files' own: images larger than this are refused
// before anything is allocated.
using image::kMaxPixels;
using image::kMaxSide;

// Throws Error (empty: kBadImage, above the limits: kTooLarge) naming `name`.
void CheckSize(int64_t width, int64_t height, const std::string& name);

// Memory for planes and results, kept for the next call of the same size
// (within a bound) instead of going back to the system.
uint8_t* TakeBlock(size_t bytes);
void GiveBlock(uint8_t* block, size_t bytes);

// One 8- or 16-bit plane with a border of `margin` samples on every side.
// Rows start on 64-byte boundaries.
struct Plane {
  int32_t width = 0, height = 0;
  int32_t depth = 8;  // 16: native uint16_t samples, 0..32768
  int32_t margin = 0;
  int32_t stride = 0;  // bytes
  std::shared_ptr<uint8_t[]> storage;
  uint8_t* base = nullptr;  // row -margin, column -margin

  static Plane Make(int32_t width, int32_t height, int32_t depth, int32_t margin = 0);
  int32_t sampleBytes() const { return depth / 8; }
  uint8_t* row(int32_t y) const { return base + intptr_t(y + margin) * stride + intptr_t(margin) * sampleBytes(); }
  uint8_t* at(int32_t x, int32_t y) const { return row(y) + intptr_t(x) * sampleBytes(); }
  // Fills the border by repeating the edge samples.
  void replicateBorder() const;
  // A copy with a border of `margin`, replicated.
  Plane padded(int32_t margin) const;
};

struct Image {
  int32_t width = 0, height = 0, depth = 8;
  // 16 bit: the samples are the file's own (0..65535) rather than the
  // host's 0..32768. Operations that only move samples keep them so, and
  // the others get them mapped first (RunOperation).
  bool fileRange = false;
  std::vector<Plane> planes;
  int32_t channels() const { return int32_t(planes.size()); }
};

// An image of `channels` planes of `in`'s depth and sample range.
Image Like(const Image& in, int32_t width, int32_t height, int32_t channels, int32_t margin = 0);

}  // namespace vexel::host::ops
