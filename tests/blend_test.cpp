// Blend-suite kernels against the host's plain routines.
//
// Every routine is listed once with its argument shape; the sweeps below run
// each one against the host's routine of its slot in every session, on
// guarded planes. A plane whose stride is 1 more than a multiple of 64 puts
// its rows at every one of the 64 alignments, so one call with 64 rows covers
// every destination alignment, each against different operand alignments.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "tests/support/differential.h"

namespace vexel::test {
namespace {

enum class Shape {
  opacity8,      // (dst, rows, cols, dstRowBytes, short opacity)
  masked,        // (src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes)
  maskedConst,   // (short value, dst, mask, rows, cols, dstRowBytes, maskRowBytes)
  unmasked,      // (src, dst, rows, cols, srcRowBytes, dstRowBytes)
  unmaskedByte,  // the same with a trailing byte (factor or opacity)
  mergeNormal,   // masked with a trailing opacity byte
  cross,         // (a, b, rows, cols, aRowBytes, bRowBytes), both written
  twoToOne,      // (a, b, dst, rows, cols, aRowBytes, bRowBytes, dstRowBytes)
  combine,       // twoToOne with three trailing flags
  opacity16,     // (uint16* dst, rows, cols, dstRowBytes, uint16 opacity)
  unmasked16,    // (const uint16* src, uint16* dst, rows, cols, srcRowBytes, dstRowBytes)
  masked16,      // (src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes), 16-bit
};

struct Routine {
  const char* name;
  int slot;
  Shape shape;
};

// The name and the slot of a routine, from vexel.h's constant of that name.
#define BLEND_SLOT(name, shape) \
  Routine { #name, kVexelBlendSlot##name, Shape::shape }

const Routine kRoutines[] = {
    BLEND_SLOT(AdjustOpacity, opacity8),      BLEND_SLOT(BlendRect, masked),
    BLEND_SLOT(BlendConst, maskedConst),      BLEND_SLOT(DarkenOnly, masked),
    BLEND_SLOT(DarkenOnly2, maskedConst),     BLEND_SLOT(LightenOnly, masked),
    BLEND_SLOT(LightenOnly2, maskedConst),    BLEND_SLOT(MultiplyBlend, masked),
    BLEND_SLOT(MultiplyBlend2, maskedConst),  BLEND_SLOT(MultiplyRect, unmasked),
    BLEND_SLOT(ScreenBlend, masked),          BLEND_SLOT(ScreenBlend2, maskedConst),
    BLEND_SLOT(ScreenRect, unmasked),         BLEND_SLOT(MaximumRect, unmasked),
    BLEND_SLOT(MinimumRect, unmasked),        BLEND_SLOT(ThresholdBlend, masked),
    BLEND_SLOT(ThresholdBlend2, maskedConst), BLEND_SLOT(BlendFactor, unmaskedByte),
    BLEND_SLOT(DifferenceRect, unmasked),     BLEND_SLOT(OverlayBlend, masked),
    BLEND_SLOT(OverlayBlend2, maskedConst),   BLEND_SLOT(OverlayBlend3, unmasked),
    BLEND_SLOT(HardLightBlend, masked),       BLEND_SLOT(HardLightBlend2, maskedConst),
    BLEND_SLOT(HardLightBlend3, unmasked),    BLEND_SLOT(CrossMasks, cross),
    BLEND_SLOT(MergeNormal, mergeNormal),     BLEND_SLOT(MergeMultiply, unmaskedByte),
    BLEND_SLOT(MergeScreen, unmaskedByte),    BLEND_SLOT(MergeOverlay, unmaskedByte),
    BLEND_SLOT(MergeHardLight, unmaskedByte), BLEND_SLOT(DeBlackMat, masked),
    BLEND_SLOT(ReverseBlend, masked),         BLEND_SLOT(ApplyBlackMat, masked),
    BLEND_SLOT(ApplyWhiteMat, masked),        BLEND_SLOT(ApplyGrayMat, masked),
    BLEND_SLOT(CrossMasksBehind, cross),      BLEND_SLOT(CombineMasks, combine),
    BLEND_SLOT(OverlapRect, twoToOne),        BLEND_SLOT(AdjustOpacityDeep, opacity16),
    BLEND_SLOT(MultiplyRectDeep, unmasked16), BLEND_SLOT(MinimumRectDeep, unmasked16),
    BLEND_SLOT(BlendRectDeep, masked16),      BLEND_SLOT(MaximumRectDeep, unmasked16),
    BLEND_SLOT(ScreenRectDeep, unmasked16),
};

int SampleBytes(Shape s) { return s == Shape::opacity16 || s == Shape::unmasked16 || s == Shape::masked16 ? 2 : 1; }

// Planes in pointer order, and which of them the routine writes.
std::vector<bool> WrittenPlanes(Shape s) {
  switch (s) {
    case Shape::opacity8:
    case Shape::opacity16:
      return {true};
    case Shape::masked:
    case Shape::mergeNormal:
    case Shape::masked16:
      return {false, true, false};
    case Shape::maskedConst:
      return {true, false};
    case Shape::unmasked:
    case Shape::unmaskedByte:
    case Shape::unmasked16:
      return {false, true};
    case Shape::cross:
      return {true, true};
    case Shape::twoToOne:
    case Shape::combine:
      return {false, false, true};
  }
  return {};
}
size_t DestinationPlane(Shape s) {
  auto written = WrittenPlanes(s);
  for (size_t i = written.size(); i-- > 0;)
    if (written[i]) return i;
  return 0;
}

// One call of the routine through `side`. `arg` is the trailing scalar (the
// constant value, opacity or factor; for CombineMasks bits 0-2 are the three
// flags); `strideExtra` is added to every stride (odd strides for 16-bit).
void Call(const Routine& r, Side& side, int32_t rows, int32_t cols, uint32_t arg, int32_t strideExtra = 0) {
  auto p = [&](size_t i) { return side.plane(i); };
  auto w = [&](size_t i) { return reinterpret_cast<uint16_t*>(side.plane(i)); };
  auto st = [&](size_t i) { return side.stride(i) + strideExtra; };
  void* f = side.routine(kBlend, r.slot);
  const int16_t shortArg = static_cast<int16_t>(arg);
  const uint8_t byteArg = static_cast<uint8_t>(arg);
  switch (r.shape) {
    case Shape::opacity8:
      reinterpret_cast<void (*)(uint8_t*, int32_t, int32_t, int32_t, int16_t)>(f)(p(0), rows, cols, st(0), shortArg);
      break;
    case Shape::masked:
      reinterpret_cast<void (*)(const uint8_t*, uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t)>(
          f)(p(0), p(1), p(2), rows, cols, st(0), st(1), st(2));
      break;
    case Shape::maskedConst:
      reinterpret_cast<void (*)(int16_t, uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t)>(f)(
          shortArg, p(0), p(1), rows, cols, st(0), st(1));
      break;
    case Shape::unmasked:
      reinterpret_cast<void (*)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t)>(f)(p(0), p(1), rows,
                                                                                                  cols, st(0), st(1));
      break;
    case Shape::unmaskedByte:
      reinterpret_cast<void (*)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t)>(f)(
          p(0), p(1), rows, cols, st(0), st(1), byteArg);
      break;
    case Shape::mergeNormal:
      reinterpret_cast<void (*)(const uint8_t*, uint8_t*, const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                uint8_t)>(f)(p(0), p(1), p(2), rows, cols, st(0), st(1), st(2), byteArg);
      break;
    case Shape::cross:
      reinterpret_cast<void (*)(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t)>(f)(p(0), p(1), rows, cols,
                                                                                            st(0), st(1));
      break;
    case Shape::twoToOne:
      reinterpret_cast<void (*)(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t)>(
          f)(p(0), p(1), p(2), rows, cols, st(0), st(1), st(2));
      break;
    case Shape::combine:
      reinterpret_cast<void (*)(const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                uint8_t, uint8_t, uint8_t)>(f)(p(0), p(1), p(2), rows, cols, st(0), st(1), st(2),
                                                               uint8_t(arg & 1 ? 7 : 0), uint8_t(arg & 2 ? 1 : 0),
                                                               uint8_t(arg & 4 ? 200 : 0));
      break;
    case Shape::opacity16:
      reinterpret_cast<void (*)(uint16_t*, int32_t, int32_t, int32_t, uint16_t)>(f)(w(0), rows, cols, st(0),
                                                                                    static_cast<uint16_t>(arg));
      break;
    case Shape::unmasked16:
      reinterpret_cast<void (*)(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t)>(f)(w(0), w(1), rows,
                                                                                                    cols, st(0), st(1));
      break;
    case Shape::masked16:
      reinterpret_cast<void (*)(const uint16_t*, uint16_t*, const uint16_t*, int32_t, int32_t, int32_t, int32_t,
                                int32_t)>(f)(w(0), w(1), w(2), rows, cols, st(0), st(1), st(2));
      break;
  }
}

// 16-bit samples in 0..32768, the range the host passes.
void KeepInDeepRange(const std::vector<GuardedPlane*>& planes) {
  for (GuardedPlane* plane : planes) {
    auto* p = reinterpret_cast<uint16_t*>(plane->areaBegin());
    for (size_t i = 0; i < plane->areaBytes() / 2; ++i) p[i] = static_cast<uint16_t>(p[i] % 32769);
  }
}

// A trailing scalar that exercises the formula: not 0 or 255, odd, in range.
uint32_t TypicalArgument(Shape s) {
  if (s == Shape::opacity16) return 23456;
  if (s == Shape::combine) return 5;
  return 0x1C3;  // low byte 0xC3; the 16-bit value counts only its low byte
}

struct Layout {
  int32_t rows = 64;
  int32_t cols = 1;
  Guard guard = Guard::none;
  int32_t alignment = 0;         // of the destination; operands get others
  int32_t strideStep = 1;        // strides are rowBytes + padding, = strideStep (mod 64)
  bool negativeStrides = false;  // rows go down in memory
  int aliasDestinationOf = -1;   // the destination is the same plane as this one
};

DiffCase MakeCase(const Routine& r, const Layout& l, const std::string& label) {
  const int32_t sample = SampleBytes(r.shape);
  const int32_t rowBytes = l.cols * sample;
  std::vector<bool> written = WrittenPlanes(r.shape);
  DiffCase c{std::string(r.name) + " " + label + " cols " + std::to_string(l.cols), {}};
  c.seed = static_cast<uint64_t>(r.slot) * 1000 + static_cast<uint64_t>(l.cols);
  for (size_t i = 0; i < written.size(); ++i) {
    PlaneLayout p;
    p.rows = l.rows;
    p.rowBytes = rowBytes;
    // Each plane's rows walk through alignments at a pace of its own.
    int32_t step = (l.strideStep * static_cast<int32_t>(2 * i + 1)) * sample;
    int32_t pad = ((step - rowBytes) % 64 + 64) % 64 + 64 * static_cast<int32_t>(i);
    p.stride = rowBytes + pad;
    if (l.negativeStrides) p.stride = -p.stride;
    p.alignment = (l.alignment + 13 * static_cast<int32_t>(i) * sample) & 63;
    if (written[i]) p.alignment = l.alignment;
    p.guard = l.guard;
    p.written = written[i];
    c.planes.push_back(p);
  }
  if (l.aliasDestinationOf >= 0) {
    size_t d = DestinationPlane(r.shape);
    PlaneLayout& dst = c.planes[d];
    const PlaneLayout& of = c.planes[static_cast<size_t>(l.aliasDestinationOf)];
    dst.stride = of.stride;
    dst.alignment = of.alignment;
    dst.aliasOf = l.aliasDestinationOf;
  }
  if (sample == 2) c.prepare = KeepInDeepRange;
  return c;
}

void RunCase(const Routine& r, const Layout& l, const std::string& label, uint32_t arg, int32_t strideExtra = 0) {
  ExpectSameAsHost(MakeCase(r, l, label), [&](Side& side) { Call(r, side, l.rows, l.cols, arg, strideExtra); });
}

void PrintTo(const Routine& r, std::ostream* os) { *os << r.name; }

std::vector<Routine> RoutinesWhere(bool (*keep)(Shape)) {
  std::vector<Routine> kept;
  for (const Routine& r : kRoutines)
    if (keep(r.shape)) kept.push_back(r);
  return kept;
}
bool AnyShape(Shape) { return true; }
// Shapes with an operand plane the destination can be the very plane of.
bool HasOperandPlane(Shape s) { return s != Shape::opacity8 && s != Shape::opacity16 && s != Shape::cross; }
// 8-bit shapes with two operand planes to pair.
bool HasTwoPlanes(Shape s) { return SampleBytes(s) == 1 && s != Shape::opacity8 && s != Shape::maskedConst; }
bool HasConstant(Shape s) { return s == Shape::opacity8 || s == Shape::maskedConst; }
bool IsDeep(Shape s) { return SampleBytes(s) == 2; }

class BlendRoutine : public ::testing::TestWithParam<Routine> {};
class BlendInPlace : public ::testing::TestWithParam<Routine> {};
class BlendPairs : public ::testing::TestWithParam<Routine> {};
class BlendConstants : public ::testing::TestWithParam<Routine> {};
class BlendDeep : public ::testing::TestWithParam<Routine> {};

// Every length around the 16-, 32- and 64-byte blocks, and 1..70, each with
// rows at all 64 destination alignments.
TEST_P(BlendRoutine, MatchesHostAtEveryAlignmentAndLength) {
  const Routine& r = GetParam();
  const int32_t sample = SampleBytes(r.shape);
  for (int32_t bytes : LengthsAround({16, 32, 64}, 70)) {
    Layout l;
    l.cols = (bytes + sample - 1) / sample;
    l.strideStep = 1;  // 16-bit planes: 2 bytes per step, so every even alignment
    RunCase(r, l, "sweep", TypicalArgument(r.shape));
  }
}

// The plane's own alignment (not only its rows') at each of 0..63, for a few lengths.
TEST_P(BlendRoutine, MatchesHostAtEachStartingAlignment) {
  const Routine& r = GetParam();
  const int32_t sample = SampleBytes(r.shape);
  for (int32_t alignment = 0; alignment < 64; alignment += sample) {
    for (int32_t cols : {3, 33 / sample, 97 / sample}) {
      Layout l;
      l.rows = 2;
      l.cols = cols;
      l.alignment = alignment;
      l.strideStep = 0;
      RunCase(r, l, "align " + std::to_string(alignment), TypicalArgument(r.shape));
    }
  }
}

// Rows that end at, or start at, a no-access page; rows going down in memory.
TEST_P(BlendRoutine, GuardedPlanesAndNegativeStrides) {
  const Routine& r = GetParam();
  const int32_t sample = SampleBytes(r.shape);
  for (int32_t cols : {1, 7, 31 / sample, 32 / sample, 33 / sample, 64 / sample + 1, 200 / sample}) {
    for (Guard guard : {Guard::end, Guard::start}) {
      Layout l;
      l.rows = 9;
      l.cols = cols;
      l.guard = guard;
      RunCase(r, l, guard == Guard::end ? "guard end" : "guard start", TypicalArgument(r.shape));
    }
    Layout l;
    l.rows = 9;
    l.cols = cols;
    l.negativeStrides = true;
    RunCase(r, l, "negative strides", TypicalArgument(r.shape));
  }
}

// The destination is the very plane of each other operand in turn.
TEST_P(BlendInPlace, MatchesHost) {
  const Routine& r = GetParam();
  const size_t dst = DestinationPlane(r.shape);
  const size_t planes = WrittenPlanes(r.shape).size();
  for (size_t of = 0; of < planes; ++of) {
    if (of == dst) continue;
    for (int32_t cols : LengthsAround({32, 64})) {
      Layout l;
      l.rows = 64;
      l.cols = cols;
      l.aliasDestinationOf = static_cast<int>(of);
      RunCase(r, l, "in place of plane " + std::to_string(of), TypicalArgument(r.shape));
    }
  }
}

// Counts of zero or less write nothing, whatever the other arguments.
TEST_P(BlendRoutine, EmptyRectanglesWriteNothing) {
  const Routine& r = GetParam();
  for (auto [rows, cols] : {std::pair{0, 40}, {3, 0}, {-1, 40}, {3, -5}}) {
    Layout l;
    l.rows = 3;
    l.cols = 40;
    DiffCase c = MakeCase(r, l, "empty");
    for (PlaneLayout& p : c.planes) p.written = false;
    ExpectSameAsHost(
        c, [&, rows = rows, cols = cols](Side& side) { Call(r, side, rows, cols, TypicalArgument(r.shape)); });
  }
}

// Every pair of 8-bit operand values (the source or first plane along the
// row, the destination or second plane down the column), so that each
// branch of every mode meets every value in the vector body.
TEST_P(BlendPairs, EveryPairOfValues) {
  const Routine& r = GetParam();
  Layout l;
  l.rows = 256;
  l.cols = 256;
  l.strideStep = 5;
  DiffCase c = MakeCase(r, l, "pairs");
  c.prepare = [](const std::vector<GuardedPlane*>& planes) {
    for (int32_t y = 0; y < 256; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        planes[0]->row(y)[x] = static_cast<uint8_t>(x);
        planes[1]->row(y)[x] = static_cast<uint8_t>(y);
      }
  };
  for (uint32_t arg : {0u, 1u, 128u, 255u, TypicalArgument(r.shape)})
    ExpectSameAsHost(c, [&](Side& side) { Call(r, side, 256, 256, arg); });
}

// Every value of the constant and every mask value for the constant forms.
TEST_P(BlendConstants, EveryConstantAndMaskValue) {
  const Routine& r = GetParam();
  for (uint32_t value = 0; value < 512; value += 5) {
    Layout l;
    l.rows = 4;
    l.cols = 256;
    l.strideStep = 5;
    DiffCase c = MakeCase(r, l, "value " + std::to_string(value));
    c.prepare = [](const std::vector<GuardedPlane*>& planes) {
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 256; ++x) planes.back()->row(y)[x] = static_cast<uint8_t>(x);
    };
    ExpectSameAsHost(c, [&](Side& side) { Call(r, side, 4, 256, value); });
  }
}

