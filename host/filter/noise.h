// The host's own noise stream (set by the host's core slot 3), read and
// advanced by the host's plain dithering brush tips.
#pragma once

#include <cstdint>

namespace vexel::host {

struct HostNoiseStream {
  uintptr_t position = 0;
  uintptr_t limit = 0;
  int32_t wrap = 0;
  int32_t length = 0;
};
extern HostNoiseStream gHostNoise;

}  // namespace vexel::host
