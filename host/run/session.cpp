/*
 * Runs a bundle on a host of its own and feeds images through suite routines in bands of rows. A
 * Session initialises the bundle against the host's record, then hands out slot routines from the
 * live or the plain table. Split() turns decoded pixels into planes and Join() turns planes back,
 * with suite routines for 8-bit samples and loops of their own for 16-bit ones, both under
 * Session::parallel(). There the caller and the pool's threads claim bands from one atomic
 * counter, while a reporter thread reads the progress counts.
 */
#include "host/run/session.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "frame/slots.h"

namespace vexel::host::run {

// One count for the whole process: every Session adds to it, and nothing here resets it.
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

// Looks among the patched entries first and falls back to the host's own name for the slot.
// SlotName() leaves out the parentheses when this gives null.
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

// ---- planes

Plane Plane::Make(int32_t width, int32_t height, int32_t depth, int32_t margin) {
  Plane p;
  p.width = width;
  p.height = height;
  p.depth = depth;
  p.margin = margin;
  // Widened to 64 bits before multiplying, so a huge width reaches the limit check below instead
  // of overflowing.
  int64_t rowBytes = (int64_t(width) + 2 * int64_t(margin)) * (depth / 8);
  // Rounds up to a multiple of 64: 100 8-bit samples with a margin of 4 take 108 bytes, and (108 +
  // 63) & ~63 gives a stride of 128.
  int64_t stride = (rowBytes + 63) & ~int64_t(63);
  if (stride > (int64_t(1) << 30)) throw CommandError("plane too wide");
  p.stride = int32_t(stride);
  // The 64 spare bytes leave room to move base forward to a boundary, which takes at most 63.
  size_t bytes = size_t(stride) * size_t(height + 2 * margin) + 64;
  // The trailing () zeroes the block, so border samples read as 0 until replicateBorder() fills
  // them.
  p.storage = std::shared_ptr<uint8_t[]>(new uint8_t[bytes]());
  uintptr_t start = reinterpret_cast<uintptr_t>(p.storage.get());
  // A block starting 16 bytes past a boundary moves base by 48; an aligned one by 0. The boundary
  // belongs to the first border sample, so with an 8-bit margin of 4, row(y) lies 4 bytes after
  // it.
  p.base = p.storage.get() + ((64 - start % 64) % 64);
  return p;
}

// Const because only the shared samples change, not the Plane; copies of this Plane see the new
// border too. The plane needs at least one row and one column to repeat.
void Plane::replicateBorder() const {
  if (margin == 0) return;
  const int32_t bytes = sampleBytes();
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* r = row(y);
    // Extends each image row sideways: a b c d with a margin of 2 becomes a a a b c d d d.
    for (int32_t x = 1; x <= margin; ++x) {
      std::memcpy(r - intptr_t(x) * bytes, r, size_t(bytes));
      std::memcpy(r + intptr_t(width - 1 + x) * bytes, r + intptr_t(width - 1) * bytes, size_t(bytes));
    }
  }
  // Whole rows including their side borders are copied up and down, which also fills the corners.
  // This must follow the sideways pass, or the corners would repeat unfilled samples.
  const size_t full = size_t(width + 2 * margin) * size_t(bytes);
  for (int32_t y = 1; y <= margin; ++y) {
    std::memcpy(base + intptr_t(margin - y) * stride, base + intptr_t(margin) * stride, full);
    std::memcpy(base + intptr_t(margin + height - 1 + y) * stride, base + intptr_t(margin + height - 1) * stride, full);
  }
}

// The result has storage of its own. Only the image samples are copied, so whatever the old border
// held is replaced by repeated edges.
Plane Plane::padded(int32_t newMargin) const {
  Plane p = Make(width, height, depth, newMargin);
  for (int32_t y = 0; y < height; ++y) std::memcpy(p.row(y), row(y), size_t(width) * size_t(sampleBytes()));
  p.replicateBorder();
  return p;
}

// ---- progress

