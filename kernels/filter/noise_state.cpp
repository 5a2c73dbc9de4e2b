// Core slot 3: records where the noise table starts and wraps, then lets the
// host's own routine of the slot run.
#include "frame/globals.h"
#include "frame/routines.h"
#include "kernels/filter/noise.h"

namespace vexel {

const uint8_t* gNoisePtr = nullptr;
const uint8_t* gNoiseLimit = nullptr;
int32_t gNoiseWrap = 0;

namespace {

using SetNoiseTableFn = int32_t(const uint8_t*, int32_t, int32_t);

int32_t NewSetNoiseTable(const uint8_t* table, int32_t length, int32_t wrap) {
  gNoisePtr = table;
  gNoiseWrap = wrap;
  // Address arithmetic without forming an out-of-object pointer expression.
  gNoiseLimit = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(table) + static_cast<intptr_t>(wrap));
  return SuiteRoutine<SetNoiseTableFn>(theGlobalData.savedCore, kVexelCoreSlotSetNoiseTable)(table, length, wrap);
}

const RoutineEntry kNoiseRoutines[] = {
    {"NewSetNoiseTable", reinterpret_cast<void*>(&NewSetNoiseTable)},
};
RoutineRegistrar sNoiseRegistrar(kFormScalar, kNoiseRoutines, 1);

}  // namespace

}  // namespace vexel
