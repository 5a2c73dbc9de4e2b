// What an operation needs of a host: a loaded, initialised bundle on a host
// of its own, typed access to the suite slots (the live table, or the host's
// plain routines), and banded calls from several threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

#include "frame/suites.h"
#include "host/bundle.h"
#include "host/host.h"
#include "host/ops/error.h"
#include "host/ops/planes.h"
#include "host/ops/progress.h"

namespace vexel::host::ops {

struct SlotRef {
  uint32_t suite;
  int slot;
};
// "filter slot 27 (NewWeightedRow)".
std::string SlotName(uint32_t suite, int slot);

// A bundle loaded and initialised on a host of its own, once a process for
// each path: the bundle keeps the host it was initialised on in its globals,
// so every session on the path shares the one host.
class LoadedBundle {
 public:
  // Throws Error(kBundle) when the bundle cannot be loaded or initialised.
  static std::shared_ptr<LoadedBundle> Open(const std::string& path);
  ~LoadedBundle();
  Host& host() { return *host_; }
  // Nothing was patched: the processor has no vector unit, the host's routines run.
  bool noVectorUnit() const { return noVectorUnit_; }

 private:
  LoadedBundle() = default;
  std::unique_ptr<Bundle> bundle_;
  std::unique_ptr<Host> host_;
  bool noVectorUnit_ = false;
};

// Held while an operation sets and uses set-up state (filter parameters,
// weights, resampling tables): the bundle keeps one copy a load and hands it
// on to the host's own set-up routines, which keep one a process.
std::mutex& SetupMutex();

class WorkerPool;

class Session {
 public:
  struct Settings {
    std::string bundlePath;
    int threads = 1;
    std::string operation;         // named in errors
    Progress* progress = nullptr;  // updated while passes run, when given
    // Called on the calling thread about ten times a second while a pass
    // runs, with the pass and the part of it done; false cancels the
    // operation (Error kCancelled).
    std::function<bool(int pass, double done)> report;
    // Alpha filtered like any colour channel, as the first releases did,
    // instead of by each operation's AlphaRule.
    bool alphaAsChannel = false;
  };
  explicit Session(const Settings& settings);
  ~Session();

  // Which routines the slots give: the live table (the bundle's routines
  // where it patched) or the host's plain routines.
  void usePlain(bool plain) { plain_ = plain; }
  bool plain() const { return plain_; }

  // The routine of a slot; throws Error(kNoRoutine) naming the slot when the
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
  // The operation under way; the passes the report is told count from 1 again.
  void setOperation(const std::string& name) {
    settings_.operation = name;
    passes_ = 0;
  }
  void setReport(std::function<bool(int, double)> report) { settings_.report = std::move(report); }
  bool alphaAsChannel() const { return settings_.alphaAsChannel; }
  void setAlphaAsChannel(bool asChannel) { settings_.alphaAsChannel = asChannel; }
  Progress* progress() const { return settings_.progress; }

  // Calls body(first, end) over [0, count) cut into bands, from up to
  // threads() threads at once; returns when every band is done. Bands start
  // at multiples of `granularity`. The time spent here is the kernel time.
  void parallel(int32_t count, const std::function<void(int32_t first, int32_t end)>& body, int32_t granularity = 1);
  double kernelSeconds() const { return kernelSeconds_; }
  void resetKernelSeconds() { kernelSeconds_ = 0; }

  Host& host() { return loaded_->host(); }
  bool noVectorUnit() const { return loaded_->noVectorUnit(); }
  // Rows the host's idle routine (core slot 1) was called for, from any thread.
  static std::atomic<int64_t> idleCalls;

 private:
  Settings settings_;
  std::shared_ptr<LoadedBundle> loaded_;
  bool plain_ = false;
  double kernelSeconds_ = 0;
  int passes_ = 0;
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace vexel::host::ops
