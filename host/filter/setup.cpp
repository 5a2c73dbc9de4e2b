// The host's own filter set-up routines: the host keeps its own copy of the
// settings, which its plain filters read.
#include "host/filter/setup.h"

#include "host/host.h"

namespace vexel::host {

HostFilterSettings gHostFilter;

namespace {

int32_t SetFilterParameters(uint8_t, intptr_t p1, int32_t p2, intptr_t p3) {
  gHostFilter.parameter1 = p1;
  gHostFilter.parameter2 = p2;
  gHostFilter.parameter3 = p3;
  return 0;
}

int32_t SetFilterWorkBuffer(uint8_t, int16_t index, uint8_t* buffer) {
  if (index == 0 || index == 1) gHostFilter.workBuffer[index] = buffer;
  return 0;
}

// Radii outside 0 to 50 are not recorded: the host keeps at most 101 weights.
int32_t SetWeights(const int32_t* weights, int32_t radius) {
  if (radius < 0 || radius > 50) return 0;
  gHostFilter.radius = radius;
  for (int32_t i = 0; i <= 2 * radius; ++i) gHostFilter.weights[i] = weights[i];
  return 0;
}

}  // namespace

VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotSetWeights, SetWeights);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotSetFilterParameters, SetFilterParameters);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotSetFilterWorkBuffer, SetFilterWorkBuffer);

}  // namespace vexel::host
