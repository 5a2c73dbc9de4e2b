// The blend routines as benchmark cases: each calls one slot's routine (the
// live one or the host's own) over planes of a given size, shared by
// `vexel bench blend` and bench/blend_bench.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexel::host {

struct BlendPlanes {
  BlendPlanes(int32_t rows, int32_t cols, int sampleBytes, int count, uint64_t seed);
  int32_t rows, cols, rowBytes;
  std::vector<std::unique_ptr<uint8_t[]>> planes;
  uint8_t* plane(size_t i) const { return planes[i].get(); }
};

struct BlendBenchRoutine {
  const char* name;
  int slot;
  int sampleBytes;
  int planes;  // planes the routine takes
  int moved;   // planes read plus planes written, per sample
  // One call of `routine` over all of `p`.
  void (*run)(void* routine, const BlendPlanes& p);
};

const std::vector<BlendBenchRoutine>& BlendBenchRoutines();

}  // namespace vexel::host
