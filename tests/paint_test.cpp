// Paint-suite tip routines against the host's plain routines, and the rules
// the host relies on: which noise byte each pixel takes (by the written
// plane's 32-byte alignment), where the noise stream stands after each call,
// the tip preparation calls, and the multi-plane forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "tests/support/differential.h"

namespace vexel::test {
namespace {

using DefineTipsFn = int32_t(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
using SetNoiseTableFn = int32_t(const uint8_t*, int32_t, int32_t);
using BrushFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t);
using PencilFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t);
using AirbrushFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t, int32_t);
using StampFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t);
using ScaleStampFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t);
using BlendTipsFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using Pencil3Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, uint8_t*, int32_t,
                       int32_t, int32_t, int32_t);
using Pencil4Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                       int32_t, int32_t, int32_t, int32_t, int32_t);
using ScaleBrushFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using Brush3Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, uint8_t*, int32_t, int32_t,
                      int32_t, int32_t);
using Brush4Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*, int32_t,
                      int32_t, int32_t, int32_t, int32_t);
using Airbrush3Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, uint8_t*, int32_t, int32_t,
                         int32_t, int32_t, int32_t);
using Airbrush4Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*, int32_t,
                         int32_t, int32_t, int32_t, int32_t, int32_t);
using Stamp3Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, uint8_t*, int32_t);
using Stamp4Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                      int32_t);
using ScaleStamp3Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, uint8_t*, int32_t,
                           int32_t);
using ScaleStamp4Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                           int32_t, int32_t);
using Brush16Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, int32_t, uint16_t);
using Pencil16Fn = void(int32_t, uint16_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, int32_t, uint16_t);
using Airbrush16Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, int32_t, uint16_t, uint16_t);
using Brush3x16Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, uint16_t*, uint16_t*, int32_t,
                         uint16_t, uint16_t, uint16_t);
using Brush4x16Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, uint16_t*, uint16_t*, uint16_t*,
                         int32_t, uint16_t, uint16_t, uint16_t, uint16_t);
using Pencil3x16Fn = void(int32_t, uint16_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, uint16_t*, uint16_t*,
                          int32_t, uint16_t, uint16_t, uint16_t);
using Pencil4x16Fn = void(int32_t, uint16_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, uint16_t*, uint16_t*,
                          uint16_t*, int32_t, uint16_t, uint16_t, uint16_t, uint16_t);
using Airbrush3x16Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, uint16_t*, uint16_t*, int32_t,
                            uint16_t, uint16_t, uint16_t, uint16_t);
using Airbrush4x16Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, uint16_t*, uint16_t*, uint16_t*,
                            int32_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);

using Preparations = std::vector<std::pair<int32_t, int32_t>>;

// ---- the tip set every test uses: 8 tips of 4 rows, rows 160 bytes apart
// (a multiple of 32, so a tip byte's alignment is its column's).

constexpr int32_t kTipRows = 4;
// Leaves room for the largest start column plus the longest row in the 8-bit sweep: column 31 plus
// 97 pixels ends at 128, inside the 160-byte row. A longer length or a larger start column has to
// be checked against this width, or a routine would read into the next tip row.
constexpr int32_t kTipRowBytes = 160;
constexpr int32_t kTipCount = 8;
constexpr int32_t kTipSize = kTipRows * kTipRowBytes;
// Tips are numbered from 0, so this is the last of the eight. Cases must keep sources and written
// tips below it: the widest blend here reads tips 1 to 3 and writes 4 to 6.
constexpr int32_t kProbeTip = 7;  // never written by the routines under test
// The probe paints 64 pixels with one noise byte each, so its row gives 64 rise-or-stay answers.
// That is enough for position() to look for a single matching place in a table of random bytes.
constexpr int32_t kProbeCols = 64;

// What one call of a tip routine gets: the rectangle, the tip column, and
// the destination planes.
struct TipCall {
  // Rows and cols may be zero or negative, because the empty-rectangle test passes such values
  // straight through to the routines.
  int32_t rows, cols, tipCol;
  // Entries beyond the routine's plane count stay null, so a table entry must use only as many
  // planes as it declares.
  uint8_t* planes[4];
  int32_t stride;
};
using TipRoutineCall = std::function<void(const Side&, const TipCall&)>;

// Binds one routine to fixed tips and arguments, leaving only the rectangle, tip column and planes
// to the caller. The same entry can then run at any alignment and length, on the host side and on
// the live side.
struct TipRoutine {
  const char* name;
  // Also decides how many destination planes ExpectEightBitSameAsHost allocates, so it must match
  // the number of plane pointers the lambda passes on.
  int planes;      // destination planes (0: writes tips only)
  bool writesTip;  // the split follows a tip's address (tipCol) rather than plane 1's
  bool dithers;
  TipRoutineCall call;
};

// Fetches a paint-suite routine by slot number. The number is a run-time value, so the compiler
// cannot check it against Fn: each use has to pair the slot with the matching signature itself, as
// a wrong pair would pass the arguments in the wrong places.
template <class Fn>
Fn* Paint(const Side& side, int slot) {
  return side.call<Fn>(kPaint, slot);
}

// Every 8-bit routine, called with the tips of the fixture: mask/cover tip 0,
// source tips 1..4, written tips 5 and 6.
const std::vector<TipRoutine>& EightBitRoutines() {
  // Built once and then only read. The parameterised sweep refers to entries by index and takes
  // the size of this list as its range, so a new entry gets a sweep test of its own without any
  // other change.
  static const std::vector<TipRoutine> routines = {
      {"BrushTip", 1, false, true,
       [](const Side& s, const TipCall& c) {
         // 0x1A7 does not fit in a byte. Passing it makes both sides reduce an oversized value in
         // the same way, which an in-range value such as 200 would not show. The 0x1C9, 0x153 and
         // 0x2B3 arguments in other entries do the same for flow, opacity and scale.
         Paint<BrushFn>(s, 4)(0, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.stride, 0x1A7);
       }},
      {"MaxBrushTip", 1, false, true,
       [](const Side& s, const TipCall& c) {
         Paint<BrushFn>(s, 5)(0, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.stride, 180);
       }},
      {"PencilTip", 1, false, false,
       [](const Side& s, const TipCall& c) {
         // A threshold above 255, again to compare how the two sides treat argument bits that no
         // 8-bit coverage can have.
         Paint<PencilFn>(s, 7)(0, 0x180, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.stride, 77);
       }},
      {"MaxPencilTip", 1, false, false,
       [](const Side& s, const TipCall& c) {
         Paint<PencilFn>(s, 9)(0, 100, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.stride, 140);
       }},
      {"AirbrushTip", 1, false, true,
       [](const Side& s, const TipCall& c) {
         Paint<AirbrushFn>(s, 10)(0, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.stride, 30, 0x1C9);
       }},
      {"ScaleStampTip", 1, false, true,
       [](const Side& s, const TipCall& c) {
         Paint<ScaleStampFn>(s, 13)(0, 2, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.stride, 170);
       }},
      {"StampTip", 1, false, true,
       [](const Side& s, const TipCall& c) {
         Paint<StampFn>(s, 17)(0, 1, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.stride);
       }},
      {"BlendTips", 0, true, true,
       [](const Side& s, const TipCall& c) { Paint<BlendTipsFn>(s, 18)(1, 5, 2, 0, c.tipCol, c.rows, c.cols, 0x153); }},
      {"BlendTips in place", 0, true, true,
       [](const Side& s, const TipCall& c) { Paint<BlendTipsFn>(s, 18)(5, 5, 1, 0, c.tipCol, c.rows, c.cols, 99); }},
      {"Pencil3Tips", 3, false, false,
       [](const Side& s, const TipCall& c) {
         Paint<Pencil3Fn>(s, 24)(0, 128, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.planes[1], c.planes[2], c.stride,
                                 1, 2, 3);
       }},
      {"Pencil4Tips", 4, false, false,
       [](const Side& s, const TipCall& c) {
         Paint<Pencil4Fn>(s, 25)(0, 60, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.planes[1], c.planes[2], c.planes[3],
                                 c.stride, 10, 20, 30, 40);
       }},
      {"CrossBrush", 1, false, true,
       [](const Side& s, const TipCall& c) {
         Paint<StampFn>(s, 38)(0, 5, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.stride);
       }},
      {"CrossBrush in place", 1, false, true,
       [](const Side& s, const TipCall& c) {
         // Tip 5 is both the coverage read and the tip written. A routine that stored a block of
         // the tip before it had finished reading that block would differ from the host here and
         // not in the entry above.
         Paint<StampFn>(s, 38)(5, 5, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.stride);
       }},
      {"ScaleBrush", 0, true, true,
       [](const Side& s, const TipCall& c) { Paint<ScaleBrushFn>(s, 39)(1, 5, 0, c.tipCol, c.rows, c.cols, 0x2B3); }},
      {"ScaleBrush in place", 0, true, true,
       [](const Side& s, const TipCall& c) { Paint<ScaleBrushFn>(s, 39)(6, 6, 1, c.tipCol, c.rows, c.cols, 77); }},
      {"Brush3Tips", 3, false, true,
       [](const Side& s, const TipCall& c) {
         Paint<Brush3Fn>(s, 26)(0, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.planes[1], c.planes[2], c.stride, 5, 250,
                                128);
       }},
      {"Brush4Tips", 4, false, true,
       [](const Side& s, const TipCall& c) {
         Paint<Brush4Fn>(s, 27)(0, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.planes[1], c.planes[2], c.planes[3],
                                c.stride, 5, 250, 128, 0);
       }},
      {"Airbrush3Tips", 3, false, true,
       [](const Side& s, const TipCall& c) {
         Paint<Airbrush3Fn>(s, 28)(0, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.planes[1], c.planes[2], c.stride, 5,
                                   250, 128, 200);
       }},
      {"Airbrush4Tips", 4, false, true,
       [](const Side& s, const TipCall& c) {
         Paint<Airbrush4Fn>(s, 29)(0, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.planes[1], c.planes[2], c.planes[3],
                                   c.stride, 5, 250, 128, 0, 33);
       }},
      {"Stamp3Tips", 3, false, true,
       [](const Side& s, const TipCall& c) {
         Paint<Stamp3Fn>(s, 34)(0, 1, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.planes[1], c.planes[2], c.stride);
       }},
      {"Stamp4Tips", 4, false, true,
       [](const Side& s, const TipCall& c) {
         Paint<Stamp4Fn>(s, 35)(0, 1, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.planes[1], c.planes[2], c.planes[3],
                                c.stride);
       }},
      {"ScaleStamp3Tips", 3, false, true,
       [](const Side& s, const TipCall& c) {
         Paint<ScaleStamp3Fn>(s, 36)(0, 1, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.planes[1], c.planes[2], c.stride,
                                     201);
       }},
      {"ScaleStamp4Tips", 4, false, true,
       [](const Side& s, const TipCall& c) {
         // Names only the first source tip. The planes take consecutive tips, 1 to 4 here, so the
         // start has to leave room for all four below the written tips.
         Paint<ScaleStamp4Fn>(s, 37)(0, 1, 0, c.tipCol, c.rows, c.cols, c.planes[0], c.planes[1], c.planes[2],
                                     c.planes[3], c.stride, 44);
       }},
  };
  return routines;
}

