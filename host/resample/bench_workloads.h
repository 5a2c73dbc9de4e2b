// The resample and select workloads that `vexel bench resample` and
// bench/resample_bench.cpp time: 2048 x 2048 planes, one call per run.
#pragma once

#include <cstdint>
#include <vector>

#include "host/bench_support.h"

namespace vexel::host {

constexpr int32_t kBenchSize = 2048;

// Weight sets of 128 phases with 14 fractional bits, each set summing to
// 16384: cubic convolution (a = -0.75, 4 taps) or Lanczos (8 taps).
std::vector<int16_t> CubicWeights();
std::vector<int16_t> LanczosWeights();

// Positions and phases of `outCount` outputs over `inCount` samples, centres
// aligned (the usual scaling convention), for a w-tap set.
void ScalePositions(int32_t inCount, int32_t outCount, std::vector<int32_t>& positions, std::vector<uint8_t>& phases);

// 16.16 source positions (row, column) for every pixel of a size x size
// output: a rotation by 10 degrees about the centre, so the corners fall
// outside the source.
std::vector<int32_t> RotationPositions(int32_t size);

// Every case; `host` is the host the routines of a case run against (its
// live slot 4 sets the weights for both sides).
std::vector<BenchCase> MakeResampleBenchCases(Host& host);

}  // namespace vexel::host