// Full-range 16-bit samples (outside 0..32768 too) and odd strides, which
// count as the even stride one below.
TEST_P(BlendDeep, FullRangeAndOddStrides) {
  const Routine& r = GetParam();
  for (int32_t cols : LengthsAround({8, 16})) {
    Layout l;
    l.rows = 33;
    l.cols = cols;
    DiffCase full = MakeCase(r, l, "full range");
    full.prepare = nullptr;
    ExpectSameAsHost(full, [&](Side& side) { Call(r, side, l.rows, l.cols, 0xFFFF); });
    RunCase(r, l, "odd strides", 32768, 1);
  }
}

std::string RoutineName(const ::testing::TestParamInfo<Routine>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Slots, BlendRoutine, ::testing::ValuesIn(RoutinesWhere(AnyShape)), RoutineName);
INSTANTIATE_TEST_SUITE_P(Slots, BlendInPlace, ::testing::ValuesIn(RoutinesWhere(HasOperandPlane)), RoutineName);
INSTANTIATE_TEST_SUITE_P(Slots, BlendPairs, ::testing::ValuesIn(RoutinesWhere(HasTwoPlanes)), RoutineName);
INSTANTIATE_TEST_SUITE_P(Slots, BlendConstants, ::testing::ValuesIn(RoutinesWhere(HasConstant)), RoutineName);
INSTANTIATE_TEST_SUITE_P(Slots, BlendDeep, ::testing::ValuesIn(RoutinesWhere(IsDeep)), RoutineName);

