// Filter-suite kernels (weighted, box, fixed 3x3) against the host's plain
// routines, the set-up routines' weight cache, the dispatch and hand-backs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame/globals.h"
#include "frame/routines.h"
#include "host/filter/setup.h"
#include "kernels/filter/setup.h"
#include "tests/support/differential.h"

namespace vexel::test {
namespace {

using RectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using BoxFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
using DeepBoxFn = void(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
using SetWeightsFn = int32_t(const int32_t*, int32_t);
using SetWorkBufferFn = int32_t(uint8_t, int16_t, uint8_t*);
using SetParametersFn = int32_t(uint8_t, intptr_t, int32_t, intptr_t);
using WeightInfoFn = void(int16_t*, int32_t*);
using MaxRadiusFn = int32_t();

std::string Label(const char* what, int32_t alignment, int32_t cols, int32_t extra = -1) {
  std::string s = std::string(what) + " align " + std::to_string(alignment) + " cols " + std::to_string(cols);
  if (extra >= 0) s += " r/w " + std::to_string(extra);
  return s;
}

// ---- weights

// Symmetric weights near a Gaussian summing to 256, or asymmetric ones.
std::vector<int32_t> Weights(int32_t r, bool symmetric, uint32_t seed = 7) {
  // Fills the list from both ends towards the middle with small pseudo-random values. A value
  // stays below 256 / (2r + 1) + 8, so radius 1 gives 0 to 92 and radius 50 gives 0 to 9. In the
  // asymmetric case the right half gets numbers of its own, from 0 to 39.
  std::vector<int32_t> w(static_cast<size_t>(2 * r + 1));
  uint32_t x = seed * 2654435761u + 1;
  auto next = [&] { return x = x * 1664525u + 1013904223u, (x >> 16) & 0xFF; };
  for (int32_t i = 0; i <= r; ++i) {
    int32_t v = static_cast<int32_t>(next() % (256 / (2 * r + 1) + 8));
    w[static_cast<size_t>(i)] = v;
    w[static_cast<size_t>(2 * r - i)] = symmetric ? v : static_cast<int32_t>(next() % 40);
  }
  // The two halves may come out equal by chance. Raising one end makes the list asymmetric for
  // certain; with radius 0 there is one weight and nothing to make different.
  if (!symmetric && r > 0 && w[0] == w[static_cast<size_t>(2 * r)]) w[0] += 1;
  return w;
}

TEST(WeightedSetup, QueriesAnswerWithoutTheHost) {
  for (Session* s : AllSessions()) {
    int16_t count = 0;
    int32_t unity = 0;
    s->liveAs<WeightInfoFn>(kFilter, kVexelFilterSlotWeightInfo)(&count, &unity);
    EXPECT_EQ(count, 101) << s->name;
    EXPECT_EQ(unity, 256) << s->name;
    EXPECT_EQ(s->liveAs<MaxRadiusFn>(kFilter, kVexelFilterSlotMaxWeightedGaussianRadius)(), 0x20000) << s->name;
  }
}

// The weight cache, through the set-up routine linked into this program,
// with its saved host routine standing in.
class WeightCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // The set-up routine hands its arguments on to the host routine saved in entry 25, so that
    // entry must be filled before the first call.
    theGlobalData.savedFilter[25] = host::HostRoutine(kFilter, kVexelFilterSlotSetWeights);
    setWeights_ = reinterpret_cast<SetWeightsFn*>(FindRoutine("NewSetWeights", kFormScalar));
    ASSERT_NE(setWeights_, nullptr);
  }
  SetWeightsFn* setWeights_ = nullptr;
};

TEST_F(WeightCache, KeepsLowBitsAndSymmetry) {
  const int32_t gaussian[] = {64, 128, 64};
  setWeights_(gaussian, 1);
  EXPECT_EQ(gGaussianSampleRadius, 1);
  EXPECT_EQ(gGaussianSymmetric, 1);
  // Symmetry is judged on the host's 32-bit values, the cache keeps 16 bits.
  const int32_t wide[] = {0x10040, 128, 64};
  // The low 16 bits of 0x10040 are 0x40, or 64, equal to the last weight. Judged after truncation
  // the list would look symmetric, so a flag of 0 shows that the comparison used all 32 bits.
  setWeights_(wide, 1);
  EXPECT_EQ(gGaussianSymmetric, 0);
  EXPECT_EQ(gGaussianWeights[0], 0x40);
  const int32_t negative[] = {-1, 2, 3, 2, -1};
  setWeights_(negative, 2);
  EXPECT_EQ(gGaussianSampleRadius, 2);
  EXPECT_EQ(gGaussianSymmetric, 1);
  EXPECT_EQ(gGaussianWeights[0], 0xFFFF);
  const int32_t single[] = {9};
  setWeights_(single, 0);
  EXPECT_EQ(gGaussianSymmetric, 1);
}

TEST_F(WeightCache, SameWeightsLeaveTheCacheAndStillCallTheHost) {
  const int32_t w[] = {1, 2, 3, 2, 1};
  setWeights_(w, 2);
  gGaussianSymmetric = 5;  // would be recomputed if the cache were refilled
  // The host radius is set to an impossible value, so finding 2 again proves that the host routine
  // ran even though the cache was left alone.
  host::gHostFilter.radius = -7;
  setWeights_(w, 2);
  EXPECT_EQ(gGaussianSymmetric, 5);
  EXPECT_EQ(host::gHostFilter.radius, 2);
}

TEST_F(WeightCache, RadiusOutOfRangeLeavesTheCache) {
  const int32_t w[] = {1, 2, 3, 2, 1};
  setWeights_(w, 2);
  std::vector<int32_t> many(205, 4);
  uint16_t before[kMaxGaussianWeights];
  std::memcpy(before, gGaussianWeights, sizeof before);
  for (int32_t radius : {51, 102, -1}) {
    setWeights_(many.data(), radius);
    EXPECT_EQ(gGaussianSampleRadius, 2);
    EXPECT_EQ(std::memcmp(before, gGaussianWeights, sizeof before), 0);
  }
}

// Row and column choices part at radius 7: symmetric weights use taps in both directions at radii
// 1 and 6, but at 7 and 50 only columns still make use of the symmetry. Asymmetric weights take
// the general kernel even at radius 0, where symmetric ones are a copy.
TEST(WeightedDispatch, KernelChosenByRadiusAndSymmetry) {
  struct Case {
    int32_t radius, symmetric;
    WeightedKernel row, col;
  } cases[] = {
      {0, 1, WeightedKernel::copy, WeightedKernel::copy},
      {0, 0, WeightedKernel::general, WeightedKernel::general},
      {1, 1, WeightedKernel::taps, WeightedKernel::taps},
      {6, 1, WeightedKernel::taps, WeightedKernel::taps},
      {7, 1, WeightedKernel::general, WeightedKernel::symmetricColumn},
      {50, 1, WeightedKernel::general, WeightedKernel::symmetricColumn},
      {2, 0, WeightedKernel::general, WeightedKernel::general},
      {-1, 1, WeightedKernel::general, WeightedKernel::symmetricColumn},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseWeightedRowKernel(c.radius, c.symmetric), c.row) << c.radius << " " << c.symmetric;
    EXPECT_EQ(ChooseWeightedColKernel(c.radius, c.symmetric), c.col) << c.radius << " " << c.symmetric;
  }
}

