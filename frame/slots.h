// The slot tables of the seven suites the extension patches, as data.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/globals.h"

namespace vexel {

struct SlotEntry {
  int16_t slot;
  const char* routine;      // installed on every processor
  const char* wideRoutine;  // installed after it on the wide class, or null
};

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
