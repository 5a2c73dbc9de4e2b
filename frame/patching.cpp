// Saving the host's suite tables and installing the extension's routines.
#include <algorithm>

#include "frame/frame.h"
#include "frame/routines.h"
#include "frame/slots.h"
#include "platform/gestalt.h"
#include "platform/memory.h"

namespace vexel {

namespace {

constexpr uint32_t kHostPropertySignature = FourChars("QHST");

// PatchAllSuites sets this before it runs the installers, which pass it to each FindRoutine call.
int sKernelForm = kFormScalar;
// Save areas are filled once per load: a second initialise must not save
// tables that already hold our routines as the host's own.
bool sSaved[kPatchedSuiteCount];

// Takes the lower of what the machine reports and what was compiled in: a machine at form 2 with a
// build that stops at form 1 gets 1. A failed query falls back to the scalar form.
int chooseKernelForm() {
  int32_t simd = 0;
  if (Gestalt(kVexelGestaltSimd, &simd) != 0) simd = 0;
  return std::clamp<int>(simd, kFormScalar, CompiledKernelForm());
}

// Patches one suite in place, so callers holding the table see the new routines. A null suite, or
// a core gate that answers 0, stops it before anything is saved or written.
int16_t installSuite(PatchedSuiteIndex index) {
  const PatchedSuite& suite = kPatchedSuites[index];
  void** live = theGlobalData.*suite.live;
  if (live == nullptr) return kVexelPaintMissingOrInstallerStopped;
  if (index == kCoreSuite) {
    auto* gate = SuiteRoutine<CoreGate>(live, kVexelCoreSlotGate);
    if ((gate() & 0xFF) == 0) return kVexelPaintMissingOrInstallerStopped;
  }
  void** saved = suite.savedArea(theGlobalData);
  // The copy has to come before the loops below, which overwrite the live slots and would
  // otherwise lose the host's pointers.
  if (!sSaved[index]) {
    BlockMoveData(live, saved, suite.savedSlots * static_cast<int32_t>(sizeof(void*)));
    sSaved[index] = true;
  }
  for (int i = 0; i < suite.entryCount; ++i) {
    const SlotEntry& entry = suite.entries[i];
    // When FindRoutine returns null, the slot keeps the routine it already had.
    if (void* routine = FindRoutine(entry.routine, sKernelForm)) live[entry.slot] = routine;
  }
  // Runs second so that a wide routine replaces the one just installed in the same slot. Slots
  // without a wide routine keep the first pass's choice.
  if (IsWideClass()) {
    for (int i = 0; i < suite.entryCount; ++i) {
      const SlotEntry& entry = suite.entries[i];
      if (void* routine = FindRoutine(entry.wideRoutine, sKernelForm)) live[entry.slot] = routine;
    }
  }
  return kVexelNoError;
}

}  // namespace

int InstalledKernelForm() { return sKernelForm; }

// Builds a zeroed record, carries over the save areas already filled and then replaces the global
// one. Those areas are not filled again, so zeroing them would lose the host's routines for good.
void ClearGlobalRecord() {
  GlobalData& g = theGlobalData;
  GlobalData cleared{};
  for (int i = 0; i < kPatchedSuiteCount; ++i) {
    if (!sSaved[i]) continue;
    const PatchedSuite& suite = kPatchedSuites[i];
    std::copy_n(suite.savedArea(g), suite.savedSlots, suite.savedArea(cleared));
  }
  g = cleared;
}

int16_t DoBlendPatches() { return installSuite(kBlendSuite); }
int16_t DoCorePatches() { return installSuite(kCoreSuite); }
int16_t DoFilterPatches() { return installSuite(kFilterSuite); }
int16_t DoMemoryPatches() { return installSuite(kMemorySuite); }
int16_t DoPaintPatches() { return installSuite(kPaintSuite); }
int16_t DoResamplePatches() { return installSuite(kResampleSuite); }
int16_t DoSelectPatches() { return installSuite(kSelectSuite); }

// Needs coreSuite, so LoadBottlenecks must have succeeded. Both properties are read before any
// installer runs, so a failed query leaves every table untouched.
int16_t PatchAllSuites() {
  auto* query = SuiteRoutine<PropertyQuery>(theGlobalData.coreSuite, kVexelCoreSlotPropertyQuery);
  intptr_t version = 0;
  if ((query(kHostPropertySignature, FourChars("vers"), &version) & 0xFF) == 0) return kVexelPropertyQueryFailed;
  theGlobalData.hostVersion = static_cast<int32_t>(version);
  intptr_t architecture = 0;
  if ((query(kHostPropertySignature, FourChars("arch"), &architecture) & 0xFF) == 0) return kVexelPropertyQueryFailed;
  theGlobalData.hostArchitecture = static_cast<int32_t>(architecture);

  sKernelForm = chooseKernelForm();
  int16_t (*const installers[])() = {DoBlendPatches, DoCorePatches,     DoFilterPatches, DoMemoryPatches,
                                     DoPaintPatches, DoResamplePatches, DoSelectPatches};
  // Stops at the first failure without undoing earlier work. If paint fails, blend, core, filter
  // and memory stay patched, while resample and select are not reached.
  for (auto* installer : installers) {
    int16_t result = installer();
    if (result != kVexelNoError) return result;
  }
  return kVexelNoError;
}

}  // namespace vexel