// ---- the cross routines write two planes: a at any alignment against b

TEST(CrossMasks, EveryRelativeAlignmentOfTheTwoPlanes) {
  for (int slot : {kVexelBlendSlotCrossMasks, kVexelBlendSlotCrossMasksBehind}) {
    for (int32_t aAlignment = 0; aAlignment < 64; ++aAlignment) {
      for (int32_t cols : {31, 64, 97}) {
        PlaneLayout a{.rows = 3, .rowBytes = cols, .stride = cols + 5, .alignment = aAlignment, .written = true};
        PlaneLayout b{.rows = 3, .rowBytes = cols, .stride = cols + 70, .alignment = 7, .written = true};
        DiffCase c{"slot " + std::to_string(slot) + " a at " + std::to_string(aAlignment), {a, b}};
        ExpectSameAsHost(c, [&](Side& side) {
          side.call<void(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t)>(kBlend, slot)(
              side.plane(0), side.plane(1), 3, cols, side.stride(0), side.stride(1));
        });
      }
    }
  }
}

// ---- literal values that pin the rounding rules, through head, body and tail

// Runs a routine of one of the 8-bit shapes on one row of 100 samples, all
// with the same operands, in every session, and expects `want` everywhere.
void ExpectEverywhere(const Routine& r, std::vector<uint8_t> operands, uint32_t arg, uint32_t want) {
  const int32_t cols = 100;
  const int32_t sample = SampleBytes(r.shape);
  for (Session* s : AllSessions()) {
    s->host->activate();
    std::vector<std::vector<uint8_t>> planes;
    std::vector<PlaneLayout> layouts;
    for (size_t i = 0; i < operands.size(); ++i) {
      layouts.push_back({.rows = 1,
                         .rowBytes = cols * sample,
                         .alignment = static_cast<int32_t>(5 + 16 * i),
                         .written = WrittenPlanes(r.shape)[i]});
    }
    DiffCase c{r.name, layouts};
    CasePlanes cp(c);
    for (size_t i = 0; i < operands.size(); ++i) {
      if (sample == 1) std::memset(cp.inOrder()[i]->data(), operands[i], cols);
    }
    Side side(*s, false, cp.inOrder());
    Call(r, side, 1, cols, arg);
    const uint8_t* out = cp.inOrder()[DestinationPlane(r.shape)]->data();
    for (int32_t x = 0; x < cols; ++x) {
      if (out[x] != want) {
        ADD_FAILURE() << s->name << " " << r.name << " sample " << x << ": " << int(out[x]) << ", want " << want;
        break;
      }
    }
  }
}

