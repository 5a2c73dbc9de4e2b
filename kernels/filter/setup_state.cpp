// The filter set-up routines that record the host's settings and then let
// the host's own routine of the slot run too.
#include "frame/globals.h"
#include "frame/routines.h"
#include "kernels/filter/setup.h"

namespace vexel {

intptr_t gFilterParameter1 = 0;
int32_t gFilterParameter2 = 0;
intptr_t gFilterParameter3 = 0;
uint8_t* gFilterWorkBuffer[2] = {nullptr, nullptr};
int32_t gGaussianSampleRadius = 0;
uint16_t gGaussianWeights[kMaxGaussianWeights] = {};
int32_t gGaussianSymmetric = 0;

namespace {

using SetFilterParametersFn = int32_t(uint8_t, intptr_t, int32_t, intptr_t);
using SetFilterWorkBufferFn = int32_t(uint8_t, int16_t, uint8_t*);

int32_t NewSetFilterParameters(uint8_t selector, intptr_t p1, int32_t p2, intptr_t p3) {
  gFilterParameter1 = p1;
  gFilterParameter2 = p2;
  gFilterParameter3 = p3;
  return SuiteRoutine<SetFilterParametersFn>(theGlobalData.savedFilter, 0)(selector, p1, p2, p3);
}

int32_t NewSetFilterWorkBuffer(uint8_t selector, int16_t index, uint8_t* buffer) {
  if (index == 0 || index == 1) gFilterWorkBuffer[index] = buffer;
  return SuiteRoutine<SetFilterWorkBufferFn>(theGlobalData.savedFilter, 4)(selector, index, buffer);
}

// Set-up routines exist in one form; registering them as scalar makes every form find them.
const RoutineEntry kSetupRoutines[] = {
    {"NewSetFilterParameters", reinterpret_cast<void*>(&NewSetFilterParameters)},
    {"NewSetFilterWorkBuffer", reinterpret_cast<void*>(&NewSetFilterWorkBuffer)},
};
RoutineRegistrar sSetupRegistrar(kFormScalar, kSetupRoutines, 2);

}  // namespace

}  // namespace vexel