// Tip contents with every kind of block: random, all zero (skipped), full.
void PrepareEightBitTips(uint8_t* tips) {
  // Row 1 is inside every non-empty sweep rectangle, since those have at least two rows and start
  // at tip row 0. Each sweep case therefore crosses a row with no coverage at all.
  std::memset(tips + 1 * kTipRowBytes, 0, kTipRowBytes);        // tip 0, row 1: no coverage
  std::memset(tips + 2 * kTipRowBytes + 40, 255, 50);           // tip 0, row 2: some full coverage
  // Covers columns 0 to 32. With alignment 0 the tip column is also 0, so the first 32-byte block
  // of this row is entirely zero, while the next one mixes random bytes with the full coverage
  // that starts at column 40.
  std::memset(tips + 2 * kTipRowBytes, 0, 33);                  // and a zero block where aligned
  // Half coverage is what makes the probe sensitive to noise. At 0 the destination would stay and
  // at 255 it would become the value exactly, whatever the noise byte, and the stream's position
  // could not be seen.
  std::memset(tips + kProbeTip * kTipSize, 128, kProbeCols);    // the probe's coverage
  std::memset(tips + 5 * kTipSize + 3 * kTipRowBytes, 0, 100);  // a written tip with zero source share
}

// Runs `call` and then the probe, which paints a row whose result shows
// where the noise stream stands; records the preparation calls of `call`.
struct NoisyRun {
  // The table is longer than the wrap point because wrapping happens between rows: a row that
  // starts just below wrap goes on reading past it. The bytes behind wrap must therefore cover the
  // longest row at two bytes per pixel.
  int32_t noiseBytes, wrap;
};

// Order matters here. Tips and noise are set first, so that each side starts at the head of the
// stream; the record is cleared just before the call and copied just after it, because the probe
// asks for its own tip and would otherwise add an entry to the list.
void RunWithNoise(const Side& side, const NoisyRun& noise, const std::function<void()>& call, Preparations* preps) {
  // Describes eight 8-bit tips of 4 rows and 160 columns. The fourth argument is the step between
  // rows in bytes, equal to the width here; the 16-bit tests pass a step larger than twice the
  // width.
  Paint<DefineTipsFn>(side, 1)(side.plane(0), kTipRows, kTipRowBytes, kTipRowBytes, 8, kTipCount);
  side.call<SetNoiseTableFn>(kCore, kVexelCoreSlotSetNoiseTable)(side.plane(1), noise.noiseBytes, noise.wrap);
  auto& recorded = side.session().host->tipPreparations;
  recorded.clear();
  call();
  *preps = recorded;
  // Must use the same slot, tip and value on both sides, so that a difference in this row can only
  // come from a different stream position. It paints into plane 2, which no routine under test
  // receives.
  Paint<BrushFn>(side, 4)(kProbeTip, 0, 0, 1, kProbeCols, side.plane(2), kProbeCols, 200);
}

// One case of the 8-bit sweep. The written plane's alignment is `alignment`
// (plane 1, or the written tip through tipCol).
void ExpectEightBitSameAsHost(const TipRoutine& r, int32_t alignment, int32_t cols, int32_t rows, Guard guard,
                              uint64_t seed) {
  // An empty rectangle still needs a real plane behind its pointer, so the allocation is at least
  // one pixel. The routine itself gets the unclamped cols and rows.
  const int32_t planeCols = std::max(cols, 1), planeRows = std::max(rows, 1);
  // The extra 37 bytes shift the alignment from row to row. At 32 columns the stride is 69, so
  // rows of a plane aligned at 0 start at 0, 5 and 10 modulo 32, and one call goes through three
  // different splits.
  const int32_t stride = planeCols + 37;
  // When a tip is written, its own column has to carry the alignment under test. Otherwise the tip
  // column is scattered: 7 is odd, so the 32 alignments still give all 32 columns, but tip and
  // destination are rarely aligned alike. Alignment 3, for instance, reads from column 21.
  const int32_t tipCol = r.writesTip || r.planes == 0 ? alignment : (alignment * 7) % 32;
  // With 97 columns this is 194 + 64 + 300 = 558 bytes. A row starts below 300 and reads at most
  // 194 bytes on, and the probe needs 64 more, so neither runs off the table.
  NoisyRun noise{2 * planeCols + kProbeCols + 300, 300};
  // The order fixes the indices used below: plane 0 holds the tips, 1 the noise, 2 the probe row,
  // and destinations start at 3.
  std::vector<PlaneLayout> planes = {
      {.rows = kTipRows * kTipCount, .rowBytes = kTipRowBytes, .written = true},
      {.rows = 1, .rowBytes = noise.noiseBytes, .guard = Guard::end},
      {.rows = 1, .rowBytes = kProbeCols, .written = true},
  };
  // Planes after the first are shifted by 13 bytes each, so a multi-plane call cannot pass by
  // applying the first plane's split to all of them. Only the first plane gets the requested
  // guard.
  for (int p = 0; p < r.planes; ++p)
    planes.push_back({.rows = planeRows,
                      .rowBytes = planeCols,
                      .stride = stride,
                      .alignment = (alignment + 13 * p) % 64,
                      .guard = p == 0 ? guard : Guard::none,
                      .written = true});
  if (r.planes > 0) planes[3].alignment = alignment;
  DiffCase c{std::string(r.name) + " align " + std::to_string(alignment) + " cols " + std::to_string(cols) + " rows " +
                 std::to_string(rows),
             planes, seed, [](const std::vector<GuardedPlane*>& p) { PrepareEightBitTips(p[0]->data()); }};
  // Filled while the host side runs and compared when the live sides run, so it depends on
  // ExpectSameAsHost running the host side first.
  Preparations expected;
  ExpectSameAsHost(c, [&](Side& side) {
    TipCall call{rows, cols, tipCol, {}, stride};
    for (int p = 0; p < r.planes; ++p) call.planes[p] = side.plane(3 + p);
    Preparations preps;
    RunWithNoise(
        side, noise, [&] { r.call(side, call); }, &preps);
    if (side.host())
      expected = preps;
    else
      EXPECT_EQ(preps, expected) << side.session().name << ", " << c.label;
  });
}

// One test a routine, so that ctest runs the routines of this long sweep side by side.
class EightBitTipSweep : public ::testing::TestWithParam<size_t> {};

// The lengths sit on and next to multiples of 32. Together with every start alignment they give
// rows with only a head, rows with no head or no tail, and rows with one, two or three whole
// blocks. The seed changes with the alignment, so the contents do too.
TEST_P(EightBitTipSweep, MatchHostAtEveryAlignmentAndLength) {
  const TipRoutine& r = EightBitRoutines()[GetParam()];
  // Short lengths matter as much as long ones: with alignment 20 the head would be 12 bytes, and a
  // row of 5 pixels has to stop inside it.
  const std::vector<int32_t> lengths = {1, 5, 31, 32, 33, 63, 64, 65, 95, 96, 97};
  for (int32_t alignment = 0; alignment < 32; ++alignment)
    for (int32_t cols : lengths) ExpectEightBitSameAsHost(r, alignment, cols, 3, Guard::none, 7 + alignment);
}