const Routine& Find(const char* name) {
  for (const Routine& r : kRoutines)
    if (std::strcmp(r.name, name) == 0) return r;
  std::abort();
}

// The black-matte removal's quotient for every (source, mask) pair, each in
// the vector body: rows of 256 samples at an aligned destination, the source
// along the row and the mask down the column.
TEST(DeBlackMat, EveryQuotientInTheBody) {
  Layout l;
  l.rows = 256;
  l.cols = 256;
  l.strideStep = 0;
  DiffCase c = MakeCase(Find("DeBlackMat"), l, "every quotient");
  c.prepare = [](const std::vector<GuardedPlane*>& planes) {
    for (int32_t y = 0; y < 256; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        planes[0]->row(y)[x] = static_cast<uint8_t>(x);
        planes[2]->row(y)[x] = static_cast<uint8_t>(y);
      }
  };
  ExpectSameAsHost(c, [&](Side& side) { Call(Find("DeBlackMat"), side, 256, 256, 0); });
}

struct Literal {
  const char* routine;
  std::vector<uint8_t> operands;  // in pointer order; the destination's value before the call included
  uint32_t arg;
  uint32_t want;
};

TEST(BlendLiterals, RoundingRules) {
  const Literal literals[] = {
      // Lerp255(d, s, m): BlendRect (src, dst, mask)
      {"BlendRect", {255, 0, 128}, 0, 128},
      {"BlendRect", {0, 255, 128}, 0, 127},
      {"BlendRect", {20, 10, 255}, 0, 20},
      {"BlendRect", {200, 10, 0}, 0, 10},
      // Round255(128) = 1: 255 * 128 / 255 rounds to 128; 1 * 128 to 1.
      {"AdjustOpacity", {255}, 128, 128},
      {"AdjustOpacity", {1}, 128, 1},
      {"AdjustOpacity", {77}, 256, 0},  // only the low byte counts
      {"AdjustOpacity", {77}, 255, 77},
      {"BlendFactor", {30, 90}, 0, 30},
      {"BlendFactor", {30, 90}, 255, 90},
      {"MultiplyRect", {128, 128}, 0, 64},
      {"ScreenRect", {128, 128}, 0, 192},
      {"DarkenOnly", {100, 200, 128}, 0, 150},
      {"DarkenOnly", {200, 100, 128}, 0, 100},
      {"DifferenceRect", {10, 250}, 0, 240},
      {"DifferenceRect", {250, 10}, 0, 240},
      // overlay(s, d) and the hard light that subtracts 256: hardlight(255, 0) is 254.
      {"OverlayBlend3", {255, 127}, 0, 254},
      {"OverlayBlend3", {255, 128}, 0, 255},
      {"OverlayBlend3", {0, 255}, 0, 255},
      {"HardLightBlend3", {255, 0}, 0, 254},
      {"HardLightBlend3", {255, 255}, 0, 255},
      {"HardLightBlend3", {128, 100}, 0, 100},
      {"HardLightBlend3", {127, 100}, 0, 100},
      {"HardLightBlend3", {0, 100}, 0, 0},
      {"ThresholdBlend", {9, 50, 127}, 0, 50},
      {"ThresholdBlend", {9, 50, 128}, 0, 9},
      {"ReverseBlend", {9, 50, 0}, 0, 9},
      {"ReverseBlend", {9, 50, 255}, 0, 50},
      // DivTable: 255 at 0/0 and wherever n >= d; 255n/d rounded half up.
      {"DeBlackMat", {0, 0, 0}, 0, 255},
      {"DeBlackMat", {200, 0, 100}, 0, 255},
      {"DeBlackMat", {64, 0, 128}, 0, 128},
      {"DeBlackMat", {1, 0, 3}, 0, 85},
      {"DeBlackMat", {1, 0, 2}, 0, 128},
      {"DeBlackMat", {100, 0, 200}, 0, 128},
      {"DeBlackMat", {1, 0, 255}, 0, 1},
      {"ApplyGrayMat", {10, 0, 0}, 0, 128},
      {"ApplyGrayMat", {10, 0, 255}, 0, 10},
      {"CombineMasks", {100, 200, 0}, 7, 222},  // all three flags: screen(100, 200)
      {"OverlapRect", {90, 90, 0}, 0, 90},
      {"OverlapRect", {0, 90, 7}, 0, 0},
      {"OverlapRect", {255, 90, 7}, 0, 90},
      {"MergeNormal", {200, 10, 255}, 0, 10},
  };
  for (const Literal& l : literals) ExpectEverywhere(Find(l.routine), l.operands, l.arg, l.want);
}

