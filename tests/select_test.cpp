// Select-suite kernels against the host's plain routines: the defringe pass
// and the transparency detectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <tuple>

#include "tests/support/differential.h"

namespace vexel::test {
namespace {

using DefringeFn = void(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t);
using GrayFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using ColorFn = void(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// How RunDefringe lays lines over the plane. Down and up make each column a line, right and left
// each row; up and left start at the far end and use a negative step.
enum class Direction { down, up, right, left, overlapping };

// Strengths mostly 0, 1 and 2 with a few strong pixels, so strengths travel far.
void PrepareStrengths(GuardedPlane& plane, int32_t rows, int32_t cols) {
  // Rewrites the bytes already in the plane. A multiple of 13 becomes a third of itself, so 247
  // gives 82 and 26 gives 8; the others keep their remainder by 3, so 100 gives 1.
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < cols; ++x) {
      uint8_t& v = plane.row(y)[x];
      v = v % 13 == 0 ? static_cast<uint8_t>(v / 3) : v % 3;
    }
}

// Runs one shape through the defringe slot and compares with the host. The strength and colour
// planes share rows, width and stride because the routine takes a single pair of steps for both.
void RunDefringe(Direction direction, int32_t rows, int32_t cols, int32_t alignment, int32_t stride = 0) {
  // Zero stands for the default stride, which leaves five bytes between the end of one row and the
  // start of the next.
  if (stride == 0) stride = cols + 5;
  PlaneLayout strength{.rows = rows, .rowBytes = cols, .stride = stride, .alignment = alignment, .written = true};
  // Tripling the alignment modulo 64 lets the two planes sit differently: 5 for strength gives 15
  // for colour.
  PlaneLayout colour{
      .rows = rows, .rowBytes = cols, .stride = stride, .alignment = (alignment * 3) & 63, .written = true};
  DiffCase c{"defringe direction " + std::to_string(static_cast<int>(direction)) + " rows " + std::to_string(rows) +
                 " cols " + std::to_string(cols) + " align " + std::to_string(alignment),
             {strength, colour}};
  // Only the strength plane is reshaped; the colour plane keeps the bytes it was given.
  c.prepare = [=](const std::vector<GuardedPlane*>& planes) { PrepareStrengths(*planes[0], rows, cols); };
  // Pointers and stride come from the side passed in, so one body serves every side that is
  // compared.
  ExpectSameAsHost(c, [&](Side& side) {
    int32_t stride = side.stride(0);
    uint8_t* s = side.plane(0);
    uint8_t* k = side.plane(1);
    auto* defringe = side.call<DefringeFn>(kSelect, kVexelSelectSlotDefringeRect);
    switch (direction) {
      case Direction::down:
        // The arguments after the two pointers are the number of lines, positions per line, step
        // between lines and step along a line. Here that is cols lines of rows positions, one byte
        // apart, moving by a stride.
        defringe(s, k, cols, rows, 1, stride, 0);
        break;
      case Direction::up:
        // Starts on the first byte of the last row and walks towards row 0.
        defringe(s + (rows - 1) * stride, k + (rows - 1) * stride, cols, rows, 1, -stride, 0);
        break;
      case Direction::right:
        defringe(s, k, rows, cols, stride, 1, 0);
        break;
      case Direction::left:
        defringe(s + cols - 1, k + cols - 1, rows, cols, stride, -1, 0);
        break;
      case Direction::overlapping:  // lines one byte apart along a row: the order of the pass shows
        // Line i covers bytes i to i + cols - 5 of row 0, so the fourth ends at cols - 2, inside
        // the row. With 15 columns it covers 3 to 13. Shapes of four columns or fewer make no
        // call.
        if (cols > 4) defringe(s, k, 4, cols - 4, 1, 1, 0);
        break;
    }
  });
}

TEST(Defringe, AllFourDirectionsMatchHost) {
  // Shapes lie on and around widths of 16, 32 and 64, down to a single row or column. The
  // alignment follows from the shape: 9 by 16 gives 79 & 63, which is 15.
  for (Direction d : {Direction::down, Direction::up, Direction::right, Direction::left, Direction::overlapping})
    for (auto [rows, cols] : {std::pair{1, 40}, std::pair{2, 1}, std::pair{7, 15}, std::pair{9, 16}, std::pair{12, 17},
                              std::pair{5, 33}, std::pair{20, 64}, std::pair{3, 100}, std::pair{16, 16},
                              std::pair{32, 32}, std::pair{35, 70}, std::pair{64, 64}, std::pair{40, 97}})
      RunDefringe(d, rows, cols, (rows * 7 + cols) & 63);
  for (int32_t alignment : AllAlignments()) RunDefringe(Direction::down, 6, 45, alignment);
}

// Lines along rows go in bands of 16 or 32 lines and spans of 64 positions,
// then single blocks, the last pulled back to the line's end; a band of
// fewer lines is partly loaded.
TEST(Defringe, AlongRowsAtBandAndBlockEdges) {
  for (Direction d : {Direction::right, Direction::left})
    for (auto [lines, length] : {std::pair{4, 200}, std::pair{3, 64}, std::pair{15, 63}, std::pair{17, 65},
                                 std::pair{31, 95}, std::pair{33, 96}, std::pair{36, 129}, std::pair{48, 127},
                                 std::pair{67, 128}, std::pair{64, 33}, std::pair{35, 31}, std::pair{20, 160}})
      RunDefringe(d, lines, length, (lines * 5 + length * 3) & 63);
  // Alignments 0, 7 and so on up to 63. Leftward lines begin at byte 99 of each row, so the
  // starting address shifts along with the alignment.
  for (int32_t alignment = 0; alignment < 64; alignment += 7) RunDefringe(Direction::left, 37, 100, alignment);
}

// On strides of a multiple of 1024 the groups of a band's lines run a few
// spans apart: groups start and finish at different times, and the last
// positions follow as single blocks.
TEST(Defringe, AlongRowsOnStridesOfWholeKilobytes) {
  // Every length is shorter than its stride, so lines do not overlap. The stride is a multiple of
  // 64 too, so all lines of a case share one alignment.
  for (Direction d : {Direction::right, Direction::left})
    for (auto [lines, length, stride] :
         {std::tuple{40, 600, 1024}, std::tuple{64, 512, 1024}, std::tuple{33, 575, 2048}, std::tuple{16, 1000, 1024},
          std::tuple{35, 511, 1024}, std::tuple{48, 960, 3072}})
      RunDefringe(d, lines, length, (lines + length) & 63, stride);
}

TEST(Defringe, StrengthsTravelAndTies) {
  // One line before and after the pass; all four vectors have the same length.
  struct Line {
    std::vector<uint8_t> strength, colour, strengthAfter, colourAfter;
  };
  const Line lines[] = {
      {{5, 0, 0, 0, 0, 0, 0}, {10, 20, 30, 40, 50, 60, 70}, {5, 4, 3, 2, 1, 1, 1}, {10, 10, 10, 10, 10, 10, 10}},
      {{3, 2, 7}, {1, 2, 3}, {3, 2, 7}, {1, 1, 3}},
      {{0, 0, 1}, {8, 9, 7}, {0, 0, 1}, {8, 9, 7}},
      {{1, 0, 1, 0}, {4, 5, 6, 7}, {1, 1, 1, 1}, {4, 4, 4, 4}},
  };
  for (Session* s : AllSessions()) {
    s->host->activate();
    for (const Line& l : lines)
      for (bool backwards : {false, true}) {
        // The same line forwards, and stored reversed with a negative step.
        int32_t n = static_cast<int32_t>(l.strength.size());
        // The pass works in place, so each run gets fresh copies and the table stays intact for
        // the next one.
        std::vector<uint8_t> strength = l.strength, colour = l.colour;
        if (backwards) std::reverse(strength.begin(), strength.end()), std::reverse(colour.begin(), colour.end());
        uint8_t* first = backwards ? strength.data() + n - 1 : strength.data();
        uint8_t* firstColour = backwards ? colour.data() + n - 1 : colour.data();
        // There is a single line, so the step between lines is given as 0.
        s->liveAs<DefringeFn>(kSelect, kVexelSelectSlotDefringeRect)(first, firstColour, 1, n, 0, backwards ? -1 : 1,
                                                                     0);
        // Undoing the reversal lets both directions be checked against the same expected vectors.
        if (backwards) std::reverse(strength.begin(), strength.end()), std::reverse(colour.begin(), colour.end());
        EXPECT_EQ(strength, l.strengthAfter) << s->name;
        EXPECT_EQ(colour, l.colourAfter) << s->name;
      }
    // Length 1 and no lines change nothing.
    uint8_t strength[2] = {9, 0}, colour[2] = {1, 2};
    // A pass that went one pixel too far would show: strength 9 would put 8 and colour 1 into the
    // second pixel, which must stay 0 and 2.
    s->liveAs<DefringeFn>(kSelect, kVexelSelectSlotDefringeRect)(strength, colour, 1, 1, 1, 1, 0);
    s->liveAs<DefringeFn>(kSelect, kVexelSelectSlotDefringeRect)(strength, colour, 0, 2, 1, 1, 0);
    EXPECT_EQ(strength[1], 0) << s->name;
    EXPECT_EQ(colour[1], 2) << s->name;
  }
}

// ---- detectors: the source has a one-pixel border all round.

void RunDetector(bool colour, int32_t rows, int32_t cols, int32_t alignment, Guard guard) {
  // The source is two rows and two columns larger than the output, which leaves the border on each
  // side.
  PlaneLayout src{.rows = rows + 2, .rowBytes = cols + 2, .stride = cols + 2 + 3, .guard = guard};
  PlaneLayout dst{.rows = rows, .rowBytes = cols, .stride = cols + 9, .alignment = alignment, .written = true};
  // The output is the last plane in both cases: index 3 for colour, 1 for gray. The three colour
  // sources share one layout because the call takes one source stride.
  std::vector<PlaneLayout> planes =
      colour ? std::vector<PlaneLayout>{src, src, src, dst} : std::vector<PlaneLayout>{src, dst};
  DiffCase c{std::string(colour ? "colour" : "gray") + " rows " + std::to_string(rows) + " cols " +
                 std::to_string(cols) + " align " + std::to_string(alignment),
             planes};
  // Runs of flat and random pixels, so magnitudes cover 0 to past 255.
  c.prepare = [=](const std::vector<GuardedPlane*>& p) {
    // Stops before the last plane, the output. Patches five columns by three rows get x * 9,
    // wrapping at 256, so x = 30 gives 14. Adding i moves the patches from plane to plane, so the
    // colour sources differ in where their edges lie.
    for (size_t i = 0; i + 1 < p.size(); ++i)
      for (int32_t y = 0; y < rows + 2; ++y)
        for (int32_t x = 0; x < cols + 2; ++x)
          if ((x / 5 + y / 3 + static_cast<int32_t>(i)) % 3 == 0) p[i]->row(y)[x] = static_cast<uint8_t>(x * 9);
  };
  ExpectSameAsHost(c, [&](Side& side) {
    // Skips one row and one column to the first pixel inside the border, so neighbours one pixel
    // away in any direction are still in the plane.
    auto inner = [&](size_t i) { return side.plane(i) + side.stride(i) + 1; };
    if (colour)
      side.call<ColorFn>(kSelect, kVexelSelectSlotDetectColorTransparency)(inner(0), inner(1), inner(2), side.plane(3),
                                                                           rows, cols, side.stride(0), side.stride(3));
    else
      side.call<GrayFn>(kSelect, kVexelSelectSlotDetectGrayTransparency)(inner(0), side.plane(1), rows, cols,
                                                                         side.stride(0), side.stride(1));
  });
}

TEST(Transparency, GrayAndColourMatchHost) {
  for (bool colour : {false, true}) {
    for (int32_t alignment : AllAlignments()) RunDetector(colour, 3, 40, alignment, Guard::none);
    for (int32_t cols : LengthsAround({16, 32, 64})) RunDetector(colour, 4, cols, (cols * 11) & 63, Guard::none);
    for (int32_t cols : {1, 15, 16, 17, 31, 32, 33, 70})
      for (Guard guard : {Guard::end, Guard::start}) RunDetector(colour, 2, cols, 0, guard);
    // With no output rows the source still has its two border rows, and the result must match the
    // host's.
    RunDetector(colour, 0, 10, 0, Guard::none);
  }
}

TEST(Transparency, FlatStepAndPlaneOrder) {
  // The stride counts the two border columns, so source rows are packed without a gap.
  constexpr int32_t rows = 4, cols = 40, stride = cols + 2;
  std::vector<uint8_t> flat(static_cast<size_t>((rows + 2) * stride), 77), step = flat, noise = flat;
  for (int32_t y = 0; y < rows + 2; ++y)
    for (int32_t x = 0; x < stride; ++x) step[static_cast<size_t>(y * stride + x)] = x >= 21 ? 255 : 0;
  FillRandom(noise.data(), noise.size(), 3);
  for (Session* s : AllSessions()) {
    s->host->activate();
    uint8_t out[rows][cols];
    // The fill of 9 is neither of the expected values, so an output pixel that was never written
    // fails the check for 0.
    std::memset(out, 9, sizeof out);
    s->liveAs<GrayFn>(kSelect, kVexelSelectSlotDetectGrayTransparency)(flat.data() + stride + 1, &out[0][0], rows, cols,
                                                                       stride, cols);
    for (auto& row : out)
      for (uint8_t v : row) EXPECT_EQ(v, 0) << s->name;
    s->liveAs<GrayFn>(kSelect, kVexelSelectSlotDetectGrayTransparency)(step.data() + stride + 1, &out[0][0], rows, cols,
                                                                       stride, cols);
    // Source column 21 (the first 255) is output column 20; the edge shows on outputs 19 and 20.
    for (int32_t x = 0; x < cols; ++x) EXPECT_EQ(out[1][x], x == 19 || x == 20 ? 255 : 0) << s->name << " x " << x;
    // Flat, step and noise serve as the three colour planes, each pointer already past the border.
    const uint8_t* p[3] = {flat.data() + stride + 1, step.data() + stride + 1, noise.data() + stride + 1};
    uint8_t first[rows][cols], other[rows][cols];
    s->liveAs<ColorFn>(kSelect, kVexelSelectSlotDetectColorTransparency)(p[0], p[1], p[2], &first[0][0], rows, cols,
                                                                         stride, cols);
    // The same planes in rotated order must give the same output, so no plane may count for more
    // than another.
    s->liveAs<ColorFn>(kSelect, kVexelSelectSlotDetectColorTransparency)(p[2], p[0], p[1], &other[0][0], rows, cols,
                                                                         stride, cols);
    // Output rows are packed, with stride equal to cols, so one comparison covers every pixel and
    // no gaps.
    EXPECT_EQ(std::memcmp(first, other, sizeof first), 0) << s->name;
  }
}

}  // namespace
}  // namespace vexel::test
