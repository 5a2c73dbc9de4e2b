// The extension's global record and the host's division table.
//
// Written only while the initialise call runs; read by the installers and by
// kernels that call host routines through the live or saved suite tables.
#pragma once

#include <cstdint>

#include "vexel/vexel.h"

namespace vexel {

constexpr int kSavedBlendSlots = 283;
constexpr int kSavedCoreSlots = 15;
constexpr int kSavedFilterSlots = 187;
constexpr int kSavedMemorySlots = 138;
constexpr int kSavedPaintSlots = 94;
constexpr int kSavedResampleSlots = 47;
constexpr int kSavedSelectSlots = 121;

struct GlobalData {
  ExtensionRecord* extensionRecord;
  int32_t hostVersion;
  int32_t hostArchitecture;
  uint32_t cpuType;
  uint32_t hasAltiVec;
  void** blndSuite;
  void** convSuite;
  void** coreSuite;
  void** cursSuite;
  void** dispSuite;
  void** fileSuite;
  void** filtSuite;
  void** memoSuite;
  void** pntgSuite;
  void** pathSuite;
  void** prntSuite;
  void** rastSuite;
  void** rsmpSuite;
  void** seleSuite;
  void** videSuite;
  void** vmSuite;
  void* savedBlend[kSavedBlendSlots];
  void* savedCore[kSavedCoreSlots];
  void* savedFilter[kSavedFilterSlots];
  void* savedMemory[kSavedMemorySlots];
  void* savedPaint[kSavedPaintSlots];
  void* savedResample[kSavedResampleSlots];
  void* savedSelect[kSavedSelectSlots];
};

extern GlobalData theGlobalData;
extern const uint8_t* gDivTable;

// The wide class: 'cput' 313 or more, compared unsigned.
constexpr uint32_t kWideClassCpuType = 313;
inline bool IsWideClass() { return theGlobalData.cpuType >= kWideClassCpuType; }

// A routine pointer read from a suite table, typed as the caller's signature.
template <class Function>
inline Function* SuiteRoutine(void* const* table, int slot) {
  return reinterpret_cast<Function*>(table[slot]);
}

// Suite codes.
constexpr uint32_t FourChars(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
         uint32_t(uint8_t(code[3]));
}

}  // namespace vexel