// NewCrossMasksBehind with a = 100, b = 200: u = 222 and a = DivTable(22, 222) = 25;
// NewCrossMasks with a = b = 0 leaves b at 0 and makes a 255 (DivTable(0, 0)).
TEST(BlendLiterals, CrossMasks) {
  struct Cross {
    int slot;
    uint8_t a, b, wantA, wantB;
  };
  for (const Cross& k :
       {Cross{kVexelBlendSlotCrossMasksBehind, 100, 200, 25, 222}, Cross{kVexelBlendSlotCrossMasks, 0, 0, 255, 0},
        Cross{kVexelBlendSlotCrossMasks, 0, 77, 0, 77}, Cross{kVexelBlendSlotCrossMasks, 60, 0, 255, 60}}) {
    for (Session* s : AllSessions()) {
      s->host->activate();
      std::vector<uint8_t> a(100, k.a), b(100, k.b);
      s->liveAs<void(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t)>(kBlend, k.slot)(
          a.data() + 3, b.data() + 1, 1, 90, 0, 0);
      for (int x = 0; x < 90; ++x) {
        ASSERT_EQ(a[3 + x], k.wantA) << s->name << " slot " << k.slot << " sample " << x;
        ASSERT_EQ(b[1 + x], k.wantB) << s->name << " slot " << k.slot << " sample " << x;
      }
    }
  }
}