INSTANTIATE_TEST_SUITE_P(EightBitTips, EightBitTipSweep, ::testing::Range<size_t>(0, EightBitRoutines().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = EightBitRoutines()[info.param].name;
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so "BlendTips in place" becomes BlendTips_in_place. Names must
                           // stay different after this replacement, or the suite cannot be
                           // registered.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The first loop places the written plane against a guard at its end or its start, at lengths with
// and without a tail, so that a block access beyond the row does not go unnoticed. The second
// passes zero and negative sizes, where the probe row still compares the stream afterwards.
TEST(EightBitTips, RowsEndingAtANoAccessPageAndEmptyRectangles) {
  for (const TipRoutine& r : EightBitRoutines()) {
    for (int32_t cols : {33, 64, 97})
      for (Guard guard : {Guard::end, Guard::start}) ExpectEightBitSameAsHost(r, 0, cols, 2, guard, 3);
    // Nothing painted; the noise stream still moves on for empty rows.
    for (auto [rows, cols] : {std::pair{0, 40}, {-1, 40}, {3, 0}, {2, -5}})
      ExpectEightBitSameAsHost(r, 9, cols, rows, Guard::none, 5);
  }
}

// ---- the exact noise byte of every pixel

constexpr int32_t kOffsetBits = 10;

// Which noise offset the rule gives column x of a row whose written plane
// starts at address mod 32 == `alignment`.
int32_t ExpectedOffset(int layout, int32_t alignment, int32_t cols, int32_t x, int which) {
  // Pixels before the first 32-byte boundary. The outer modulo turns 32 into 0 for an aligned row,
  // and the minimum keeps a short row wholly in the head: alignment 5 gives 27, but only 10 if the
  // row has 10 pixels. In that case bodyEnd equals head and the body is empty.
  int32_t head = std::min(cols, (32 - alignment) % 32);
  int32_t bodyEnd = head + (cols - head) / 32 * 32;
  bool body = x >= head && x < bodyEnd;
  if (layout == 0) return x;
  if (layout == 1) {
    if (!body) return x;
    // The paired layout works in groups of 16 noise bytes. Even pixels take the first eight bytes
    // in turn and odd pixels the last eight, so pixels 0, 1, 2 and 3 of a group take bytes 0, 8, 1
    // and 9. The group as a whole still uses exactly its own 16 bytes.
    int32_t g = head + (x - head) / 16 * 16, i = x - g;
    return i % 2 == 0 ? g + i / 2 : g + 8 + i / 2;
  }
  // Outside the body the two bytes of a pixel lie side by side: pixel 4 takes 8 for the first
  // dithering and 9 for the second.
  if (!body) return 2 * x + which;
  // In the body, 32 pixels share 64 bytes: the first 32 serve the first dithering and the next 32
  // the second. With head 0, pixel 33 has k = 32 and takes byte 65 first and byte 97 second.
  int32_t k = head + (x - head) / 32 * 32;
  return 2 * k + (x - k) + 32 * which;
}

// A routine set up so that each pixel shows whether its noise byte (first or
// second) was high: noise bytes are 0 or 255 and the exact change is 128/255.
struct NoiseProbe {
  const char* name;
  int layout;       // 0 by column, 1 paired in the body, 2 two per pixel
  int which;        // for two per pixel: 0 the first dithering, 1 the second
  // StampTip and CrossBrush move the stream four bytes further than the pixels of a row need. This
  // shows only from the second row on, which is why the decoding uses two rows.
  int32_t advance;  // per row, beyond layout's bytes per pixel * cols
  bool writesTip;
  // Sets tips and destination, calls the routine, and returns per pixel
  // whether it took the high branch.
  std::function<void(const Side&, uint8_t* tips, uint8_t* dst, int32_t stride, int32_t tipCol, int32_t rows,
                     int32_t cols)>
      call;
  std::function<bool(const uint8_t* tips, const uint8_t* dst, int32_t stride, int32_t tipCol, int32_t y, int32_t x)>
      high;
};

// Uses the fixed 8-bit geometry, so it does not apply to tips defined with another row step, such
// as the 16-bit ones.
uint8_t* TipAt(uint8_t* tips, int32_t tip, int32_t row, int32_t col) {
  return tips + tip * kTipSize + row * kTipRowBytes + col;
}
void FillTip(uint8_t* tips, int32_t tip, uint8_t value) { std::memset(tips + tip * kTipSize, value, kTipSize); }
void FillRows(uint8_t* dst, int32_t stride, int32_t rows, int32_t cols, uint8_t value) {
  for (int32_t y = 0; y < rows; ++y) std::memset(dst + y * stride, value, cols);
}

const std::vector<NoiseProbe>& NoiseProbes() {
  static const std::vector<NoiseProbe> probes = {
      {"BrushTip", 0, 0, 0, false,
       [](const Side& s, uint8_t* tips, uint8_t* dst, int32_t stride, int32_t tipCol, int32_t rows, int32_t cols) {
         // Coverage 128 with a destination one below the value gives an exact change of 128/255. A
         // noise byte of 0 leaves 99 and one of 255 gives 100, so the painted pixel tells directly
         // which byte it took.
         FillTip(tips, 0, 128);
         FillRows(dst, stride, rows, cols, 99);
         Paint<BrushFn>(s, 4)(0, 0, tipCol, rows, cols, dst, stride, 100);
       },
       [](const uint8_t*, const uint8_t* dst, int32_t stride, int32_t, int32_t y, int32_t x) {
         return dst[y * stride + x] == 100;
       }},
      {"MaxBrushTip", 0, 0, 0, false,
       [](const Side& s, uint8_t* tips, uint8_t* dst, int32_t stride, int32_t tipCol, int32_t rows, int32_t cols) {
         FillTip(tips, 0, 128);
         FillRows(dst, stride, rows, cols, 99);
         Paint<BrushFn>(s, 5)(0, 0, tipCol, rows, cols, dst, stride, 100);
       },
       [](const uint8_t*, const uint8_t* dst, int32_t stride, int32_t, int32_t y, int32_t x) {
         return dst[y * stride + x] == 100;
       }},
      {"StampTip", 0, 0, 4, false,
       [](const Side& s, uint8_t* tips, uint8_t* dst, int32_t stride, int32_t tipCol, int32_t rows, int32_t cols) {
         FillTip(tips, 0, 128);
         FillTip(tips, 1, 100);
         FillRows(dst, stride, rows, cols, 99);
         Paint<StampFn>(s, 17)(0, 1, 0, tipCol, rows, cols, dst, stride);
       },
       [](const uint8_t*, const uint8_t* dst, int32_t stride, int32_t, int32_t y, int32_t x) {
         return dst[y * stride + x] == 100;
       }},
      {"BlendTips", 0, 0, 0, true,
       [](const Side& s, uint8_t* tips, uint8_t*, int32_t, int32_t tipCol, int32_t rows, int32_t cols) {
         FillTip(tips, 1, 100);
         FillTip(tips, 5, 99);
         // Opacity 128 plays the part that coverage has in the brush probes: tip 5 moves from 99
         // towards 100 by 128/255. The answer is read from the tip, since no destination plane is
         // written.
         Paint<BlendTipsFn>(s, 18)(1, 5, 1, 0, tipCol, rows, cols, 128);
       },
       [](const uint8_t* tips, const uint8_t*, int32_t, int32_t tipCol, int32_t y, int32_t x) {
         return *TipAt(const_cast<uint8_t*>(tips), 5, y, tipCol + x) == 100;
       }},
      {"ScaleBrush", 1, 0, 0, true,
       [](const Side& s, uint8_t* tips, uint8_t*, int32_t, int32_t tipCol, int32_t rows, int32_t cols) {
         FillTip(tips, 1, 128);
         // 128 scaled by 1 is exactly 128/255, so the written tip holds 0 after a low noise byte
         // and 1 after a high one.
         Paint<ScaleBrushFn>(s, 39)(1, 5, 0, tipCol, rows, cols, 1);
       },
       [](const uint8_t* tips, const uint8_t*, int32_t, int32_t tipCol, int32_t y, int32_t x) {
         return *TipAt(const_cast<uint8_t*>(tips), 5, y, tipCol + x) == 1;
       }},
      {"CrossBrush", 1, 0, 4, false,
       [](const Side& s, uint8_t* tips, uint8_t* dst, int32_t stride, int32_t tipCol, int32_t rows, int32_t cols) {
         // Here the uncovered shares are what multiply: (255 - 127) * (255 - 254) = 128, again
         // 128/255. A high byte rounds this share up to 1, so the result drops to 254, while a low
         // byte gives 255. The high branch is therefore the smaller value.
         FillTip(tips, 0, 127);
         FillRows(dst, stride, rows, cols, 254);
         Paint<StampFn>(s, 38)(0, 5, 0, tipCol, rows, cols, dst, stride);
       },
       [](const uint8_t*, const uint8_t* dst, int32_t stride, int32_t, int32_t y, int32_t x) {
         return dst[y * stride + x] == 254;
       }},
      {"AirbrushTip first", 2, 0, 0, false,
       [](const Side& s, uint8_t* tips, uint8_t* dst, int32_t stride, int32_t tipCol, int32_t rows, int32_t cols) {
         FillTip(tips, 0, 128);
         FillRows(dst, stride, rows, cols, 99);
         // Flow 255 makes the second step exact, so only the first dithering, by coverage, can
         // decide between 99 and 100.
         Paint<AirbrushFn>(s, 10)(0, 0, tipCol, rows, cols, dst, stride, 100, 255);
       },
       [](const uint8_t*, const uint8_t* dst, int32_t stride, int32_t, int32_t y, int32_t x) {
         return dst[y * stride + x] == 100;
       }},
      {"AirbrushTip second", 2, 1, 0, false,
       [](const Side& s, uint8_t* tips, uint8_t* dst, int32_t stride, int32_t tipCol, int32_t rows, int32_t cols) {
         FillTip(tips, 0, 255);
         FillRows(dst, stride, rows, cols, 99);
         // The reverse of the probe above: full coverage makes the first step exact and flow 128
         // leaves the decision to the second dithering.
         Paint<AirbrushFn>(s, 10)(0, 0, tipCol, rows, cols, dst, stride, 100, 128);
       },
       [](const uint8_t*, const uint8_t* dst, int32_t stride, int32_t, int32_t y, int32_t x) {
         return dst[y * stride + x] == 100;
       }},
      {"ScaleStampTip first", 2, 0, 0, false,
       [](const Side& s, uint8_t* tips, uint8_t* dst, int32_t stride, int32_t tipCol, int32_t rows, int32_t cols) {
         FillTip(tips, 0, 128);
         FillTip(tips, 1, 100);
         FillRows(dst, stride, rows, cols, 99);
         Paint<ScaleStampFn>(s, 13)(0, 1, 0, tipCol, rows, cols, dst, stride, 255);
       },
       [](const uint8_t*, const uint8_t* dst, int32_t stride, int32_t, int32_t y, int32_t x) {
         return dst[y * stride + x] == 100;
       }},
      {"ScaleStampTip second", 2, 1, 0, false,
       [](const Side& s, uint8_t* tips, uint8_t* dst, int32_t stride, int32_t tipCol, int32_t rows, int32_t cols) {
         FillTip(tips, 0, 255);
         // The source lies below the destination this time, so the dithered step is downward and a
         // high noise byte shows as 98 instead of 99.
         FillTip(tips, 1, 98);
         FillRows(dst, stride, rows, cols, 99);
         Paint<ScaleStampFn>(s, 13)(0, 1, 0, tipCol, rows, cols, dst, stride, 128);
       },
       [](const uint8_t*, const uint8_t* dst, int32_t stride, int32_t, int32_t y, int32_t x) {
         return dst[y * stride + x] == 98;
       }},
  };
  return probes;
}

// Decodes, bit by bit, the noise offset every pixel of a two-row call used,
// with tables whose byte o is 255 where bit b of o is set.
void ExpectNoiseOffsets(Session& session, bool hostSide, const NoiseProbe& probe, int32_t alignment, int32_t cols) {
  // The stride is 67 more than cols, and 67 leaves 3 modulo 32, so for the lengths used the second
  // destination row has a different split from the first.
  const int32_t rows = 2, stride = cols + 64 + 3;
  const int32_t bytesPerPixel = probe.layout == 2 ? 2 : 1;
  const int32_t advance = bytesPerPixel * cols + probe.advance;
  // 1024 bytes are more than any expected offset. The largest is 387: the second row of 97 pixels
  // starts at 194 and its last pixel takes byte 193 of that row.
  const int32_t tableBytes = 1 << kOffsetBits;
  const int32_t tipCol = probe.writesTip ? alignment : 0;
  PlaneLayout tipsLayout{.rows = kTipRows * kTipCount, .rowBytes = kTipRowBytes, .written = true};
  PlaneLayout noiseLayout{.rows = 1, .rowBytes = tableBytes};
  PlaneLayout dstLayout{
      .rows = rows, .rowBytes = stride, .alignment = probe.writesTip ? 0 : alignment, .written = true};
  GuardedPlane tips(tipsLayout, 1), noise(noiseLayout, 2), dst(dstLayout, 3);
  std::vector<int32_t> offsets(rows * cols, 0);
  session.host->activate();
  Side side(session, hostSide, {&tips, &noise, &dst});
  for (int bit = 0; bit < kOffsetBits; ++bit) {
    // The table is rewritten in place for every pass, so all earlier results must already have
    // been read out into offsets.
    for (int32_t o = 0; o < tableBytes; ++o) noise.data()[o] = (o >> bit) & 1 ? 255 : 0;
    Paint<DefineTipsFn>(side, 1)(tips.data(), kTipRows, kTipRowBytes, kTipRowBytes, 8, kTipCount);
    // Setting the table again puts the stream back at its start, without which the second pass
    // would begin where the first one ended. With wrap equal to the table size, two rows never
    // reach the wrap point.
    side.call<SetNoiseTableFn>(kCore, kVexelCoreSlotSetNoiseTable)(noise.data(), tableBytes, tableBytes);
    probe.call(side, tips.data(), dst.data(), stride, tipCol, rows, cols);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < cols; ++x)
        if (probe.high(tips.data(), dst.data(), stride, tipCol, y, x)) offsets[y * cols + x] |= 1 << bit;
  }
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < cols; ++x) {
      // Tip rows are 160 bytes apart, a multiple of 32, so each row of a written tip splits alike.
      // Destination rows shift with the stride and need their alignment worked out per row.
      int32_t rowAlignment = probe.writesTip ? alignment : (alignment + y * stride) % 32;
      int32_t expected = y * advance + ExpectedOffset(probe.layout, rowAlignment, cols, x, probe.which);
      if (offsets[y * cols + x] != expected) {
        ADD_FAILURE() << session.name << (hostSide ? " host " : " live ") << probe.name << " align " << alignment
                      << " cols " << cols << ": pixel (" << y << ", " << x << ") took noise byte "
                      << offsets[y * cols + x] << ", expected " << expected;
        // Stops at the first wrong pixel, because one wrong split usually moves many offsets and
        // would report nearly the same failure for each of them.
        return;
      }
    }
  }
}

