// The streaming kernels against the machine's limits and against what a user
// would pick instead, in the same run and the same moments:
//
//   taskset -c 3 build/stream_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// Names: Routine/form/size, form 128 or 256 (the vector width the bundle was
// allowed at initialise). Every iteration runs ours, the limit (bench/limits,
// in the widest form) and the peer where there is one, starting with a
// different one each time; each runs once untimed and then twice timed, so
// that the write-backs of lines a routine leaves dirty (ordinary stores) are
// paid by a call of the same routine. The benchmark's time is ours; the
// counters:
//   GBps      bytes ours reads and writes, per second
//   of_limit  our bandwidth over the limit's: interleaving against a
//             non-temporal copy, in-place blends against an in-place add
//             of the same planes
//   peer_x    the peer's time over ours (above 1: ours is faster)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/limits/limits.h"
#include "host/bundle.h"
#include "host/host.h"
#ifdef VEXEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif
#ifdef VEXEL_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vexel;
constexpr size_t kMaxBytes = size_t{64} << 20;

struct Loaded {
  std::unique_ptr<host::Bundle> bundle;
  std::unique_ptr<host::Host> host;
};
Loaded& loaded(int form) {
  auto open = [](int simd) {
    std::string error;
    Loaded l;
    l.bundle = host::Bundle::Open(host::DefaultBundlePath(), true, &error);
    if (!l.bundle) {
      std::fprintf(stderr, "stream_bench: %s\n", error.c_str());
      std::exit(1);
    }
    l.bundle->replaceGestaltValue(kVexelGestaltSimd, simd);
    l.host = std::make_unique<host::Host>();
    if (l.bundle->initialize(l.host->record()) != 0) std::exit(1);
    return l;
  };
  static Loaded narrow = open(1), wide = open(2);
  return form == 1 ? narrow : wide;
}

// Three 64 MiB buffers, 64-byte aligned, every page touched.
struct Buffers {
  uint8_t* a;
  uint8_t* b;
  uint8_t* c;
  Buffers() {
    uint8_t** all[] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
      *all[k] = static_cast<uint8_t*>(std::aligned_alloc(64, kMaxBytes));
      for (size_t i = 0; i < kMaxBytes; ++i) (*all[k])[i] = static_cast<uint8_t>((i * 2654435761u >> 13) + k);
    }
  }
};
Buffers& buffers() {
  static Buffers b;
  return b;
}

// rows x cols samples per plane.
struct Shape {
  const char* name;
  int32_t rows, cols;
  size_t plane() const { return size_t(rows) * size_t(cols); }
};

enum class Limit { copy, inPlace };

struct Case {
  const char* name;
  uint32_t suite;
  int slot;
  Limit limit;
  int planesRead, planesWritten;  // in plane-sized units (a 4-byte pixel buffer counts 4)
  std::function<void(void*, Buffers&, const Shape&)> ours;
  const char* peerName;  // null: none
  std::function<void(Buffers&, const Shape&)> peer;
};

template <class F>
F* as(void* r) {
  return reinterpret_cast<F*>(r);
}
using Interleave4 = void(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, void*, uint32_t, uint32_t,
                         uint32_t, uint32_t);
using Interleave3 = void(const uint8_t*, const uint8_t*, const uint8_t*, void*, uint32_t, uint32_t, uint32_t, uint32_t);
using DeInterleave4 = void(const void*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t);
using DeInterleave3 = void(const void*, uint8_t*, uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t);
using MapRect = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, const uint8_t*);
using Unmasked = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using UnmaskedByte = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t);

#ifdef VEXEL_HAVE_OPENCV
// Planes k of a (one after another) and pixels in b, as OpenCV matrices over the same bytes.
std::vector<cv::Mat> cvPlanes(uint8_t* base, const Shape& s, int count) {
  std::vector<cv::Mat> planes;
  for (int k = 0; k < count; ++k) planes.emplace_back(s.rows, s.cols, CV_8UC1, base + k * s.plane());
  return planes;
}
#endif

Case& named(std::vector<Case>& list, const char* name) {
  for (Case& c : list)
    if (std::strcmp(c.name, name) == 0) return c;
  std::abort();
}