// P(a, b) = (a*b + 16384) >> 15: half rounds up; 32768 is the identity.
TEST(BlendLiterals, SixteenBitProduct) {
  struct Deep {
    int slot;
    uint16_t s, d, m, arg, want;
  };
  const Deep cases[] = {
      {kVexelBlendSlotAdjustOpacityDeep, 0, 1, 0, 16384, 1},
      {kVexelBlendSlotAdjustOpacityDeep, 0, 1, 0, 16383, 0},
      {kVexelBlendSlotAdjustOpacityDeep, 0, 12345, 0, 32768, 12345},
      {kVexelBlendSlotAdjustOpacityDeep, 0, 12345, 0, 0, 0},
      {kVexelBlendSlotMultiplyRectDeep, 32768, 777, 0, 0, 777},
      {kVexelBlendSlotMultiplyRectDeep, 16384, 1, 0, 0, 1},
      {kVexelBlendSlotScreenRectDeep, 0, 999, 0, 0, 999},
      {kVexelBlendSlotScreenRectDeep, 32768, 5, 0, 0, 32768},
      {kVexelBlendSlotScreenRectDeep, 16384, 16384, 0, 0, 24576},
      {kVexelBlendSlotBlendRectDeep, 32768, 0, 16384, 0, 16384},
      {kVexelBlendSlotBlendRectDeep, 123, 456, 0, 0, 456},
      {kVexelBlendSlotBlendRectDeep, 123, 456, 32768, 0, 123},
  };
  for (const Deep& k : cases) {
    for (Session* s : AllSessions()) {
      s->host->activate();
      std::vector<uint16_t> src(64, k.s), dst(64, k.d), mask(64, k.m);
      uint16_t* d = dst.data() + 1;
      if (k.slot == kVexelBlendSlotAdjustOpacityDeep)
        s->liveAs<void(uint16_t*, int32_t, int32_t, int32_t, uint16_t)>(kBlend, kVexelBlendSlotAdjustOpacityDeep)(
            d, 1, 60, 0, k.arg);
      else if (k.slot == kVexelBlendSlotBlendRectDeep)
        s->liveAs<void(const uint16_t*, uint16_t*, const uint16_t*, int32_t, int32_t, int32_t, int32_t, int32_t)>(
            kBlend, kVexelBlendSlotBlendRectDeep)(src.data() + 2, d, mask.data(), 1, 60, 0, 0, 0);
      else
        s->liveAs<void(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t)>(kBlend, k.slot)(src.data() + 2,
                                                                                                        d, 1, 60, 0, 0);
      for (int x = 0; x < 60; ++x) ASSERT_EQ(d[x], k.want) << s->name << " slot " << k.slot << " sample " << x;
    }
  }
}