struct Session::Progress {
  std::string operation;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::atomic<int64_t> done{0}, total{0};
  // Counts the parallel() calls that had work, so an operation with several kernels shows several
  // passes.
  std::atomic<int> pass{0};
  std::mutex mutex;
  std::string note;  // guarded by mutex
  std::condition_variable wake;
  bool stop = false;
  // Written by the reporter and read by the destructor only after the join, so it needs no lock
  // there.
  bool shown = false;
  std::thread reporter;

  // The thread starts in the body, once every member it reads has been constructed.
  explicit Progress(std::string name) : operation(std::move(name)) {
    reporter = std::thread([this] { report(); });
  }
  ~Progress() {
    {
      // stop changes under the mutex, which report() holds from its test of stop until it waits;
      // the wake-up therefore cannot fall between the two.
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    reporter.join();
    if (shown) std::fprintf(stderr, "\r\033[K");
  }
  void report() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop) {
      // Releases the mutex while it sleeps, which lets progressNote() and the destructor in. An
      // early wake-up merely redraws the line sooner.
      wake.wait_for(lock, std::chrono::milliseconds(200));
      if (stop) break;
      // Operations that finish within a second never draw a line.
      if (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) continue;
      // total is read before done, the reverse of the order in which parallel() sets them, so a
      // new total is never paired with the previous pass's count.
      int64_t t = total.load(), d = done.load();
      // A note takes precedence over the percentage. Without a note, a total of 0 means no pass
      // has begun, and the line is skipped, which also avoids dividing by zero.
      if (!note.empty())
        std::fprintf(stderr, "\r\033[Kvexel: %s: %s", operation.c_str(), note.c_str());
      else if (t > 0)
        std::fprintf(stderr, "\r\033[Kvexel: %s: pass %d, %3d%%", operation.c_str(), pass.load(), int(100 * d / t));
      else
        continue;
      std::fflush(stderr);
      shown = true;
    }
  }
};

// ---- worker threads, kept for the whole session

struct Session::Pool {
  std::mutex mutex;
  std::condition_variable wake, finished;
  // Borrowed from the caller of run(), which keeps it alive by not returning until every worker
  // has finished with it.
  const std::function<void()>* job = nullptr;
  // Goes up by one for each job. A worker compares it with the last value it saw, so it takes each
  // job once and spurious wake-ups do nothing.
  uint64_t generation = 0;
  size_t done = 0;
  bool stop = false;
  std::vector<std::thread> workers;

  explicit Pool(int count) {
    for (int i = 0; i < count; ++i) workers.emplace_back([this] { loop(); });
  }
  ~Pool() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    for (auto& t : workers) t.join();
  }
  void loop() {
    // Starts at the pool's initial generation, so a thread that gets going only after the first
    // run() still sees 1 != 0 and takes that job.
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stop || generation != seen; });
      if (stop) return;
      seen = generation;
      const std::function<void()>* work = job;
      // The job runs unlocked; otherwise the workers would take turns instead of running side by
      // side.
      lock.unlock();
      (*work)();
      lock.lock();
      // run() waits for this count to reach the number of workers, so no worker can miss a
      // generation. The caller's own share is not counted.
      if (++done == workers.size()) finished.notify_all();
    }
  }
  // Runs `work` on every worker and the caller; returns when all are done.
  void run(const std::function<void()>& work) {
    {
      // All three fields change under one lock, so a woken worker sees the new job together with
      // its generation.
      std::lock_guard<std::mutex> lock(mutex);
      job = &work;
      done = 0;
      ++generation;
    }
    wake.notify_all();
    work();
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [&] { return done == workers.size(); });
  }
};

// ---- the session

Session::Session(const Settings& settings) : settings_(settings) {
  // A failure to open the bundle reaches the user as a CommandError carrying the text Open() left
  // here.
  std::string error;
  bundle_ = Bundle::Open(settings.bundlePath, false, &error);
  if (!bundle_) throw CommandError(error);
  host_ = std::make_unique<Host>();
  // This host's idle routine counts atomically: long filters call it once a
  // row from every thread.
  host_->table(kCore)[1] = reinterpret_cast<void*>(&idle);
  int16_t result = bundle_->initialize(host_->record());
  // Without a vector unit nothing is patched, and the host runs its own routines.
  if (result == kVexelNoVectorUnit)
    std::fprintf(stderr, "vexel: no vector unit: the host's plain routines run\n");
  else if (result != 0)
    throw CommandError("the bundle did not initialise (result " + std::to_string(result) + ")");
  // The line relies on terminal control sequences, so it is drawn only when stderr is a terminal.
  if (settings.progress && ::isatty(2)) progress_ = std::make_unique<Progress>(settings.operation);
}

