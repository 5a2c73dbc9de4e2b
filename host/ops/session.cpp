/*
 * Finds kernel routines in a loaded bundle's host and runs passes over them on several threads.
 * Sessions with the same bundle path share one LoadedBundle, and so one host and its settings. An
 * operation first names its slots with require, then fetches the routines and calls parallel once
 * a pass. Failures on any thread, and cancelling through the report, reach the caller as
 * exceptions from parallel after its threads have stopped working on the pass.
 */
#include "host/ops/session.h"

#include <algorithm>
#include <chrono>
#include <map>

#include "frame/slots.h"
#include "host/ops/pool.h"

namespace vexel::host::ops {

std::atomic<int64_t> Session::idleCalls{0};

namespace {

const char* suiteName(uint32_t suite) {
  switch (suite) {
    case kBlend:
      return "blend";
    case kCore:
      return "core";
    case kFilter:
      return "filter";
    case kMemory:
      return "memory";
    case kResample:
      return "resample";
    case kSelect:
      return "select";
    default:
      return "unknown";
  }
}

// Patched entries are searched first, then the host's own names. The result may be null, in which
// case SlotName leaves out the brackets.
const char* routineName(uint32_t suite, int slot) {
  for (const PatchedSuite& patched : kPatchedSuites) {
    if (patched.code != suite) continue;
    for (int i = 0; i < patched.entryCount; ++i)
      if (patched.entries[i].slot == slot) return patched.entries[i].routine;
  }
  return HostRoutineName(suite, slot);
}

// The host's idle routine, safe to call from the kernels of several threads.
void idle() { Session::idleCalls.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

std::string SlotName(uint32_t suite, int slot) {
  std::string name = std::string(suiteName(suite)) + " slot " + std::to_string(slot);
  if (const char* routine = routineName(suite, slot)) name += std::string(" (") + routine + ")";
  return name;
}

// ---- the loaded bundles of this process

std::shared_ptr<LoadedBundle> LoadedBundle::Open(const std::string& path) {
  static std::mutex mutex;
  // Weak pointers, so that the map does not keep a bundle loaded: it goes with its last user, and
  // a later Open loads it afresh.
  static std::map<std::string, std::weak_ptr<LoadedBundle>> loaded;
  // Held through the loading too, so that two threads opening one path get the same bundle.
  std::lock_guard<std::mutex> lock(mutex);
  if (auto existing = loaded[path].lock()) return existing;
  std::shared_ptr<LoadedBundle> bundle(new LoadedBundle);
  std::string error;
  bundle->bundle_ = Bundle::Open(path, false, &error);
  if (!bundle->bundle_) throw Error(ErrorCode::kBundle, error);
  bundle->host_ = std::make_unique<Host>();
  // This host's idle routine counts atomically: long filters call it once a
  // row from every thread.
  bundle->host_->table(kCore)[1] = reinterpret_cast<void*>(&idle);
  int16_t result = bundle->bundle_->initialize(bundle->host_->record());
  // Without a vector unit nothing is patched, and the host runs its own routines.
  if (result == kVexelNoVectorUnit) {
    bundle->noVectorUnit_ = true;
  } else if (result != 0) {
    bundle->bundle_->terminate();
    throw Error(ErrorCode::kBundle, "the bundle did not initialise (result " + std::to_string(result) + ")");
  }
  loaded[path] = bundle;
  return bundle;
}

LoadedBundle::~LoadedBundle() {
  if (bundle_) bundle_->terminate();
  // The host goes before the bundle is unloaded, as a host quits.
  host_.reset();
}

// One for the whole process, as sessions may share a host and with it whatever a setup routine
// stores.
std::mutex& SetupMutex() {
  static std::mutex mutex;
  return mutex;
}

// ---- the session

Session::Session(const Settings& settings) : settings_(settings), loaded_(LoadedBundle::Open(settings.bundlePath)) {}

// Defined here, where WorkerPool is a complete type, as destroying `pool_` requires.
Session::~Session() = default;

void* Session::entry(uint32_t suite, int slot) const {
  const SuiteInfo* info = FindSuiteInfo(suite);
  if (info == nullptr || slot < 0 || slot >= info->slots)
    throw Error(ErrorCode::kNoRoutine, "no such slot: " + SlotName(suite, slot));
  Host& host = loaded_->host();
  // A plain session reads the host's table from `pristine`, others the live table, which holds the
  // patched routines.
  void* routine = plain_ ? host.pristine(suite)[size_t(slot)] : host.table(suite)[slot];
  if (routine == MissingRoutine() || routine == nullptr)
    throw Error(ErrorCode::kNoRoutine, settings_.operation + ": " + SlotName(suite, slot) + " has no routine yet" +
                                           (plain_ ? " (the host's plain routines)" : ""));
  return routine;
}

// Does not check the range as entry() does: the suite and slot must exist.
bool Session::has(uint32_t suite, int slot) const {
  Host& host = loaded_->host();
  void* routine = plain_ ? host.pristine(suite)[size_t(slot)] : host.table(suite)[slot];
  return routine != MissingRoutine() && routine != nullptr;
}

// Reads the live table even in a plain session, and gives null for a missing routine.
void* Session::liveEntry(uint32_t suite, int slot) const {
  void* routine = loaded_->host().table(suite)[slot];
  return routine == MissingRoutine() ? nullptr : routine;
}

void Session::require(std::initializer_list<SlotRef> slots) const {
  for (const SlotRef& s : slots) entry(s.suite, s.slot);
}

// Splits 0..count into bands that start at multiples of `granularity` and calls `body` once for
// each, from several threads at once, so bands must not write to the same memory. `body` may
// throw.
void Session::parallel(int32_t count, const std::function<void(int32_t, int32_t)>& body, int32_t granularity) {
  if (count <= 0) return;
  auto start = std::chrono::steady_clock::now();
  int threads = std::max(1, settings_.threads);
  // Several bands a thread, so that uneven bands even out.
  int64_t units = (int64_t(count) + granularity - 1) / granularity;
  // With count 1000, granularity 16 and 4 threads there are 63 units, 3 to a band, so 21 bands of
  // 48 rows; the last runs from 960 and is cut at 1000.
  int64_t bandUnits = std::max<int64_t>(1, units / (int64_t(threads) * 4));
  if (threads == 1) bandUnits = std::max<int64_t>(1, units / 16);
  int64_t bands = (units + bandUnits - 1) / bandUnits;
  const int pass = ++passes_;
  Progress* progress = settings_.progress;
  if (progress) {
    progress->setNote("");
    progress->pass.fetch_add(1);
    progress->done = 0;
    progress->total = bands;
  }
  std::atomic<int64_t> next{0}, done{0};
  std::atomic<bool> cancelled{false};
  std::mutex failureMutex;
  std::exception_ptr failure;
  auto work = [&] {
    for (;;) {
      // Threads draw band numbers from one counter, so a fast thread simply takes more of them.
      int64_t band = next.fetch_add(1);
      if (band >= bands) return;
      int32_t first = int32_t(band * bandUnits * granularity);
      int32_t end = int32_t(std::min<int64_t>(count, (band + 1) * bandUnits * granularity));
      try {
        body(first, end);
      } catch (...) {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
        next = bands;
      }
      done.fetch_add(1);
      if (progress) progress->done.fetch_add(1);
    }
  };
  const bool reporting = bool(settings_.report);
  // With a report, the calling thread reports and the workers do all the bands.
  const int workers = reporting ? threads : threads - 1;
  // A single band, or a single thread without a report, runs right here with no pool.
  if (workers == 0 || (bands == 1 && !reporting)) {
    work();
  } else {
    if (!pool_ || pool_->workers() != workers) {
      // The old pool is destroyed first, which joins its threads before new ones start.
      pool_.reset();
      pool_ = std::make_unique<WorkerPool>(workers);
    }
    const std::function<void()> job = work;
    std::function<void()> tick;
    if (reporting)
      tick = [&] {
        if (cancelled) return;
        // A report that returns false cancels the pass. The error is thrown below once the workers
        // are done, even if all bands had already been handed out.
        if (!settings_.report(pass, double(done.load()) / double(bands))) {
          cancelled = true;
          next = bands;
        }
      };
    pool_->run(job, tick);
  }
  // Elapsed time of the pass, not the sum over threads, and counted for failed passes as well.
  kernelSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A failure in `body` takes precedence over a cancellation.
  if (failure) std::rethrow_exception(failure);
  if (cancelled) throw Error(ErrorCode::kCancelled, settings_.operation + ": cancelled");
}

}  // namespace vexel::host::ops