// ---- weighted filters against the host

enum class Pass { row, col, rect };

// One weighted call: the source extends r columns (rows) or both on each
// side, exactly; work buffer 0 holds rows + 2r rows at the source stride.
bool WeightedMatches(Pass pass, const std::vector<int32_t>& weights, int32_t rows, int32_t cols, int32_t alignment,
                     Guard guard = Guard::none, int32_t pad = 3) {
  const int32_t r = static_cast<int32_t>(weights.size() / 2);
  // A row pass needs extra columns only, a column pass extra rows only, and the combined pass
  // both, so the source is made exactly that much larger.
  const int32_t marginRows = pass == Pass::row ? 0 : r;
  const int32_t marginCols = pass == Pass::col ? 0 : r;
  const int32_t srcBytes = cols + 2 * marginCols;
  PlaneLayout src{.rows = rows + 2 * marginRows, .rowBytes = srcBytes, .stride = srcBytes + pad, .guard = guard};
  PlaneLayout dst{.rows = rows, .rowBytes = cols, .stride = cols + 5, .alignment = alignment, .written = true};
  PlaneLayout work{.rows = rows + 2 * r, .rowBytes = srcBytes + pad, .written = true};
  static const char* names[] = {"row", "col", "rect"};
  DiffCase c{Label(names[static_cast<int>(pass)], alignment, cols, r), {src, dst}};
  if (pass == Pass::rect) c.planes.push_back(work);
  // Relies on the three slots following each other in the order of Pass: 27 for rows, 28 for
  // columns, 29 for both.
  const int slot = 27 + static_cast<int>(pass);
  return ExpectSameAsHost(c, [&](Side& side) {
    // The weights are kept as state between calls, so they are set on each side before its filter
    // runs. The combined pass also needs its work buffer set, and plane 2 exists in that case
    // alone.
    side.call<SetWeightsFn>(kFilter, kVexelFilterSlotSetWeights)(weights.data(), r);
    if (pass == Pass::rect)
      side.call<SetWorkBufferFn>(kFilter, kVexelFilterSlotSetFilterWorkBuffer)(0, 0, side.plane(2));
    // Moves past the margins to the first sample to be filtered. With r = 2, 10 columns and pad 3
    // the stride is 17, so the combined pass starts at 2 * 17 + 2 = 36.
    const uint8_t* first = side.plane(0) + intptr_t(marginRows) * side.stride(0) + marginCols;
    side.call<RectFn>(kFilter, slot)(first, side.plane(1), rows, cols, side.stride(0), side.stride(1));
  });
}

TEST(Weighted, EveryKernelAtEveryAlignment) {
  for (int32_t r : {0, 1, 2, 3, 4, 5, 6, 7, 20, 50}) {
    for (bool symmetric : {true, false}) {
      if (r == 0 && !symmetric) continue;
      std::vector<int32_t> w = Weights(r, symmetric, static_cast<uint32_t>(r));
      for (Pass pass : {Pass::row, Pass::col, Pass::rect}) {
        const bool cheap = r <= 7;
        for (int32_t alignment = 0; alignment < 64; alignment += cheap ? 1 : 7)
          ASSERT_TRUE(WeightedMatches(pass, w, 2, 70, alignment));
        for (int32_t cols : LengthsAround({16, 32, 64}))
          ASSERT_TRUE(WeightedMatches(pass, w, cheap ? 3 : 2, cols, cheap ? 5 : 0));
      }
    }
  }
}