// Checks the host side as well as the live one. The expected offsets are thus confirmed as the
// host's real behaviour, and an error shared by the rule and the live routine would still show up
// on the host.
TEST(EightBitTips, EveryPixelTakesItsNoiseByteByTheWrittenPlanesSplit) {
  for (Session* session : AllSessions())
    for (const NoiseProbe& probe : NoiseProbes())
      for (int32_t alignment = 0; alignment < 32; ++alignment)
        for (int32_t cols : {31, 32, 33, 63, 64, 65, 95, 96, 97})
          for (bool hostSide : {true, false}) ExpectNoiseOffsets(*session, hostSide, probe, alignment, cols);
}

// Tests the rule function itself against numbers worked by hand, without calling a routine. If
// this fails together with the test above, look at ExpectedOffset first.
TEST(EightBitTips, SplitOfARowFiveBytesPastABoundary) {
  // head 27, body 32, tail 5: the paired layout shows all three.
  EXPECT_EQ(ExpectedOffset(1, 5, 64, 26, 0), 26);
  EXPECT_EQ(ExpectedOffset(1, 5, 64, 27, 0), 27);
  // Pixel 28 is the second of the group that starts at 27, so it takes the group's upper half: 27
  // + 8 + 0 = 35.
  EXPECT_EQ(ExpectedOffset(1, 5, 64, 28, 0), 35);
  EXPECT_EQ(ExpectedOffset(1, 5, 64, 58, 0), 58);
  EXPECT_EQ(ExpectedOffset(1, 5, 64, 59, 0), 59);
  // Pixel 27 opens the body block. Its first dithering takes byte 54, and the second lies 32 bytes
  // further on.
  EXPECT_EQ(ExpectedOffset(2, 5, 64, 27, 1), 2 * 27 + 32);
  EXPECT_EQ(ExpectedOffset(2, 5, 64, 59, 0), 2 * 59);
}

// ---- where the noise stream stands after a call

// A direct rig for one session: tips, a random noise table and a probe row.
class PaintRig {
 public:
  // The members are built in declaration order, and side_ takes the addresses of the three planes,
  // so it has to stay declared after them. The constructor also makes this rig's tips and noise
  // current for the session: with two rigs on one session, the one built last is in force until
  // the other sets its own again.
  PaintRig(Session& session, bool hostSide, int32_t wrap)
      : wrap_(wrap),
        tips_({.rows = kTipRows * kTipCount, .rowBytes = kTipRowBytes, .written = true}, 11),
        noise_({.rows = 1, .rowBytes = wrap + 512}, 12),
        dst_({.rows = 8, .rowBytes = 256, .written = true}, 13),
        side_(session, hostSide, {&tips_, &noise_, &dst_}) {
    session.host->activate();
    std::memset(tips_.data() + kProbeTip * kTipSize, 128, kProbeCols);
    defineTips();
    restart();
  }
  // Takes tip contents (the probe tip keeps its coverage) and makes this
  // rig's tips and noise the current ones.
  void loadTips(const uint8_t* contents) {
    // Copies all eight tips, including the probe's, which is why the probe's coverage has to be
    // put back on the next line before position() can work.
    std::memcpy(tips_.data(), contents, kTipSize * kTipCount);
    std::memset(tips_.data() + kProbeTip * kTipSize, 128, kProbeCols);
    // Callers follow this with restart(), which points the session at this rig's noise table and
    // returns the stream to its start.
    defineTips();
  }
  void defineTips() { Paint<DefineTipsFn>(side_, 1)(tips_.data(), kTipRows, kTipRowBytes, kTipRowBytes, 8, kTipCount); }
  // Registering the table again is what rewinds the stream; the bytes themselves are not changed,
  // so runs after a restart see the same noise.
  void restart() { side_.call<SetNoiseTableFn>(kCore, kVexelCoreSlotSetNoiseTable)(noise_.data(), wrap_ + 512, wrap_); }
  const Side& side() const { return side_; }
  uint8_t* dst() const { return dst_.data(); }
  uint8_t* tips() const { return tips_.data(); }
  // The stream's position, from the probe's pattern (coverage 128 at value
  // - 1 rises exactly where the noise byte is 127 or more); -1 if none fits.
  int32_t position() {
    std::vector<uint8_t> row(kProbeCols, 99);
    // The row is an ordinary vector of unknown alignment. That does no harm, because BrushTip
    // takes noise byte x for pixel x whatever the split.
    Paint<BrushFn>(side_, 4)(kProbeTip, 0, 0, 1, kProbeCols, row.data(), kProbeCols, 100);
    int32_t found = -1;
    for (int32_t p = 0; p < wrap_; ++p) {
      bool fits = true;
      for (int32_t x = 0; x < kProbeCols && fits; ++x) fits = (noise_.data()[p + x] >= 127) == (row[x] == 100);
      if (fits) {
        if (found >= 0) return -2;
        found = p;
      }
    }
    return found;
  }

 private:
  int32_t wrap_;
  GuardedPlane tips_, noise_, dst_;
  Side side_;
};

// Wraps once after each row instead of taking a remainder at the end, as the stream does, and so
// needs an advance no larger than wrap. From 123 with four rows of 150 and wrap 400 the positions
// are 273, 23, 173 and 323.
int32_t Advanced(int32_t position, int32_t rows, int32_t advance, int32_t wrap) {
  for (int32_t y = 0; y < rows; ++y) {
    position += advance;
    if (position >= wrap) position -= wrap;
  }
  return position;
}

struct PositionCase {
  const char* name;
  int32_t rows, cols;
  // Zero differs from -1 in meaning though not in outcome: with 0 the rows are stepped through but
  // are empty. StampTip shows the difference, as each of its empty rows still moves the stream by
  // 4, also when cols is -5.
  int32_t advancePerRow;  // -1: the stream does not move at all
  // BlendTips with two tips goes through the rectangle twice and Brush3Tips three times, once per
  // plane, so the expected number of row steps is rows * repeat.
  int32_t repeat;         // rows of advance per row of the rectangle (tips blended)
  std::function<void(const Side&, uint8_t* dst, int32_t rows, int32_t cols)> call;
};

