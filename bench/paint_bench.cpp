// Paint and noise benchmarks: each case of host/paint/bench_cases.h, ours and
// the host's plain routine, single thread. The wide-class session runs the
// wide-class routines (NewAddNoiseRectG5, NewScaleBrush2); the ordinary one
// (cput 312) the ordinary ones.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "host/bundle.h"
#include "host/paint/bench_cases.h"

namespace {

using vexel::host::BenchCase;
using vexel::host::Bundle;
using vexel::host::Host;

struct Configuration {
  std::unique_ptr<Host> host;
  std::unique_ptr<Bundle> bundle;
  std::vector<BenchCase> cases;
};

std::unique_ptr<Configuration> Load(int cpuType) {
  auto c = std::make_unique<Configuration>();
  std::string error;
  c->bundle = Bundle::Open(vexel::host::DefaultBundlePath(), true, &error);
  if (!c->bundle) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return nullptr;
  }
  c->bundle->replaceGestaltValue(kVexelGestaltCpuType, cpuType);
  c->host = std::make_unique<Host>();
  if (c->bundle->initialize(c->host->record()) != 0) return nullptr;
  c->cases = vexel::host::PaintBenchCases(*c->host);
  return c;
}

void Register(Configuration* c, const std::string& label) {
  for (BenchCase& bc : c->cases) {
    for (bool ours : {true, false}) {
      void* routine = ours ? c->host->table(bc.suite)[bc.slot] : c->host->pristine(bc.suite)[bc.slot];
      std::string name = bc.name + (ours ? " ours" : " host") + label;
      benchmark::RegisterBenchmark(name.c_str(), [c, &bc, routine](benchmark::State& state) {
        c->host->activate();
        for (auto _ : state) {
          if (bc.reset) {
            state.PauseTiming();
            bc.reset();
            state.ResumeTiming();
          }
          bc.run(routine);
        }
        state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bc.bytesMoved));
      })->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  static auto wide = Load(313);
  static auto ordinary = Load(312);
  if (!wide || !ordinary) return 1;
  Register(wide.get(), "");
  // The ordinary class differs only where a slot has a wide-class routine.
  for (BenchCase& bc : ordinary->cases)
    if (bc.name.rfind("AddNoiseRect", 0) != 0 && bc.name != "ScaleBrush") bc.run = nullptr;
  std::erase_if(ordinary->cases, [](const BenchCase& bc) { return !bc.run; });
  Register(ordinary.get(), " (ordinary class)");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
