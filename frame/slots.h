// The slot tables of the seven suites the extension patches, as data.
//
// This is the one list of what goes where: slot numbers come from the
// constants in vexel.h, suite codes and versions from frame/suites.h, and the
// installers, `vexel info`, the command and the tests all walk these tables.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/globals.h"
#include "frame/suites.h"

namespace vexel {

struct SlotEntry {
  int16_t slot;
  const char* routine;      // installed on every processor
  const char* wideRoutine;  // installed after it on the wide class, or null
  bool oneForm;             // a set-up routine, registered once (as scalar) rather than in every form
};

// One line a slot, named as in vexel.h: VEXEL_SLOT(Blend, BlendRect) puts
// NewBlendRect into kVexelBlendSlotBlendRect; a slot without its constant
// does not compile.
#define VEXEL_SLOT(suite, name) \
  ::vexel::SlotEntry { kVexel##suite##Slot##name, "New" #name, nullptr, false }
// The same with the routine that replaces it on a processor of the wide class.
#define VEXEL_WIDE_SLOT(suite, name, wide) \
  ::vexel::SlotEntry { kVexel##suite##Slot##name, "New" #name, "New" #wide, false }
// A set-up routine from a *_state.cpp file, compiled once with the frame.
#define VEXEL_SETUP_SLOT(suite, name) \
  ::vexel::SlotEntry { kVexel##suite##Slot##name, "New" #name, nullptr, true }

struct PatchedSuite {
  const char* installer;
  uint32_t code;
  int16_t version;
  void** GlobalData::*live;
  void** (*savedArea)(GlobalData&);
  int savedSlots;
  const SlotEntry* entries;
  int entryCount;
};

enum PatchedSuiteIndex {
  kBlendSuite,
  kCoreSuite,
  kFilterSuite,
  kMemorySuite,
  kPaintSuite,
  kResampleSuite,
  kSelectSuite,
  kPatchedSuiteCount
};

extern const PatchedSuite kPatchedSuites[kPatchedSuiteCount];

}  // namespace vexel