// Both helpers join their threads before the bundle is terminated, so no worker is left that could
// still be in one of its routines. The host is a member and outlives this body.
Session::~Session() {
  pool_.reset();
  progress_.reset();
  if (bundle_) bundle_->terminate();
}

// Ends the reporter thread and erases its line. progress_ stays null afterwards, which turns
// progressNote() and the counting in parallel() into no-ops. Must not be called while parallel()
// is running.
void Session::stopProgress() { progress_.reset(); }

void Session::progressNote(const std::string& note) {
  if (!progress_) return;
  // The reporter reads the string from its own thread under the same mutex.
  std::lock_guard<std::mutex> lock(progress_->mutex);
  progress_->note = note;
}

// Checks the suite and the slot range before indexing a table. A placeholder from MissingRoutine()
// counts as absent, just like null, so callers never receive it as a routine.
void* Session::entry(uint32_t suite, int slot) const {
  const SuiteInfo* info = FindSuiteInfo(suite);
  if (info == nullptr || slot < 0 || slot >= info->slots) throw CommandError("no such slot: " + SlotName(suite, slot));
  void* routine = plain_ ? host_->pristine(suite)[size_t(slot)] : host_->table(suite)[slot];
  if (routine == MissingRoutine() || routine == nullptr)
    throw CommandError(settings_.operation + ": " + SlotName(suite, slot) + " has no routine yet" +
                       (plain_ ? " (the host's plain routines)" : ""));
  return routine;
}

// Answers for whichever table usePlain() selected. The range check is in entry(), so the suite and
// slot must exist.
bool Session::has(uint32_t suite, int slot) const {
  void* routine = plain_ ? host_->pristine(suite)[size_t(slot)] : host_->table(suite)[slot];
  return routine != MissingRoutine() && routine != nullptr;
}

void* Session::liveEntry(uint32_t suite, int slot) const {
  void* routine = host_->table(suite)[slot];
  return routine == MissingRoutine() ? nullptr : routine;
}

void Session::require(std::initializer_list<SlotRef> slots) const {
  // The pointers are dropped; the call matters for its throw on the first absent slot.
  for (const SlotRef& s : slots) entry(s.suite, s.slot);
}

// Example: a count of 1000 with granularity 16 gives 63 units. On 4 threads a band is 63 / 16 = 3
// units, or 48 items, which makes 21 bands, the last being [960, 1000). The body must cope with
// bands running at once and in any order.
void Session::parallel(int32_t count, const std::function<void(int32_t, int32_t)>& body, int32_t granularity) {
  if (count <= 0) return;
  auto start = std::chrono::steady_clock::now();
  int threads = std::max(1, settings_.threads);
  // Several bands a thread, so that uneven bands even out.
  int64_t units = (int64_t(count) + granularity - 1) / granularity;
  int64_t bandUnits = std::max<int64_t>(1, units / (int64_t(threads) * 4));
  // A single thread has no load to even out, but separate bands still let the percentage advance.
  if (threads == 1) bandUnits = std::max<int64_t>(1, units / 16);
  int64_t bands = (units + bandUnits - 1) / bandUnits;
  if (progress_) {
    // An empty note lets the percentage show again.
    progressNote("");
    progress_->pass.fetch_add(1);
    progress_->done = 0;
    progress_->total = bands;
  }
  std::atomic<int64_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;
  auto work = [&] {
    for (;;) {
      // Each fetch_add hands out a different band, so no two threads get the same rows and a
      // faster thread simply takes more.
      int64_t band = next.fetch_add(1);
      if (band >= bands) return;
      int32_t first = int32_t(band * bandUnits * granularity);
      // Only the last band can be cut short by count, so every band starts at a multiple of
      // granularity.
      int32_t end = int32_t(std::min<int64_t>(count, (band + 1) * bandUnits * granularity));
      try {
        body(first, end);
      } catch (...) {
        // An exception leaving a pool thread would end the process, so the first one is kept for
        // the caller. Setting next to bands stops new claims, while bands already started still
        // finish.
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!failure) failure = std::current_exception();
        next = bands;
      }
      if (progress_) progress_->done.fetch_add(1);
    }
  };
  if (threads == 1 || bands == 1) {
    work();
  } else {
    // The caller works too, so the pool holds one thread fewer. It is rebuilt only when
    // setThreads() has changed the count between calls.
    if (!pool_ || int(pool_->workers.size()) != threads - 1) {
      pool_.reset();
      pool_ = std::make_unique<Pool>(threads - 1);
    }
    const std::function<void()> job = work;
    pool_->run(job);
  }
  kernelSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Thrown only after every thread has left the job, since the bands use locals of this call and
  // of its caller.
  if (failure) std::rethrow_exception(failure);
}