std::vector<Case> cases() {
  const uint32_t memo = host::FourChars("memo"), blnd = host::FourChars("blnd");
  std::vector<Case> list = {
      {"Interleave4to4", memo, 52, Limit::copy, 4, 4,
       [](void* r, Buffers& m, const Shape& s) {
         const size_t q = s.plane();
         as<Interleave4>(r)(m.a, m.a + q, m.a + 2 * q, m.a + 3 * q, m.b, s.rows, s.cols, s.cols, 4 * s.cols);
       },
       nullptr, nullptr},
      {"Interleave3to4", memo, 51, Limit::copy, 3, 4,
       [](void* r, Buffers& m, const Shape& s) {
         const size_t q = s.plane();
         as<Interleave3>(r)(m.a, m.a + q, m.a + 2 * q, m.b, s.rows, s.cols, s.cols, 4 * s.cols);
       },
       nullptr, nullptr},
      {"DeInterleave4to4", memo, 54, Limit::copy, 4, 4,
       [](void* r, Buffers& m, const Shape& s) {
         const size_t q = s.plane();
         as<DeInterleave4>(r)(m.b, m.a, m.a + q, m.a + 2 * q, m.a + 3 * q, s.rows, s.cols, 4 * s.cols, s.cols);
       },
       nullptr, nullptr},
      {"DeInterleave4to3", memo, 53, Limit::copy, 4, 3,
       [](void* r, Buffers& m, const Shape& s) {
         const size_t q = s.plane();
         as<DeInterleave3>(r)(m.b, m.a, m.a + q, m.a + 2 * q, s.rows, s.cols, 4 * s.cols, s.cols);
       },
       nullptr, nullptr},
      {"MapRect8bit", memo, 61, Limit::copy, 1, 1,
       [](void* r, Buffers& m, const Shape& s) {
         as<MapRect>(r)(m.a, m.b, s.rows, s.cols, s.cols, s.cols, reinterpret_cast<const uint8_t*>(m.c));
       },
       nullptr, nullptr},
      {"BlendFactor", blnd, 40, Limit::inPlace, 2, 1,
       [](void* r, Buffers& m, const Shape& s) { as<UnmaskedByte>(r)(m.a, m.b, s.rows, s.cols, s.cols, s.cols, 150); },
       nullptr, nullptr},
      {"MultiplyRect", blnd, 24, Limit::inPlace, 2, 1,
       [](void* r, Buffers& m, const Shape& s) { as<Unmasked>(r)(m.a, m.b, s.rows, s.cols, s.cols, s.cols); }, nullptr,
       nullptr},
      {"ScreenRect", blnd, 27, Limit::inPlace, 2, 1,
       [](void* r, Buffers& m, const Shape& s) { as<Unmasked>(r)(m.a, m.b, s.rows, s.cols, s.cols, s.cols); }, nullptr,
       nullptr},
      {"DifferenceRect", blnd, 41, Limit::inPlace, 2, 1,
       [](void* r, Buffers& m, const Shape& s) { as<Unmasked>(r)(m.a, m.b, s.rows, s.cols, s.cols, s.cols); }, nullptr,
       nullptr},
      {"MinimumRect", blnd, 29, Limit::inPlace, 2, 1,
       [](void* r, Buffers& m, const Shape& s) { as<Unmasked>(r)(m.a, m.b, s.rows, s.cols, s.cols, s.cols); }, nullptr,
       nullptr},
      {"MaximumRect", blnd, 28, Limit::inPlace, 2, 1,
       [](void* r, Buffers& m, const Shape& s) { as<Unmasked>(r)(m.a, m.b, s.rows, s.cols, s.cols, s.cols); }, nullptr,
       nullptr},
      {"MergeMultiply", blnd, 56, Limit::inPlace, 2, 1,
       [](void* r, Buffers& m, const Shape& s) { as<UnmaskedByte>(r)(m.a, m.b, s.rows, s.cols, s.cols, s.cols, 150); },
       nullptr, nullptr},
      {"MergeScreen", blnd, 57, Limit::inPlace, 2, 1,
       [](void* r, Buffers& m, const Shape& s) { as<UnmaskedByte>(r)(m.a, m.b, s.rows, s.cols, s.cols, s.cols, 150); },
       nullptr, nullptr},
  };
#ifdef VEXEL_HAVE_OPENCV
  // Preallocated outputs: OpenCV keeps a destination of the right size and type.
  named(list, "Interleave4to4").peerName = "cv::merge";
  named(list, "Interleave4to4").peer = [](Buffers& m, const Shape& s) {
    std::vector<cv::Mat> planes = cvPlanes(m.a, s, 4);
    cv::Mat pixels(s.rows, s.cols, CV_8UC4, m.b);
    cv::merge(planes, pixels);
  };
  named(list, "Interleave3to4").peerName = "cv::mixChannels";
  named(list, "Interleave3to4").peer = [](Buffers& m, const Shape& s) {
    std::vector<cv::Mat> planes = cvPlanes(m.a, s, 3);
    cv::Mat pixels(s.rows, s.cols, CV_8UC4, m.b);
    const int fromTo[] = {-1, 0, 0, 1, 1, 2, 2, 3};
    cv::mixChannels(planes.data(), 3, &pixels, 1, fromTo, 4);
  };
  named(list, "DeInterleave4to4").peerName = "cv::split";
  named(list, "DeInterleave4to4").peer = [](Buffers& m, const Shape& s) {
    std::vector<cv::Mat> planes = cvPlanes(m.a, s, 4);
    cv::Mat pixels(s.rows, s.cols, CV_8UC4, m.b);
    cv::split(pixels, planes.data());
  };
  named(list, "DeInterleave4to3").peerName = "cv::mixChannels";
  named(list, "DeInterleave4to3").peer = [](Buffers& m, const Shape& s) {
    std::vector<cv::Mat> planes = cvPlanes(m.a, s, 3);
    cv::Mat pixels(s.rows, s.cols, CV_8UC4, m.b);
    const int fromTo[] = {1, 0, 2, 1, 3, 2};
    cv::mixChannels(&pixels, 1, planes.data(), 3, fromTo, 3);
  };
#endif
#ifdef VEXEL_HAVE_PIXMAN
  // a8 IN a8: d = s d / 255 with the same rounding as Mul255.
  named(list, "MultiplyRect").peerName = "pixman IN a8";
  named(list, "MultiplyRect").peer = [](Buffers& m, const Shape& s) {
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8, s.cols, s.rows, reinterpret_cast<uint32_t*>(m.a), s.cols);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8, s.cols, s.rows, reinterpret_cast<uint32_t*>(m.b), s.cols);
    pixman_image_composite32(PIXMAN_OP_IN, src, nullptr, dst, 0, 0, 0, 0, 0, 0, s.cols, s.rows);
    pixman_image_unref(src);
    pixman_image_unref(dst);
  };
