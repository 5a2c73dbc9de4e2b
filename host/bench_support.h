// Timing for `vexel bench AREA`: each area lists its routines as cases; the
// command times the live routine (through a loaded, initialised bundle) and
// the host's plain routine on the same buffers, and a plain memcpy of the
// same bytes in the same run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/bundle.h"
#include "host/command.h"
#include "host/host.h"

namespace vexel::host {

// Seconds per call: the best of several timed batches, each at least `minSeconds` long.
// With `reset`, it runs before every call, outside the time (each call is
// then timed on its own).
double TimeBest(const std::function<void()>& call, double minSeconds = 0.05,
                const std::function<void()>& reset = nullptr);

// Best time of a memcpy of `bytes` bytes between two buffers of that size.
double MemcpySeconds(size_t bytes);

struct BenchCase {
  std::string name;
  // Bytes read plus bytes written by one call (for bandwidth).
  double bytesMoved;
  // Calls the routine once on buffers the case owns (set up by `prepare`);
  // `routine` is the live slot or the host's own.
  std::function<void(void* routine)> run;
  uint32_t suite;
  int slot;
  // If set, puts the case's buffers back before every timed call, untimed:
  // for routines whose second call on the same buffers would find nothing
  // left to do.
  std::function<void()> reset = nullptr;
};

// Loads the bundle, initialises it on a fresh host and prints, per case:
// time of ours, time of the host's plain routine, ratio, and our bandwidth
// against memcpy of the same bytes. Arguments: [--bundle PATH] [--quick].
int RunBenchCommand(const std::string& area, const CommandArguments& arguments,
                    const std::function<std::vector<BenchCase>(Host&)>& makeCases);

}  // namespace vexel::host
