// Rank filters (minimum, maximum, median) against the host's plain routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/differential.h"

namespace vexel::test {
namespace {

using SetFilterParametersFn = int32_t(uint8_t, intptr_t, int32_t, intptr_t);
using SetFilterWorkBufferFn = int32_t(uint8_t, int16_t, uint8_t*);
using MinOrMaxOnceFn = void(const uint8_t*, uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t);
using RectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// Like ExpectSameAsHost, but compares only the planes in `compared`: work
// buffers and scratch hold whatever each side left there, and are only
// checked for writes outside what they may hold.
bool ExpectSamePlanes(const DiffCase& c, std::initializer_list<size_t> compared, const SideRun& run) {
  // Each session gets two sets of planes built from the same case: `run` fills `expected` through
  // the side made with true and `actual` through the side made with false. A failure is recorded
  // without stopping, so the remaining sessions still run, and the result is false if one of them
  // had a problem.
  bool all = true;
  for (Session* session : AllSessions()) {
    session->host->activate();
    CasePlanes expected(c), actual(c);
    std::vector<std::vector<uint8_t>> before;
    // The snapshots are taken before either side runs, because the stray-write check needs the
    // untouched contents to tell a new write from what was already there.
    for (auto& p : actual.owned()) before.push_back(p.snapshot());
    {
      Side side(*session, true, expected.inOrder());
      run(side);
    }
    {
      Side side(*session, false, actual.inOrder());
      run(side);
    }
    // Stray writes are looked for in work buffers as well as in compared planes; contents are
    // compared just for the indices in `compared`. The first problem ends the checks for this
    // session, so one bad run gives one message per session.
    for (size_t i = 0; i < actual.owned().size(); ++i) {
      std::string problem = DescribeStrayWrite(actual.owned()[i], before[i]);
      if (problem.empty() && std::find(compared.begin(), compared.end(), i) != compared.end())
        problem = DescribeDifference(expected.owned()[i], actual.owned()[i]);
      if (!problem.empty()) {
        ADD_FAILURE() << session->name << ", " << c.label << ", plane " << i << ": " << problem;
        all = false;
        break;
      }
    }
  }
  return all;
}

void SetParameters(const Side& side, intptr_t p1, int32_t p2, intptr_t p3) {
  side.call<SetFilterParametersFn>(kFilter, kVexelFilterSlotSetFilterParameters)(0, p1, p2, p3);
}

// ---- minimum and maximum

struct MinMaxShape {
  int32_t rows, cols, radius;
  int32_t alignment = 0;
  Guard guard = Guard::none;
};

// Planes: 0 source with a border of R (R >= 1), 1 destination, 2 and 3 the
// work buffers, each rows + 2(R - 1) rows at the larger stride, plus room for
// the last step's scratch.
std::vector<PlaneLayout> MinMaxPlanes(const MinMaxShape& s) {
  // Radius 0 still gets a border of one pixel, so the border used here and in RunMinOrMaxRect must
  // be computed the same way.
  int32_t border = std::max(s.radius, 1);
  int32_t srcStride = s.cols + 2 * border + 3;
  int32_t dstStride = s.cols + 5;
  int32_t stride = std::max(srcStride, dstStride);
  int32_t workRows = s.rows + 2 * std::max(s.radius - 1, 0);
  // The last row counts only its used width, not a full stride, so the guard sits right behind the
  // last byte a step may touch. With 6 rows, 5 columns and R = 3 the strides are 14 and 10, there
  // are 10 work rows, and the size is 9 * 14 + 5 + 4 = 135.
  int32_t workBytes = (workRows - 1) * stride + s.cols + 2 * std::max(s.radius - 1, 0);
  // Small shapes need more for the scratch than for the rows. With 3 rows, 1 column and R = 1 the
  // rows take 2 * 6 + 1 = 13 bytes, but three scratch rows of 16 plus 15 spare bytes take 63.
  workBytes = std::max(workBytes, 15 + 3 * ((dstStride + 15) & ~15));
  PlaneLayout src{.rows = s.rows + 2 * border, .rowBytes = s.cols + 2 * border, .stride = srcStride, .guard = s.guard};
  PlaneLayout dst{.rows = s.rows, .rowBytes = s.cols, .stride = dstStride, .alignment = s.alignment, .written = true};
  PlaneLayout work{.rows = 1, .rowBytes = workBytes, .guard = Guard::end, .written = true};
  return {src, dst, work, work};
}

void RunMinOrMaxRect(const Side& side, const MinMaxShape& s, bool max, bool alternate) {
  int32_t border = std::max(s.radius, 1);
  SetParameters(side, max ? 1 : 0, alternate ? 7 : 0, s.radius);
  side.call<SetFilterWorkBufferFn>(kFilter, kVexelFilterSlotSetFilterWorkBuffer)(0, 0, side.plane(2));
  // A single step has only work buffer 0.
  side.call<SetFilterWorkBufferFn>(kFilter, kVexelFilterSlotSetFilterWorkBuffer)(
      0, 1, s.radius >= 2 ? side.plane(3) : nullptr);
  const uint8_t* src = side.plane(0) + border * side.stride(0) + border;
  side.call<RectFn>(kFilter, kVexelFilterSlotMinOrMaxRect)(src, side.plane(1), s.rows, s.cols, side.stride(0),
                                                           side.stride(1));
}

std::string Label(const MinMaxShape& s, bool max, bool alternate) {
  return std::string(max ? "max" : "min") + (alternate ? " alternating" : "") + " R " + std::to_string(s.radius) +
         " rows " + std::to_string(s.rows) + " cols " + std::to_string(s.cols) + " align " +
         std::to_string(s.alignment);
}

TEST(MinOrMaxRect, MatchesHostForEveryRadiusConnectivityAndAlternation) {
  for (int32_t radius = 0; radius <= 4; ++radius)
    for (bool max : {true, false})
      for (bool alternate : {false, true})
        for (int32_t cols : {1, 5, 31, 32, 33, 70}) {
          // The alignment is spread over the cases instead of being another loop: 33 columns with
          // R = 2 give 233 % 64 = 41. Only plane 1 is compared, because the two sides may use the
          // work buffers differently.
          MinMaxShape s{.rows = 6, .cols = cols, .radius = radius, .alignment = (cols * 7 + radius) % 64};
          ExpectSamePlanes({Label(s, max, alternate), MinMaxPlanes(s), uint64_t(cols + radius)}, {1},
                           [&](Side& side) { RunMinOrMaxRect(side, s, max, alternate); });
        }
}

TEST(MinOrMaxRect, EveryDestinationAlignment) {
  // Even alignments run the maximum and odd ones the minimum, with alternation on, which keeps the
  // number of cases down.
  for (int32_t alignment : AllAlignments())
    for (int32_t cols : {5, 40, 97})
      for (int32_t radius : {1, 2, 3}) {
        MinMaxShape s{.rows = 3, .cols = cols, .radius = radius, .alignment = alignment};
        ExpectSamePlanes({Label(s, true, true), MinMaxPlanes(s)}, {1},
                         [&](Side& side) { RunMinOrMaxRect(side, s, alignment % 2 == 0, true); });
      }
}

TEST(MinOrMaxRect, SourceAtTheEdgeOfReadableMemory) {
  // The guard is on the source, so a vector load that reaches past the border at either end of the
  // plane faults even when the computed pixels would be right.
  for (Guard guard : {Guard::end, Guard::start})
    for (int32_t radius : {1, 2, 3})
      for (int32_t cols : {1, 17, 64, 65}) {
        MinMaxShape s{.rows = 4, .cols = cols, .radius = radius, .guard = guard};
        ExpectSamePlanes({Label(s, false, false) + " guarded", MinMaxPlanes(s)}, {1},
                         [&](Side& side) { RunMinOrMaxRect(side, s, false, false); });
      }
}

// Without alternation the square pass walks each row in vectors whose last
// one borrows the row's end: every length around one and two vectors (less
// 2R), radii up to and past the largest of the register pass, odd row counts
// (a pair of rows, then one), the source ending at unreadable memory.
TEST(MinOrMaxRect, SquarePassAtEveryLength) {
  for (int32_t radius : {1, 2, 3, 4, 5, 7, 8, 9})
    for (int32_t cols = 1; cols <= 140; cols += cols < 100 ? 1 : 13) {
      // The parity of columns plus radius picks the operation, so neighbouring lengths switch
      // between maximum and minimum. Beyond 100 columns the step of 13 leaves 113, 126 and 139.
      bool max = (cols + radius) % 2 == 0;
      MinMaxShape s{.rows = 3, .cols = cols, .radius = radius, .alignment = (cols * 5) % 64, .guard = Guard::end};
      ExpectSamePlanes({Label(s, max, false), MinMaxPlanes(s), uint64_t(cols * 16 + radius)}, {1},
                       [&](Side& side) { RunMinOrMaxRect(side, s, max, false); });
    }
  for (int32_t alignment : AllAlignments())
    for (int32_t cols : {40, 64, 97})
      for (int32_t radius : {1, 3}) {
        MinMaxShape s{.rows = 2, .cols = cols, .radius = radius, .alignment = alignment};
        ExpectSamePlanes({Label(s, alignment % 2 == 0, false), MinMaxPlanes(s), uint64_t(alignment)}, {1},
                         [&](Side& side) { RunMinOrMaxRect(side, s, alignment % 2 == 0, false); });
      }
}

// A single bright pixel grows into the window's shape: squares without
// alternation, squares without corners (maximum) with it.
TEST(MinOrMaxRect, SinglePixelShapes) {
  // This test checks absolute results, so it runs just the side made with false on the last
  // session, with no second set of planes.
  Session& session = *AllSessions().back();
  session.host->activate();
  const int32_t n = 11;
  auto shape = [&](int32_t radius, bool max, bool alternate) {
    MinMaxShape s{.rows = n, .cols = n, .radius = radius};
    std::vector<PlaneLayout> planes = MinMaxPlanes(s);
    CasePlanes p({"shape", planes});
    GuardedPlane& src = *p.inOrder()[0];
    // The maximum grows a 255 pixel on 0 and the minimum a 0 pixel on 255, so both operations
    // spread the odd pixel and the same counting works for them.
    uint8_t background = max ? 0 : 255;
    for (int32_t y = 0; y < planes[0].rows; ++y) std::fill(src.row(y), src.row(y) + planes[0].rowBytes, background);
    // For R >= 1 this is the centre of the 11 x 11 output, and windows up to R = 3 stay clear of
    // its edges. For R = 0 the border is still one wide, so the pixel lands at output row and
    // column 4; the count is not affected.
    src.row(radius + n / 2)[radius + n / 2] = static_cast<uint8_t>(255 - background);
    Side side(session, false, p.inOrder());
    RunMinOrMaxRect(side, s, max, alternate);
    std::string picture;
    for (int32_t y = 0; y < n; ++y) {
      for (int32_t x = 0; x < n; ++x) picture += p.inOrder()[1]->row(y)[x] == background ? '.' : '#';
      picture += '\n';
    }
    return picture;
  };
  auto count = [](const std::string& picture) { return std::count(picture.begin(), picture.end(), '#'); };
  EXPECT_EQ(count(shape(1, true, false)), 9);
  EXPECT_EQ(count(shape(2, true, false)), 25);
  EXPECT_EQ(count(shape(2, true, true)), 21);   // 3x3 step, then plus step
  EXPECT_EQ(count(shape(2, false, true)), 21);  // plus step, then 3x3 step
  // R = 3 alternating: maximum 8, 4, 8 and minimum 4, 8, 4 differ.
  EXPECT_EQ(count(shape(3, true, true)), 45);
  // The minimum's two plus steps make a 13-pixel diamond, and the 3x3 step widens it to rows of 3,
  // 5, 7, 7, 7, 5 and 3, together 37. The maximum's two 3x3 steps make a 5x5 square, and its plus
  // step adds 5 pixels on each side: 25 + 20 = 45.
  EXPECT_EQ(count(shape(3, false, true)), 37);
  EXPECT_EQ(count(shape(0, true, false)), 1);
}

TEST(MinOrMaxOnce, BothConnectivitiesAtEveryAlignment) {
  for (int32_t alignment : AllAlignments())
    for (int32_t cols : {1, 3, 5, 30, 33, 64, 100})
      for (uint8_t connect8 : {0, 1}) {
        int32_t srcStride = cols + 2, dstStride = cols + 9;
        int32_t scratchBytes = 15 + 3 * ((std::min(srcStride, dstStride) + 15) & ~15);
        PlaneLayout src{.rows = 6, .rowBytes = cols + 2, .stride = srcStride, .guard = Guard::end};
        PlaneLayout dst{.rows = 4, .rowBytes = cols, .stride = dstStride, .alignment = alignment, .written = true};
        PlaneLayout scratch{.rows = 1, .rowBytes = scratchBytes, .guard = Guard::end, .written = true};
        DiffCase c{"once align " + std::to_string(alignment) + " cols " + std::to_string(cols) + " connect8 " +
                       std::to_string(connect8),
                   {src, dst, scratch}};
        ExpectSamePlanes(c, {1}, [&](Side& side) {
          SetParameters(side, alignment & 1, 0, 1);
          side.call<MinOrMaxOnceFn>(kFilter, kVexelFilterSlotMinOrMaxOnce)(
              side.plane(0) + srcStride + 1, side.plane(1), side.plane(2), 4, cols, srcStride, dstStride, connect8);
        });
      }
}

// ---- median

struct MedianShape {
  int32_t rows, cols, radius;
  int32_t alignment = 0;
  Guard guard = Guard::none;
};

// Source values from the random byte v at source row y, column x (border included).
using MedianValues = std::function<uint8_t(int32_t y, int32_t x, uint8_t v)>;

// Planes: 0 the source with a border of r, 1 the destination.
DiffCase MedianCase(const MedianShape& s, const std::string& what, uint64_t seed = 1, MedianValues values = nullptr) {
  int32_t srcStride = s.cols + 2 * s.radius + (s.guard == Guard::none ? 7 : 0);
  PlaneLayout src{
      .rows = s.rows + 2 * s.radius, .rowBytes = s.cols + 2 * s.radius, .stride = srcStride, .guard = s.guard};
  PlaneLayout dst{.rows = s.rows, .rowBytes = s.cols, .stride = s.cols + 3, .alignment = s.alignment, .written = true};
  DiffCase c{what + " r " + std::to_string(s.radius) + " rows " + std::to_string(s.rows) + " cols " +
                 std::to_string(s.cols) + " align " + std::to_string(s.alignment),
             {src, dst},
             seed};
  if (values) {
    c.prepare = [values, src](const std::vector<GuardedPlane*>& planes) {
      for (int32_t y = 0; y < src.rows; ++y)
        for (int32_t x = 0; x < src.rowBytes; ++x) planes[0]->row(y)[x] = values(y, x, planes[0]->row(y)[x]);
    };
  }
  return c;
}

void RunMedian(const Side& side, const MedianShape& s) {
  SetParameters(side, s.radius, 0, 0);
  const uint8_t* src = side.plane(0) + s.radius * side.stride(0) + s.radius;
  side.call<RectFn>(kFilter, kVexelFilterSlotMedianRect)(src, side.plane(1), s.rows, s.cols, side.stride(0),
                                                         side.stride(1));
}

// Row counts 1 to 5: from r = 3 the networks take two rows at a time and an
// odd last row alone.
TEST(MedianRect, SmallRadiiRowCountsAndWidths) {
  for (int32_t radius = 0; radius <= 8; ++radius)
    for (int32_t rows = 1; rows <= 5; ++rows)
      for (int32_t cols : {1, 2, 7, 31, 33, 64, 75}) {
        MedianShape s{.rows = rows, .cols = cols, .radius = radius, .alignment = (cols + rows) % 64};
        ExpectSameAsHost(MedianCase(s, "median"), [&](Side& side) { RunMedian(side, s); });
      }
}

TEST(MedianRect, NetworksAtEveryAlignment) {
  for (int32_t alignment : AllAlignments())
    for (int32_t radius : {1, 2, 3, 4, 5, 6, 7, 8})
      for (int32_t cols : {3, 40, 97}) {
        MedianShape s{.rows = 3, .cols = cols, .radius = radius, .alignment = alignment};
        ExpectSameAsHost(MedianCase(s, "median", uint64_t(alignment)), [&](Side& side) { RunMedian(side, s); });
      }
}

// Rows wider than the strip of sorted columns (1024 outputs; 512 where the
// networks share merges or take two rows at once, from r = 3), at two
// alignments.
TEST(MedianRect, RowsAcrossStrips) {
  for (int32_t radius : {1, 2, 3, 4, 6, 8})
    for (int32_t cols : {511, 512, 513, 1023, 1024, 1025, 2100}) {
      MedianShape s{.rows = 3, .cols = cols, .radius = radius, .alignment = cols % 2 ? 0 : 13};
      ExpectSameAsHost(MedianCase(s, "median"), [&](Side& side) { RunMedian(side, s); });
    }
}

// Few distinct values: ties everywhere, medians on 15 and 16 (the edge of a
// 16-value bin), or a window inside one such bin.
TEST(MedianRect, TiesAndBinBoundaries) {
  std::vector<std::pair<std::string, MedianValues>> kinds = {
      {"15 or 16", [](int32_t, int32_t, uint8_t v) { return uint8_t(15 + (v & 1)); }},
      {"within 32..47", [](int32_t, int32_t, uint8_t v) { return uint8_t(32 + (v & 15)); }},
      {"0 1 254 255", [](int32_t, int32_t, uint8_t v) { return uint8_t((v & 1) | ((v & 2) ? 254 : 0)); }},
  };
  for (auto& [name, values] : kinds)
    for (int32_t radius : {1, 2, 3, 6, 8}) {
      MedianShape s{.rows = 5, .cols = 45, .radius = radius, .alignment = 5};
      ExpectSameAsHost(MedianCase(s, name, 3, values), [&](Side& side) { RunMedian(side, s); });
    }
}

// The method changes after r = 7 or 8 by form (networks to column
// histograms) and after r = 127 (to 32-bit counts); each radius on both
// sides, with rows that move the columns down, widths around a vector and
// rows shorter than the window.
TEST(MedianRect, BothSidesOfEveryMethodThreshold) {
  for (int32_t radius : {6, 7, 8, 9, 126, 127, 128, 131})
    for (int32_t cols : {1, 2, 33, 2 * radius + 3}) {
      // Rows wider than the window are slow on the host's side; 127 and 128 keep one.
      if (radius > 100 && cols > 33 && radius != 127 && radius != 128) continue;
      MedianShape s{.rows = radius > 100 ? 2 : 4, .cols = cols, .radius = radius, .alignment = (cols + radius) % 64};
      ExpectSameAsHost(MedianCase(s, "median", uint64_t(radius)), [&](Side& side) { RunMedian(side, s); });
    }
}

// The column histograms walk strips of 512 - 2r outputs (1024 - 2r from
// r = 64): rows ending just before, at and after a strip's end, and across two.
TEST(MedianRect, HistogramStrips) {
  for (int32_t radius : {6, 40, 63, 64})
    for (int32_t cols : {1, 2, 3, 1100}) {
      const int32_t strip = (radius < 64 ? 512 : 1024) - 2 * radius;
      if (cols < 4) cols += strip - 2;
      MedianShape s{.rows = radius > 60 ? 1 : 3, .cols = cols, .radius = radius, .alignment = cols % 7};
      ExpectSameAsHost(MedianCase(s, "median"), [&](Side& side) { RunMedian(side, s); });
    }
}

// Planes where a histogram's walk or a network's pruning could go wrong: one
// value (every count in one bin; 0 and 255 at the ends of the range), two
// values (every median a tie), ramps along and across the rows (the median
// climbs through every coarse bin, or changes bin at every output).
TEST(MedianRect, FlatTwoValueAndRampPlanes) {
  std::vector<std::pair<std::string, MedianValues>> kinds = {
      {"all 0", [](int32_t, int32_t, uint8_t) { return uint8_t(0); }},
      {"all 255", [](int32_t, int32_t, uint8_t) { return uint8_t(255); }},
      {"all 77", [](int32_t, int32_t, uint8_t) { return uint8_t(77); }},
      {"9 or 200", [](int32_t, int32_t, uint8_t v) { return uint8_t(v & 1 ? 200 : 9); }},
      {"ramp along rows", [](int32_t, int32_t x, uint8_t) { return uint8_t(x); }},
      {"ramp down columns", [](int32_t y, int32_t, uint8_t) { return uint8_t(3 * y); }},
      {"steep diagonal", [](int32_t y, int32_t x, uint8_t) { return uint8_t(17 * x + 5 * y); }},
  };
  for (auto& [name, values] : kinds)
    for (int32_t radius : {1, 2, 3, 5, 6, 8, 20, 128}) {
      MedianShape s{.rows = radius > 100 ? 2 : 5, .cols = radius > 100 ? 3 : 70, .radius = radius, .alignment = 3};
      ExpectSameAsHost(MedianCase(s, name, 7, values), [&](Side& side) { RunMedian(side, s); });
    }
}

TEST(MedianRect, SourceAtTheEdgeOfReadableMemory) {
  for (Guard guard : {Guard::end, Guard::start})
    for (int32_t radius : {0, 1, 2, 3, 5, 6, 7, 8, 9})
      for (int32_t cols : {1, 16, 33, 64}) {
        // An even count ends on a pair of rows, an odd one on a row alone.
        MedianShape s{.rows = 3 + cols % 2, .cols = cols, .radius = radius, .guard = guard};
        ExpectSameAsHost(MedianCase(s, "guarded median"), [&](Side& side) { RunMedian(side, s); });
      }
}

TEST(MedianRect, KnownValues) {
  Session& session = *AllSessions().back();
  session.host->activate();
  MedianShape s{.rows = 1, .cols = 1, .radius = 1};
  CasePlanes p(MedianCase(s, "known"));
  // The nine values are 0 to 8 in mixed order, so the fifth smallest is 4. With one output pixel
  // and radius 1 the source plane is exactly this 3x3 window.
  const uint8_t values[9] = {7, 2, 8, 0, 4, 6, 1, 3, 5};
  for (int i = 0; i < 9; ++i) p.inOrder()[0]->row(i / 3)[i % 3] = values[i];
  Side side(session, false, p.inOrder());
  RunMedian(side, s);
  EXPECT_EQ(p.inOrder()[1]->row(0)[0], 4);
}

}  // namespace
}  // namespace vexel::test
