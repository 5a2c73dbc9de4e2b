// What `vexel run` needs of a host: a loaded, initialised bundle on a host
// of its own, typed access to the suite slots (the live table, or the host's
// plain routines with --plain), the host's planes, and banded calls from
// several threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/suites.h"
#include "host/bundle.h"
#include "host/host.h"
#include "host/image/image.h"

namespace vexel::host::run {

// A one-line message for the user; `vexel run` prints it and exits nonzero.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SlotRef {
  uint32_t suite;
  int slot;
};
// "filter slot 27 (NewWeightedRow)".
std::string SlotName(uint32_t suite, int slot);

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
  std::vector<Plane> planes;
  int32_t channels() const { return int32_t(planes.size()); }
};

class Session {
 public:
  struct Settings {
    std::string bundlePath;
    int threads = 1;
    bool progress = false;  // a progress line on stderr for long operations
    std::string operation;  // named in progress lines and errors
  };
  explicit Session(const Settings& settings);
  ~Session();

  // Which routines the slots give: the live table (the bundle's routines
  // where it patched) or the host's plain routines.
  void usePlain(bool plain) { plain_ = plain; }
  bool plain() const { return plain_; }

  // The routine of a slot; throws CommandError naming the slot when the
  // table has no routine there yet.
  template <class Function>
  Function routine(uint32_t suite, int slot) const {
    return reinterpret_cast<Function>(entry(suite, slot));
  }
  void* entry(uint32_t suite, int slot) const;
  bool has(uint32_t suite, int slot) const;
  // The live table's routine whatever usePlain says, or null when it has none.
  void* liveEntry(uint32_t suite, int slot) const;
  // Checks a whole list first, so an operation fails before it starts.
  void require(std::initializer_list<SlotRef> slots) const;

  int threads() const { return settings_.threads; }
  void setThreads(int threads) { settings_.threads = threads; }
  const std::string& operation() const { return settings_.operation; }

  // Calls body(first, end) over [0, count) cut into bands, from up to
  // threads() threads at once; returns when every band is done. Bands start
  // at multiples of `granularity`. The time spent here is the kernel time.
  void parallel(int32_t count, const std::function<void(int32_t first, int32_t end)>& body, int32_t granularity = 1);
  double kernelSeconds() const { return kernelSeconds_; }
  void resetKernelSeconds() { kernelSeconds_ = 0; }

  // What the progress line says while no kernels run ("writing out.png").
  void progressNote(const std::string& note);
  // Clears the progress line for good (before the closing report).
  void stopProgress();

  Host& host() { return *host_; }
  // Rows the host's idle routine (core slot 1) was called for, from any thread.
  static std::atomic<int64_t> idleCalls;

 private:
  Settings settings_;
  std::unique_ptr<Bundle> bundle_;
  std::unique_ptr<Host> host_;
  bool plain_ = false;
  double kernelSeconds_ = 0;
  struct Progress;
  std::unique_ptr<Progress> progress_;
  struct Pool;
  std::unique_ptr<Pool> pool_;
};

// Splits a decoded file into planes (through the memory suite's interleave
// and stepped move routines) and joins planes back. With `depth8`, 16-bit
// files are reduced to 8 bits.
Image Split(Session& session, const image::RawImage& raw, bool depth8);
image::RawImage Join(Session& session, const Image& image);

}  // namespace vexel::host::run
