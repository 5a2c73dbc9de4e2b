/*
 * Gives the shared global record and division-table pointer their single definition.
 */
#include "frame/globals.h"

namespace vexel {

GlobalData theGlobalData;
const uint8_t* gDivTable = nullptr;

}  // namespace vexel