// Full 16-bit weights, sums above 256 and "negative" weights wrap the same
// in every part of a row.
TEST(Weighted, LargeWeightsWrapAlike) {
  for (int32_t r : {1, 3, 6, 9}) {
    std::vector<int32_t> w(static_cast<size_t>(2 * r + 1));
    // Odd positions go far below zero and the others far above 256. For i = 1 the value is 7936 +
    // 977 - 70000 = -61087, whose low 16 bits are 4449. Both ends get the same value, so radii 1,
    // 3 and 6 use taps and 9 the general row and symmetric column kernels.
    for (int32_t i = 0; i <= r; ++i) w[size_t(i)] = w[size_t(2 * r - i)] = 0x1F00 + 977 * i - (i % 2 ? 70000 : 0);
    for (Pass pass : {Pass::row, Pass::col, Pass::rect})
      for (int32_t alignment : {0, 3, 31})
        for (int32_t cols : {1, 40, 97}) ASSERT_TRUE(WeightedMatches(pass, w, 3, cols, alignment));
  }
}

TEST(Weighted, GuardedSourcesWithExactMargins) {
  for (int32_t r : {0, 1, 4, 6, 7, 20}) {
    for (bool symmetric : {true, false}) {
      if (r == 0 && !symmetric) continue;
      std::vector<int32_t> w = Weights(r, symmetric);
      // The margins are exact, so a kernel that loads whole vectors past the last needed sample,
      // or before the first, leaves the plane. The guard is tried at each end in turn, and pad 0
      // also removes the slack between rows.
      for (Pass pass : {Pass::row, Pass::col, Pass::rect})
        for (Guard guard : {Guard::end, Guard::start})
          for (int32_t cols : {1, 15, 16, 33, 64, 95})
            for (int32_t pad : {0, 9}) ASSERT_TRUE(WeightedMatches(pass, w, 2, cols, 0, guard, pad));
    }
  }
}

// Output of one weighted call on a source row (one row, r columns of margin).
std::vector<uint8_t> WeightedRowOnce(Session& s, const std::vector<int32_t>& weights, std::vector<uint8_t> source) {
  const int32_t r = static_cast<int32_t>(weights.size() / 2);
  s.liveAs<SetWeightsFn>(kFilter, kVexelFilterSlotSetWeights)(weights.data(), r);
  // The output is shorter than the source by the margin on both sides, so out[i] is centred on
  // source[i + r]. The source must hold at least 2r samples or the size would wrap around.
  std::vector<uint8_t> out(source.size() - 2 * size_t(r));
  s.liveAs<RectFn>(kFilter, kVexelFilterSlotWeightedRow)(
      source.data() + r, out.data(), 1, static_cast<int32_t>(out.size()), static_cast<int32_t>(source.size()),
      static_cast<int32_t>(out.size()));
  return out;
}

TEST(Weighted, RoundingAndWrapExamples) {
  for (Session* s : AllSessions()) {
    std::vector<uint8_t> flat(100, 77);
    for (uint8_t v : WeightedRowOnce(*s, {64, 128, 64}, flat)) ASSERT_EQ(v, 77) << s->name;
    std::vector<uint8_t> step(100, 0);
    for (size_t i = 50; i < step.size(); ++i) step[i] = 255;
    std::vector<uint8_t> out = WeightedRowOnce(*s, {64, 128, 64}, step);
    // Output 48 is centred on source 49 and takes in one bright neighbour: (64 * 255 + 128) >> 8 =
    // 64. Output 49 has the centre and right side bright: (192 * 255 + 128) >> 8 = 191.
    EXPECT_EQ(out[48], 64) << s->name;   // source 49: dark side of the step
    EXPECT_EQ(out[49], 191) << s->name;  // source 50
    // Weights summing to 385 wrap: bits 8-15 of 128 + 385 * 255.
    for (uint8_t v : WeightedRowOnce(*s, {0, 384, 1}, std::vector<uint8_t>(100, 255))) ASSERT_EQ(v, 127) << s->name;
    // Radius 0 copies whatever the weight.
    std::vector<uint8_t> noise(100);
    FillRandom(noise.data(), noise.size(), 3);
    EXPECT_EQ(WeightedRowOnce(*s, {9}, noise), noise) << s->name;
  }
}

// ---- calls to other slots, through the tables the frame keeps

struct Recorded {
  int calls = 0;
  const void* src = nullptr;
  void* dst = nullptr;
  int32_t rows = 0, cols = 0, srcRowBytes = 0, dstRowBytes = 0, last = 0;
  const void* table = nullptr;
};
// The recorders are plain functions reached through table entries and cannot carry a pointer to
// the fixture, so what they saw goes into this global.
Recorded gRecorded;

void RecordRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                int32_t dstRowBytes) {
  gRecorded = {gRecorded.calls + 1, src, dst, rows, cols, srcRowBytes, dstRowBytes, 0, nullptr};
}
void RecordBox(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
               int32_t w) {
  gRecorded = {gRecorded.calls + 1, src, dst, rows, cols, srcRowBytes, dstRowBytes, w, nullptr};
}
void RecordMap(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
               const uint8_t* table) {
  gRecorded = {gRecorded.calls + 1, src, dst, rows, cols, srcRowBytes, dstRowBytes, 0, table};
}

