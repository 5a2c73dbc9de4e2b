// The host's own record of its filter settings (set by filter slots 0, 4 and
// 25 of the host), read by the host's plain filters.
#pragma once

#include <cstdint>

namespace vexel::host {

struct HostFilterSettings {
  intptr_t parameter1 = 0;
  int32_t parameter2 = 0;
  intptr_t parameter3 = 0;
  uint8_t* workBuffer[2] = {nullptr, nullptr};
  int32_t radius = 0;
  int32_t weights[101] = {};
};
extern HostFilterSettings gHostFilter;

}  // namespace vexel::host