// Each case starts at position 123, makes one call and compares the position with the sum done by
// Advanced. Besides normal rows it covers the exits that leave the stream alone: no rows, flow 0
// or 256, opacity and scale at 0 or 255, the pencil, and the 16-bit brush.
TEST(NoiseStream, PositionAfterEachRoutineWithWrapAndEarlyExits) {
  const int32_t wrap = 400;
  auto brush = [](int slot) {
    return
        [slot](const Side& s, uint8_t* d, int32_t r, int32_t c) { Paint<BrushFn>(s, slot)(0, 0, 3, r, c, d, 256, 90); };
  };
  // Flow 256 must behave like 0, so the early exit has to look at the low byte and not at the
  // whole integer.
  auto airbrush = [](int32_t flow) {
    return [flow](const Side& s, uint8_t* d, int32_t r, int32_t c) {
      Paint<AirbrushFn>(s, 10)(0, 0, 3, r, c, d, 256, 90, flow);
    };
  };
  auto stamp = [](const Side& s, uint8_t* d, int32_t r, int32_t c) { Paint<StampFn>(s, 17)(0, 1, 0, 2, r, c, d, 256); };
  auto scaleStamp = [](const Side& s, uint8_t* d, int32_t r, int32_t c) {
    Paint<ScaleStampFn>(s, 13)(0, 1, 0, 2, r, c, d, 256, 9);
  };
  auto cross = [](const Side& s, uint8_t* d, int32_t r, int32_t c) { Paint<StampFn>(s, 38)(0, 5, 0, 2, r, c, d, 256); };
  auto blend = [](int32_t opacity) {
    return [opacity](const Side& s, uint8_t*, int32_t r, int32_t c) {
      Paint<BlendTipsFn>(s, 18)(1, 4, 2, 0, 1, r, c, opacity);
    };
  };
  auto scale = [](int32_t q) {
    return [q](const Side& s, uint8_t*, int32_t r, int32_t c) { Paint<ScaleBrushFn>(s, 39)(1, 5, 0, 1, r, c, q); };
  };
  auto pencil = [](const Side& s, uint8_t* d, int32_t r, int32_t c) {
    Paint<PencilFn>(s, 7)(0, 3, 0, 0, r, c, d, 256, 1);
  };
  auto brush3 = [](const Side& s, uint8_t* d, int32_t r, int32_t c) {
    Paint<Brush3Fn>(s, 26)(0, 0, 0, r, c, d, d + 1, d + 2, 256, 1, 2, 3);
  };
  const std::vector<PositionCase> cases = {
      {"BrushTip", 3, 70, 70, 1, brush(4)},
      {"BrushTip wrapping", 4, 150, 150, 1, brush(4)},
      {"MaxBrushTip", 2, 33, 33, 1, brush(5)},
      {"BrushTip no rows", 0, 70, -1, 1, brush(4)},
      {"BrushTip negative rows", -3, 70, -1, 1, brush(4)},
      {"BrushTip empty rows", 3, 0, 0, 1, brush(4)},
      {"AirbrushTip", 3, 70, 140, 1, airbrush(5)},
      {"AirbrushTip flow 0", 3, 70, -1, 1, airbrush(0)},
      {"AirbrushTip flow 256", 3, 70, -1, 1, airbrush(256)},
      {"StampTip", 3, 41, 45, 1, stamp},
      {"StampTip empty rows", 5, 0, 4, 1, stamp},
      {"StampTip negative cols", 2, -5, 4, 1, stamp},
      {"ScaleStampTip", 2, 96, 192, 1, scaleStamp},
      {"CrossBrush", 3, 64, 68, 1, cross},
      {"BlendTips", 3, 50, 50, 2, blend(77)},
      {"BlendTips opacity 0", 3, 50, -1, 1, blend(0)},
      {"BlendTips opacity 255", 3, 50, -1, 1, blend(255)},
      {"ScaleBrush", 4, 100, 100, 1, scale(3)},
      {"ScaleBrush scale 0", 4, 100, -1, 1, scale(0)},
      {"ScaleBrush scale 255", 4, 100, -1, 1, scale(255)},
      {"PencilTip", 3, 70, -1, 1, pencil},
      {"BrushTip16M16", 3, 30, -1, 1,
       [](const Side& s, uint8_t* d, int32_t r, int32_t c) {
         Paint<Brush16Fn>(s, 56)(0, 0, 0, r, c, reinterpret_cast<uint16_t*>(d), 256, 30000);
       }},
      {"Brush3Tips", 2, 90, 90, 3, brush3},
  };
  for (Session* session : AllSessions()) {
    for (bool hostSide : {true, false}) {
      PaintRig rig(*session, hostSide, wrap);
      for (const PositionCase& c : cases) {
        rig.restart();
        // Start part-way into the table, so the wrap rows are reached.
        Paint<BrushFn>(rig.side(), 4)(0, 0, 0, 1, 123, rig.dst() + 1024, 256, 0);
        int32_t before = rig.position();
        // Confirms the starting point before it is relied on. This is an ASSERT because every
        // later expectation is computed from before.
        ASSERT_EQ(before, 123) << session->name << " " << c.name;
        // position() has just moved the stream on by 64 bytes, so the start is rebuilt with the
        // same 123-pixel call before the case runs.
        rig.restart();
        Paint<BrushFn>(rig.side(), 4)(0, 0, 0, 1, 123, rig.dst() + 1024, 256, 0);
        c.call(rig.side(), rig.dst(), c.rows, c.cols);
        int32_t expected = c.advancePerRow < 0 ? before : Advanced(before, c.rows * c.repeat, c.advancePerRow, wrap);
        EXPECT_EQ(rig.position(), expected) << session->name << (hostSide ? " host " : " live ") << c.name;
      }
    }
  }
}

// ---- tip preparation

struct PreparationCase {
  const char* name;
  // Pairs of first tip and tip count, in the order in which the routine must ask for them.
  Preparations expected;
  std::function<void(const Side&, uint8_t* dst)> call;
};

// Fixes which requests are made and also when a routine leaves early. The 8-bit airbrush with flow
// 0 asks for nothing, while the 16-bit one still asks for its tip; an empty rectangle still asks;
// and multi-plane stamps ask for the cover tip again before each plane's source.
TEST(TipPreparation, EveryRoutineAsksForItsTipsInOrderAndExitsWhereTheRulesSay) {
  auto d16 = [](uint8_t* d) { return reinterpret_cast<uint16_t*>(d); };
  const std::vector<PreparationCase> cases = {
      {"BrushTip", {{3, 1}}, [](const Side& s, uint8_t* d) { Paint<BrushFn>(s, 4)(3, 0, 0, 2, 40, d, 256, 1); }},
      {"BrushTip no rows",
       {{3, 1}},
       [](const Side& s, uint8_t* d) { Paint<BrushFn>(s, 4)(3, 0, 0, 0, 40, d, 256, 1); }},
      {"MaxBrushTip", {{2, 1}}, [](const Side& s, uint8_t* d) { Paint<BrushFn>(s, 5)(2, 0, 0, 2, 40, d, 256, 1); }},
      {"PencilTip", {{4, 1}}, [](const Side& s, uint8_t* d) { Paint<PencilFn>(s, 7)(4, 9, 0, 0, 2, 40, d, 256, 1); }},
      {"MaxPencilTip",
       {{1, 1}},
       [](const Side& s, uint8_t* d) { Paint<PencilFn>(s, 9)(1, 9, 0, 0, 2, 40, d, 256, 1); }},
      {"AirbrushTip",
       {{6, 1}},
       [](const Side& s, uint8_t* d) { Paint<AirbrushFn>(s, 10)(6, 0, 0, 2, 40, d, 256, 1, 1); }},
      {"AirbrushTip flow 0",
       {},
       [](const Side& s, uint8_t* d) { Paint<AirbrushFn>(s, 10)(6, 0, 0, 2, 40, d, 256, 1, 0); }},
      {"ScaleStampTip",
       {{2, 1}, {5, 1}},
       [](const Side& s, uint8_t* d) { Paint<ScaleStampFn>(s, 13)(2, 5, 0, 0, 2, 40, d, 256, 0); }},
      {"StampTip",
       {{5, 1}, {2, 1}},
       [](const Side& s, uint8_t* d) { Paint<StampFn>(s, 17)(5, 2, 0, 0, 2, 40, d, 256); }},
      {"BlendTips",
       {{1, 3}, {4, 3}},
       [](const Side& s, uint8_t*) { Paint<BlendTipsFn>(s, 18)(1, 4, 3, 0, 0, 2, 40, 9); }},
      {"BlendTips opacity 0",
       {},
       [](const Side& s, uint8_t*) { Paint<BlendTipsFn>(s, 18)(1, 4, 3, 0, 0, 2, 40, 256); }},
      {"BlendTips opacity 255",
       {{1, 3}, {4, 3}},
       [](const Side& s, uint8_t*) { Paint<BlendTipsFn>(s, 18)(1, 4, 3, 0, 0, 2, 40, 255); }},
      {"Pencil3Tips",
       {{2, 1}},
       [](const Side& s, uint8_t* d) { Paint<Pencil3Fn>(s, 24)(2, 1, 0, 0, 2, 40, d, d + 1, d + 2, 256, 1, 2, 3); }},
      {"Pencil4Tips",
       {{2, 1}},
       [](const Side& s, uint8_t* d) {
         Paint<Pencil4Fn>(s, 25)(2, 1, 0, 0, 2, 40, d, d + 1, d + 2, d + 3, 256, 1, 2, 3, 4);
       }},
      {"CrossBrush",
       {{3, 1}, {6, 1}},
       [](const Side& s, uint8_t* d) { Paint<StampFn>(s, 38)(3, 6, 0, 0, 2, 40, d, 256); }},
      {"ScaleBrush",
       {{1, 1}, {6, 1}},
       [](const Side& s, uint8_t*) { Paint<ScaleBrushFn>(s, 39)(1, 6, 0, 0, 2, 40, 7); }},
      {"ScaleBrush scale 255",
       {{1, 1}, {6, 1}},
       [](const Side& s, uint8_t*) { Paint<ScaleBrushFn>(s, 39)(1, 6, 0, 0, 2, 40, 255); }},
      {"Brush3Tips",
       {{2, 1}, {2, 1}, {2, 1}},
       [](const Side& s, uint8_t* d) { Paint<Brush3Fn>(s, 26)(2, 0, 0, 2, 40, d, d + 1, d + 2, 256, 1, 2, 3); }},
      {"Airbrush4Tips flow 0",
       {},
       [](const Side& s, uint8_t* d) {
         Paint<Airbrush4Fn>(s, 29)(2, 0, 0, 2, 40, d, d + 1, d + 2, d + 3, 256, 1, 2, 3, 4, 0);
       }},
      {"Stamp4Tips",
       {{0, 1}, {3, 1}, {0, 1}, {4, 1}, {0, 1}, {5, 1}, {0, 1}, {6, 1}},
       [](const Side& s, uint8_t* d) { Paint<Stamp4Fn>(s, 35)(0, 3, 0, 0, 2, 40, d, d + 1, d + 2, d + 3, 256); }},
      {"ScaleStamp3Tips",
       {{1, 1}, {2, 1}, {1, 1}, {3, 1}, {1, 1}, {4, 1}},
       [](const Side& s, uint8_t* d) { Paint<ScaleStamp3Fn>(s, 36)(1, 2, 0, 0, 2, 40, d, d + 1, d + 2, 256, 3); }},
      {"BrushTip16M16",
       {{3, 1}},
       [d16](const Side& s, uint8_t* d) { Paint<Brush16Fn>(s, 56)(3, 0, 0, 2, 20, d16(d), 256, 1); }},
      {"AirbrushTip16M16 flow 0",
       {{3, 1}},
       [d16](const Side& s, uint8_t* d) { Paint<Airbrush16Fn>(s, 62)(3, 0, 0, 2, 20, d16(d), 256, 1, 0); }},
      {"MaxPencilTip16M16 no rows",
       {{5, 1}},
       [d16](const Side& s, uint8_t* d) { Paint<Pencil16Fn>(s, 83)(5, 1, 0, 0, 0, 20, d16(d), 256, 1); }},
      {"ScaleBrush16",
       {{2, 1}, {1, 1}},
       [](const Side& s, uint8_t*) { Paint<ScaleBrushFn>(s, 76)(2, 1, 0, 0, 2, 20, 0); }},
      {"Pencil4Tips16M16",
       {{4, 1}, {4, 1}, {4, 1}, {4, 1}},
       [d16](const Side& s, uint8_t* d) {
         Paint<Pencil4x16Fn>(s, 61)(4, 1, 0, 0, 2, 20, d16(d), d16(d + 64), d16(d + 128), d16(d + 192), 256, 1, 2, 3,
                                    4);
       }},
  };
  for (Session* session : AllSessions()) {
    for (bool hostSide : {true, false}) {
      PaintRig rig(*session, hostSide, 400);
      for (const PreparationCase& c : cases) {
        // Each case must begin with an empty record, since the list otherwise still holds the
        // requests of the case before.
        session->host->tipPreparations.clear();
        c.call(rig.side(), rig.dst());
        EXPECT_EQ(session->host->tipPreparations, c.expected)
            << session->name << (hostSide ? " host " : " live ") << c.name;
      }
    }
  }
}