// The kernels linked into this program, one form at a time, with the frame's
// tables pointing at recorders.
class Linked : public ::testing::Test {
 protected:
  void SetUp() override {
    // Entries not filled below stay null, so a kernel that called a slot not expected here would
    // crash instead of passing unnoticed.
    for (int i = 0; i < 64; ++i) memory_[i] = nullptr;
    memory_[1] = reinterpret_cast<void*>(&RecordRect);
    memory_[3] = host::HostRoutine(kMemory, kVexelMemorySlotSetBytes);
    memory_[61] = reinterpret_cast<void*>(&RecordMap);
    theGlobalData.memoSuite = memory_;
    theGlobalData.savedFilter[25] = host::HostRoutine(kFilter, kVexelFilterSlotSetWeights);
    for (int slot : {kVexelFilterSlotBoxRow, kVexelFilterSlotBoxCol, kVexelFilterSlotBoxColDeep})
      theGlobalData.savedFilter[slot] = reinterpret_cast<void*>(&RecordBox);
    gRecorded = {};
  }
  // `memory_` lives in the fixture, so the frame must stop pointing to it before the fixture goes
  // away.
  void TearDown() override { theGlobalData.memoSuite = nullptr; }
  template <class Fn>
  Fn* routine(const char* name, int form) {
    // FindRoutine reports which form it found. Returning null for a different one keeps a test
    // from quietly exercising another form under the wrong name.
    int found = -1;
    void* p = FindRoutine(name, form, &found);
    return found == form ? reinterpret_cast<Fn*>(p) : nullptr;
  }
  void* memory_[64];
};

TEST_F(Linked, BoxHandBacksKeepTheArguments) {
  std::vector<uint8_t> src(64 * 40), dst(64 * 40);
  for (int form = 0; form <= MachineForm(); ++form) {
    auto* row = routine<BoxFn>("NewBoxRow", form);
    auto* col = routine<BoxFn>("NewBoxCol", form);
    auto* colDeep = routine<BoxFn>("NewBoxColDeep", form);
    ASSERT_TRUE(row && col && colDeep);
    gRecorded = {};
    // Odd pointer offsets and unequal strides make a swapped argument visible. The row box gives
    // 32 columns back to the host and filters 33 itself, while the column box gives back 31 and
    // filters 32, so the two limits differ by one.
    row(src.data() + 1, dst.data() + 2, 3, 32, 64, 60, 5);
    EXPECT_EQ(gRecorded.calls, 1);
    EXPECT_EQ(gRecorded.src, src.data() + 1);
    EXPECT_EQ(gRecorded.dst, dst.data() + 2);
    EXPECT_TRUE(gRecorded.rows == 3 && gRecorded.cols == 32 && gRecorded.srcRowBytes == 64 &&
                gRecorded.dstRowBytes == 60 && gRecorded.last == 5);
    row(src.data(), dst.data(), 3, 33, 64, 64, 5);
    EXPECT_EQ(gRecorded.calls, 1) << "33 columns are filtered here";
    col(src.data() + 3, dst.data() + 4, 2, 31, 64, 62, 7);
    EXPECT_EQ(gRecorded.calls, 2);
    EXPECT_TRUE(gRecorded.src == src.data() + 3 && gRecorded.dst == dst.data() + 4 && gRecorded.rows == 2 &&
                gRecorded.cols == 31 && gRecorded.srcRowBytes == 64 && gRecorded.dstRowBytes == 62 &&
                gRecorded.last == 7);
    col(src.data(), dst.data(), 2, 32, 64, 64, 7);
    EXPECT_EQ(gRecorded.calls, 2) << "32 columns are filtered here";
    colDeep(src.data() + 2, dst.data() + 2, 2, 31, 128, 128, 3);
    EXPECT_EQ(gRecorded.calls, 3);
    EXPECT_EQ(gRecorded.cols, 31);
  }
}

// A strip remainder below 32 columns goes to the host with advanced pointers.
TEST_F(Linked, BoxColumnRemainderAfterStrips) {
  std::vector<uint8_t> src(2100 * 6), dst(2100 * 2);
  for (int form = 0; form <= MachineForm(); ++form) {
    gRecorded = {};
    // 2060 columns are one strip of 2048 and a rest of 12. The strip is filtered here and must not
    // reach the recorder, so exactly one call with 12 columns is expected.
    routine<BoxFn>("NewBoxCol", form)(src.data(), dst.data(), 2, 2060, 2100, 2100, 3);
    EXPECT_EQ(gRecorded.calls, 1);
    EXPECT_EQ(gRecorded.src, src.data() + 2048);
    EXPECT_EQ(gRecorded.dst, dst.data() + 2048);
    EXPECT_EQ(gRecorded.cols, 12);
  }
}