// ---- splitting and joining

Image Split(Session& session, const image::RawImage& raw, bool depth8) {
  Image out;
  out.width = raw.width;
  out.height = raw.height;
  // 16-bit planes come only from a 16-bit file without depth8; everything else becomes 8-bit.
  out.depth = raw.depth == 16 && !depth8 ? 16 : 8;
  for (int32_t c = 0; c < raw.channels; ++c) out.planes.push_back(Plane::Make(raw.width, raw.height, out.depth));
  const uint8_t* pixels = raw.data.data();
  const int32_t rowBytes = int32_t(raw.rowBytes);
  // The planes share one size and no margin, so the first one's stride holds for all. This needs
  // at least one channel.
  const int32_t stride = out.planes[0].stride;
  auto p = [&](int c, int32_t y) { return out.planes[size_t(c)].row(y); };

  if (raw.depth == 16) {
    // No memory-suite routine maps the range; this is the host's own loop.
    session.parallel(raw.height, [&](int32_t first, int32_t end) {
      for (int32_t y = first; y < end; ++y)
        for (int32_t c = 0; c < raw.channels; ++c)
          for (int32_t x = 0; x < raw.width; ++x) {
            // To 8 bits, 32768 maps to 255, and 16384 gives (16384 * 255 + 16384) >> 15 = 128;
            // adding 16384 rounds to nearest.
            uint16_t h = image::ToHostRange(raw.sample16(x, y, c));
            if (depth8)
              p(c, y)[x] = uint8_t((uint32_t(h) * 255 + 16384) >> 15);
            else
              std::memcpy(p(c, y) + 2 * x, &h, 2);
          }
    });
    return out;
  }
  switch (raw.channels) {
    case 1: {
      auto move = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotMoveRect);
      session.parallel(raw.height, [&](int32_t first, int32_t end) {
        move(pixels + size_t(first) * raw.rowBytes, p(0, first), end - first, raw.width, rowBytes, stride);
      });
      break;
    }
    case 2: {
      auto step = session.routine<VexelStepMoveRectRoutine>(kMemory, kVexelMemorySlotStepMoveRect);
      session.parallel(raw.height, [&](int32_t first, int32_t end) {
        // One pass a channel: starting at byte c, it steps 2 bytes in the file's pixels and 1 in
        // the plane.
        for (int c = 0; c < 2; ++c)
          step(pixels + size_t(first) * raw.rowBytes + c, p(c, first), end - first, raw.width, rowBytes, stride, 2, 1);
      });
      break;
    }
    case 3: {
      auto split = session.routine<VexelDeInterleave4to3Routine>(kMemory, kVexelMemorySlotDeInterleave4to3);
      session.parallel(raw.height, [&](int32_t first, int32_t end) {
        split(pixels + size_t(first) * raw.rowBytes, p(0, first), p(1, first), p(2, first), uint32_t(end - first),
              uint32_t(raw.width), uint32_t(rowBytes), uint32_t(stride));
      });
      break;
    }
    case 4: {
      auto split = session.routine<VexelDeInterleave4to4Routine>(kMemory, kVexelMemorySlotDeInterleave4to4);
      session.parallel(raw.height, [&](int32_t first, int32_t end) {
        split(pixels + size_t(first) * raw.rowBytes, p(0, first), p(1, first), p(2, first), p(3, first),
              uint32_t(end - first), uint32_t(raw.width), uint32_t(rowBytes), uint32_t(stride));
      });
      break;
    }
    default:
      throw CommandError("unsupported channel count");
  }
  return out;
}

