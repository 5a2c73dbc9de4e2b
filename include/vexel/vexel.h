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
enum {
  kVexelSelectorAbout = 0,
  kVexelSelectorInitialize = 1,
  kVexelSelectorTerminate = 2
};

/* Result codes written by `main`. */
enum {
  kVexelNoError = 0,
  kVexelNoVectorUnit = 42,
  kVexelSuiteMissing = -30905,
  kVexelPaintMissingOrInstallerStopped = -1,
  kVexelPropertyQueryFailed = -30901,
  kVexelDialogSuiteUnavailable = -30900
};

typedef struct SuiteEntry {
  uint32_t code;
  int16_t version;
  uint16_t suiteLevel;
  void** suite;
} SuiteEntry;

typedef struct ExtensionRecord {
  uint32_t reserved;
  int32_t suiteCount;
  SuiteEntry suites[1]; /* suiteCount entries */
} ExtensionRecord;

typedef struct AboutRecord {
  intptr_t reserved;
  void** basicSuite;
} AboutRecord;

typedef struct Blend8Parameters {
  int32_t reserved, rows, cols;
  const uint8_t* src;
  int32_t srcRowBytes, srcColBytes;
  uint8_t srcValue;
  uint8_t* dst;
  int32_t dstRowBytes, dstColBytes;
  const uint8_t* mask;
  int32_t maskRowBytes, maskColBytes;
  uint8_t opacity;
} Blend8Parameters;

typedef struct Pixel8DataDesc {
  const uint8_t* data;
  int32_t rows, rowBytes, cols, colBytes;
} Pixel8DataDesc;
typedef Pixel8DataDesc ConstPixel8DataDesc;

typedef struct SampledBlurMask {
  int32_t rows, cols, weightStride;
  const uint8_t* weights;
  uint32_t weightTotal;
  const int32_t* spans;
  const int16_t* changes;
} SampledBlurMask;

/* The bundle's three exports. */
typedef void (*VexelMainFunction)(int16_t selector, void* record, void* data, int16_t* result);
typedef int16_t (*VexelReplaceGestaltValueFunction)(uint32_t selector, int32_t value);
typedef int16_t (*VexelDeleteGestaltValueFunction)(uint32_t selector);

/* Processor query selectors answered by the bundle's Gestalt. */
#define kVexelGestaltFeatures VEXEL_FOUR_CHARS('p', 'p', 'c', 'f') /* bit 0x10: vector unit */
#define kVexelGestaltCpuType VEXEL_FOUR_CHARS('c', 'p', 'u', 't')  /* 313 wide class, else 312 */
#define kVexelGestaltSimd VEXEL_FOUR_CHARS('s', 'i', 'm', 'd')     /* 0 scalar, 1 128-bit, 2 256-bit */

#ifdef __cplusplus
}
#endif

#endif
