/*
 * Builds pseudo-random sample planes and describes each blend routine as a table row that knows
 * how to call it. A row's run function casts the untyped slot pointer to the right signature and
 * passes it planes in that signature's order. The same row can therefore time either the live
 * routine or the host's own. Planes are modified in place, so later calls start from what earlier
 * ones left.
 */
#include "host/blend/bench_routines.h"

#include <cstring>

#include "vexel/vexel.h"

namespace vexel::host {

// cols counts samples, not bytes, and rows have no padding: 1024 columns of 2-byte samples give a
// rowBytes of 2048.
BlendPlanes::BlendPlanes(int32_t r, int32_t c, int sampleBytes, int count, uint64_t seed)
    : rows(r), cols(c), rowBytes(c * sampleBytes) {
  // Widened before multiplying so that large planes do not overflow 32 bits.
  const size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(rowBytes);
  // The generator below would stay at zero forever if started there; adding 1 lets seed 0 work.
  // The same seed gives the same planes in every run.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
  // x carries on from one plane to the next, so the planes of a set differ from each other.
  for (int i = 0; i < count; ++i) {
    planes.emplace_back(new uint8_t[bytes]);
    uint8_t* p = planes.back().get();
    for (size_t k = 0; k < bytes; ++k) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      p[k] = static_cast<uint8_t>(x >> 24);
    }
    if (sampleBytes == 2) {  // 16-bit samples in 0..32768
      auto* w = reinterpret_cast<uint16_t*>(p);
      // Folds the full 16-bit range into 0..32768: 32768 stays as it is, 32769 becomes 0 and 65535
      // becomes 32766.
      for (size_t k = 0; k < bytes / 2; ++k) w[k] = static_cast<uint16_t>(w[k] % 32769);
    }
  }
}

