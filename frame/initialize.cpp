// The entry point's selectors: initialise, terminate and the about box.
#include "frame/frame.h"
#include "platform/gestalt.h"

namespace vexel {

namespace {
constexpr int16_t kAboutResource = 16000;
constexpr int32_t kVectorUnitBit = 0x10;
}  // namespace

// The record is cleared first and extensionRecord set next, because LoadBottlenecks searches the
// directory through it. A missing vector unit, suite or property returns before any table is
// patched or the fault handler installed.
int16_t DoInitialize(ExtensionRecord* record) {
  ClearGlobalRecord();
  theGlobalData.extensionRecord = record;

  int32_t cpuType = 0;
  Gestalt(kVexelGestaltCpuType, &cpuType);
  theGlobalData.cpuType = static_cast<uint32_t>(cpuType);
  int32_t features = 0;
  Gestalt(kVexelGestaltFeatures, &features);
  if (features & kVectorUnitBit) theGlobalData.hasAltiVec = 1;
  if (theGlobalData.hasAltiVec == 0) return kVexelNoVectorUnit;

  int16_t result = LoadBottlenecks();
  if (result != kVexelNoError) return result;
  // Whatever the installers achieved stays installed, and the handler goes in
  // even when one of them stopped.
  result = PatchAllSuites();
  InstallFaultHandler();
  return result;
}

void DoTerminate() { RemoveFaultHandler(); }

// The result starts as no error, so terminate, a completed about call and unknown selectors all
// report success.
void MainDispatch(int16_t selector, void* record, void*, int16_t* result) {
  *result = kVexelNoError;
  switch (selector) {
    case kVexelSelectorInitialize:
      *result = DoInitialize(static_cast<ExtensionRecord*>(record));
      break;
    // Here record is an AboutRecord, not the ExtensionRecord that initialise receives. The suite
    // is acquired and released within this one call, and the box is skipped if acquiring fails.
    case kVexelSelectorAbout: {
      void** basicSuite = static_cast<AboutRecord*>(record)->basicSuite;
      if (InitializePITesseraDialogs(basicSuite) != 0) {
        *result = kVexelDialogSuiteUnavailable;
        break;
      }
      DoAboutBox(kAboutResource);
      DeinitializePITesseraDialogs(basicSuite);
      break;
    }
    case kVexelSelectorTerminate:
      DoTerminate();
      break;
    default:
      break;
  }
}

}  // namespace vexel