// A host whose tips hold their contents only once prepared: a routine that
// read a tip before asking for it would paint from the stale bytes.
struct PagedTips {
  // Where the routines read and write the tips, which starts out zeroed; contents holds the true
  // bytes and must outlive the call.
  uint8_t* base = nullptr;
  const std::vector<uint8_t>* contents = nullptr;
  std::vector<bool> ready;
};
// The replacement is installed as a plain function pointer and receives only tip numbers, so its
// state has to be global. It is set afresh for every case, because a leftover ready flag would
// stop a tip from being loaded.
PagedTips sPaged;

void PrepareFromBacking(int32_t first, int32_t count) {
  for (int32_t i = first; i < first + count; ++i) {
    // Loads each tip once only. A second request after the routine has written the tip must not
    // copy the old contents over the result.
    if (sPaged.ready[i]) continue;
    std::memcpy(sPaged.base + i * kTipSize, sPaged.contents->data() + i * kTipSize, kTipSize);
    sPaged.ready[i] = true;
  }
}

// Runs each routine twice: the host's on tips that are present from the start, and the live one on
// tips that are zero until requested. A live routine that read too early would see zero coverage
// or a zero source and leave a different result.
TEST(TipPreparation, TipsAreReadOnlyAfterTheirPreparation) {
  const std::vector<PreparationCase> cases = {
      {"BrushTip", {}, [](const Side& s, uint8_t* d) { Paint<BrushFn>(s, 4)(3, 0, 5, 4, 120, d, 256, 200); }},
      {"StampTip", {}, [](const Side& s, uint8_t* d) { Paint<StampFn>(s, 17)(5, 2, 0, 0, 4, 120, d, 256); }},
      {"CrossBrush", {}, [](const Side& s, uint8_t* d) { Paint<StampFn>(s, 38)(3, 6, 0, 1, 4, 120, d, 256); }},
      {"BlendTips", {}, [](const Side& s, uint8_t*) { Paint<BlendTipsFn>(s, 18)(1, 4, 3, 0, 0, 4, 120, 9); }},
      {"ScaleBrush", {}, [](const Side& s, uint8_t*) { Paint<ScaleBrushFn>(s, 39)(1, 6, 0, 0, 4, 120, 7); }},
      {"ScaleBrush16", {}, [](const Side& s, uint8_t*) { Paint<ScaleBrushFn>(s, 76)(2, 1, 0, 0, 4, 60, 20000); }},
      {"Pencil4Tips",
       {},
       [](const Side& s, uint8_t* d) {
         Paint<Pencil4Fn>(s, 25)(2, 90, 0, 0, 4, 60, d, d + 60, d + 120, d + 180, 256, 1, 2, 3, 4);
       }},
  };
  std::vector<uint8_t> contents(kTipSize * kTipCount);
  FillRandom(contents.data(), contents.size(), 5);
  for (Session* session : AllSessions()) {
    for (const PreparationCase& c : cases) {
      // Reference: the host's own routine on tips that are there all along.
      PaintRig reference(*session, true, 400), paged(*session, false, 400);
      // The paged rig was built last and is the current one, so the reference has to define its
      // tips and noise again before its call.
      std::memcpy(reference.tips(), contents.data(), contents.size());
      reference.defineTips();
      reference.restart();
      c.call(reference.side(), reference.dst());
      std::memset(paged.tips(), 0, contents.size());
      paged.defineTips();
      paged.restart();
      // Has to be in place before the table entry is replaced, as the routine may ask for a tip as
      // its first action.
      sPaged = {paged.tips(), &contents, std::vector<bool>(kTipCount, false)};
      void** table = session->host->table(kPaint);
      void* saved = table[3];
      // Swaps the host's tip preparation entry only around the one call. The saved pointer has to
      // go back afterwards, because the entry belongs to the session and later tests rely on the
      // recorded requests.
      table[3] = reinterpret_cast<void*>(&PrepareFromBacking);
      c.call(paged.side(), paged.dst());
      table[3] = saved;
      // Compares all 2048 bytes, so a write outside the painted rectangle fails too. This relies
      // on both rigs filling their destination from the same seed.
      EXPECT_EQ(0, std::memcmp(reference.dst(), paged.dst(), 8 * 256)) << session->name << " " << c.name;
      for (int32_t i = 0; i < kTipCount; ++i) {
        // Tips that were never requested still hold zeros in the paged rig and would differ from
        // the reference for a good reason.
        if (!sPaged.ready[i]) continue;
        EXPECT_EQ(0, std::memcmp(reference.tips() + i * kTipSize, paged.tips() + i * kTipSize, kTipSize))
            << session->name << " " << c.name << " tip " << i;
      }
    }
  }
}

// ---- values worked by hand

TEST(EightBitTips, WorkedValuesForEveryNoiseByte) {
  for (Session* session : AllSessions()) {
    for (bool hostSide : {true, false}) {
      PaintRig rig(*session, hostSide, 400);
      GuardedPlane table({.rows = 1, .rowBytes = 512}, 1);
      // Byte i holds i modulo 256, so in a 256-pixel row from the start of the stream pixel n gets
      // noise byte n. One call thus shows the result for every possible noise value.
      for (int32_t i = 0; i < 512; ++i) table.data()[i] = static_cast<uint8_t>(i);
      const Side& side = rig.side();
      auto paint = [&](uint8_t coverage, uint8_t from, uint8_t value, std::vector<uint8_t>& row) {
        // Fills the whole tip, because the 256-pixel row is wider than the 160-byte tip row and
        // carries on into the following rows, which need the same coverage.
        std::memset(rig.tips(), coverage, kTipSize);
        row.assign(256, from);
        side.call<SetNoiseTableFn>(kCore, kVexelCoreSlotSetNoiseTable)(table.data(), 512, 256);
        Paint<BrushFn>(side, 4)(0, 0, 0, 1, 256, row.data(), 256, value);
      };
      std::vector<uint8_t> row;
      paint(128, 99, 100, row);
      // The change is (1 * 128 + n) / 255 rounded down, which reaches 1 when n is at least 127.
      for (int32_t n = 0; n < 256; ++n) EXPECT_EQ(row[n], n >= 127 ? 100 : 99) << session->name << " n " << n;
      paint(100, 50, 200, row);
      // 150 * 100 = 15000, which is 58 * 255 + 210. The remainder reaches the next whole step once
      // n is at least 45, so the result goes from 50 + 58 = 108 to 109.
      for (int32_t n = 0; n < 256; ++n) EXPECT_EQ(row[n], n >= 45 ? 109 : 108) << session->name << " n " << n;
      paint(255, 3, 250, row);
      EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t v) { return v == 250; }));
      paint(0, 3, 250, row);
      EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t v) { return v == 3; }));

      // Cross brush: full cover gives 255 and 255; no cover keeps the
      // destination and writes 0.
      std::vector<uint8_t> dst(64, 40);
      std::memset(rig.tips(), 255, 64);
      std::memset(rig.tips() + 64, 0, 64);
      std::memset(rig.tips() + kTipSize, 9, 128);
      dst.assign(128, 40);
      Paint<StampFn>(side, 38)(0, 1, 0, 0, 1, 128, dst.data(), 128);
      for (int32_t x = 0; x < 128; ++x) {
        // The first 64 pixels have full coverage and the rest none. The written tip held 9
        // throughout, so a block skipped for lack of coverage without clearing its tip bytes would
        // be caught by the second check.
        EXPECT_EQ(dst[x], x < 64 ? 255 : 40) << session->name << " x " << x;
        EXPECT_EQ(rig.tips()[kTipSize + x], x < 64 ? 255 : 0) << session->name << " x " << x;
      }
      // Scale 255 and opacity 255 leave tips as they are; a pencil at
      // threshold 0 paints everything.
      FillRandom(rig.tips(), kTipSize * 2, 3);
      std::vector<uint8_t> before(rig.tips(), rig.tips() + 2 * kTipSize);
      // Tips 0 and 1 hold different random bytes, so a plain copy from 0 to 1 would show. At 255
      // both routines must return without touching the target; this differs from the 16-bit scale,
      // which does copy at full scale.
      Paint<ScaleBrushFn>(side, 39)(0, 1, 0, 0, kTipRows, 100, 255);
      Paint<BlendTipsFn>(side, 18)(0, 1, 1, 0, 0, kTipRows, 100, 255);
      EXPECT_EQ(0, std::memcmp(before.data(), rig.tips(), before.size())) << session->name;
      // Threshold 0 has to paint pixels of zero coverage too, so the comparison is coverage at or
      // above the threshold.
      Paint<PencilFn>(side, 7)(0, 0, 0, 0, 1, 128, dst.data(), 128, 7);
      EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 7; })) << session->name;
    }
  }
}

