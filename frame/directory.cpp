// Finding the host's suites and its division table.
#include "frame/frame.h"
#include "frame/suites.h"

namespace vexel {

namespace {

constexpr uint32_t kHostLookupSignature = FourChars("QZST");
constexpr uint32_t kHostPropertySignature = FourChars("QHST");
// The host's suite lookup exists from this core suite level on.
constexpr uint16_t kFirstLookupLevel = 5;

}  // namespace

SuiteEntry* FindSuite(ExtensionRecord* record, uint32_t code, int16_t version) {
  SuiteEntry* core = nullptr;
  for (int32_t i = 0; i < record->suiteCount; ++i) {
    SuiteEntry* entry = &record->suites[i];
    if (entry->code == code && entry->version == version) return entry;
    if (entry->code == kCore && entry->version == SuiteVersion(kCore)) core = entry;
  }
  if (core == nullptr || core->suiteLevel < kFirstLookupLevel) return nullptr;
  intptr_t answer = 0;
  auto* query = SuiteRoutine<PropertyQuery>(core->suite, kVexelCoreSlotPropertyQuery);
  if ((query(kHostLookupSignature, code, &answer) & 0xFF) == 0 || answer == 0) return nullptr;
  auto* found = reinterpret_cast<SuiteEntry*>(answer);
  // Both the code and the version must match: a host that answers another
  // suite's entry is not believed.
  if (found->code != code || found->version != version) return nullptr;
  return found;
}

int16_t LoadBottlenecks() {
  // The lookup order is fixed: a missing suite stops the walk, and the ones
  // after it stay unrecorded.
  for (const HostSuite& wanted : kHostSuites) {
    SuiteEntry* entry = FindSuite(theGlobalData.extensionRecord, wanted.code, wanted.version);
    if (entry == nullptr) {
      theGlobalData.*wanted.field = nullptr;
      return wanted.code == kPaint ? kVexelPaintMissingOrInstallerStopped : kVexelSuiteMissing;
    }
    theGlobalData.*wanted.field = entry->suite;
  }
  intptr_t answer = 0;
  auto* query = SuiteRoutine<PropertyQuery>(theGlobalData.coreSuite, kVexelCoreSlotPropertyQuery);
  if ((query(kHostPropertySignature, FourChars("div1"), &answer) & 0xFF) == 0) return kVexelPropertyQueryFailed;
  gDivTable = reinterpret_cast<const uint8_t*>(answer);
  return kVexelNoError;
}

}  // namespace vexel
