// Blend routines: the live slot (ours) against the host's plain routine of
// the slot and memcpy of the same bytes, on square planes of several sizes.
//
//   build/blend_bench --benchmark_filter=BlendRect
//
// Bytes per second count the planes each routine reads and writes once (a
// destination the formula does not read counts once).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/limits/limits.h"
#include "frame/routines.h"
#include "frame/suites.h"
#include "host/blend/bench_routines.h"
#include "host/bundle.h"
#include "host/host.h"

namespace vexel::host {
namespace {

struct Loaded {
  std::unique_ptr<Bundle> bundle;
  std::unique_ptr<Host> host;
};

Loaded& Load() {
  static Loaded loaded = [] {
    Loaded l;
    std::string error;
    l.bundle = Bundle::Open(DefaultBundlePath(), false, &error);
    if (!l.bundle) {
      std::fprintf(stderr, "blend_bench: %s\n", error.c_str());
      std::exit(1);
    }
    l.host = std::make_unique<Host>();
    if (int16_t result = l.bundle->initialize(l.host->record()); result != 0) {
      std::fprintf(stderr, "blend_bench: initialise returned %d\n", result);
      std::exit(1);
    }
    return l;
  }();
  return loaded;
}

// Square planes of `side` bytes a row. Each iteration runs ours, then the
// host's routine on planes of its own, then memcpy of the bytes ours moves
// (half read, half written), then the in-place limit, so that all four see
// the same machine: a shared machine's load changes from second to second.
// The benchmark's time is ours; the counters give the host's time
// (`host_us`), the host's time over ours (`host_x`), our bandwidth as a
// fraction of memcpy's (`of_memcpy`) and of the in-place limit's
// (`of_limit`, bench/limits: d += a with ordinary stores, the walk of a
// blend that writes in place).
void RunRoutine(benchmark::State& state, const BlendBenchRoutine* r) {
  using Clock = std::chrono::steady_clock;
  Loaded& l = Load();
  const int32_t side = static_cast<int32_t>(state.range(0));
  const int32_t cols = side / r->sampleBytes;
  BlendPlanes ourPlanes(side, cols, r->sampleBytes, r->planes, static_cast<uint64_t>(r->slot));
  BlendPlanes hostPlanes(side, cols, r->sampleBytes, r->planes, static_cast<uint64_t>(r->slot));
  const size_t moved = static_cast<size_t>(side) * static_cast<size_t>(side) * static_cast<size_t>(r->moved);
  const size_t plane = static_cast<size_t>(side) * static_cast<size_t>(side);
  // The copy moves half of `moved` each way; the in-place limit one plane.
  const size_t buffer = std::max(moved / 2, plane);
  std::unique_ptr<uint8_t[]> from(new uint8_t[buffer]), to(new uint8_t[buffer]);
  std::memset(from.get(), 1, buffer);
  std::memset(to.get(), 2, buffer);
  void* ours = l.host->table(kBlend)[r->slot];
  void* plain = l.host->pristine(kBlend)[r->slot];
  l.host->activate();
  const bench::BandwidthLimits& limits = bench::LimitsOfForm(kForm256);
  double oursSeconds = 0, hostSeconds = 0, copySeconds = 0, limitSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    r->run(ours, ourPlanes);
    benchmark::ClobberMemory();
    auto t1 = Clock::now();
    r->run(plain, hostPlanes);
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    std::memcpy(to.get(), from.get(), moved / 2);
    benchmark::ClobberMemory();
    auto t3 = Clock::now();
    limits.addInPlace(from.get(), to.get(), plane);
    benchmark::ClobberMemory();
    auto t4 = Clock::now();
    double o = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(o);
    oursSeconds += o;
    hostSeconds += std::chrono::duration<double>(t2 - t1).count();
    copySeconds += std::chrono::duration<double>(t3 - t2).count();
    limitSeconds += std::chrono::duration<double>(t4 - t3).count();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(moved));
  const double iterations = static_cast<double>(state.iterations());
  state.counters["host_us"] = 1e6 * hostSeconds / iterations;
  state.counters["host_x"] = hostSeconds / oursSeconds;
  state.counters["of_memcpy"] = copySeconds / oursSeconds;
  // Our bandwidth over the in-place limit's (d += a over one plane: two
  // planes read, one written).
  state.counters["of_limit"] =
      (static_cast<double>(moved) / oursSeconds) / (3.0 * static_cast<double>(plane) / limitSeconds);
}

const int kSides[] = {256, 1024, 4096};  // 64 KiB, 1 MiB and 16 MiB planes

int Register() {
  for (const BlendBenchRoutine& r : BlendBenchRoutines()) {
    std::string name = r.name;
    for (char& c : name)
      if (c == ' ') c = '_';
    auto* b = benchmark::RegisterBenchmark(name.c_str(), RunRoutine, &r);
    for (int side : kSides) b->Arg(side);
    b->UseManualTime()->Unit(benchmark::kMicrosecond);
  }
  return 0;
}
const int sRegistered = Register();

}  // namespace
}  // namespace vexel::host

BENCHMARK_MAIN();