TEST(EightBitTips, AirbrushAtFullFlowPaintsAsTheBrush) {
  for (Session* session : AllSessions()) {
    PaintRig rig(*session, false, 400);
    FillRandom(rig.tips(), kTipSize, 8);
    std::vector<uint8_t> a(256 * 4), b;
    FillRandom(a.data(), a.size(), 9);
    b = a;
    // With the same noise bytes under each pixel's (first) dithering.
    GuardedPlane table({.rows = 1, .rowBytes = 2048}, 1);
    // The airbrush uses two noise bytes per pixel and the brush one, so the two read from
    // different offsets. A table with the same byte everywhere makes those offsets irrelevant and
    // leaves only the arithmetic to compare.
    std::memset(table.data(), 200, 2048);
    rig.side().call<SetNoiseTableFn>(kCore, kVexelCoreSlotSetNoiseTable)(table.data(), 2048, 1024);
    Paint<BrushFn>(rig.side(), 4)(0, 0, 0, 4, 100, a.data(), 256, 160);
    Paint<AirbrushFn>(rig.side(), 10)(0, 0, 0, 4, 100, b.data(), 256, 160, 255);
    EXPECT_EQ(a, b) << session->name;
  }
}

// ---- multi-plane forms against their single-plane calls

TEST(MultiPlaneTips, EqualTheSinglePlaneCallsInPlaneOrderNoiseIncluded) {
  struct Case {
    const char* name;
    int planes;
    std::function<void(const Side&, uint8_t*const*p)> wrapper, singles;
  };
  const int32_t rows = 3, cols = 77, stride = 256;
  const std::vector<Case> cases = {
      {"Brush4Tips", 4,
       [](const Side& s, uint8_t* const* p) {
         Paint<Brush4Fn>(s, 27)(0, 0, 1, rows, cols, p[0], p[1], p[2], p[3], stride, 10, 90, 170, 250);
       },
       [](const Side& s, uint8_t* const* p) {
         const int32_t v[4] = {10, 90, 170, 250};
         for (int k = 0; k < 4; ++k) Paint<BrushFn>(s, 4)(0, 0, 1, rows, cols, p[k], stride, v[k]);
       }},
      {"Airbrush3Tips", 3,
       [](const Side& s, uint8_t* const* p) {
         Paint<Airbrush3Fn>(s, 28)(0, 0, 1, rows, cols, p[0], p[1], p[2], stride, 10, 90, 170, 99);
       },
       [](const Side& s, uint8_t* const* p) {
         const int32_t v[3] = {10, 90, 170};
         for (int k = 0; k < 3; ++k) Paint<AirbrushFn>(s, 10)(0, 0, 1, rows, cols, p[k], stride, v[k], 99);
       }},
      {"Stamp4Tips", 4,
       [](const Side& s, uint8_t* const* p) {
         Paint<Stamp4Fn>(s, 35)(0, 2, 0, 1, rows, cols, p[0], p[1], p[2], p[3], stride);
       },
       [](const Side& s, uint8_t* const* p) {
         for (int k = 0; k < 4; ++k) Paint<StampFn>(s, 17)(0, 2 + k, 0, 1, rows, cols, p[k], stride);
       }},
      {"ScaleStamp3Tips", 3,
       [](const Side& s, uint8_t* const* p) {
         Paint<ScaleStamp3Fn>(s, 36)(0, 1, 0, 1, rows, cols, p[0], p[1], p[2], stride, 150);
       },
       [](const Side& s, uint8_t* const* p) {
         for (int k = 0; k < 3; ++k) Paint<ScaleStampFn>(s, 13)(0, 1 + k, 0, 1, rows, cols, p[k], stride, 150);
       }},
      {"Airbrush4Tips16M16", 4,
       [](const Side& s, uint8_t* const* p) {
         auto* q = reinterpret_cast<uint16_t* const*>(p);
         Paint<Airbrush4x16Fn>(s, 64)(0, 0, 1, rows, cols / 2, q[0], q[1], q[2], q[3], stride, 0, 9000, 20000, 32768,
                                      12345);
       },
       [](const Side& s, uint8_t* const* p) {
         const uint16_t v[4] = {0, 9000, 20000, 32768};
         for (int k = 0; k < 4; ++k)
           Paint<Airbrush16Fn>(s, 62)(0, 0, 1, rows, cols / 2, reinterpret_cast<uint16_t*>(p[k]), stride, v[k], 12345);
       }},
  };
  for (Session* session : AllSessions()) {
    for (const Case& c : cases) {
      PaintRig one(*session, false, 400), each(*session, false, 400);
      std::vector<uint8_t> tips(kTipSize * kTipCount);
      FillRandom(tips.data(), tips.size(), 21);
      // Clears the top bit of every second byte, the high byte of a little-endian sample, so no
      // 16-bit value exceeds 32767.
      for (size_t i = 1; i < tips.size(); i += 2) tips[i] &= 0x7F;  // 16-bit samples stay within 32768
      FillRandom(one.dst(), 8 * 256, 22);
      for (int32_t i = 1; i < 8 * 256; i += 2) one.dst()[i] &= 0x7F;
      std::memcpy(each.dst(), one.dst(), 8 * 256);
      // The first plane starts at an offset of 3 and has the first rows to itself. The other three
      // share rows 4 to 6, 80 bytes apart, so 77 columns fit side by side without overlapping; a
      // larger cols would make them collide.
      uint8_t* p1[4] = {one.dst() + 3, one.dst() + 1024, one.dst() + 1104, one.dst() + 1184};
      uint8_t* p2[4] = {each.dst() + 3, each.dst() + 1024, each.dst() + 1104, each.dst() + 1184};
      // 16-bit samples need an even address, so the first plane moves from offset 3 to 4 for that
      // case.
      if (std::string(c.name).find("16M16") != std::string::npos) p1[0] = one.dst() + 4, p2[0] = each.dst() + 4;
      one.loadTips(tips.data());
      one.restart();
      c.wrapper(one.side(), p1);
      // Must be read before the second rig is loaded, since that replaces the session's tips and
      // noise table.
      int32_t afterWrapper = one.position();
      each.loadTips(tips.data());
      each.restart();
      c.singles(each.side(), p2);
      int32_t afterSingles = each.position();
      EXPECT_EQ(0, std::memcmp(one.dst(), each.dst(), 8 * 256)) << session->name << " " << c.name;
      // Without this check two failed lookups, both -1, would count as equal.
      EXPECT_GE(afterWrapper, 0) << session->name << " " << c.name;
      EXPECT_EQ(afterWrapper, afterSingles) << session->name << " " << c.name;
    }
  }
}

// ---- 16-bit tips

constexpr int32_t kDeepTipRowBytes = 2 * 160 + 32;

// Unlike TipRoutine it also takes a tip row, so that the odd-step test can begin below row 0,
// where the row step affects the first address.
struct DeepRoutine {
  const char* name;
  int planes;
  bool writesTip;
  std::function<void(const Side&, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* const* p,
                     int32_t stride)>
      call;
};

const std::vector<DeepRoutine>& DeepRoutines() {
  using P = uint16_t* const*;
  static const std::vector<DeepRoutine> routines = {
      {"BrushTip16M16", 1, false,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P p, int32_t st) {
         Paint<Brush16Fn>(s, 56)(0, tr, tc, r, c, p[0], st, 23456);
       }},
      {"MaxBrushTip16M16", 1, false,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P p, int32_t st) {
         Paint<Brush16Fn>(s, 82)(0, tr, tc, r, c, p[0], st, 16000);
       }},
      {"AirbrushTip16M16", 1, false,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P p, int32_t st) {
         Paint<Airbrush16Fn>(s, 62)(0, tr, tc, r, c, p[0], st, 32768, 20001);
       }},
      {"PencilTip16M16", 1, false,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P p, int32_t st) {
         // LimitSamples plants samples of exactly 16384 in the tips, so this threshold meets
         // coverage equal to it. The 9000 of the next entry is covered in the same way.
         Paint<Pencil16Fn>(s, 59)(0, 16384, tr, tc, r, c, p[0], st, 777);
       }},
      {"MaxPencilTip16M16", 1, false,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P p, int32_t st) {
         Paint<Pencil16Fn>(s, 83)(0, 9000, tr, tc, r, c, p[0], st, 18000);
       }},
      {"ScaleBrush16", 0, true,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P, int32_t) {
         // The scale is wider than 16 bits, and its low 16 bits are above 32768, so both sides
         // must cope with an out-of-range scale alike.
         Paint<ScaleBrushFn>(s, 76)(1, 5, tr, tc, r, c, 0x10000 + 40000);
       }},
      {"ScaleBrush16 in place", 0, true,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P, int32_t) {
         Paint<ScaleBrushFn>(s, 76)(5, 5, tr, tc, r, c, 30000);
       }},
      {"Brush3Tips16M16", 3, false,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P p, int32_t st) {
         Paint<Brush3x16Fn>(s, 57)(0, tr, tc, r, c, p[0], p[1], p[2], st, 0, 32768, 12345);
       }},
      {"Brush4Tips16M16", 4, false,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P p, int32_t st) {
         Paint<Brush4x16Fn>(s, 58)(0, tr, tc, r, c, p[0], p[1], p[2], p[3], st, 0, 32768, 12345, 1);
       }},
      {"Pencil3Tips16M16", 3, false,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P p, int32_t st) {
         Paint<Pencil3x16Fn>(s, 60)(0, 0, tr, tc, r, c, p[0], p[1], p[2], st, 1, 2, 3);
       }},
      {"Pencil4Tips16M16", 4, false,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P p, int32_t st) {
         // With the threshold at the largest sample value only full coverage paints, which the
         // planted 32768 samples provide.
         Paint<Pencil4x16Fn>(s, 61)(0, 32768, tr, tc, r, c, p[0], p[1], p[2], p[3], st, 1, 2, 3, 4);
       }},
      {"Airbrush3Tips16M16", 3, false,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P p, int32_t st) {
         Paint<Airbrush3x16Fn>(s, 63)(0, tr, tc, r, c, p[0], p[1], p[2], st, 0, 32768, 12345, 32768);
       }},
      {"Airbrush4Tips16M16", 4, false,
       [](const Side& s, int32_t tr, int32_t tc, int32_t r, int32_t c, P p, int32_t st) {
         Paint<Airbrush4x16Fn>(s, 64)(0, tr, tc, r, c, p[0], p[1], p[2], p[3], st, 0, 32768, 12345, 1, 0);
       }},
  };
  return routines;
}