// ---- NewStandardBlend8Normal: operands in a record, with column steps

struct StandardCase {
  const char* label;
  bool source, mask;
  int32_t srcStep, dstStep, maskStep;
  int32_t cols;
};

TEST(StandardBlend8Normal, MatchesHostOnEveryPath) {
  const StandardCase cases[] = {
      {"constant, full mask, contiguous (fast path)", false, false, 1, 1, 1, 77},
      {"constant, full mask, every third byte", false, false, 1, 3, 1, 40},
      {"constant through a mask", false, true, 1, 1, 1, 77},
      {"source, full mask", true, false, 1, 1, 1, 77},
      {"source through a mask", true, true, 1, 1, 1, 130},
      {"interleaved channels", true, true, 4, 4, 3, 33},
      {"steps of zero and backwards", true, true, 0, -1, 2, 20},
  };
  for (const StandardCase& k : cases) {
    for (int32_t alignment : {0, 1, 31, 62}) {
      const int32_t rows = 5;
      auto span = [&](int32_t step) { return k.cols * (step < 0 ? -step : step) + 1; };
      PlaneLayout src{.rows = rows, .rowBytes = span(k.srcStep), .stride = span(k.srcStep) + 9, .alignment = 3};
      PlaneLayout dst{.rows = rows,
                      .rowBytes = span(k.dstStep),
                      .stride = span(k.dstStep) + 17,
                      .alignment = alignment,
                      .written = true};
      PlaneLayout mask{.rows = rows, .rowBytes = span(k.maskStep), .stride = span(k.maskStep) + 4, .alignment = 9};
      DiffCase c{std::string(k.label) + " at " + std::to_string(alignment), {src, dst, mask}};
      ExpectSameAsHost(c, [&](Side& side) {
        Blend8Parameters p{};
        p.rows = rows;
        p.cols = k.cols;
        p.src = k.source ? side.plane(0) : nullptr;
        p.srcRowBytes = side.stride(0);
        p.srcColBytes = k.srcStep;
        p.srcValue = 201;
        p.dst = side.plane(1) + (k.dstStep < 0 ? k.cols : 0);
        p.dstRowBytes = side.stride(1);
        p.dstColBytes = k.dstStep;
        p.mask = k.mask ? side.plane(2) : nullptr;
        p.maskRowBytes = side.stride(2);
        p.maskColBytes = k.maskStep;
        p.opacity = 190;
        side.call<void(const Blend8Parameters*)>(kBlend, kVexelBlendSlotStandardBlend8Normal)(&p);
      });
    }
  }
}