namespace {

using Masked = void(const uint8_t*, uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
using MaskedConst = void(int16_t, uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t);
using Unmasked = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using UnmaskedByte = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t);
using MergeNormal = void(const uint8_t*, uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                         uint8_t);
using Cross = void(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using TwoToOne = void(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
using Combine = void(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t,
                     uint8_t, uint8_t);
using Opacity8 = void(uint8_t*, int32_t, int32_t, int32_t, int16_t);
using Opacity16 = void(uint16_t*, int32_t, int32_t, int32_t, uint16_t);
using Unmasked16 = void(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t);
using Masked16 = void(const uint16_t*, uint16_t*, const uint16_t*, int32_t, int32_t, int32_t, int32_t, int32_t);

// Nothing checks the cast, so F must match the slot's real signature exactly; a wrong pairing in
// the table is undefined behaviour when called.
template <class F>
F* As(void* routine) {
  return reinterpret_cast<F*>(routine);
}
// The plane must have been built with 2-byte samples; otherwise the values are not held to
// 0..32768.
uint16_t* Deep(const BlendPlanes& p, size_t i) { return reinterpret_cast<uint16_t*>(p.plane(i)); }

void RunMasked(void* f, const BlendPlanes& p) {
  As<Masked>(f)(p.plane(0), p.plane(1), p.plane(2), p.rows, p.cols, p.rowBytes, p.rowBytes, p.rowBytes);
}
// The constant 180 stands in for the source, so plane 0 is the destination and plane 1 the mask,
// and two planes are enough.
void RunMaskedConst(void* f, const BlendPlanes& p) {
  As<MaskedConst>(f)(180, p.plane(0), p.plane(1), p.rows, p.cols, p.rowBytes, p.rowBytes);
}
void RunUnmasked(void* f, const BlendPlanes& p) {
  As<Unmasked>(f)(p.plane(0), p.plane(1), p.rows, p.cols, p.rowBytes, p.rowBytes);
}
// Ends with a byte argument of 150, strictly between the extremes 0 and 255.
void RunUnmaskedByte(void* f, const BlendPlanes& p) {
  As<UnmaskedByte>(f)(p.plane(0), p.plane(1), p.rows, p.cols, p.rowBytes, p.rowBytes, 150);
}
void RunMergeNormal(void* f, const BlendPlanes& p) {
  As<MergeNormal>(f)(p.plane(0), p.plane(1), p.plane(2), p.rows, p.cols, p.rowBytes, p.rowBytes, p.rowBytes, 150);
}
// Both planes are writable here, which is why the table counts two planes read and two written.
void RunCross(void* f, const BlendPlanes& p) {
  As<Cross>(f)(p.plane(0), p.plane(1), p.rows, p.cols, p.rowBytes, p.rowBytes);
}
// Two operand planes are read and the third receives the result.
void RunTwoToOne(void* f, const BlendPlanes& p) {
  As<TwoToOne>(f)(p.plane(0), p.plane(1), p.plane(2), p.rows, p.cols, p.rowBytes, p.rowBytes, p.rowBytes);
}
void RunCombine(void* f, const BlendPlanes& p) {
  As<Combine>(f)(p.plane(0), p.plane(1), p.plane(2), p.rows, p.cols, p.rowBytes, p.rowBytes, p.rowBytes, 1, 0, 1);
}
void RunOpacity8(void* f, const BlendPlanes& p) { As<Opacity8>(f)(p.plane(0), p.rows, p.cols, p.rowBytes, 200); }
// The 16-bit scale tops out at 32768, so 23456 is about 0.72 of full.
void RunOpacity16(void* f, const BlendPlanes& p) { As<Opacity16>(f)(Deep(p, 0), p.rows, p.cols, p.rowBytes, 23456); }
void RunUnmasked16(void* f, const BlendPlanes& p) {
  As<Unmasked16>(f)(Deep(p, 0), Deep(p, 1), p.rows, p.cols, p.rowBytes, p.rowBytes);
}
void RunMasked16(void* f, const BlendPlanes& p) {
  As<Masked16>(f)(Deep(p, 0), Deep(p, 1), Deep(p, 2), p.rows, p.cols, p.rowBytes, p.rowBytes, p.rowBytes);
}
// A source plane and a mask, row steps 1: the record's contiguous path.
void RunStandardSourceMask(void* f, const BlendPlanes& p) {
  // Zero-initialised, so any field not set below is zero or null. The other two record-based runs
  // rely on this as well.
  Blend8Parameters b{};
  b.rows = p.rows;
  b.cols = p.cols;
  b.src = p.plane(0);
  b.srcRowBytes = p.rowBytes;
  b.srcColBytes = 1;
  b.dst = p.plane(1);
  b.dstRowBytes = p.rowBytes;
  b.dstColBytes = 1;
  b.mask = p.plane(2);
  b.maskRowBytes = p.rowBytes;
  b.maskColBytes = 1;
  b.opacity = 150;
  As<void(const Blend8Parameters*)>(f)(&b);
}
// A constant through no mask: the fast path.
void RunStandardConstant(void* f, const BlendPlanes& p) {
  Blend8Parameters b{};
  b.rows = p.rows;
  b.cols = p.cols;
  // src and mask stay null from the initialisation, leaving srcValue as the source.
  b.srcValue = 77;
  b.dst = p.plane(0);
  b.dstRowBytes = p.rowBytes;
  b.dstColBytes = 1;
  b.opacity = 150;
  As<void(const Blend8Parameters*)>(f)(&b);
}
// One channel of four interleaved: the element loop, a quarter of the columns.
void RunStandardInterleaved(void* f, const BlendPlanes& p) {
  Blend8Parameters b{};
  b.rows = p.rows;
  // Each step covers 4 bytes, so a quarter of the columns spans the row exactly: 512 elements at 4
  // bytes make 2048. The full count would run past the end of the row and, on the last row, past
  // the plane.
  b.cols = p.cols / 4;
  b.src = p.plane(0);
  b.srcRowBytes = p.rowBytes;
  b.srcColBytes = 4;
  b.dst = p.plane(1);
  b.dstRowBytes = p.rowBytes;
  b.dstColBytes = 4;
  b.mask = p.plane(2);
  b.maskRowBytes = p.rowBytes;
  b.maskColBytes = 4;
  b.opacity = 150;
  As<void(const Blend8Parameters*)>(f)(&b);
}

}  // namespace

// Each row gives name, slot, bytes per sample, planes to allocate, planes moved and the run
// function. The plane count must cover the highest index the run function uses. For moved,
// BlendRect reads source, mask and destination and writes one, giving 4; DeBlackMat is counted
// without reading its destination, giving 3. The interleaved case touches a quarter of four
// planes, so it counts as 1.
const std::vector<BlendBenchRoutine>& BlendBenchRoutines() {
  // moved: planes read (operands, and the destination where the formula reads it) plus planes written.
  static const std::vector<BlendBenchRoutine> routines = {
      {"AdjustOpacity", 1, 1, 1, 2, RunOpacity8},
      {"BlendRect", 2, 1, 3, 4, RunMasked},
      {"BlendConst", 3, 1, 2, 3, RunMaskedConst},
      {"DarkenOnly", 7, 1, 3, 4, RunMasked},
      {"DarkenOnly2", 8, 1, 2, 3, RunMaskedConst},
      {"LightenOnly", 10, 1, 3, 4, RunMasked},
      {"LightenOnly2", 11, 1, 2, 3, RunMaskedConst},
      {"MultiplyBlend", 22, 1, 3, 4, RunMasked},
      {"MultiplyBlend2", 23, 1, 2, 3, RunMaskedConst},
      {"MultiplyRect", 24, 1, 2, 3, RunUnmasked},
      {"ScreenBlend", 25, 1, 3, 4, RunMasked},
      {"ScreenBlend2", 26, 1, 2, 3, RunMaskedConst},
      {"ScreenRect", 27, 1, 2, 3, RunUnmasked},
      {"MaximumRect", 28, 1, 2, 3, RunUnmasked},
      {"MinimumRect", 29, 1, 2, 3, RunUnmasked},
      {"ThresholdBlend", 30, 1, 3, 4, RunMasked},
      {"ThresholdBlend2", 31, 1, 2, 3, RunMaskedConst},
      {"BlendFactor", 40, 1, 2, 3, RunUnmaskedByte},
      {"DifferenceRect", 41, 1, 2, 3, RunUnmasked},
      {"OverlayBlend", 47, 1, 3, 4, RunMasked},
      {"OverlayBlend2", 48, 1, 2, 3, RunMaskedConst},
      {"OverlayBlend3", 49, 1, 2, 3, RunUnmasked},
      {"HardLightBlend", 50, 1, 3, 4, RunMasked},
      {"HardLightBlend2", 51, 1, 2, 3, RunMaskedConst},
      {"HardLightBlend3", 52, 1, 2, 3, RunUnmasked},
      {"CrossMasks", 53, 1, 2, 4, RunCross},
      {"MergeNormal", 55, 1, 3, 4, RunMergeNormal},
      {"MergeMultiply", 56, 1, 2, 3, RunUnmaskedByte},
      {"MergeScreen", 57, 1, 2, 3, RunUnmaskedByte},
      {"MergeOverlay", 58, 1, 2, 3, RunUnmaskedByte},
      {"MergeHardLight", 59, 1, 2, 3, RunUnmaskedByte},
      {"DeBlackMat", 65, 1, 3, 3, RunMasked},
      {"ReverseBlend", 73, 1, 3, 4, RunMasked},
      {"ApplyBlackMat", 74, 1, 3, 3, RunMasked},
      {"ApplyWhiteMat", 75, 1, 3, 3, RunMasked},
      {"ApplyGrayMat", 76, 1, 3, 3, RunMasked},
      {"CrossMasksBehind", 96, 1, 2, 4, RunCross},
      {"CombineMasks", 97, 1, 3, 3, RunCombine},
      {"OverlapRect", 115, 1, 3, 3, RunTwoToOne},
      {"StandardBlend8Normal src+mask", 140, 1, 3, 4, RunStandardSourceMask},
      {"StandardBlend8Normal constant", 140, 1, 1, 2, RunStandardConstant},
      {"StandardBlend8Normal 1 of 4 channels", 140, 1, 3, 1, RunStandardInterleaved},
      {"AdjustOpacityDeep", 194, 2, 1, 2, RunOpacity16},
      {"MultiplyRectDeep", 195, 2, 2, 3, RunUnmasked16},
      {"MinimumRectDeep", 197, 2, 2, 3, RunUnmasked16},
      {"BlendRectDeep", 236, 2, 3, 4, RunMasked16},
      {"MaximumRectDeep", 246, 2, 2, 3, RunUnmasked16},
      {"ScreenRectDeep", 259, 2, 2, 3, RunUnmasked16},
  };
  // The table is static and const, so callers may keep pointers to its rows, as the blend
  // benchmark's cases do.
  return routines;
}

}  // namespace vexel::host