TEST_F(Linked, RadiusZeroCopiesThroughTheMemorySuite) {
  std::vector<uint8_t> src(64 * 8), dst(64 * 8);
  const int32_t single[] = {200};
  // Fills the weight cache that the linked kernels read. At radius 0 both directions must copy
  // through slot 1; a weight of 200 out of 256 would darken the picture if it were applied.
  reinterpret_cast<SetWeightsFn*>(FindRoutine("NewSetWeights", kFormScalar))(single, 0);
  for (int form = 0; form <= MachineForm(); ++form) {
    for (const char* name : {"NewWeightedRow", "NewWeightedCol"}) {
      gRecorded = {};
      routine<RectFn>(name, form)(src.data() + 65, dst.data() + 3, 4, 40, 64, 60);
      EXPECT_EQ(gRecorded.calls, 1) << name;
      EXPECT_TRUE(gRecorded.src == src.data() + 65 && gRecorded.dst == dst.data() + 3 && gRecorded.rows == 4 &&
                  gRecorded.cols == 40 && gRecorded.srcRowBytes == 64 && gRecorded.dstRowBytes == 60)
          << name;
    }
  }
}

TEST_F(Linked, SobelMapsTheDestinationInPlace) {
  std::vector<uint8_t> src(64 * 8), dst(64 * 8);
  // Left unfilled because the recorder notes the table's address and never reads through it.
  uint8_t table[256];
  gFilterParameter1 = reinterpret_cast<intptr_t>(table);
  for (int form = 0; form <= MachineForm(); ++form) {
    gRecorded = {};
    // The source pointer is one row and one column in, leaving the margin a 3x3 filter reads. The
    // mapping call must name the destination as both source and target, with its stride of 60 for
    // both.
    routine<RectFn>("NewSobelRect", form)(src.data() + 65, dst.data() + 3, 4, 40, 64, 60);
    EXPECT_EQ(gRecorded.calls, 1);
    EXPECT_TRUE(gRecorded.src == dst.data() + 3 && gRecorded.dst == dst.data() + 3 && gRecorded.rows == 4 &&
                gRecorded.cols == 40 && gRecorded.srcRowBytes == 60 && gRecorded.dstRowBytes == 60 &&
                gRecorded.table == table);
  }
}

// ---- fixed 3x3 filters

bool Fixed3x3Matches(int slot, int32_t rows, int32_t cols, int32_t alignment, int32_t dstStride,
                     Guard guard = Guard::none) {
  // One extra row and column on each side is what a 3x3 filter reads. Unguarded rows get six spare
  // bytes and guarded ones none, so that an overrun meets the guard.
  PlaneLayout src{
      .rows = rows + 2, .rowBytes = cols + 2, .stride = cols + 2 + (guard == Guard::none ? 6 : 0), .guard = guard};
  PlaneLayout dst{.rows = rows, .rowBytes = cols, .stride = dstStride, .alignment = alignment, .written = true};
  PlaneLayout table{.rows = 1, .rowBytes = 256};
  DiffCase c{"slot " + std::to_string(slot) + " " + Label("", alignment, cols) + " stride " + std::to_string(dstStride),
             {src, dst, table}};
  // Sobel, slot 9, passes its result through a 256-byte table whose address must be set as a
  // filter parameter first. The other slots are called without parameters.
  return ExpectSameAsHost(c, [&](Side& side) {
    if (slot == 9)
      side.call<SetParametersFn>(kFilter, kVexelFilterSlotSetFilterParameters)(
          0, reinterpret_cast<intptr_t>(side.plane(2)), 0, 0);
    side.call<RectFn>(kFilter, slot)(side.plane(0) + side.stride(0) + 1, side.plane(1), rows, cols, side.stride(0),
                                     dstStride);
  });
}

TEST(Fixed3x3, EveryFilterAtEveryAlignment) {
  for (int slot : {kVexelFilterSlotBlurRect, kVexelFilterSlotBlurMoreRect, kVexelFilterSlotSharpenRect,
                   kVexelFilterSlotSharpenMoreRect, kVexelFilterSlotSobelRect}) {
    for (int32_t alignment : AllAlignments()) ASSERT_TRUE(Fixed3x3Matches(slot, 3, 75, alignment, 128));
    for (int32_t cols : LengthsAround({16, 32, 64}))
      for (int32_t dstStride : {cols + 1, ((cols + 31) / 32 + 1) * 32}) {
        ASSERT_TRUE(Fixed3x3Matches(slot, 5, cols, 7, dstStride));
        ASSERT_TRUE(Fixed3x3Matches(slot, 4, cols, 0, dstStride));
      }
  }
}

TEST(Fixed3x3, GuardedSourcesWithExactMargins) {
  for (int slot : {kVexelFilterSlotBlurRect, kVexelFilterSlotBlurMoreRect, kVexelFilterSlotSharpenRect,
                   kVexelFilterSlotSharpenMoreRect, kVexelFilterSlotSobelRect})
    for (Guard guard : {Guard::end, Guard::start})
      for (int32_t cols : {1, 2, 16, 31, 32, 33, 64, 100}) ASSERT_TRUE(Fixed3x3Matches(slot, 3, cols, 0, 128, guard));
}

// Filters a 9x9 source (7x7 outputs) and returns the outputs.
std::vector<uint8_t> Filter7x7(Session& s, int slot, const std::vector<uint8_t>& source) {
  // Static so that the address stored as a filter parameter stays valid after the function
  // returns.
  static uint8_t identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  s.liveAs<SetParametersFn>(kFilter, kVexelFilterSlotSetFilterParameters)(0, reinterpret_cast<intptr_t>(identity), 0,
                                                                          0);
  std::vector<uint8_t> out(49);
  // Index 10 is row 1, column 1 of the 9 x 9 source, so output (x, y) belongs to source (x + 1, y
  // + 1): output 24, the centre (3, 3), reads around source 40.
  s.liveAs<RectFn>(kFilter, slot)(source.data() + 10, out.data(), 7, 7, 9, 7);
  return out;
}

