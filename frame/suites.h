// The host suites the frame looks up: codes, versions and where the global
// record keeps each table. The frame, the host stand-in, the `vexel` command
// and the tests all take them from here.
#pragma once

#include <cstdint>

#include "frame/globals.h"

namespace vexel {

// The seven suites the extension patches; their slot numbers are in vexel.h.
inline constexpr uint32_t kBlend = kVexelSuiteBlend;
inline constexpr uint32_t kCore = kVexelSuiteCore;
inline constexpr uint32_t kFilter = kVexelSuiteFilter;
inline constexpr uint32_t kMemory = kVexelSuiteMemory;
inline constexpr uint32_t kPaint = kVexelSuitePaint;
inline constexpr uint32_t kResample = kVexelSuiteResample;
inline constexpr uint32_t kSelect = kVexelSuiteSelect;
// The nine it only records, named by their codes.
inline constexpr uint32_t kConv = FourChars("conv");
inline constexpr uint32_t kCurs = FourChars("curs");
inline constexpr uint32_t kDisp = FourChars("disp");
inline constexpr uint32_t kFile = FourChars("file");
inline constexpr uint32_t kPath = FourChars("path");
inline constexpr uint32_t kPrnt = FourChars("prnt");
inline constexpr uint32_t kRast = FourChars("rast");
inline constexpr uint32_t kVide = FourChars("vide");
inline constexpr uint32_t kVm = FourChars("vm  ");

struct HostSuite {
  uint32_t code;
  int16_t version;
  void** GlobalData::*field;
};

// In the order the frame looks them up (see LoadBottlenecks).
inline constexpr HostSuite kHostSuites[] = {
    {kCore, 2, &GlobalData::coreSuite},     {kBlend, 3, &GlobalData::blndSuite},  {kConv, 11, &GlobalData::convSuite},
    {kCurs, 1, &GlobalData::cursSuite},     {kDisp, 3, &GlobalData::dispSuite},   {kFile, 4, &GlobalData::fileSuite},
    {kFilter, 5, &GlobalData::filtSuite},   {kMemory, 3, &GlobalData::memoSuite}, {kPaint, 8, &GlobalData::pntgSuite},
    {kPath, 12, &GlobalData::pathSuite},    {kPrnt, 1, &GlobalData::prntSuite},   {kRast, 3, &GlobalData::rastSuite},
    {kResample, 3, &GlobalData::rsmpSuite}, {kSelect, 4, &GlobalData::seleSuite}, {kVide, 1, &GlobalData::videSuite},
    {kVm, 5, &GlobalData::vmSuite},
};
inline constexpr int kHostSuiteCount = static_cast<int>(sizeof kHostSuites / sizeof kHostSuites[0]);

// The version the frame asks for, or -1 for a code it does not look up.
constexpr int16_t SuiteVersion(uint32_t code) {
  for (const HostSuite& suite : kHostSuites)
    if (suite.code == code) return suite.version;
  return -1;
}

// Where the global record keeps the table of a suite it looks up.
constexpr void** GlobalData::*SuiteField(uint32_t code) {
  for (const HostSuite& suite : kHostSuites)
    if (suite.code == code) return suite.field;
  return nullptr;
}

}  // namespace vexel
