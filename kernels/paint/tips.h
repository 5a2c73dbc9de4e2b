// The tip set the host announces through paint slot 1, read by every tip
// routine: tip i's row r starts at gTipBase + i*gTipSize + r*gTipRowBytes.
#pragma once

#include <cstdint>

namespace vexel {

extern uint8_t* gTipBase;
extern int32_t gTipRows;
extern int32_t gTipCols;
extern int32_t gTipRowBytes;
extern int32_t gTipDepth;
extern int32_t gTipCount;
extern int32_t gTipSize;  // gTipRows * gTipRowBytes

}  // namespace vexel
