/*
 * Holds the constant data that says which routine name belongs in which slot of each patched host
 * suite. There is one table per suite, pairing slot numbers with a routine name and sometimes a
 * second name for the wide class. A master array then ties each table to the suite's code and
 * version, its table pointer in the global record and its save area. Code that walks the master
 * array reaches a table through a pointer and a count. Routines are named by string here, so they
 * are matched by lookup at run time, not by the linker.
 */
#include "frame/slots.h"

namespace vexel {

namespace {

// The number is an index into the host's own table, not a position here: these 46 entries reach up
// to slot 259. Entries rise by slot and none repeats, which makes a clash easy to spot when adding
// one. A misspelt name still compiles, but the lookup finds nothing and the host's routine stays
// in place. The initialisers stop at the third field, so oneForm is false throughout.
constexpr SlotEntry kBlendSlots[] = {
    {1, "NewAdjustOpacity", nullptr},
    {2, "NewBlendRect", nullptr},
    {3, "NewBlendConst", nullptr},
    {7, "NewDarkenOnly", nullptr},
    {8, "NewDarkenOnly2", nullptr},
    {10, "NewLightenOnly", nullptr},
    {11, "NewLightenOnly2", nullptr},
    {22, "NewMultiplyBlend", nullptr},
    {23, "NewMultiplyBlend2", nullptr},
    {24, "NewMultiplyRect", nullptr},
    {25, "NewScreenBlend", nullptr},
    {26, "NewScreenBlend2", nullptr},
    {27, "NewScreenRect", nullptr},
    {28, "NewMaximumRect", nullptr},
    {29, "NewMinimumRect", nullptr},
    {30, "NewThresholdBlend", nullptr},
    {31, "NewThresholdBlend2", nullptr},
    {40, "NewBlendFactor", nullptr},
    {41, "NewDifferenceRect", nullptr},
    {47, "NewOverlayBlend", nullptr},
    {48, "NewOverlayBlend2", nullptr},
    {49, "NewOverlayBlend3", nullptr},
    {50, "NewHardLightBlend", nullptr},
    {51, "NewHardLightBlend2", nullptr},
    {52, "NewHardLightBlend3", nullptr},
    {53, "NewCrossMasks", nullptr},
    {55, "NewMergeNormal", nullptr},
    {56, "NewMergeMultiply", nullptr},
    {57, "NewMergeScreen", nullptr},
    {58, "NewMergeOverlay", nullptr},
    {59, "NewMergeHardLight", nullptr},
    {65, "NewDeBlackMat", "NewDeBlackMat2"},
    {73, "NewReverseBlend", nullptr},
    {74, "NewApplyBlackMat", nullptr},
    {75, "NewApplyWhiteMat", nullptr},
    {76, "NewApplyGrayMat", nullptr},
    {96, "NewCrossMasksBehind", nullptr},
    {97, "NewCombineMasks", nullptr},
    {115, "NewOverlapRect", "NewOverlapRect2"},
    {140, "NewStandardBlend8Normal", nullptr},
    {194, "NewAdjustOpacityDeep", nullptr},
    {195, "NewMultiplyRectDeep", nullptr},
    {197, "NewMinimumRectDeep", nullptr},
    {236, "NewBlendRectDeep", nullptr},
    {246, "NewMaximumRectDeep", nullptr},
    {259, "NewScreenRectDeep", nullptr},
};

// A single entry is still kept as an array, so this suite goes through the same pointer and count
// as the larger ones.
constexpr SlotEntry kCoreSlots[] = {
    {3, "NewSetNoiseTable", nullptr},
};

// Slot 0 is a real slot here, so a zero slot number can't serve as an end marker and the length
// has to come from the entry count. The wide name is spelled out in full because it follows no
// fixed pattern: slot 8 adds a 2, while slot 50 ends in G5.
constexpr SlotEntry kFilterSlots[] = {
    {0, "NewSetFilterParameters", nullptr},
    {4, "NewSetFilterWorkBuffer", nullptr},
    {5, "NewBlurRect", nullptr},
    {6, "NewBlurMoreRect", nullptr},
    {7, "NewSharpenRect", nullptr},
    {8, "NewSharpenMoreRect", "NewSharpenMoreRect2"},
    {9, "NewSobelRect", nullptr},
    {20, "NewMinOrMaxOnce", "NewMinOrMaxOnce2"},
    {21, "NewMinOrMaxRect", "NewMinOrMaxRect2"},
    {22, "NewMedianRect", nullptr},
    {24, "NewWeightInfo", nullptr},
    {25, "NewSetWeights", nullptr},
    {26, "NewMaxWeightedGaussianRadius", nullptr},
    {27, "NewWeightedRow", nullptr},
    {28, "NewWeightedCol", nullptr},
    {29, "NewWeightedRect", nullptr},
    {31, "NewBoxRect", nullptr},
    {33, "NewBoxRow", nullptr},
    {34, "NewBoxCol", nullptr},
    {50, "NewAddNoiseRect", "NewAddNoiseRectG5"},
    {77, "NewBoxRectDeep", nullptr},
    {79, "NewBoxRowDeep", nullptr},
    {80, "NewBoxColDeep", nullptr},
    {107, "NewSampledBlurVMX", nullptr},
    {108, "NewSampledBlurDeepVMX", nullptr},
    {155, "NewBilateralRectFloat", nullptr},
    {156, "NewBilateralRectDeep", nullptr},
    {157, "NewBilateralRect", nullptr},
    {163, "NewSampledBlurFloatVMX", nullptr},
    {174, "NewSolvePDE1", nullptr},
};

// Nine of these entries carry a wide routine. The base name stays in the entry beside it because
// the wide one is installed second, over the same slot: on the wide class slot 1 receives
// NewMoveRect and then NewMoveRect2, elsewhere only the first.
constexpr SlotEntry kMemorySlots[] = {
    {1, "NewMoveRect", "NewMoveRect2"},
    {3, "NewSetBytes", "NewSetBytes2"},
    {4, "NewSetRect", "NewSetRect2"},
    {5, "NewSetLongs", "NewSetLongs2"},
    {7, "NewInvertBytes", nullptr},
    {8, "NewInvertRect", nullptr},
    {11, "NewStepMoveRect", "NewStepMoveRect2"},
    {16, "NewMapRect", nullptr},
    {18, "NewTestRect", "NewTestRect2"},
    {20, "NewConstRect", "NewConstRect2"},
    {40, "NewDownSample8", nullptr},
    {51, "NewInterleave3to4", nullptr},
    {52, "NewInterleave4to4", nullptr},
    {53, "NewDeInterleave4to3", nullptr},
    {54, "NewDeInterleave4to4", nullptr},
    {58, "NewSwab16", nullptr},
    {59, "NewSwab24", nullptr},
    {60, "NewSwab32", nullptr},
    {61, "NewMapRect8bit", nullptr},
    {62, "NewMapRect16bit", nullptr},
    {64, "NewInvertDeepRect", nullptr},
    {65, "NewSetShorts", "NewSetShorts2"},
    {83, "NewConstRect16", nullptr},
    {102, "NewTestRectDeep", nullptr},
    {136, "NewSet32Bit1", "NewSet32Bit2"},
};

// Two entries share each line, and slots rise across the line before going down. Only slot 39 has
// a wide routine.
constexpr SlotEntry kPaintSlots[] = {
    {1, "NewDefineTips", nullptr},           {4, "NewBrushTip", nullptr},
    {5, "NewMaxBrushTip", nullptr},          {7, "NewPencilTip", nullptr},
    {9, "NewMaxPencilTip", nullptr},         {10, "NewAirbrushTip", nullptr},
    {13, "NewScaleStampTip", nullptr},       {17, "NewStampTip", nullptr},
    {18, "NewBlendTips", nullptr},           {24, "NewPencil3Tips", nullptr},
    {25, "NewPencil4Tips", nullptr},         {26, "NewBrush3Tips", nullptr},
    {27, "NewBrush4Tips", nullptr},          {28, "NewAirbrush3Tips", nullptr},
    {29, "NewAirbrush4Tips", nullptr},       {34, "NewStamp3Tips", nullptr},
    {35, "NewStamp4Tips", nullptr},          {36, "NewScaleStamp3Tips", nullptr},
    {37, "NewScaleStamp4Tips", nullptr},     {38, "NewCrossBrush", nullptr},
    {39, "NewScaleBrush", "NewScaleBrush2"}, {56, "NewBrushTip16M16", nullptr},
    {57, "NewBrush3Tips16M16", nullptr},     {58, "NewBrush4Tips16M16", nullptr},
    {59, "NewPencilTip16M16", nullptr},      {60, "NewPencil3Tips16M16", nullptr},
    {61, "NewPencil4Tips16M16", nullptr},    {62, "NewAirbrushTip16M16", nullptr},
    {63, "NewAirbrush3Tips16M16", nullptr},  {64, "NewAirbrush4Tips16M16", nullptr},
    {76, "NewScaleBrush16", nullptr},        {82, "NewMaxBrushTip16M16", nullptr},
    {83, "NewMaxPencilTip16M16", nullptr},
};

// No entry names a wide routine, so the wide class gets the same names as other processors.
constexpr SlotEntry kResampleSlots[] = {
    {3, "NewDecimateV", nullptr},
    {4, "NewSetResample", nullptr},
    {5, "NewResampleH", nullptr},
    {6, "NewResampleV", nullptr},
    {7, "NewSkewRect", nullptr},
    {11, "NewInterpolate1DNoPin", nullptr},
    {12, "NewInterpolate2DNoPin", nullptr},
    {14, "NewResampleHDeep", nullptr},
    {15, "NewResampleVDeep", nullptr},
    {19, "NewInterpolate1DMulti", nullptr},
    {20, "NewInterpolate2DMulti", nullptr},
};

// Three entries spread over slots 35 to 72; the slots between them are not listed, so this table
// asks for no change to them.
constexpr SlotEntry kSelectSlots[] = {
    {35, "NewDefringeRect", nullptr},
    {71, "NewDetectColorTransparency", nullptr},
    {72, "NewDetectGrayTransparency", nullptr},
};

// Takes the table by reference to an array, so the compiler deduces N from its type: kSelectSlots
// gives 3. Passing a plain pointer fails to compile instead of yielding a wrong count.
template <size_t N>
constexpr int countOf(const SlotEntry (&)[N]) {
  // The cast matches the int field entryCount; without it, the braces below would have to narrow a
  // size_t.
  return static_cast<int>(N);
}

}  // namespace

// The order must follow PatchedSuiteIndex, since kPatchedSuites[kFilterSuite] is plain indexing
// and a swapped pair would still compile. Codes and versions must also agree with kHostSuites, for
// example version 5 for filt in both. The live table is a pointer to member and the save area a
// captureless lambda, so both are resolved against whichever GlobalData the caller supplies. The
// entry pointers refer to static tables and stay valid for the whole run.
const PatchedSuite kPatchedSuites[kPatchedSuiteCount] = {
    {"DoBlendPatches", FourChars("blnd"), 3, &GlobalData::blndSuite, [](GlobalData& g) { return g.savedBlend; },
     kSavedBlendSlots, kBlendSlots, countOf(kBlendSlots)},
    {"DoCorePatches", FourChars("core"), 2, &GlobalData::coreSuite, [](GlobalData& g) { return g.savedCore; },
     kSavedCoreSlots, kCoreSlots, countOf(kCoreSlots)},
    {"DoFilterPatches", FourChars("filt"), 5, &GlobalData::filtSuite, [](GlobalData& g) { return g.savedFilter; },
     kSavedFilterSlots, kFilterSlots, countOf(kFilterSlots)},
    {"DoMemoryPatches", FourChars("memo"), 3, &GlobalData::memoSuite, [](GlobalData& g) { return g.savedMemory; },
     kSavedMemorySlots, kMemorySlots, countOf(kMemorySlots)},
    {"DoPaintPatches", FourChars("pntg"), 8, &GlobalData::pntgSuite, [](GlobalData& g) { return g.savedPaint; },
     kSavedPaintSlots, kPaintSlots, countOf(kPaintSlots)},
    {"DoResamplePatches", FourChars("rsmp"), 3, &GlobalData::rsmpSuite, [](GlobalData& g) { return g.savedResample; },
     kSavedResampleSlots, kResampleSlots, countOf(kResampleSlots)},
    {"DoSelectPatches", FourChars("sele"), 4, &GlobalData::seleSuite, [](GlobalData& g) { return g.savedSelect; },
     kSavedSelectSlots, kSelectSlots, countOf(kSelectSlots)},
};

}  // namespace vexel