TEST(Fixed3x3, ExamplesPinTheFormulas) {
  for (Session* s : AllSessions()) {
    std::vector<uint8_t> dot(81, 0);
    dot[40] = 255;  // centre of the source; output (3, 3)
    auto blur = Filter7x7(*s, 5, dot);
    // With one bright sample each output shows a single weight: one half of 255 is 127.5, rounded
    // to 128, and one eighth is 31.875, rounded to 32.
    EXPECT_EQ(blur[24], 128);
    EXPECT_EQ(blur[17], 32);
    auto more = Filter7x7(*s, 6, dot);
    // The values fit weights of 2 for the centre and its four direct neighbours and 1 for the
    // corners, over 14: 510 / 14 gives 36 and 255 / 14 gives 18.
    EXPECT_EQ(more[24], 36);
    EXPECT_EQ(more[17], 36);
    EXPECT_EQ(more[16], 18);
    for (int slot : {kVexelFilterSlotSharpenRect, kVexelFilterSlotSharpenMoreRect}) {
      auto sharp = Filter7x7(*s, slot, dot);
      EXPECT_EQ(sharp[24], 255);
      EXPECT_EQ(sharp[17], 0);
      EXPECT_EQ(sharp[16], 0);
    }
    std::vector<uint8_t> step(81), flat(81, 90), edge(81);
    for (int i = 0; i < 81; ++i) step[size_t(i)] = i % 9 < 4 ? 50 : 150;
    auto sharp = Filter7x7(*s, 7, step);
    // Across a step of 100 the dark side drops by a quarter of it, 50 to 25, and the bright side
    // rises by the same, 150 to 175.
    EXPECT_EQ(sharp[2], 25);  // source column 3, dark side
    EXPECT_EQ(sharp[3], 175);
    for (int slot : {kVexelFilterSlotBlurRect, kVexelFilterSlotBlurMoreRect, kVexelFilterSlotSharpenRect,
                     kVexelFilterSlotSharpenMoreRect})
      for (uint8_t v : Filter7x7(*s, slot, flat)) ASSERT_EQ(v, 90) << s->name << " slot " << slot;
    for (uint8_t v : Filter7x7(*s, 9, flat)) ASSERT_EQ(v, 0) << s->name;
    for (int i = 0; i < 81; ++i) edge[size_t(i)] = i % 9 < 4 ? 0 : 255;
    EXPECT_EQ(Filter7x7(*s, 9, edge)[2], 255) << s->name;  // magnitude 1020 limited
  }
}

TEST(Fixed3x3, SobelMagnitudeIsExact) {
  for (Session* s : AllSessions()) {
    std::vector<uint8_t> src(81, 100);
    src[4 * 9 + 5] = 115;  // R of source (4, 4): gx = 2 * 15
    src[5 * 9 + 4] = 120;  // D: gy = 2 * 20
    // The gradients are 30 and 40, and the root of 900 + 1600 is 50. An estimate such as the sum
    // of both, 70, would fail.
    EXPECT_EQ(Filter7x7(*s, 9, src)[24], 50) << s->name;
  }
}

// ---- box filters

enum class Box { row, col, rect };

// The source holds exactly what the box reads: w - 1 more columns (rows)
// than the rectangle, or r on every side of it.
template <class Sample>
bool BoxMatches(Box kind, int32_t size, int32_t rows, int32_t cols, int32_t alignment, Guard guard = Guard::none,
                uint8_t constant = 0, bool hasConstant = false) {
  // `size` is the window width for rows and columns but the radius for the square, hence size - 1
  // extra samples in one case and 2 * size in the other. A window of 3 needs 2 more, a radius of 3
  // needs 6.
  const int32_t extraRows = kind == Box::row ? 0 : (kind == Box::col ? size - 1 : 2 * size);
  const int32_t extraCols = kind == Box::col ? 0 : (kind == Box::row ? size - 1 : 2 * size);
  const int32_t bytes = static_cast<int32_t>(sizeof(Sample));
  const int32_t srcBytes = (cols + extraCols) * bytes;
  PlaneLayout src{.rows = rows + extraRows,
                  .rowBytes = srcBytes,
                  .stride = srcBytes + (guard == Guard::none ? 2 * bytes : 0),
                  .guard = guard};
  // 16-bit samples lie at even addresses.
  PlaneLayout dst{.rows = rows,
                  .rowBytes = cols * bytes,
                  .stride = cols * bytes + 4 * bytes,
                  .alignment = alignment * bytes % 64,
                  .written = true};
  static const char* names[] = {"box row", "box col", "box rect"};
  DiffCase c{Label(names[static_cast<int>(kind)], alignment, cols, size) + (bytes == 2 ? " deep" : ""), {src, dst}};
  c.prepare = [&](const std::vector<GuardedPlane*>& planes) {
    GuardedPlane& p = *planes[0];
    for (int32_t y = 0; y < p.layout().rows; ++y) {
      uint8_t* row = p.row(y);
      if (hasConstant) std::memset(row, constant, size_t(srcBytes));
      // 16-bit samples within the host's range 0 to 32768.
      if (bytes == 2)
        for (int32_t x = 0; x < srcBytes; x += 2) {
          uint16_t v;
          std::memcpy(&v, row + x, 2);
          // Random samples are masked to at most 32767. The constant case uses 32768, the top of
          // the host's range, whatever `constant` says.
          v = hasConstant ? 32768 : static_cast<uint16_t>(v & 0x7FFF);
          std::memcpy(row + x, &v, 2);
        }
    }
  };
  // Gives 31, 33 and 34 for square, row and column at 8 bits, and 77, 79 and 80 at 16.
  const int slot = (bytes == 2 ? 77 : 31) + (kind == Box::rect ? 0 : (kind == Box::row ? 2 : 3));
  return ExpectSameAsHost(c, [&](Side& side) {
    // Row and column windows begin at the output's own position, so no offset is needed; the
    // square is centred and starts `size` rows down and `size` samples in.
    intptr_t first = kind == Box::rect ? intptr_t(size) * side.stride(0) + size * bytes : 0;
    side.call<BoxFn>(kFilter, slot)(side.plane(0) + first, side.plane(1), rows, cols, side.stride(0), side.stride(1),
                                    size);
  });
}