image::RawImage Join(Session& session, const Image& image) {
  // The interleave routines take one stride for all planes.
  Image uniform;
  bool same = true;
  for (const Plane& plane : image.planes) same = same && plane.stride == image.planes[0].stride;
  if (!same) {
    // Copies the Plane records but shares their samples; the loop then gives each plane new
    // storage, leaving the caller's image as it was. Strides differ when margins do: 100 8-bit
    // samples take 128 bytes without a margin and 192 with one of 16.
    uniform = image;
    for (Plane& plane : uniform.planes) {
      Plane copy = Plane::Make(image.width, image.height, image.depth);
      for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(copy.row(y), plane.row(y), size_t(image.width) * size_t(plane.sampleBytes()));
      plane = copy;
    }
  }
  const Image& in = same ? image : uniform;
  image::RawImage raw;
  raw.allocate(in.width, in.height, in.channels(), in.depth);
  uint8_t* pixels = raw.data.data();
  const int32_t rowBytes = int32_t(raw.rowBytes);
  const int32_t stride = in.planes[0].stride;
  auto p = [&](int c, int32_t y) { return in.planes[size_t(c)].row(y); };
  if (in.depth == 16) {
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      for (int32_t y = first; y < end; ++y) {
        uint8_t* row = pixels + size_t(y) * raw.rowBytes;
        for (int32_t c = 0; c < in.channels(); ++c)
          for (int32_t x = 0; x < in.width; ++x) {
            uint16_t h;
            std::memcpy(&h, p(c, y) + 2 * x, 2);
            uint16_t v = image::FromHostRange(h);
            // Steps by pixelBytes rather than 2 * channels, so the spacing is the one allocate()
            // set up.
            std::memcpy(row + size_t(x) * size_t(raw.pixelBytes) + 2 * c, &v, 2);
          }
      }
    });
    return raw;
  }
  switch (in.channels()) {
    case 1: {
      auto move = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotMoveRect);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        move(p(0, first), pixels + size_t(first) * raw.rowBytes, end - first, in.width, stride, rowBytes);
      });
      break;
    }
    case 2: {
      auto step = session.routine<VexelStepMoveRectRoutine>(kMemory, kVexelMemorySlotStepMoveRect);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        // Mirrors the two-channel case in Split(): step 1 in the plane, 2 in the pixels.
        for (int c = 0; c < 2; ++c)
          step(p(c, first), pixels + size_t(first) * raw.rowBytes + c, end - first, in.width, stride, rowBytes, 1, 2);
      });
      break;
    }
    case 3: {
      auto join = session.routine<VexelInterleave3to4Routine>(kMemory, kVexelMemorySlotInterleave3to4);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        join(p(0, first), p(1, first), p(2, first), pixels + size_t(first) * raw.rowBytes, uint32_t(end - first),
             uint32_t(in.width), uint32_t(stride), uint32_t(rowBytes));
      });
      break;
    }
    case 4: {
      auto join = session.routine<VexelInterleave4to4Routine>(kMemory, kVexelMemorySlotInterleave4to4);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        join(p(0, first), p(1, first), p(2, first), p(3, first), pixels + size_t(first) * raw.rowBytes,
             uint32_t(end - first), uint32_t(in.width), uint32_t(stride), uint32_t(rowBytes));
      });
      break;
    }
    default:
      throw CommandError("unsupported channel count");
  }
  return raw;
}

}  // namespace vexel::host::run
