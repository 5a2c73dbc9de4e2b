// Blend routines: the live slot (ours) against the host's plain routine of
// the slot and memcpy of the same bytes, on square planes of several sizes.
//
//   build/blend_bench --benchmark_filter=BlendRect
//
// Bytes per second count the planes each routine reads and writes once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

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

// Square planes of `side` bytes a row.
void RunRoutine(benchmark::State& state, const BlendBenchRoutine* r, bool ours) {
  Loaded& l = Load();
  const int32_t side = static_cast<int32_t>(state.range(0));
  BlendPlanes planes(side, side / r->sampleBytes, r->sampleBytes, r->planes, static_cast<uint64_t>(r->slot));
  void* routine = ours ? l.host->table(FourChars("blnd"))[r->slot] : l.host->pristine(FourChars("blnd"))[r->slot];
  l.host->activate();
  for (auto _ : state) {
    r->run(routine, planes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(side) * side * r->moved);
}

// memcpy of the bytes a routine moves: half read, half written.
void RunMemcpy(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(0)) *
                       static_cast<size_t>(state.range(1)) / 2;
  std::unique_ptr<uint8_t[]> a(new uint8_t[bytes]), b(new uint8_t[bytes]);
  std::memset(a.get(), 1, bytes);
  std::memset(b.get(), 2, bytes);
  for (auto _ : state) {
    std::memcpy(b.get(), a.get(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes) * 2);
}

const int kSides[] = {256, 1024, 4096};  // 64 KiB, 1 MiB and 16 MiB planes

int Register() {
  for (int moved = 2; moved <= 4; ++moved)
    for (int side : kSides) benchmark::RegisterBenchmark("memcpy/moved", RunMemcpy)->Args({side, moved});
  for (const BlendBenchRoutine& r : BlendBenchRoutines()) {
    for (bool ours : {true, false}) {
      std::string name = std::string(r.name) + (ours ? "/ours" : "/host");
      for (char& c : name)
        if (c == ' ') c = '_';
      auto* b = benchmark::RegisterBenchmark(name.c_str(), RunRoutine, &r, ours);
      for (int side : kSides) b->Arg(side);
      b->Unit(benchmark::kMicrosecond);
    }
  }
  return 0;
}
const int sRegistered = Register();

}  // namespace
}  // namespace vexel::host

BENCHMARK_MAIN();
