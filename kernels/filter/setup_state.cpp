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
using SetWeightsFn = int32_t(const int32_t*, int32_t);

int32_t NewSetFilterParameters(uint8_t selector, intptr_t p1, int32_t p2, intptr_t p3) {
  gFilterParameter1 = p1;
  gFilterParameter2 = p2;
  gFilterParameter3 = p3;
  return SuiteRoutine<SetFilterParametersFn>(theGlobalData.savedFilter, kVexelFilterSlotSetFilterParameters)(
      selector, p1, p2, p3);
}

int32_t NewSetFilterWorkBuffer(uint8_t selector, int16_t index, uint8_t* buffer) {
  if (index == 0 || index == 1) gFilterWorkBuffer[index] = buffer;
  return SuiteRoutine<SetFilterWorkBufferFn>(theGlobalData.savedFilter, kVexelFilterSlotSetFilterWorkBuffer)(
      selector, index, buffer);
}

void NewWeightInfo(int16_t* maxWeights, int32_t* unity) {
  *maxWeights = 2 * kMaxGaussianRadius + 1;
  *unity = 256;
}

int32_t NewMaxWeightedGaussianRadius() { return 0x20000; }

// The host's routine runs first; the cache keeps the low 16 bits of each
// weight. A radius the cache cannot hold leaves it as it was.
int32_t NewSetWeights(const int32_t* weights, int32_t radius) {
  int32_t result = SuiteRoutine<SetWeightsFn>(theGlobalData.savedFilter, kVexelFilterSlotSetWeights)(weights, radius);
  if (radius < 0 || radius > kMaxGaussianRadius) return result;
  const int32_t n = 2 * radius + 1;
  if (radius == gGaussianSampleRadius) {
    bool same = true;
    for (int32_t i = 0; i < n && same; ++i) same = weights[i] == static_cast<int32_t>(gGaussianWeights[i]);
    if (same) return result;
  }
  gGaussianSampleRadius = radius;
  for (int32_t i = 0; i < n; ++i) gGaussianWeights[i] = static_cast<uint16_t>(weights[i]);
  int32_t symmetric = 1;
  for (int32_t i = 0; i < radius; ++i)
    if (weights[i] != weights[2 * radius - i]) symmetric = 0;
  gGaussianSymmetric = symmetric;
  return result;
}

// Set-up routines exist in one form; registering them as scalar makes every form find them.
const RoutineEntry kSetupRoutines[] = {
    {"NewSetFilterParameters", reinterpret_cast<void*>(&NewSetFilterParameters)},
    {"NewSetFilterWorkBuffer", reinterpret_cast<void*>(&NewSetFilterWorkBuffer)},
    {"NewWeightInfo", reinterpret_cast<void*>(&NewWeightInfo)},
    {"NewSetWeights", reinterpret_cast<void*>(&NewSetWeights)},
    {"NewMaxWeightedGaussianRadius", reinterpret_cast<void*>(&NewMaxWeightedGaussianRadius)},
};
RoutineRegistrar sSetupRegistrar(kFormScalar, kSetupRoutines, sizeof kSetupRoutines / sizeof kSetupRoutines[0]);

}  // namespace

// Symmetric weights of radius 1 to 6 have tap kernels of their own; radius 0
// is a plain copy whatever its weight.
WeightedKernel ChooseWeightedRowKernel(int32_t radius, int32_t symmetric) {
  if (symmetric == 0 || static_cast<uint32_t>(radius) > 6) return WeightedKernel::general;
  return radius == 0 ? WeightedKernel::copy : WeightedKernel::taps;
}

WeightedKernel ChooseWeightedColKernel(int32_t radius, int32_t symmetric) {
  if (symmetric == 0) return WeightedKernel::general;
  if (static_cast<uint32_t>(radius) > 6) return WeightedKernel::symmetricColumn;
  return radius == 0 ? WeightedKernel::copy : WeightedKernel::taps;
}

}  // namespace vexel
