// The about box. (Placeholder until the dialog stand-ins are in: reports the
// dialog suite as unavailable.)
#include "frame/frame.h"

namespace vexel {

int16_t InitializePITesseraDialogs(void** basicSuite) { return basicSuite == nullptr ? -1 : -30900; }
void DoAboutBox(int16_t) {}
void DeinitializePITesseraDialogs(void**) {}

}  // namespace vexel
