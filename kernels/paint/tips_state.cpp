// Paint slot 1: records the tip set, then lets the host's own routine run.
#include "frame/globals.h"
#include "frame/routines.h"
#include "kernels/paint/tips.h"

namespace vexel {

// Holds one process-wide tip description, empty until NewDefineTips overwrites all seven values
// and returns the result of the saved paint routine.
uint8_t* gTipBase = nullptr;
int32_t gTipRows = 0;
int32_t gTipCols = 0;
int32_t gTipRowBytes = 0;
int32_t gTipDepth = 0;
int32_t gTipCount = 0;
int32_t gTipSize = 0;

namespace {

using DefineTipsFn = int32_t(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);

int32_t NewDefineTips(uint8_t* base, int32_t rows, int32_t cols, int32_t rowBytes, int32_t depth, int32_t count) {
  gTipBase = base;
  gTipRows = rows;
  gTipCols = cols;
  gTipRowBytes = rowBytes;
  gTipDepth = depth;
  gTipCount = count;
  // The unsigned product wraps on overflow instead of being undefined, and keeps a negative
  // rowBytes right: 4 rows of -16 give -64.
  gTipSize = static_cast<int32_t>(static_cast<uint32_t>(rows) * static_cast<uint32_t>(rowBytes));
  // Goes through savedPaint because the live table's slot may lead back here and recurse.
  return SuiteRoutine<DefineTipsFn>(theGlobalData.savedPaint, kVexelPaintSlotDefineTips)(base, rows, cols, rowBytes,
                                                                                         depth, count);
}

const RoutineEntry kTipRoutines[] = {
    {"NewDefineTips", reinterpret_cast<void*>(&NewDefineTips)},
};
// The 1 is the length of kTipRoutines; change both together.
RoutineRegistrar sTipRegistrar(kFormScalar, kTipRoutines, 1);

}  // namespace

}  // namespace vexel
