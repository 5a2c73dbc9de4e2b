/* vexel: the binary interface between a host and the vexel bundle.
 *
 * A host loads build/vexel.so, finds `main` and calls it with selector 1 and
 * its ExtensionRecord; the bundle then writes its routines into the host's
 * suite tables. This header is plain C so that any host can include it. */
#ifndef VEXEL_VEXEL_H
#define VEXEL_VEXEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Four-character codes: first character in the most significant byte. */
#define VEXEL_FOUR_CHARS(a, b, c, d) \
  (((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d))

/* Entry selectors. */
enum { kVexelSelectorAbout = 0, kVexelSelectorInitialize = 1, kVexelSelectorTerminate = 2 };

/* Result codes written by `main`. */
enum {
  /* The codes reach the host through the int16_t that main's last parameter points at, since main
     returns void. A new code therefore has to fit -32768 to 32767; the lowest here, -30905, does. */
  kVexelNoError = 0,
  kVexelNoVectorUnit = 42,
  kVexelSuiteMissing = -30905,
  /* Two causes share this one value, so a host that reads -1 cannot tell from the code alone which
     of them happened. */
  kVexelPaintMissingOrInstallerStopped = -1,
  kVexelPropertyQueryFailed = -30901,
  kVexelDialogSuiteUnavailable = -30900
};

/* One suite as the host offers it. The layout is part of the binary interface: with 8-byte
   pointers the first three fields fill exactly 8 bytes, suite lands at offset 8 without padding
   and an entry takes 16 bytes. Reordering or widening a field breaks a host and a bundle built
   apart from each other. */
typedef struct SuiteEntry {
  uint32_t code;
  int16_t version;
  uint16_t suiteLevel;
  /* Points at the host's live table, where suite[n] is slot n, because the bundle replaces
     routines by writing through it. No length goes with it, so the table has to reach the highest
     slot used: the blend suite goes up to slot 259 and needs at least 260 pointers. */
  void** suite;
} SuiteEntry;

/* A variable-length record: the declared array of one entry is the start of suiteCount entries
   laid end to end. Its size is sizeof(ExtensionRecord) + (suiteCount - 1) * sizeof(SuiteEntry).
   For the seven suites named below and 8-byte pointers that is 24 + 6 * 16 = 120 bytes. Copying
   the struct by assignment takes the first entry alone. */
typedef struct ExtensionRecord {
  uint32_t reserved;
  int32_t suiteCount;
  SuiteEntry suites[1]; /* suiteCount entries */
} ExtensionRecord;

/* main takes its record as void*, so the selector decides which struct it is read as, and passing
   the wrong one is not caught when compiling. basicSuite is a slot table like those of the other
   suites; slots 0 and 1 have the types VexelAcquireSuite and VexelReleaseSuite from dialog.h,
   which look a suite up by name and version. */
typedef struct AboutRecord {
  intptr_t reserved;
  void** basicSuite;
} AboutRecord;

/* All arguments of blend slot 140 in one record, passed by pointer. With 8-byte pointers there is
   padding after cols and after srcValue, so dst sits at offset 40 and the record takes 80 bytes.
   Both sides must agree on this, so fields may not be moved or inserted. */
typedef struct Blend8Parameters {
  int32_t reserved, rows, cols;
  const uint8_t* src;
  /* Each plane has a column step beside its row step, so one channel of interleaved pixels can be
     walked without copying it out. With 1000 bytes a row and a column step of 4, row 2, column 3
     is at byte 2 * 1000 + 3 * 4 = 2012. */
  int32_t srcRowBytes, srcColBytes;
  uint8_t srcValue;
  uint8_t* dst;
  int32_t dstRowBytes, dstColBytes;
  const uint8_t* mask;
  int32_t maskRowBytes, maskColBytes;
  uint8_t opacity;
} Blend8Parameters;

/* Describes source and destination alike in VexelDownSample8Routine. data points to const bytes in
   both roles, so a routine that fills the destination has to cast the const away. */
typedef struct Pixel8DataDesc {
  const uint8_t* data;
  /* Each count is followed by its own step, unlike the routines below, which take rows and cols
     together and the strides after them. A positional initialiser written in that other order
     still compiles, since all four are int32_t. */
  int32_t rows, rowBytes, cols, colBytes;
} Pixel8DataDesc;
/* Just a second name for the same struct: it adds no constness, and pointers to the two are
   interchangeable. */
typedef Pixel8DataDesc ConstPixel8DataDesc;

/* Reaches the sampled blur routines through filter parameter 3, an intptr_t, and not through their
   own arguments. The record and the arrays it points at therefore have to stay alive and unchanged
   from the set-up call until the last blur that uses them has returned. */
typedef struct SampledBlurMask {
  int32_t rows, cols, weightStride;
  const uint8_t* weights;
  /* 32 bits wide while the weights are bytes: 16843009 weights of 255 add up to exactly
     4294967295, the most it can hold, far beyond any practical mask. */
  uint32_t weightTotal;
  const int32_t* spans;
  const int16_t* changes;
} SampledBlurMask;

/* The bundle's three exports. */
typedef void (*VexelMainFunction)(int16_t selector, void* record, void* data, int16_t* result);
/* Both Gestalt exports return their int16_t result directly, whereas main writes its result
   through a pointer. The selector is a four-character code such as those defined below. */
typedef int16_t (*VexelReplaceGestaltValueFunction)(uint32_t selector, int32_t value);
typedef int16_t (*VexelDeleteGestaltValueFunction)(uint32_t selector);

/* Processor query selectors answered by the bundle's Gestalt. */
#define kVexelGestaltFeatures VEXEL_FOUR_CHARS('p', 'p', 'c', 'f') /* bit 0x10: vector unit */
/* The feature answer above is a set of bits and has to be tested with & 0x10, while this answer
   and the next are plain numbers to be compared whole. */
#define kVexelGestaltCpuType VEXEL_FOUR_CHARS('c', 'p', 'u', 't')  /* 313 wide class, else 312 */
#define kVexelGestaltSimd VEXEL_FOUR_CHARS('s', 'i', 'm', 'd')     /* 0 scalar, 1 128-bit, 2 256-bit */

/* ---- Suites the bundle patches, and their slots.
 *
 * A suite table is an array of routine pointers; slot n is entry n. The
 * typedefs give each slot's routine type (the host's own routine of a slot
 * and the bundle's replacement share it). Planes follow one shape: plane
 * pointers (sources, destination, mask), rows, cols, one stride in bytes per
 * plane, then trailing scalars. 16-bit samples are native uint16_t values in
 * 0..32768; `cols` counts samples, strides stay in bytes. */

#define kVexelSuiteBlend VEXEL_FOUR_CHARS('b', 'l', 'n', 'd')
/* The macro builds the number by shifts, so 'core' is 0x636F7265 on machines of either byte order.
   A multi-character literal has an implementation-defined value and could differ between the
   compilers of host and bundle. */
#define kVexelSuiteCore VEXEL_FOUR_CHARS('c', 'o', 'r', 'e')
#define kVexelSuiteFilter VEXEL_FOUR_CHARS('f', 'i', 'l', 't')
#define kVexelSuiteMemory VEXEL_FOUR_CHARS('m', 'e', 'm', 'o')
#define kVexelSuitePaint VEXEL_FOUR_CHARS('p', 'n', 't', 'g')
#define kVexelSuiteResample VEXEL_FOUR_CHARS('r', 's', 'm', 'p')
#define kVexelSuiteSelect VEXEL_FOUR_CHARS('s', 'e', 'l', 'e')

/* Shapes shared by many slots. */
typedef void (*VexelMaskedRoutine)(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                                   int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes);
/* The source plane and its stride give way to one value placed first, so the argument list differs
   from VexelMaskedRoutine's. Slots are stored as void*, which hides such differences: a routine
   called through the wrong typedef is undefined behaviour, and no compiler warns of it. */
typedef void (*VexelMaskedConstRoutine)(int16_t value, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                                        int32_t dstRowBytes, int32_t maskRowBytes);
/* rows and cols apply to both planes, while each plane keeps its own stride, so a packed plane can
   be read into a padded one. The stride may exceed cols; the bytes between the two belong to no
   sample. */
typedef void (*VexelRectRoutine)(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                                 int32_t dstRowBytes);
/* What the last byte means depends on the slot: in BlendFactor it is the weight the destination
   keeps, in the merge slots that share this type an opacity. Code written for one use cannot be
   taken over to the other unchanged. */
typedef void (*VexelRectOpacityRoutine)(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                                        int32_t srcRowBytes, int32_t dstRowBytes, uint8_t opacity);
/* The strides are in bytes although the pointers step by two. For packed rows of 1000 samples the
   stride is 2000; adding 2000 to a uint16_t pointer would move 4000 bytes and skip a row, so the
   pointer has to be cast to bytes before the stride is added. */
typedef void (*VexelRect16Routine)(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                                   int32_t dstRowBytes);
/* The slot decides what size is: BoxRect takes a radius, BoxRow and BoxCol the full window. For
   the same blur, radius 2 in the first corresponds to 2 * 2 + 1 = 5 in the other two. */
typedef void (*VexelRectSizeRoutine)(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                                     int32_t dstRowBytes, int32_t size);
typedef void (*VexelRect16SizeRoutine)(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols,
                                       int32_t srcRowBytes, int32_t dstRowBytes, int32_t size);
/* Here a sample is four bytes, so a packed row of 1000 samples has a stride of 4000. The range of
   0 to 32768 given above concerns the 16-bit routines, not these. */
typedef void (*VexelRectFloatRoutine)(const float* src, float* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                                      int32_t dstRowBytes);

/* -- blend suite ('blnd', version 3) */
typedef void (*VexelAdjustOpacityRoutine)(uint8_t* dst, int32_t rows, int32_t cols, int32_t dstRowBytes,
                                          int16_t opacity);
/* Plain aliases: the compiler sees no difference between a blend routine and any other masked one,
   so it will not notice when one is written into the other's slot. */
typedef VexelMaskedRoutine VexelBlendRectRoutine;
typedef VexelMaskedConstRoutine VexelBlendConstRoutine;
typedef VexelRectOpacityRoutine VexelBlendFactorRoutine; /* trailing byte: the weight the destination keeps */
/* Takes a mask as well as an opacity. Of the merge slots just MergeNormal has this type; multiply,
   screen, overlay and hard light use VexelRectOpacityRoutine and have no mask argument. */
typedef void (*VexelMergeRoutine)(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                                  int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes, uint8_t opacity);
typedef void (*VexelStandardBlend8NormalRoutine)(const Blend8Parameters* params);
/* Neither plane is const: the routine may write to both, so a caller that still needs one of the
   masks as it was has to keep a copy. CombineMasks and OverlapRect, by contrast, read two const
   planes and write to a third. */
typedef void (*VexelCrossMasksRoutine)(uint8_t* a, uint8_t* b, int32_t rows, int32_t cols, int32_t aRowBytes,
                                       int32_t bRowBytes);
/* The three flags come last and are separate bytes, one for each input and one for the result, so
   one slot serves eight combinations. They are adjacent and of one type, so an exchanged pair
   compiles without complaint. */
typedef void (*VexelCombineMasksRoutine)(const uint8_t* a, const uint8_t* b, uint8_t* dst, int32_t rows, int32_t cols,
                                         int32_t aRowBytes, int32_t bRowBytes, int32_t dstRowBytes, uint8_t invertA,
                                         uint8_t invertB, uint8_t invertResult);
typedef void (*VexelOverlapRectRoutine)(const uint8_t* a, const uint8_t* b, uint8_t* dst, int32_t rows, int32_t cols,
                                        int32_t aRowBytes, int32_t bRowBytes, int32_t dstRowBytes);
/* Unsigned, where the 8-bit version takes int16_t: 16-bit samples run to 32768, one more than an
   int16_t can hold, so full opacity would turn negative in the signed type. */
typedef void (*VexelAdjustOpacityDeepRoutine)(uint16_t* dst, int32_t rows, int32_t cols, int32_t dstRowBytes,
                                              uint16_t opacity);
/* The mask is 16-bit like the two images, so an 8-bit mask has to be widened to 0..32768 first.
   maskRowBytes still counts bytes, at least 2 * cols. */
typedef void (*VexelBlendRectDeepRoutine)(const uint16_t* src, uint16_t* dst, const uint16_t* mask, int32_t rows,
                                          int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes);

/* The numbers are positions in the host's table and so fixed by the interface; the gaps are slots
   not named here. Where a constant-source version exists, it directly follows its masked one: 2
   and 3, 22 and 23, 50 and 51. The typedef named beside each slot is the one its pointer has to be
   cast to. */
enum {
  kVexelBlendSlotAdjustOpacity = 1,          /* VexelAdjustOpacityRoutine */
  kVexelBlendSlotBlendRect = 2,              /* VexelMaskedRoutine */
  kVexelBlendSlotBlendConst = 3,             /* VexelMaskedConstRoutine */
  kVexelBlendSlotDarkenOnly = 7,             /* VexelMaskedRoutine */
  kVexelBlendSlotDarkenOnly2 = 8,            /* VexelMaskedConstRoutine */
  kVexelBlendSlotLightenOnly = 10,           /* VexelMaskedRoutine */
  kVexelBlendSlotLightenOnly2 = 11,          /* VexelMaskedConstRoutine */
  kVexelBlendSlotMultiplyBlend = 22,         /* VexelMaskedRoutine */
  kVexelBlendSlotMultiplyBlend2 = 23,        /* VexelMaskedConstRoutine */
  kVexelBlendSlotMultiplyRect = 24,          /* VexelRectRoutine */
  kVexelBlendSlotScreenBlend = 25,           /* VexelMaskedRoutine */
  kVexelBlendSlotScreenBlend2 = 26,          /* VexelMaskedConstRoutine */
  kVexelBlendSlotScreenRect = 27,            /* VexelRectRoutine */
  kVexelBlendSlotMaximumRect = 28,           /* VexelRectRoutine */
  kVexelBlendSlotMinimumRect = 29,           /* VexelRectRoutine */
  kVexelBlendSlotThresholdBlend = 30,        /* VexelMaskedRoutine */
  kVexelBlendSlotThresholdBlend2 = 31,       /* VexelMaskedConstRoutine */
  kVexelBlendSlotBlendFactor = 40,           /* VexelBlendFactorRoutine */
  kVexelBlendSlotDifferenceRect = 41,        /* VexelRectRoutine */
  kVexelBlendSlotOverlayBlend = 47,          /* VexelMaskedRoutine */
  kVexelBlendSlotOverlayBlend2 = 48,         /* VexelMaskedConstRoutine */
  kVexelBlendSlotOverlayBlend3 = 49,         /* VexelRectRoutine */
  kVexelBlendSlotHardLightBlend = 50,        /* VexelMaskedRoutine */
  kVexelBlendSlotHardLightBlend2 = 51,       /* VexelMaskedConstRoutine */
  kVexelBlendSlotHardLightBlend3 = 52,       /* VexelRectRoutine */
  kVexelBlendSlotCrossMasks = 53,            /* VexelCrossMasksRoutine */
  kVexelBlendSlotMergeNormal = 55,           /* VexelMergeRoutine */
  kVexelBlendSlotMergeMultiply = 56,         /* VexelRectOpacityRoutine */
  kVexelBlendSlotMergeScreen = 57,           /* VexelRectOpacityRoutine */
  kVexelBlendSlotMergeOverlay = 58,          /* VexelRectOpacityRoutine */
  kVexelBlendSlotMergeHardLight = 59,        /* VexelRectOpacityRoutine */
  kVexelBlendSlotDeBlackMat = 65,            /* VexelMaskedRoutine */
  kVexelBlendSlotReverseBlend = 73,          /* VexelMaskedRoutine */
  kVexelBlendSlotApplyBlackMat = 74,         /* VexelMaskedRoutine */
  kVexelBlendSlotApplyWhiteMat = 75,         /* VexelMaskedRoutine */
  kVexelBlendSlotApplyGrayMat = 76,          /* VexelMaskedRoutine */
  kVexelBlendSlotCrossMasksBehind = 96,      /* VexelCrossMasksRoutine */
  kVexelBlendSlotCombineMasks = 97,          /* VexelCombineMasksRoutine */
  kVexelBlendSlotOverlapRect = 115,          /* VexelOverlapRectRoutine */
  kVexelBlendSlotStandardBlend8Normal = 140, /* VexelStandardBlend8NormalRoutine */
  /* The 16-bit slots follow no fixed distance from their 8-bit ones: MultiplyRect goes from 24 to
     195, MinimumRect from 29 to 197, ScreenRect from 27 to 259. They have to be looked up here,
     not computed. */
  kVexelBlendSlotAdjustOpacityDeep = 194,    /* VexelAdjustOpacityDeepRoutine */
  kVexelBlendSlotMultiplyRectDeep = 195,     /* VexelRect16Routine */
  kVexelBlendSlotMinimumRectDeep = 197,      /* VexelRect16Routine */
  kVexelBlendSlotBlendRectDeep = 236,        /* VexelBlendRectDeepRoutine */
  kVexelBlendSlotMaximumRectDeep = 246,      /* VexelRect16Routine */
  kVexelBlendSlotScreenRectDeep = 259        /* VexelRect16Routine */
};

/* -- core suite ('core', version 2): the slots the bundle calls or patches */
typedef void (*VexelIdleRoutine)(void);
/* The result comes back in two parts, a byte returned and a value written through answer. Since
   answer is an intptr_t, it has room for a pointer as well as a number. */
typedef uint8_t (*VexelPropertyQueryRoutine)(uint32_t signature, uint32_t key, intptr_t* answer);
typedef uint8_t (*VexelGateRoutine)(void);
typedef int32_t (*VexelSetNoiseTableRoutine)(const uint8_t* table, int32_t length, int32_t wrap);
enum {
  /* Being called per row puts the host's routine inside the filter's loop: a pass over 4000 rows
     calls it about 4000 times, so slow work here slows the filter itself. */
  kVexelCoreSlotIdle = 1,          /* VexelIdleRoutine: called once per row by long filters */
  kVexelCoreSlotSetNoiseTable = 3, /* VexelSetNoiseTableRoutine */
  kVexelCoreSlotPropertyQuery = 5, /* VexelPropertyQueryRoutine */
  kVexelCoreSlotGate = 11          /* VexelGateRoutine */
};

/* -- filter suite ('filt', version 5) */
typedef int32_t (*VexelSetFilterParametersRoutine)(uint8_t unused, intptr_t parameter1, int32_t parameter2,
                                                   intptr_t parameter3);
/* No size goes with the buffer, so the caller has to make it large enough for the filter that will
   use it and keep it alive until that filter returns. WeightedRect takes its space from index 0,
   which must be set before it is called. */
typedef int32_t (*VexelSetFilterWorkBufferRoutine)(uint8_t unused, int16_t index, uint8_t* buffer);
/* Gives both answers through pointers: how many weights the routines accept and which sum stands
   for a gain of one. Weights have to be scaled to that sum before SetWeights; a set that adds up
   to 128 where unity is 256 would halve the brightness. */
typedef void (*VexelWeightInfoRoutine)(int16_t* maxWeights, int32_t* unity);
/* The number of weights is not passed; radius stands for it. It should be checked against slot 26
   first, since a radius of 50, the largest `vexel run` offers, already means 2 * 50 + 1 = 101
   weights. */
typedef int32_t (*VexelSetWeightsRoutine)(const int32_t* weights, int32_t radius);
typedef int32_t (*VexelMaxWeightedGaussianRadiusRoutine)(void);
/* No argument says whether the minimum or the maximum is wanted, so that choice has to be in place
   before the call. scratch comes without a size, so providing enough of it is up to the caller. */
typedef void (*VexelMinOrMaxOnceRoutine)(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int32_t rows, int32_t cols,
                                         int32_t srcRowBytes, int32_t dstRowBytes, uint8_t connect8);
/* Noise is int16_t because an amount of up to 255 gives values from -255 to 255, which no 8-bit
   type can hold. The offsets are uint16_t, so a row can start at most 65535 entries on from its
   base. */
typedef void (*VexelAddNoiseRectRoutine)(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                                         int32_t srcRowBytes, int32_t dstRowBytes, const int16_t* noise,
                                         const uint16_t* rowOffsets, int32_t firstRowOffset, int32_t noiseStart);
/* A single rowStride serves the buffers and the four coefficient planes, so they must share one
   row layout. bufferIndex is a pointer, which lets the routine hand a buffer number back to the
   caller. */
typedef void (*VexelSolvePDE1Routine)(float* const* buffers, const float* F, const float* Kv, const float* Kh,
                                      const float* Kx, int32_t rows, int32_t cols, int32_t rowStride,
                                      int32_t iterations, double dt, double lambda, int32_t* bufferIndex);
/* Many of these routines have a plain rectangle signature and take their settings from state left
   by slots 0, 4 and 25, so set-up and filter calls form one sequence that no other filter may
   interrupt. The parameters are shared: parameter 1 is a radius for MedianRect but a table's
   address for SobelRect, so running Sobel after a median's set-up would use a small number as a
   pointer. */
enum {
  kVexelFilterSlotSetFilterParameters = 0,        /* VexelSetFilterParametersRoutine */
  kVexelFilterSlotSetFilterWorkBuffer = 4,        /* VexelSetFilterWorkBufferRoutine */
  /* Each output pixel also needs its neighbours, so a result of 100 by 50 pixels needs 102 by 52
     readable source samples. Without the border, the outer rows and columns would be computed from
     memory outside the image. */
  kVexelFilterSlotBlurRect = 5,                   /* VexelRectRoutine, source with a 1-pixel border */
  kVexelFilterSlotBlurMoreRect = 6,               /* VexelRectRoutine */
  kVexelFilterSlotSharpenRect = 7,                /* VexelRectRoutine */
  kVexelFilterSlotSharpenMoreRect = 8,            /* VexelRectRoutine */
  /* The table's address travels as an integer in parameter 1 and nothing shows that its bytes are
     copied, so it should stay valid until the Sobel call is over. */
  kVexelFilterSlotSobelRect = 9,                  /* VexelRectRoutine; parameter 1: a 256-byte table */
  kVexelFilterSlotMinOrMaxOnce = 20,              /* VexelMinOrMaxOnceRoutine */
  kVexelFilterSlotMinOrMaxRect = 21,              /* VexelRectRoutine; parameters: max, alternate, radius */
  kVexelFilterSlotMedianRect = 22,                /* VexelRectRoutine; parameter 1: radius */
  kVexelFilterSlotWeightInfo = 24,                /* VexelWeightInfoRoutine */
  kVexelFilterSlotSetWeights = 25,                /* VexelSetWeightsRoutine */
  kVexelFilterSlotMaxWeightedGaussianRadius = 26, /* VexelMaxWeightedGaussianRadiusRoutine */
  kVexelFilterSlotWeightedRow = 27,               /* VexelRectRoutine */
  kVexelFilterSlotWeightedCol = 28,               /* VexelRectRoutine */
  /* Reads the weights from the set-up state, as WeightedRow and WeightedCol do, so SetWeights has
     to come first; on top of that it needs the work buffer. */
  kVexelFilterSlotWeightedRect = 29,              /* VexelRectRoutine; work buffer 0 */
  kVexelFilterSlotBoxRect = 31,                   /* VexelRectSizeRoutine: radius */
  kVexelFilterSlotBoxRow = 33,                    /* VexelRectSizeRoutine: window width */
  kVexelFilterSlotBoxCol = 34,                    /* VexelRectSizeRoutine: window height */
  kVexelFilterSlotAddNoiseRect = 50,              /* VexelAddNoiseRectRoutine */
  kVexelFilterSlotBoxRectDeep = 77,               /* VexelRect16SizeRoutine: radius */
  kVexelFilterSlotBoxRowDeep = 79,                /* VexelRect16SizeRoutine */
  kVexelFilterSlotBoxColDeep = 80,                /* VexelRect16SizeRoutine */
  kVexelFilterSlotSampledBlurVMX = 107,           /* VexelRectRoutine; parameter 3: SampledBlurMask* */
  kVexelFilterSlotSampledBlurDeepVMX = 108,       /* VexelRect16Routine */
  /* Takes radius and spread alone, while the 8-bit and 16-bit versions below also expect a float
     table as parameter 3. Changing from this slot to one of those needs a new set-up call. */
  kVexelFilterSlotBilateralRectFloat = 155,       /* VexelRectFloatRoutine; parameters: radius, spread */
  kVexelFilterSlotBilateralRectDeep = 156,        /* VexelRect16Routine; parameters: radius, spread, float table */
  kVexelFilterSlotBilateralRect = 157,            /* VexelRectRoutine; parameters: radius, spread, float table */
  kVexelFilterSlotSampledBlurFloatVMX = 163,      /* VexelRectFloatRoutine */
  kVexelFilterSlotSolvePDE1 = 174                 /* VexelSolvePDE1Routine */
};

/* -- memory suite ('memo', version 3) */
typedef void (*VexelBlockMoveRoutine)(const void* src, void* dst, int32_t count);
typedef void (*VexelSetBytesRoutine)(uint8_t* dst, int32_t count, uint8_t value);
typedef void (*VexelSetRectRoutine)(uint8_t* dst, int32_t rows, int32_t cols, int32_t rowBytes, uint8_t value);
typedef void (*VexelSetLongsRoutine)(uint8_t* dst, int32_t count, uint8_t a, uint8_t b, uint8_t c, uint8_t d);
typedef void (*VexelInvertBytesRoutine)(const uint8_t* src, uint8_t* dst, int32_t count);
/* Separate column steps let one routine move between planar and interleaved layouts. With a source
   step of 1 and a destination step of 3, samples 0, 1, 2 of a plane go to bytes 0, 3, 6, which
   fills one channel of RGB. */
typedef void (*VexelStepMoveRectRoutine)(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                                         int32_t srcRowStep, int32_t dstRowStep, int32_t srcColStep,
                                         int32_t dstColStep);
/* No table length is passed: a source byte can be 0 to 255, so the table has to have 256 entries
   even if the image uses few levels. */
typedef void (*VexelMapRectRoutine)(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                                    int32_t dstRowBytes, const uint8_t* table);
/* One entry per 8 levels over 0..32768 gives 32768 / 8 = 4096 steps, and one more entry for the
   end point. Input 32768 lands on entry 4096, the last one; input 20 lies between entry 2, for 16,
   and entry 3, for 24. A table of 4096 entries would be read past its end at full white. */
typedef void (*VexelMapRect16Routine)(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols,
                                      int32_t srcRowBytes, int32_t dstRowBytes, const uint16_t* table);
typedef uint8_t (*VexelTestRectRoutine)(const uint8_t* src, int32_t rows, int32_t cols, int32_t rowBytes,
                                        uint8_t value);
/* The return type is wider than a sample, so it has room for an answer outside 0..255, and storing
   it in a uint8_t would lose that. The 16-bit version returns int32_t in the same way. */
typedef int32_t (*VexelConstRectRoutine)(const uint8_t* src, int32_t rows, int32_t cols, int32_t rowBytes);
typedef void (*VexelDownSample8Routine)(const Pixel8DataDesc* src, const Pixel8DataDesc* dst, int32_t rowPhase,
                                        int32_t colPhase);
/* The planes share one stride and the pixels take four bytes each, so pixelRowBytes must be at
   least 4 * cols. Nothing is passed for the fourth byte. Counts and strides are unsigned here, so
   the negative stride of an image stored bottom up cannot be expressed. */
typedef void (*VexelInterleave3to4Routine)(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, void* pixels,
                                           uint32_t rows, uint32_t cols, uint32_t planeRowBytes,
                                           uint32_t pixelRowBytes);
typedef void (*VexelInterleave4to4Routine)(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3,
                                           void* pixels, uint32_t rows, uint32_t cols, uint32_t planeRowBytes,
                                           uint32_t pixelRowBytes);
/* The last two arguments are the other way round than in the interleave routines: pixelRowBytes
   comes first, planeRowBytes second. Both are uint32_t, so a call copied from there compiles and
   then walks both images with the wrong stride. */
typedef void (*VexelDeInterleave4to3Routine)(const void* pixels, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint32_t rows,
                                             uint32_t cols, uint32_t pixelRowBytes, uint32_t planeRowBytes);
typedef void (*VexelDeInterleave4to4Routine)(const void* pixels, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint8_t* p3,
                                             uint32_t rows, uint32_t cols, uint32_t pixelRowBytes,
                                             uint32_t planeRowBytes);
/* Works in place, as there is just the one pointer. The same type serves the 16, 24 and 32-bit
   slots, so the slot chosen fixes the element size and nothing in the call can confirm it. */
typedef void (*VexelSwabRoutine)(void* data, uint32_t count);
typedef void (*VexelSetShortsRoutine)(uint16_t* dst, int32_t count, uint16_t value);
typedef int32_t (*VexelConstRect16Routine)(const uint16_t* src, int32_t rows, int32_t cols, int32_t rowBytes);
typedef uint8_t (*VexelTestRectDeepRoutine)(const uint16_t* src, int32_t rows, int32_t cols, int32_t rowBytes,
                                            uint16_t value);
typedef void (*VexelSet32BitRoutine)(void* dst, int32_t count, uint32_t value);
enum {
  kVexelMemorySlotBlockMove = 0,         /* VexelBlockMoveRoutine (the host's; not patched) */
  kVexelMemorySlotMoveRect = 1,          /* VexelRectRoutine */
  kVexelMemorySlotSetBytes = 3,          /* VexelSetBytesRoutine */
  kVexelMemorySlotSetRect = 4,           /* VexelSetRectRoutine */
  kVexelMemorySlotSetLongs = 5,          /* VexelSetLongsRoutine */
  kVexelMemorySlotInvertBytes = 7,       /* VexelInvertBytesRoutine */
  kVexelMemorySlotInvertRect = 8,        /* VexelRectRoutine */
  kVexelMemorySlotStepMoveRect = 11,     /* VexelStepMoveRectRoutine */
  kVexelMemorySlotMapRect = 16,          /* VexelMapRectRoutine */
  kVexelMemorySlotTestRect = 18,         /* VexelTestRectRoutine */
  kVexelMemorySlotConstRect = 20,        /* VexelConstRectRoutine */
  kVexelMemorySlotDownSample8 = 40,      /* VexelDownSample8Routine */
  kVexelMemorySlotInterleave3to4 = 51,   /* VexelInterleave3to4Routine */
  kVexelMemorySlotInterleave4to4 = 52,   /* VexelInterleave4to4Routine */
  kVexelMemorySlotDeInterleave4to3 = 53, /* VexelDeInterleave4to3Routine */
  kVexelMemorySlotDeInterleave4to4 = 54, /* VexelDeInterleave4to4Routine */
  kVexelMemorySlotSwab16 = 58,           /* VexelSwabRoutine */
  kVexelMemorySlotSwab24 = 59,           /* VexelSwabRoutine */
  kVexelMemorySlotSwab32 = 60,           /* VexelSwabRoutine */
  kVexelMemorySlotMapRect8bit = 61,      /* VexelMapRectRoutine */
  kVexelMemorySlotMapRect16bit = 62,     /* VexelMapRect16Routine: 4097 entries, one per 8 inputs */
  kVexelMemorySlotInvertDeepRect = 64,   /* VexelRect16Routine */
  kVexelMemorySlotSetShorts = 65,        /* VexelSetShortsRoutine */
  kVexelMemorySlotConstRect16 = 83,      /* VexelConstRect16Routine */
  kVexelMemorySlotTestRectDeep = 102,    /* VexelTestRectDeepRoutine */
  kVexelMemorySlotSet32Bit1 = 136        /* VexelSet32BitRoutine */
};

/* -- resample suite ('rsmp', version 3). Weights: 14 fractional bits
 * (16384 is 1.0), w weights a set, one set a phase. */
typedef int32_t (*VexelSetResampleRoutine)(int16_t width, const int16_t* weights);
/* The weights come from an earlier SetResample call. Each output position has a start in positions
   and a weight set in phases: with 4 weights a set, phase 3 uses weights 12 to 15. A phase is a
   byte, so at most 256 sets can be addressed. Each set should add up to 16384, or flat areas
   change brightness. */
typedef void (*VexelResampleRoutine)(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols,
                                     const int32_t* positions, const uint8_t* phases, int32_t srcRowBytes,
                                     int32_t dstRowBytes, const void* tableParams);
/* The same as the 8-bit shape without the trailing tableParams, so the two cannot be called
   through one pointer type. */
typedef void (*VexelResampleDeepRoutine)(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols,
                                         const int32_t* positions, const uint8_t* phases, int32_t srcRowBytes,
                                         int32_t dstRowBytes);
/* outRows counts destination rows. The number of source rows is not passed, so the entries of
   counts must not lead beyond the end of the source. */
typedef void (*VexelDecimateVRoutine)(const uint8_t* src, uint8_t* dst, int32_t outRows, int32_t cols,
                                      const int32_t* counts, int32_t srcRowBytes, int32_t dstRowBytes,
                                      const void* tableParams);
typedef void (*VexelSkewRectRoutine)(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t srcCols, int32_t dstCols,
                                     const int32_t* starts, const int32_t* lengths, int32_t srcRowBytes,
                                     int32_t dstRowBytes, uint8_t nearest);
/* Both images have a column step as well as a row stride, so one channel of interleaved pixels can
   be processed on its own. The 2D version below has a pair of limits for rows and one for columns
   in place of lo and hi. */
typedef void (*VexelInterpolate1DRoutine)(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows,
                                          int32_t cols, int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes,
                                          int32_t dstColStep, int32_t lo, int32_t hi, int16_t interpolate);
typedef void (*VexelInterpolate2DRoutine)(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows,
                                          int32_t cols, int32_t srcRowBytes, int32_t srcColStep, int32_t dstRowBytes,
                                          int32_t dstColStep, int32_t rowLo, int32_t rowHi, int32_t colLo,
                                          int32_t colHi, int16_t interpolate);
/* channels is inserted right after cols and pushes the strides and limits one place on. Every
   argument after the pointers except the last is int32_t, so a single-channel argument list is
   easily misread here. */
typedef void (*VexelInterpolate1DMultiRoutine)(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows,
                                               int32_t cols, int32_t channels, int32_t srcRowBytes, int32_t srcColStep,
                                               int32_t dstRowBytes, int32_t dstColStep, int32_t lo, int32_t hi,
                                               int16_t interpolate);
typedef void (*VexelInterpolate2DMultiRoutine)(const int32_t* positions, const uint8_t* src, uint8_t* dst, int32_t rows,
                                               int32_t cols, int32_t channels, int32_t srcRowBytes, int32_t srcColStep,
                                               int32_t dstRowBytes, int32_t dstColStep, int32_t rowLo, int32_t rowHi,
                                               int32_t colLo, int32_t colHi, int16_t interpolate);
/* SetResample has to run before ResampleH, ResampleV and their deep versions, and its weights stay
   in force until the next call. A resize that needs different weights across and down therefore
   sets them again between the two passes. */
enum {
  kVexelResampleSlotDecimateV = 3,           /* VexelDecimateVRoutine */
  kVexelResampleSlotSetResample = 4,         /* VexelSetResampleRoutine */
  /* Here cols is the new width, in ResampleV rows is the new height. Going from 800x600 to 400x300
     with this pass first, it is called with 600 rows and 400 cols, and ResampleV then with 300
     rows and 400 cols. */
  kVexelResampleSlotResampleH = 5,           /* VexelResampleRoutine: rows, output cols */
  kVexelResampleSlotResampleV = 6,           /* VexelResampleRoutine: output rows, cols */
  kVexelResampleSlotSkewRect = 7,            /* VexelSkewRectRoutine */
  kVexelResampleSlotInterpolate1DNoPin = 11, /* VexelInterpolate1DRoutine */
  kVexelResampleSlotInterpolate2DNoPin = 12, /* VexelInterpolate2DRoutine */
  kVexelResampleSlotResampleHDeep = 14,      /* VexelResampleDeepRoutine */
  kVexelResampleSlotResampleVDeep = 15,      /* VexelResampleDeepRoutine */
  kVexelResampleSlotInterpolate1DMulti = 19, /* VexelInterpolate1DMultiRoutine */
  kVexelResampleSlotInterpolate2DMulti = 20  /* VexelInterpolate2DMultiRoutine */
};

/* -- select suite ('sele', version 4) */
typedef void (*VexelDefringeRectRoutine)(uint8_t* strength, uint8_t* colour, int32_t lines, int32_t length,
                                         int32_t lineStep, int32_t positionStep, uint8_t unused);
/* The three colour planes share one stride and give a single output plane, so interleaved pixels
   have to be split into planes first. */
typedef void (*VexelDetectColorTransparencyRoutine)(const uint8_t* src0, const uint8_t* src1, const uint8_t* src2,
                                                    uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                                                    int32_t dstRowBytes);
enum {
  kVexelSelectSlotDefringeRect = 35,            /* VexelDefringeRectRoutine */
  kVexelSelectSlotDetectColorTransparency = 71, /* VexelDetectColorTransparencyRoutine */
  kVexelSelectSlotDetectGrayTransparency = 72   /* VexelRectRoutine, source with a 1-pixel border */
};

/* -- paint suite ('pntg', version 8). Tips are indices into the tip set of
 * slot 1; values used as bytes are the low byte of their int32_t. */
typedef int32_t (*VexelDefineTipsRoutine)(uint8_t* base, int32_t rows, int32_t cols, int32_t rowBytes, int32_t depth,
                                          int32_t count);
typedef void (*VexelPrepareTipsRoutine)(int32_t firstTip, int32_t count);
/* tipRow and tipCol say where inside the tip drawing starts, which is how a stroke is clipped at
   an edge. If a tip 21 wide hangs 5 pixels over the left side, tipCol is 5, cols is 16 and dst
   points at the first visible pixel. */
typedef void (*VexelBrushTipRoutine)(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                                     uint8_t* dst, int32_t dstRowBytes, int32_t value);
/* threshold sits between the tip and tipRow, so the pencil list is not a brush list with something
   added at the end; the airbrush, by contrast, appends its flow. */
typedef void (*VexelPencilTipRoutine)(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows,
                                      int32_t cols, uint8_t* dst, int32_t dstRowBytes, int32_t value);
typedef void (*VexelAirbrushTipRoutine)(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                                        uint8_t* dst, int32_t dstRowBytes, int32_t value, int32_t flow);
/* The paint comes from a second tip instead of a fixed value, so both indices must belong to the
   defined tip set and both tips must cover the rows and cols asked for from tipRow and tipCol. */
typedef void (*VexelScaleStampTipRoutine)(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol,
                                          int32_t rows, int32_t cols, uint8_t* dst, int32_t dstRowBytes, int32_t scale);
typedef void (*VexelStampTipRoutine)(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows,
                                     int32_t cols, uint8_t* dst, int32_t dstRowBytes);
/* Has no plane pointer: the result goes into the target tip itself, so later strokes with that tip
   see the change. With count above 1 the run of tips must end inside the defined set. */
typedef void (*VexelBlendTipsRoutine)(int32_t sourceTip, int32_t targetTip, int32_t count, int32_t tipRow,
                                      int32_t tipCol, int32_t rows, int32_t cols, int32_t opacity);
/* The planes share one stride and one clipped rectangle, and each has a value of its own. Planes
   with different row layouts need separate single-plane calls. */
typedef void (*VexelPencil3TipsRoutine)(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows,
                                        int32_t cols, uint8_t* plane1, uint8_t* plane2, uint8_t* plane3,
                                        int32_t dstRowBytes, int32_t value1, int32_t value2, int32_t value3);
typedef void (*VexelPencil4TipsRoutine)(int32_t tip, int32_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows,
                                        int32_t cols, uint8_t* plane1, uint8_t* plane2, uint8_t* plane3,
                                        uint8_t* plane4, int32_t dstRowBytes, int32_t value1, int32_t value2,
                                        int32_t value3, int32_t value4);
typedef void (*VexelBrush3TipsRoutine)(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                                       uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, int32_t dstRowBytes,
                                       int32_t value1, int32_t value2, int32_t value3);
typedef void (*VexelBrush4TipsRoutine)(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                                       uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint8_t* plane4,
                                       int32_t dstRowBytes, int32_t value1, int32_t value2, int32_t value3,
                                       int32_t value4);
/* One flow applies to the three planes together; just the values differ from plane to plane. */
typedef void (*VexelAirbrush3TipsRoutine)(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                                          uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, int32_t dstRowBytes,
                                          int32_t value1, int32_t value2, int32_t value3, int32_t flow);
typedef void (*VexelAirbrush4TipsRoutine)(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                                          uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint8_t* plane4,
                                          int32_t dstRowBytes, int32_t value1, int32_t value2, int32_t value3,
                                          int32_t value4, int32_t flow);
typedef void (*VexelStamp3TipsRoutine)(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows,
                                       int32_t cols, uint8_t* plane1, uint8_t* plane2, uint8_t* plane3,
                                       int32_t dstRowBytes);
typedef void (*VexelStamp4TipsRoutine)(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows,
                                       int32_t cols, uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint8_t* plane4,
                                       int32_t dstRowBytes);
typedef void (*VexelScaleStamp3TipsRoutine)(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol,
                                            int32_t rows, int32_t cols, uint8_t* plane1, uint8_t* plane2,
                                            uint8_t* plane3, int32_t dstRowBytes, int32_t scale);
typedef void (*VexelScaleStamp4TipsRoutine)(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol,
                                            int32_t rows, int32_t cols, uint8_t* plane1, uint8_t* plane2,
                                            uint8_t* plane3, uint8_t* plane4, int32_t dstRowBytes, int32_t scale);
/* The second tip is the result here, while in StampTip it is the source. The shared type hides
   that reversal. */
typedef VexelStampTipRoutine VexelCrossBrushRoutine; /* coverTip, resultTip, ... */
typedef void (*VexelScaleBrushRoutine)(int32_t sourceTip, int32_t targetTip, int32_t tipRow, int32_t tipCol,
                                       int32_t rows, int32_t cols, int32_t scale);
/* The values are real uint16_t arguments in 0..32768, not the low byte of an int32_t as in the
   8-bit routines. An 8-bit level passed unscaled, such as 255, would come out almost black. */
typedef void (*VexelBrushTip16Routine)(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                                       uint16_t* dst, int32_t dstRowBytes, uint16_t value);
typedef void (*VexelPencilTip16Routine)(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows,
                                        int32_t cols, uint16_t* dst, int32_t dstRowBytes, uint16_t value);
typedef void (*VexelAirbrushTip16Routine)(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                                          uint16_t* dst, int32_t dstRowBytes, uint16_t value, uint16_t flow);
typedef void (*VexelBrush3Tips16Routine)(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                                         uint16_t* plane1, uint16_t* plane2, uint16_t* plane3, int32_t dstRowBytes,
                                         uint16_t value1, uint16_t value2, uint16_t value3);
typedef void (*VexelBrush4Tips16Routine)(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                                         uint16_t* plane1, uint16_t* plane2, uint16_t* plane3, uint16_t* plane4,
                                         int32_t dstRowBytes, uint16_t value1, uint16_t value2, uint16_t value3,
                                         uint16_t value4);
typedef void (*VexelPencil3Tips16Routine)(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows,
                                          int32_t cols, uint16_t* plane1, uint16_t* plane2, uint16_t* plane3,
                                          int32_t dstRowBytes, uint16_t value1, uint16_t value2, uint16_t value3);
typedef void (*VexelPencil4Tips16Routine)(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows,
                                          int32_t cols, uint16_t* plane1, uint16_t* plane2, uint16_t* plane3,
                                          uint16_t* plane4, int32_t dstRowBytes, uint16_t value1, uint16_t value2,
                                          uint16_t value3, uint16_t value4);
typedef void (*VexelAirbrush3Tips16Routine)(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                                            uint16_t* plane1, uint16_t* plane2, uint16_t* plane3, int32_t dstRowBytes,
                                            uint16_t value1, uint16_t value2, uint16_t value3, uint16_t flow);
typedef void (*VexelAirbrush4Tips16Routine)(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                                            uint16_t* plane1, uint16_t* plane2, uint16_t* plane3, uint16_t* plane4,
                                            int32_t dstRowBytes, uint16_t value1, uint16_t value2, uint16_t value3,
                                            uint16_t value4, uint16_t flow);
/* DefineTips comes before the drawing slots, which name tips by index. The 16-bit slots list
   brush, pencil, airbrush, while 24 to 29 list pencil, brush, airbrush, so no fixed offset links
   them: Pencil3Tips goes from 24 to 60, Brush3Tips from 26 to 57. */
enum {
  kVexelPaintSlotDefineTips = 1,          /* VexelDefineTipsRoutine */
  kVexelPaintSlotPrepareTips = 3,         /* VexelPrepareTipsRoutine (the host's; not patched) */
  kVexelPaintSlotBrushTip = 4,            /* VexelBrushTipRoutine */
  kVexelPaintSlotMaxBrushTip = 5,         /* VexelBrushTipRoutine */
  kVexelPaintSlotPencilTip = 7,           /* VexelPencilTipRoutine */
  kVexelPaintSlotMaxPencilTip = 9,        /* VexelPencilTipRoutine */
  kVexelPaintSlotAirbrushTip = 10,        /* VexelAirbrushTipRoutine */
  kVexelPaintSlotScaleStampTip = 13,      /* VexelScaleStampTipRoutine */
  kVexelPaintSlotStampTip = 17,           /* VexelStampTipRoutine */
  kVexelPaintSlotBlendTips = 18,          /* VexelBlendTipsRoutine */
  kVexelPaintSlotPencil3Tips = 24,        /* VexelPencil3TipsRoutine */
  kVexelPaintSlotPencil4Tips = 25,        /* VexelPencil4TipsRoutine */
  kVexelPaintSlotBrush3Tips = 26,         /* VexelBrush3TipsRoutine */
  kVexelPaintSlotBrush4Tips = 27,         /* VexelBrush4TipsRoutine */
  kVexelPaintSlotAirbrush3Tips = 28,      /* VexelAirbrush3TipsRoutine */
  kVexelPaintSlotAirbrush4Tips = 29,      /* VexelAirbrush4TipsRoutine */
  kVexelPaintSlotStamp3Tips = 34,         /* VexelStamp3TipsRoutine */
  kVexelPaintSlotStamp4Tips = 35,         /* VexelStamp4TipsRoutine */
  kVexelPaintSlotScaleStamp3Tips = 36,    /* VexelScaleStamp3TipsRoutine */
  kVexelPaintSlotScaleStamp4Tips = 37,    /* VexelScaleStamp4TipsRoutine */
  kVexelPaintSlotCrossBrush = 38,         /* VexelCrossBrushRoutine */
  kVexelPaintSlotScaleBrush = 39,         /* VexelScaleBrushRoutine */
  kVexelPaintSlotBrushTip16M16 = 56,      /* VexelBrushTip16Routine */
  kVexelPaintSlotBrush3Tips16M16 = 57,    /* VexelBrush3Tips16Routine */
  kVexelPaintSlotBrush4Tips16M16 = 58,    /* VexelBrush4Tips16Routine */
  kVexelPaintSlotPencilTip16M16 = 59,     /* VexelPencilTip16Routine */
  kVexelPaintSlotPencil3Tips16M16 = 60,   /* VexelPencil3Tips16Routine */
  kVexelPaintSlotPencil4Tips16M16 = 61,   /* VexelPencil4Tips16Routine */
  kVexelPaintSlotAirbrushTip16M16 = 62,   /* VexelAirbrushTip16Routine */
  kVexelPaintSlotAirbrush3Tips16M16 = 63, /* VexelAirbrush3Tips16Routine */
  kVexelPaintSlotAirbrush4Tips16M16 = 64, /* VexelAirbrush4Tips16Routine */
  /* Shares the 8-bit routine's type, so the compiler cannot tell slots 39 and 76 apart; how much
     of scale counts is up to the slot. */
  kVexelPaintSlotScaleBrush16 = 76,       /* VexelScaleBrushRoutine (low 16 bits of the scale) */
  kVexelPaintSlotMaxBrushTip16M16 = 82,   /* VexelBrushTip16Routine */
  kVexelPaintSlotMaxPencilTip16M16 = 83   /* VexelPencilTip16Routine */
};

#ifdef __cplusplus
}
#endif

#endif
