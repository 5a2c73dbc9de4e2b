// Finding the host's suites and its division table.
#include "frame/frame.h"

namespace vexel {

namespace {

struct WantedSuite {
  uint32_t code;
  int16_t version;
  void** GlobalData::*field;
};

// The lookup order is fixed: a missing suite stops the walk, and the ones
// after it stay unrecorded.
constexpr WantedSuite kWantedSuites[] = {
    {FourChars("core"), 2, &GlobalData::coreSuite},  {FourChars("blnd"), 3, &GlobalData::blndSuite},
    {FourChars("conv"), 11, &GlobalData::convSuite}, {FourChars("curs"), 1, &GlobalData::cursSuite},
    {FourChars("disp"), 3, &GlobalData::dispSuite},  {FourChars("file"), 4, &GlobalData::fileSuite},
    {FourChars("filt"), 5, &GlobalData::filtSuite},  {FourChars("memo"), 3, &GlobalData::memoSuite},
    {FourChars("pntg"), 8, &GlobalData::pntgSuite},  {FourChars("path"), 12, &GlobalData::pathSuite},
    {FourChars("prnt"), 1, &GlobalData::prntSuite},  {FourChars("rast"), 3, &GlobalData::rastSuite},
    {FourChars("rsmp"), 3, &GlobalData::rsmpSuite},  {FourChars("sele"), 4, &GlobalData::seleSuite},
    {FourChars("vide"), 1, &GlobalData::videSuite},  {FourChars("vm  "), 5, &GlobalData::vmSuite},
};

constexpr uint32_t kCoreCode = FourChars("core");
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
    if (entry->code == kCoreCode && entry->version == 2) core = entry;
  }
  if (core == nullptr || core->suiteLevel < kFirstLookupLevel) return nullptr;
  intptr_t answer = 0;
  auto* query = SuiteRoutine<PropertyQuery>(core->suite, 5);
  if ((query(kHostLookupSignature, code, &answer) & 0xFF) == 0 || answer == 0) return nullptr;
  auto* found = reinterpret_cast<SuiteEntry*>(answer);
  // Both the code and the version must match: a host that answers another
  // suite's entry is not believed.
  if (found->code != code || found->version != version) return nullptr;
  return found;
}

int16_t LoadBottlenecks() {
  for (const WantedSuite& wanted : kWantedSuites) {
    SuiteEntry* entry = FindSuite(theGlobalData.extensionRecord, wanted.code, wanted.version);
    if (entry == nullptr) {
      theGlobalData.*wanted.field = nullptr;
      return wanted.code == FourChars("pntg") ? -1 : -30905;
    }
    theGlobalData.*wanted.field = entry->suite;
  }
  intptr_t answer = 0;
  auto* query = SuiteRoutine<PropertyQuery>(theGlobalData.coreSuite, 5);
  if ((query(kHostPropertySignature, FourChars("div1"), &answer) & 0xFF) == 0) return -30901;
  gDivTable = reinterpret_cast<const uint8_t*>(answer);
  return 0;
}

}  // namespace vexel
