// The paint and noise benchmark cases, shared by `vexel bench paint` and
// bench/paint_bench.cpp: each stamps a 256x256 tip at all 64 positions of an
// 8x8 grid on a 2048x2048 plane (or runs 64 tip rectangles for the routines
// that write tips), or adds noise to a 2048x2048 plane.
#pragma once

#include <vector>

#include "host/bench_support.h"

namespace vexel::host {

// The cases, on buffers they own, for a host whose bundle is initialised:
// the tip set and noise table are set through the host's live tables.
std::vector<BenchCase> PaintBenchCases(Host& host);

}  // namespace vexel::host