#endif
  return list;
}

constexpr int kTimedCalls = 2;

void run(benchmark::State& state, const Case& c, const Shape& s, int form) {
  using Clock = std::chrono::steady_clock;
  Buffers& m = buffers();
  void* ours = loaded(form).host->table(c.suite)[c.slot];
  loaded(form).host->activate();
  const bench::BandwidthLimits& limits = bench::LimitsOfForm(2);
  const size_t plane = s.plane();
  const double oursBytes = double(plane) * (c.planesRead + c.planesWritten);
  // The copy moves the bytes ours writes (read once, written once); the
  // in-place add reads a source plane and the destination and writes it.
  const size_t limitSpan = c.limit == Limit::copy ? plane * c.planesWritten : plane;
  const double limitBytes = c.limit == Limit::copy ? 2.0 * double(limitSpan) : 3.0 * double(limitSpan);
  const int steps = c.peer ? 3 : 2;
  auto call = [&](int which) {
    if (which == 0)
      c.ours(ours, m, s);
    else if (which == 1 && c.limit == Limit::copy)
      limits.streamCopy(m.c, m.b, limitSpan);
    else if (which == 1)
      limits.addInPlace(m.a, m.b, limitSpan);
    else
      c.peer(m, s);
    benchmark::ClobberMemory();
  };
  double seconds[3] = {0, 0, 0};
  int turn = 0;
  for (auto _ : state) {
    double t[3] = {0, 0, 0};
    for (int k = 0; k < steps; ++k) {
      const int which = (turn + k) % steps;
      // One call first, untimed: it pays for the lines the one before left
      // dirty in the cache, so that each timed call pays for its own kind.
      call(which);
      auto t0 = Clock::now();
      for (int r = 0; r < kTimedCalls; ++r) call(which);
      t[which] = std::chrono::duration<double>(Clock::now() - t0).count() / kTimedCalls;
    }
    ++turn;
    state.SetIterationTime(t[0]);
    for (int k = 0; k < 3; ++k) seconds[k] += t[k];
  }
  const double n = double(state.iterations());
  state.counters["GBps"] = oursBytes * n / seconds[0] / 1e9;
  state.counters["of_limit"] = (oursBytes / seconds[0]) / (limitBytes / seconds[1]);
  state.counters["limit_GBps"] = limitBytes * n / seconds[1] / 1e9;
  if (c.peer) state.counters["peer_x"] = seconds[2] / seconds[0];
}

int registerAll() {
#ifdef VEXEL_HAVE_OPENCV
  cv::setNumThreads(1);  // ours runs on the caller's thread alone
#endif
  static const std::vector<Case> list = cases();
  // Interleaving: 1024 x 1024 pixels (ordinary stores), 2048 x 2048 and 64
  // MiB of pixels (stores that bypass the cache). The lookup and
  // the blends: 2048 x 2048 and 64 MiB planes.
  static const Shape pixels[] = {{"1024x1024", 1024, 1024}, {"2048x2048", 2048, 2048}, {"64MiB", 4096, 4096}};
  static const Shape planes[] = {{"2048x2048", 2048, 2048}, {"64MiB", 8192, 8192}};
  for (const Case& c : list) {
    const bool interleave = c.planesRead == 4 || c.planesWritten == 4;
    for (const Shape& s : interleave ? std::span<const Shape>(pixels) : std::span<const Shape>(planes)) {
      for (int form : {1, 2}) {
        std::string name = std::string(c.name) + "/" + (form == 1 ? "128" : "256") + "/" + s.name;
        benchmark::RegisterBenchmark(name.c_str(), [&c, &s, form](benchmark::State& st) { run(st, c, s, form); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.3);
      }
    }
  }
  return 0;
}
const int sRegistered = registerAll();

}  // namespace

BENCHMARK_MAIN();