template <class Sample>
void BoxSweep() {
  for (Box kind : {Box::row, Box::col, Box::rect}) {
    // Radius 0 is a window of one sample, like a width of 1 for rows and columns, so the square's
    // sizes start at 0 and the others at 1.
    std::vector<int32_t> sizes =
        kind == Box::rect ? std::vector<int32_t>{0, 1, 2, 5} : std::vector<int32_t>{1, 2, 3, 8, 33};
    for (int32_t size : sizes) {
      for (int32_t alignment = 0; alignment < 64; alignment += 3)
        ASSERT_TRUE(BoxMatches<Sample>(kind, size, 3, 77, alignment));
      for (int32_t cols : LengthsAround({16, 32, 64})) ASSERT_TRUE(BoxMatches<Sample>(kind, size, 4, cols, 1));
    }
  }
}

TEST(Box, EveryFilterAtEveryAlignment8) { BoxSweep<uint8_t>(); }
TEST(Box, EveryFilterAtEveryAlignment16) { BoxSweep<uint16_t>(); }

TEST(Box, StripsAndChunksAreSeamless) {
  // The counts lie around the 2048-column strip: 2049 leaves one column over, 2080 leaves 32, and
  // 3000 leaves 952.
  for (int32_t cols : {2047, 2048, 2049, 2080, 3000}) {
    ASSERT_TRUE(BoxMatches<uint8_t>(Box::col, 3, 3, cols, 0));
    ASSERT_TRUE(BoxMatches<uint16_t>(Box::col, 3, 3, cols, 0));
    ASSERT_TRUE(BoxMatches<uint8_t>(Box::row, 5, 2, cols, 3));
    ASSERT_TRUE(BoxMatches<uint16_t>(Box::row, 5, 2, cols, 3));
    ASSERT_TRUE(BoxMatches<uint8_t>(Box::rect, 10, 2, cols, 0));
    ASSERT_TRUE(BoxMatches<uint16_t>(Box::rect, 10, 2, cols, 0));
  }
  ASSERT_TRUE(BoxMatches<uint8_t>(Box::rect, 1000, 1, 100, 0));
}

TEST(Box, RadiusBoundariesOfTheSquareKernels) {
  // A flat 255 plane gives the largest window sum. At radius 127 it is 255 * 255 * 255, about
  // 16.58 million and below 2^24; at 128 the window has 66049 samples and the sum passes 2^24.
  for (int32_t r : {127, 128, 129}) {
    ASSERT_TRUE(BoxMatches<uint8_t>(Box::rect, r, 2, 40, 0));
    ASSERT_TRUE(BoxMatches<uint8_t>(Box::rect, r, 2, 40, 0, Guard::none, 255, true));
  }
  // In 16 bits a flat plane of 32768 sums to less than 2^32 at radius 180, with 361 x 361 = 130321
  // samples, and to more at 181, with 131769 samples.
  for (int32_t r : {179, 180, 181}) {
    ASSERT_TRUE(BoxMatches<uint16_t>(Box::rect, r, 2, 40, 0));
    ASSERT_TRUE(BoxMatches<uint16_t>(Box::rect, r, 2, 40, 0, Guard::none, 0, true));
  }
  // Large windows along rows and columns too.
  ASSERT_TRUE(BoxMatches<uint8_t>(Box::row, 5000, 2, 40, 0));
  ASSERT_TRUE(BoxMatches<uint16_t>(Box::col, 700, 2, 40, 0));
}

TEST(Box, GuardedSourcesWithExactMargins) {
  for (Guard guard : {Guard::end, Guard::start})
    for (int32_t cols : {1, 31, 32, 33, 48, 64, 100})
      for (int32_t size : {1, 2, 7}) {
        for (Box kind : {Box::row, Box::col, Box::rect}) {
          ASSERT_TRUE(BoxMatches<uint8_t>(kind, size, 3, cols, 0, guard));
          ASSERT_TRUE(BoxMatches<uint16_t>(kind, size, 3, cols, 0, guard));
        }
      }
}

