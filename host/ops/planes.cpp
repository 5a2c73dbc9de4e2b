/*
 * Allocates, pads and copies the planes that operations work on, and keeps freed plane memory for
 * reuse. Plane::Make takes a block from a process-wide cache, and the storage's deleter gives it
 * back once the last Plane sharing it is gone. Copying a Plane therefore shares its samples, while
 * padded() makes new ones. Borders start as zeros and hold edge samples only after
 * replicateBorder, which must run again whenever the samples change.
 */
#include "host/ops/planes.h"

#include <cstring>
#include <map>
#include <mutex>

#include "host/ops/error.h"

namespace vexel::host::ops {

namespace {

// Plane storage freed by one call and taken again by the next: a program
// calling the operations over and over on images of one size would
// otherwise have the allocator hand every block back to the system and
// fault its pages in again each call (several times the work of a small
// operation). Bounded, so that little stays held between calls.
class BlockCache {
 public:
  // Only a block of exactly the size asked for is reused, and it still holds its old bytes, so
  // callers clear or overwrite it.
  uint8_t* take(size_t size) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto found = blocks_.find(size);
      if (found != blocks_.end()) {
        uint8_t* block = found->second;
        blocks_.erase(found);
        held_ -= size;
        return block;
      }
    }
    return new uint8_t[size];
  }
  // `size` must be the one the block was taken with, as it is the key for the next take. A block
  // that would pass either limit is freed instead of kept.
  void give(uint8_t* block, size_t size) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (held_ + size <= kLimit && blocks_.size() < kBlocks) {
        blocks_.emplace(size, block);
        held_ += size;
        return;
      }
    }
    delete[] block;
  }

 private:
  static constexpr size_t kLimit = size_t(128) << 20;
  static constexpr size_t kBlocks = 32;
  std::mutex mutex_;
  // A multimap, since several free blocks may have the same size, as the planes of one image do.
  std::multimap<size_t, uint8_t*> blocks_;
  size_t held_ = 0;
};

// Never destroyed: planes may outlive the statics of the process.
BlockCache& blockCache() {
  static BlockCache* cache = new BlockCache;
  return *cache;
}

}  // namespace

uint8_t* TakeBlock(size_t bytes) { return blockCache().take(bytes); }
void GiveBlock(uint8_t* block, size_t bytes) { blockCache().give(block, bytes); }

void CheckSize(int64_t width, int64_t height, const std::string& name) {
  if (width <= 0 || height <= 0)
    throw Error(ErrorCode::kBadImage,
                name + ": empty image (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  // The product is formed only once both sides are known to be within kMaxSide.
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
    throw Error(ErrorCode::kTooLarge, name + ": image of " + std::to_string(width) + "x" + std::to_string(height) +
                                          " is too large (the limit is " + std::to_string(kMaxSide) +
                                          " pixels a side and " + std::to_string(kMaxPixels / 1000000) +
                                          " megapixels)");
}

Plane Plane::Make(int32_t width, int32_t height, int32_t depth, int32_t margin) {
  Plane p;
  p.width = width;
  p.height = height;
  p.depth = depth;
  p.margin = margin;
  int64_t rowBytes = (int64_t(width) + 2 * int64_t(margin)) * (depth / 8);
  // Rounded up to a multiple of 64. A width of 100 at 16 bits with margin 3 takes 212 bytes, so
  // the stride is 256.
  int64_t stride = (rowBytes + 63) & ~int64_t(63);
  if (stride > (int64_t(1) << 30)) throw Error(ErrorCode::kTooLarge, "plane too wide");
  p.stride = int32_t(stride);
  // The 64 spare bytes leave room to move `base` up to a 64-byte boundary below.
  size_t bytes = size_t(stride) * size_t(height + 2 * margin) + 64;
  uint8_t* block = TakeBlock(bytes);
  std::memset(block, 0, bytes);
  p.storage = std::shared_ptr<uint8_t[]>(block, [bytes](uint8_t* b) { GiveBlock(b, bytes); });
  // The shift is 0 to 63 bytes. The aligned address is that of the first border sample, `margin`
  // samples before row(y).
  uintptr_t start = reinterpret_cast<uintptr_t>(p.storage.get());
  p.base = p.storage.get() + ((64 - start % 64) % 64);
  return p;
}

void Plane::replicateBorder() const {
  if (margin == 0) return;
  const int32_t bytes = sampleBytes();
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* r = row(y);
    for (int32_t x = 1; x <= margin; ++x) {
      std::memcpy(r - intptr_t(x) * bytes, r, size_t(bytes));
      std::memcpy(r + intptr_t(width - 1 + x) * bytes, r + intptr_t(width - 1) * bytes, size_t(bytes));
    }
  }
  // The rows above and below are copied at full width, left and right borders included, which
  // fills the corners. This works only after the loop above has filled the sides.
  const size_t full = size_t(width + 2 * margin) * size_t(bytes);
  for (int32_t y = 1; y <= margin; ++y) {
    std::memcpy(base + intptr_t(margin - y) * stride, base + intptr_t(margin) * stride, full);
    std::memcpy(base + intptr_t(margin + height - 1 + y) * stride, base + intptr_t(margin + height - 1) * stride, full);
  }
}

Plane Plane::padded(int32_t newMargin) const {
  Plane p = Make(width, height, depth, newMargin);
  for (int32_t y = 0; y < height; ++y) std::memcpy(p.row(y), row(y), size_t(width) * size_t(sampleBytes()));
  p.replicateBorder();
  return p;
}

// The planes come zeroed, borders too; the caller fills in the samples.
Image Like(const Image& in, int32_t width, int32_t height, int32_t channels, int32_t margin) {
  Image out;
  out.width = width;
  out.height = height;
  out.depth = in.depth;
  out.fileRange = in.fileRange;
  for (int32_t c = 0; c < channels; ++c) out.planes.push_back(Plane::Make(width, height, in.depth, margin));
  return out;
}

}  // namespace vexel::host::ops
