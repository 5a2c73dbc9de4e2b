// The resampling set-up routine, and the globals it and the interpolators keep.
#include "frame/globals.h"
#include "frame/routines.h"
#include "kernels/resample/resample.h"

namespace vexel {

// Keeps the filter width and weight table that the resampling kernels read; NewSetResample stores
// them, then passes the same arguments to the saved routine and returns its result.
int16_t gResWidth = 0;
const int16_t* gResWeights = nullptr;
thread_local InterpolationState gInterpolation1DState = {};
thread_local InterpolationState gInterpolation2DState = {};

namespace {

using SetResampleFn = int32_t(int16_t, const int16_t*);

int32_t NewSetResample(int16_t width, const int16_t* weights) {
  gResWidth = width;
  // Just the pointer is kept, so the table must stay alive while kernels use it.
  gResWeights = weights;
  return SuiteRoutine<SetResampleFn>(theGlobalData.savedResample, kVexelResampleSlotSetResample)(width, weights);
}

const RoutineEntry kSetupRoutines[] = {
    {"NewSetResample", reinterpret_cast<void*>(&NewSetResample)},
};
RoutineRegistrar sSetupRegistrar(kFormScalar, kSetupRoutines, 1);

}  // namespace

}  // namespace vexel