TEST(StandardBlend8Normal, EmptyRecordsWriteNothing) {
  for (auto [rows, cols] : {std::pair{0, 40}, {3, 0}, {-2, 40}, {3, -1}}) {
    for (int32_t step : {1, 3}) {
      PlaneLayout dst{.rows = 3, .rowBytes = 40 * step, .stride = 40 * step + 5};
      ExpectSameAsHost({"empty", {dst}}, [&, rows = rows, cols = cols](Side& side) {
        Blend8Parameters p{};
        p.rows = rows;
        p.cols = cols;
        p.srcValue = 9;
        p.dst = side.plane(0);
        p.dstRowBytes = side.stride(0);
        p.dstColBytes = step;
        p.opacity = 200;
        side.call<void(const Blend8Parameters*)>(kBlend, kVexelBlendSlotStandardBlend8Normal)(&p);
      });
    }
  }
}

TEST(StandardBlend8Normal, FastPathEqualsTheGeneralPath) {
  // A constant at opacity 255 through no mask is the constant: the general
  // path on every third byte and the fast path on contiguous bytes agree.
  for (Session* s : AllSessions()) {
    s->host->activate();
    std::vector<uint8_t> contiguous(64, 40), strided(192, 40);
    for (auto [plane, step] : {std::pair{&contiguous, 1}, {&strided, 3}}) {
      Blend8Parameters p{};
      p.rows = 1;
      p.cols = 64;
      p.srcValue = 250;
      p.dst = plane->data();
      p.dstRowBytes = 0;
      p.dstColBytes = step;
      p.opacity = 100;
      s->liveAs<void(const Blend8Parameters*)>(kBlend, kVexelBlendSlotStandardBlend8Normal)(&p);
    }
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(contiguous[x], strided[3 * x]) << s->name << " sample " << x;
      ASSERT_EQ(strided[3 * x + 1], 40) << s->name;
    }
    EXPECT_EQ(contiguous[0], 40 + (210 * 100 + 127) / 255);  // Lerp255(40, 250, 100)
  }
}

}  // namespace
}  // namespace vexel::test
