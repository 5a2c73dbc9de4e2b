// `vexel bench resample`: the resample and select routines against the
// host's plain ones on 2048 x 2048 planes.
#include "host/resample/bench_workloads.h"

namespace vexel::host {

namespace {

int runBench(const CommandArguments& arguments) {
  return RunBenchCommand("resample", arguments, MakeResampleBenchCases);
}

CommandRegistrar sBenchResample("bench", "resample", "time the resample and select routines against the host's own",
                                runBench);

}  // namespace

}  // namespace vexel::host