// 16-bit samples in range: random, with zero groups, full samples and exact
// thresholds.
void LimitSamples(uint8_t* p, size_t bytes, uint64_t seed) {
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    uint16_t v;
    // Copied by memcpy because a row may begin at an odd address, where reading through a uint16_t
    // pointer would not be valid C++.
    std::memcpy(&v, p + i, 2);
    // The modulus is 32769 and not 32768, so that full coverage stays a possible result.
    v = static_cast<uint16_t>(v % 32769);
    uint64_t pick = (i / 2 * 2654435761u + seed) % 17;
    if (pick == 0) v = 32768;
    if (pick == 1) v = 16384;
    if (pick == 2) v = 9000;
    if (pick == 3) v = 0;
    std::memcpy(p + i, &v, 2);
  }
}

void ExpectDeepSameAsHost(const DeepRoutine& r, int32_t alignment, int32_t cols, int32_t rows, int32_t dstStride,
                          int32_t tipRowBytes, int32_t tipRow, Guard guard) {
  // Alignment counts bytes and the tip column counts samples, hence the division by two. For
  // destination routines the factor 3 gives the tip a different alignment: 2 bytes in the plane
  // goes with column 3, which is 6 bytes.
  const int32_t tipCol = r.writesTip ? alignment / 2 : (alignment * 3 / 2) % 16;
  const int32_t tipSize = kTipRows * tipRowBytes;
  // The tips are one flat run of bytes, not rows of a plane, because tipRowBytes may be odd and
  // differs between cases. The offsets then come only from the step passed to DefineTips.
  std::vector<PlaneLayout> planes = {{.rows = 1, .rowBytes = tipSize * kTipCount + 64, .written = true}};
  for (int p = 0; p < r.planes; ++p)
    planes.push_back({.rows = rows,
                      .rowBytes = 2 * cols,
                      .stride = dstStride & ~1,
                      .alignment = p == 0 ? alignment : (alignment + 22 * p) % 64,
                      .guard = p == 0 ? guard : Guard::none,
                      .written = true});
  // The planes' rows are where the even stride puts them; the call passes
  // the stride as given.
  DiffCase c{std::string(r.name) + " align " + std::to_string(alignment) + " cols " + std::to_string(cols) +
                 " stride " + std::to_string(dstStride) + " tip rows " + std::to_string(tipRowBytes),
             planes, static_cast<uint64_t>(alignment * 131 + cols), [&](const std::vector<GuardedPlane*>& p) {
               LimitSamples(p[0]->data(), planes[0].rowBytes, 1);
               // Rows at odd addresses pair bytes of two samples: keep every byte below 0x80.
               if (tipRowBytes % 2 != 0)
                 for (int32_t i = 0; i < planes[0].rowBytes; ++i) p[0]->data()[i] &= 0x7F;
               // Comes after the samples are limited, as LimitSamples would otherwise plant
               // non-zero values in the cleared row again.
               std::memset(p[0]->data() + tipRowBytes, 0, 70);  // tip 0, row 1: zero groups
               for (size_t k = 1; k < p.size(); ++k) {
                 // Destinations are limited row by row, and each plane has its own seed, so the
                 // planted values fall in different columns from plane to plane.
                 const PlaneLayout& l = p[k]->layout();
                 for (int32_t y = 0; y < l.rows; ++y) LimitSamples(p[k]->row(y), l.rowBytes, k);
               }
             }};
  Preparations expected;
  ExpectSameAsHost(c, [&](Side& side) {
    // No noise table is set for these cases: the 16-bit routines compute without dithering, and
    // the stream test shows the 16-bit brush leaving the position alone.
    Paint<DefineTipsFn>(side, 1)(side.plane(0), kTipRows, 160, tipRowBytes, 16, kTipCount);
    uint16_t* p[4] = {};
    for (int k = 0; k < r.planes; ++k) p[k] = reinterpret_cast<uint16_t*>(side.plane(1 + k));
    auto& recorded = side.session().host->tipPreparations;
    recorded.clear();
    r.call(side, tipRow, tipCol, rows, cols, p, dstStride);
    if (side.host())
      expected = recorded;
    else
      EXPECT_EQ(recorded, expected) << c.label;
  });
}

// Alignments go in steps of 2 because samples are two bytes. The lengths lie around multiples of
// 16, the number of samples in 32 bytes.
TEST(DeepTips, MatchHostAtEveryAlignmentAndLength) {
  for (const DeepRoutine& r : DeepRoutines())
    for (int32_t alignment = 0; alignment < 32; alignment += 2)
      for (int32_t cols : {1, 3, 7, 15, 16, 17, 31, 32, 33, 47, 48, 49})
        ExpectDeepSameAsHost(r, alignment, cols, 3, 2 * cols + 40, kDeepTipRowBytes, 0, Guard::none);
}

// Combines an odd destination stride with an odd tip row step, starts at different tip rows, and
// places tightly packed rows against a guard at either end. The tip rows touched stay within the
// four that exist: row 1 with three rows ends at row 3.
TEST(DeepTips, OddStridesStepByTheEvenCountBelow) {
  for (const DeepRoutine& r : DeepRoutines()) {
    for (int32_t cols : {16, 33}) {
      ExpectDeepSameAsHost(r, 4, cols, 3, 2 * cols + 41, kDeepTipRowBytes + 1, 1, Guard::none);
      ExpectDeepSameAsHost(r, 0, cols, 2, 2 * cols + 1, kDeepTipRowBytes + 3, 0, Guard::end);
      ExpectDeepSameAsHost(r, 0, cols, 2, 2 * cols, kDeepTipRowBytes, 2, Guard::start);
    }
  }
  // Directly: with stride 2*cols + 7 the second row starts 2*cols + 6 bytes on.
  for (Session* session : AllSessions()) {
    PaintRig rig(*session, false, 400);
    std::vector<uint16_t> tip(kTipSize / 2, 32768);
    // The row step is 17 bytes for 8 samples, so the second tip row may start at an odd address.
    // The samples are all 0x8000, and either pairing of the bytes 0x80 and 0x00 is at least 1, so
    // threshold 1 paints every pixel in any case.
    Paint<DefineTipsFn>(rig.side(), 1)(reinterpret_cast<uint8_t*>(tip.data()), kTipRows, 8, 17, 16, 1);
    std::vector<uint16_t> dst(64, 5);
    Paint<Pencil16Fn>(rig.side(), 59)(0, 1, 0, 0, 2, 8, dst.data(), 23, 9);
    // Stride 23 is used as 22 bytes, which is 11 samples. The first row covers samples 0 to 7 and
    // the second 11 to 18, and everything else must still be 5.
    for (int32_t i = 0; i < 64; ++i) EXPECT_EQ(dst[i], (i < 8 || (i >= 11 && i < 19)) ? 9 : 5) << session->name << i;
  }
}

TEST(DeepTips, WorkedValues) {
  for (Session* session : AllSessions()) {
    for (bool hostSide : {true, false}) {
      PaintRig rig(*session, hostSide, 400);
      std::vector<uint16_t> tips(4 * 64);
      // The tips are defined before their contents are written. This works because the routines
      // read the vector's memory at call time, so the vector must not be resized afterwards.
      Paint<DefineTipsFn>(rig.side(), 1)(reinterpret_cast<uint8_t*>(tips.data()), 1, 64, 128, 16, 4);
      for (int32_t x = 0; x < 64; ++x) tips[x] = x < 32 ? 32768 : 16384;
      std::vector<uint16_t> d(64, 0);
      Paint<Brush16Fn>(rig.side(), 56)(0, 0, 0, 1, 64, d.data(), 128, 32768);
      // Painting 32768 over 0 leaves the coverage itself: 32768 * 16384 / 32768 = 16384 in the
      // second half.
      for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(d[x], x < 32 ? 32768 : 16384) << session->name << " x " << x;
      std::vector<uint16_t> a(64, 1000), b(64, 1000);
      Paint<Brush16Fn>(rig.side(), 56)(0, 0, 0, 1, 64, a.data(), 128, 30000);
      Paint<Airbrush16Fn>(rig.side(), 62)(0, 0, 0, 1, 64, b.data(), 128, 30000, 32768);
      EXPECT_EQ(a, b) << session->name;
      // Tip 3 was never filled and is all zero, so this shows that zero coverage satisfies
      // threshold 0 for 16-bit tips too.
      Paint<Pencil16Fn>(rig.side(), 59)(3, 0, 0, 0, 1, 64, a.data(), 128, 4);
      EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](uint16_t v) { return v == 4; })) << session->name;
      for (int32_t x = 0; x < 64; ++x) tips[64 + x] = static_cast<uint16_t>(x * 512);
      // Scale 32768 stands for one, so tip 2 must become an exact copy of tip 1. The ramp ends at
      // 63 * 512 = 32256, which is within range.
      Paint<ScaleBrushFn>(rig.side(), 76)(1, 2, 0, 0, 1, 64, 32768);
      EXPECT_EQ(0, std::memcmp(&tips[64], &tips[128], 128)) << session->name;
      // Tip 2 still holds the copied ramp here, so the zeros must be written by the call and
      // cannot be left over from before.
      Paint<ScaleBrushFn>(rig.side(), 76)(1, 2, 0, 0, 1, 64, 0);
      EXPECT_TRUE(std::all_of(&tips[128], &tips[192], [](uint16_t v) { return v == 0; })) << session->name;
    }
  }
}

}  // namespace
}  // namespace vexel::test