// Window sums that step by one across a multiple of the window size, for
// windows large enough that the division is estimated and put right.
template <class Sample>
bool BoxRowAcrossQuotient(int32_t w, uint32_t q) {
  const int32_t cols = 64, bytes = static_cast<int32_t>(sizeof(Sample));
  PlaneLayout src{.rows = 1, .rowBytes = (cols + w - 1) * bytes};
  PlaneLayout dst{.rows = 1, .rowBytes = cols * bytes, .written = true};
  DiffCase c{"box row across quotient w " + std::to_string(w) + " q " + std::to_string(q), {src, dst}};
  c.prepare = [&](const std::vector<GuardedPlane*>& planes) {
    std::vector<Sample> row(size_t(cols + w - 1));
    // Chosen so that the rounded mean changes in mid-row, at output 32. For w = 8191 and q = 100
    // the first sum is 814973, that is base 99 with 4064 left over. Each step adds one, and after
    // 32 steps the sum plus w / 2 is exactly q * w.
    const uint64_t first = uint64_t(q) * uint64_t(w) - 32 - uint64_t(w / 2);  // window sum of output 0
    const auto base = static_cast<Sample>(first / uint64_t(w));
    uint64_t extra = first - uint64_t(base) * uint64_t(w);
    // For wide windows the leftover goes to samples from index 64 on, which no step drops from the
    // window. Each step therefore drops a plain base sample and takes in base + 1.
    for (int32_t k = 0; k < w; ++k)
      row[size_t(k)] = static_cast<Sample>(base + (k >= cols && extra > 0 ? (--extra, 1) : 0));
    for (int32_t x = 0; x + 1 < cols; ++x) row[size_t(w + x)] = static_cast<Sample>(base + 1);
    std::memcpy(planes[0]->data(), row.data(), row.size() * sizeof(Sample));
  };
  return ExpectSameAsHost(c, [&](Side& side) {
    side.call<BoxFn>(kFilter, bytes == 2 ? 79 : 33)(side.plane(0), side.plane(1), 1, cols, side.stride(0),
                                                    side.stride(1), w);
  });
}

TEST(Box, MeansExactAcrossEveryQuotientStep) {
  for (int32_t w : {3, 8191, 8193, 20001, 66049})
    for (uint32_t q : {1u, 100u, 254u}) ASSERT_TRUE(BoxRowAcrossQuotient<uint8_t>(w, q));
  for (int32_t w : {3, 31, 33, 1001, 66049})
    for (uint32_t q : {1u, 1000u, 32767u}) ASSERT_TRUE(BoxRowAcrossQuotient<uint16_t>(w, q));
}

TEST(Box, ExactMeansKeepFlatPlanesFlat) {
  for (Session* s : AllSessions()) {
    // Along a row of 40 outputs (the extension's own code), w = 3.
    std::vector<uint8_t> src(42, 0), out(40);
    src[1] = src[2] = 1;
    src[10] = 255;
    s->liveAs<BoxFn>(kFilter, kVexelFilterSlotBoxRow)(src.data(), out.data(), 1, 40, 42, 40, 3);
    EXPECT_EQ(out[0], 1) << s->name;  // (2 + 1) / 3
    EXPECT_EQ(out[8], 85) << s->name;
    std::vector<uint8_t> pair(41, 0);
    pair[1] = 255;
    s->liveAs<BoxFn>(kFilter, kVexelFilterSlotBoxRow)(pair.data(), out.data(), 1, 40, 41, 40, 2);
    EXPECT_EQ(out[0], 128) << s->name;
    // r = 150 on a flat plane of 255.
    const int32_t r = 150, cols = 40, side = cols + 2 * r;
    // One output row at radius 150 needs 301 source rows and 150 columns on each side, 340 in all.
    // The window sum of 301 * 301 * 255 is above 23 million, and the mean must still be exactly
    // 255.
    std::vector<uint8_t> plane(size_t(side) * (2 * r + 1), 255), rectOut(cols, 0);
    s->liveAs<BoxFn>(kFilter, kVexelFilterSlotBoxRect)(plane.data() + r * side + r, rectOut.data(), 1, cols, side, cols,
                                                       r);
    for (uint8_t v : rectOut) ASSERT_EQ(v, 255) << s->name;
    // 16-bit: w = 2 over 0 and 1 rounds up; one column from the first w samples.
    std::vector<uint16_t> deep = {0, 1, 7, 9}, deepOut(1, 0);
    s->liveAs<DeepBoxFn>(kFilter, kVexelFilterSlotBoxRowDeep)(deep.data(), deepOut.data(), 1, 1, 8, 2, 2);
    EXPECT_EQ(deepOut[0], 1) << s->name;
    // Radii above 1023 write nothing.
    std::vector<uint8_t> untouched(cols, 42);
    // The plane is far too small for radius 1024, so the routine has to return before it reads the
    // source as well as before it writes.
    s->liveAs<BoxFn>(kFilter, kVexelFilterSlotBoxRect)(plane.data() + r * side + r, untouched.data(), 1, cols, side,
                                                       cols, 1024);
    for (uint8_t v : untouched) ASSERT_EQ(v, 42) << s->name;
  }
}

}  // namespace
}  // namespace vexel::test
