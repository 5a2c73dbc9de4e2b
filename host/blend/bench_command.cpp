// `vexel bench blend`: every blend routine on 2048 x 2048 planes, ours
// against the host's plain routine and memcpy of the same bytes.
#include <memory>

#include "frame/suites.h"
#include "host/bench_support.h"
#include "host/blend/bench_routines.h"

namespace vexel::host {

namespace {

constexpr int32_t kSide = 2048;

int runBenchBlend(const CommandArguments& arguments) {
  // Planes live as long as the cases that use them.
  static std::vector<std::shared_ptr<BlendPlanes>> planes;
  return RunBenchCommand("blend", arguments, [](Host&) {
    std::vector<BenchCase> cases;
    for (const BlendBenchRoutine& r : BlendBenchRoutines()) {
      int32_t cols = kSide * 2 / r.sampleBytes;  // the same bytes per row for 8- and 16-bit planes
      auto p = std::make_shared<BlendPlanes>(kSide, cols / 2, r.sampleBytes, r.planes, static_cast<uint64_t>(r.slot));
      planes.push_back(p);
      const double sampleBytes = static_cast<double>(kSide) * p->rowBytes;
      const BlendBenchRoutine* routine = &r;
      cases.push_back({r.name, sampleBytes * r.moved, [routine, p](void* f) { routine->run(f, *p); }, kBlend, r.slot});
    }
    return cases;
  });
}

CommandRegistrar sBenchBlend("bench", "blend", "time every blend routine against the host's own and memcpy",
                             runBenchBlend);

}  // namespace

}  // namespace vexel::host
