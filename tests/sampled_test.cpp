// The sampled blur and the PDE solver against the host's plain routines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/differential.h"
#include "vexel/vexel.h"

namespace vexel::test {
namespace {

using SetFilterParametersFn = int32_t(uint8_t, intptr_t, int32_t, intptr_t);
using Blur8Fn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using Blur16Fn = void(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t);
using BlurFloatFn = void(const float*, float*, int32_t, int32_t, int32_t, int32_t);
using SolveFn = void(float* const*, const float*, const float*, const float*, const float*, int32_t, int32_t, int32_t,
                     int32_t, double, double, int32_t*);

// A mask record with its spans and change list made from the weights.
struct Mask {
  // The record holds raw pointers into this object's vectors, so a Mask must outlive each call
  // that uses its record, and a copy's record would still point at the original's storage. Callers
  // therefore pass it by reference. The weights arrive packed, with cols per row. A negative total
  // means the real sum is used, while 0 or more overrides it.
  Mask(int32_t rows, int32_t cols, std::vector<uint8_t> w, int64_t total = -1)
      : weights(std::move(w)), spans(2 * size_t(std::max(rows, 0))) {
    record.rows = rows;
    record.cols = cols;
    record.weightStride = cols + 3;
    // Rows are stored cols + 3 apart with zero padding, so stride and width differ. The extra byte
    // keeps the vector non-empty when there are no rows.
    std::vector<uint8_t> strided(size_t(std::max(rows, 0) * (cols + 3)) + 1);
    uint32_t sum = 0;
    for (int32_t k = 0; k < rows; ++k) {
      // The span is half-open and covers the first to the last non-zero weight, with gaps
      // included: weights 0, 2, 0, 5 give first 1 and end 4. A row of zeros keeps 0, 0.
      int32_t first = 0, end = 0;
      for (int32_t j = 0; j < cols; ++j) {
        uint8_t v = weights[size_t(k * cols + j)];
        strided[size_t(k * (cols + 3) + j)] = v;
        sum += v;
        if (v != 0) {
          if (end == 0) first = j;
          end = j + 1;
        }
      }
      spans[2 * size_t(k)] = first;
      spans[2 * size_t(k) + 1] = end;
      // S(x + 1) - S(x): column c gains weight c - 1 and loses weight c.
      std::vector<std::pair<int16_t, int16_t>> pairs;
      // The loop runs to cols inclusive so that the last weight is also dropped again. Weights 0,
      // 2, 2, 5 give the pairs (1, -2), (3, -3) and (4, 5), and a row's changes add up to zero.
      for (int32_t c = 0; c <= cols; ++c) {
        int32_t before = c > 0 ? weights[size_t(k * cols + c - 1)] : 0;
        int32_t here = c < cols ? weights[size_t(k * cols + c)] : 0;
        if (before != here) pairs.push_back({int16_t(c), int16_t(before - here)});
      }
      // Each row is written as its pair count followed by that many column and change pairs. A row
      // of zeros is just a count of 0.
      changes.push_back(int16_t(pairs.size()));
      for (auto [c, w] : pairs) changes.push_back(c), changes.push_back(w);
    }
    // The packed weights are replaced only after all rows have been read from them, and the
    // record's pointer must be taken after this move.
    weights = std::move(strided);
    record.weights = weights.data();
    record.weightTotal = total >= 0 ? uint32_t(total) : sum;
    record.spans = spans.data();
    // One closing 0 follows the last row, so the list has an element even for a mask without rows.
    changes.push_back(0);
    record.changes = changes.data();
  }
  std::vector<uint8_t> weights;
  std::vector<int32_t> spans;
  std::vector<int16_t> changes;
  SampledBlurMask record{};
};

std::vector<uint8_t> Weights(int32_t rows, int32_t cols, uint64_t seed, bool emptyMiddleRow = false) {
  std::vector<uint8_t> w(size_t(rows * cols));
  FillRandom(w.data(), w.size(), seed);
  for (size_t i = 0; i < w.size(); ++i)
    if (w[i] % 5 == 0) w[i] = 0;  // gaps inside the rows
  // The cleared row has index rows / 2, the same row the anchor uses, and yields an empty span and
  // no changes.
  if (emptyMiddleRow)
    for (int32_t j = 0; j < cols; ++j) w[size_t((rows / 2) * cols + j)] = 0;
  return w;
}

struct BlurShape {
  int bytes;  // 1, 2 or 4
  int32_t rows, cols;
  Guard guard = Guard::none;
};

// Planes: 0 the source (mask rows - 1 and mask cols - 1 more than the output), 1 the destination.
DiffCase BlurCase(const BlurShape& s, const Mask& m, const std::string& what) {
  const int b = s.bytes;
  // A mask with 0 rows or columns adds nothing here, where the plain subtraction would give -1.
  int32_t extraRows = std::max(m.record.rows - 1, 0), extraCols = std::max(m.record.cols - 1, 0);
  // A guarded source has no padding between rows, so its stride equals its row bytes. An unguarded
  // one gets two spare elements per row.
  PlaneLayout src{.rows = s.rows + extraRows,
                  .rowBytes = (s.cols + extraCols) * b,
                  .stride = (s.cols + extraCols) * b + (s.guard == Guard::none ? 2 * b : 0),
                  .guard = s.guard};
  // The destination's alignment value follows the width, from 0 to 16 in steps of 4: 9 columns
  // give 16 and 31 give 4. Its stride leaves five elements after each row.
  PlaneLayout dst{.rows = s.rows,
                  .rowBytes = s.cols * b,
                  .stride = s.cols * b + 5 * b,
                  .alignment = 4 * (s.cols % 5),
                  .written = true};
  DiffCase c{what + " " + std::to_string(8 * b) + "-bit mask " + std::to_string(m.record.rows) + "x" +
                 std::to_string(m.record.cols) + " rows " + std::to_string(s.rows) + " cols " + std::to_string(s.cols),
             {src, dst}};
  // The shape and layout are captured by value because the case keeps this function after BlurCase
  // has returned.
  c.prepare = [s, src](const std::vector<GuardedPlane*>& planes) {
    for (int32_t y = 0; y < src.rows; ++y)
      for (int32_t x = 0; x + s.bytes <= src.rowBytes; x += s.bytes) {
        uint8_t* p = planes[0]->row(y) + x;
        // Arbitrary bits could be NaN or huge as floats, so they are folded into multiples of 1/16
        // from 0 to 255.9375, all exactly representable. Integer planes keep the bytes they have.
        if (s.bytes == 4) {
          uint32_t bits;
          std::memcpy(&bits, p, 4);
          float v = float(bits % 4096) / 16.0f;
          std::memcpy(p, &v, 4);
        }
      }
  };
  return c;
}

// The mask reaches the filter only through the parameter call, so that call has to come before the
// blur on the same side.
void RunBlur(const Side& side, const BlurShape& s, const Mask& m) {
  side.call<SetFilterParametersFn>(kFilter, kVexelFilterSlotSetFilterParameters)(0, 0, 0,
                                                                                 reinterpret_cast<intptr_t>(&m.record));
  // The anchor (mask rows / 2, mask cols / 2) sits over the first output.
  int32_t anchorRows = m.record.rows > 0 ? m.record.rows / 2 : 0,
          anchorCols = m.record.cols > 0 ? m.record.cols / 2 : 0;
  // The source pointer is moved inward so that the mask's reach stays inside the plane. A 4x6 mask
  // moves it 2 rows and 3 elements. Strides are in bytes, also for the 16-bit and float calls.
  uint8_t* src = side.plane(0) + anchorRows * side.stride(0) + anchorCols * s.bytes;
  int32_t ss = side.stride(0), ds = side.stride(1);
  if (s.bytes == 1)
    side.call<Blur8Fn>(kFilter, kVexelFilterSlotSampledBlurVMX)(src, side.plane(1), s.rows, s.cols, ss, ds);
  if (s.bytes == 2)
    side.call<Blur16Fn>(kFilter, kVexelFilterSlotSampledBlurDeepVMX)(
        reinterpret_cast<uint16_t*>(src), reinterpret_cast<uint16_t*>(side.plane(1)), s.rows, s.cols, ss, ds);
  if (s.bytes == 4)
    side.call<BlurFloatFn>(kFilter, kVexelFilterSlotSampledBlurFloatVMX)(
        reinterpret_cast<float*>(src), reinterpret_cast<float*>(side.plane(1)), s.rows, s.cols, ss, ds);
}

TEST(SampledBlur, MatchesHostForMasksAndWidths) {
  for (int bytes : {1, 2, 4})
    for (auto [mr, mc] : {std::pair{1, 1}, {3, 3}, {4, 6}, {7, 5}, {2, 13}})
      for (int32_t cols : {1, 2, 9, 31, 100}) {
        // The seed depends only on the mask size, so each size uses the same weights at every
        // depth and width. Masks of three or more rows also get an empty middle row.
        Mask m(mr, mc, Weights(mr, mc, uint64_t(mr * 31 + mc), mr >= 3));
        BlurShape s{bytes, 3, cols};
        ExpectSameAsHost(BlurCase(s, m, "blur"), [&](Side& side) { RunBlur(side, s, m); });
      }
}

// Rows wider than 512 columns run as strips of 512.
TEST(SampledBlur, StripsOf512Columns) {
  Mask m(3, 4, Weights(3, 4, 9));
  // 511 falls just short of a strip, 512 fills one exactly, 513 leaves a second strip of one
  // column, and 1000 leaves one of 488.
  for (int bytes : {1, 2, 4})
    for (int32_t cols : {511, 512, 513, 1000}) {
      BlurShape s{bytes, 2, cols};
      ExpectSameAsHost(BlurCase(s, m, "strips"), [&](Side& side) { RunBlur(side, s, m); });
    }
}

TEST(SampledBlur, OnesOnAConstantPlane) {
  Mask m(3, 3, std::vector<uint8_t>(9, 1));
  ASSERT_EQ(m.record.weightTotal, 9u);
  Session& session = *AllSessions().back();
  session.host->activate();
  BlurShape s{1, 2, 40};
  CasePlanes p(BlurCase(s, m, "ones"));
  // The 3x3 mask needs 2 more rows and columns than the 2x40 output, hence 4 rows of 42 bytes.
  // Each output is then 9 * 100 / 9 = 100.
  for (int32_t y = 0; y < 4; ++y) std::memset(p.inOrder()[0]->row(y), 100, 42);
  Side side(session, false, p.inOrder());
  RunBlur(side, s, m);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(p.inOrder()[1]->row(y)[x], 100);
}

// A weight total of 0, or a mask without rows or columns, copies the source
// under the first output, not displaced by half the mask.
TEST(SampledBlur, DegenerateMasksCopyUndisplaced) {
  // The first mask has non-zero weights but its total is forced to 0. The other two lack one
  // dimension while the other dimension still gives an anchor of 1.
  Mask zeroTotal(3, 5, Weights(3, 5, 4), 0), noRows(0, 3, {}), noCols(3, 0, {});
  for (const Mask* m : {&zeroTotal, &noRows, &noCols})
    for (int bytes : {1, 2, 4}) {
      BlurShape s{bytes, 3, 17};
      ExpectSameAsHost(BlurCase(s, *m, "degenerate"), [&](Side& side) { RunBlur(side, s, *m); });
    }
  Session& session = *AllSessions().back();
  session.host->activate();
  BlurShape s{1, 2, 8};
  CasePlanes p(BlurCase(s, zeroTotal, "copy"));
  Side side(session, false, p.inOrder());
  RunBlur(side, s, zeroTotal);
  // A 3x5 mask puts its anchor at row 1, column 2, so output (y, x) must equal source (y + 1, x +
  // 2).
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(p.inOrder()[1]->row(y)[x], p.inOrder()[0]->row(y + 1)[x + 2]);
}

TEST(SampledBlur, SourceAtTheEdgeOfReadableMemory) {
  // The source is just large enough for the 5x5 mask, four rows and columns more than the output,
  // so reads beyond what the mask needs can hit the guard.
  Mask m(5, 5, Weights(5, 5, 2));
  for (Guard guard : {Guard::end, Guard::start})
    for (int bytes : {1, 2, 4})
      for (int32_t cols : {1, 8, 33}) {
        BlurShape s{bytes, 2, cols, guard};
        ExpectSameAsHost(BlurCase(s, m, "guarded"), [&](Side& side) { RunBlur(side, s, m); });
      }
}

// ---- the PDE solver

struct Field {
  // The stride counts floats, not bytes, and must be at least cols + 2 because the bordered
  // buffers share it with the fields.
  int32_t rows, cols, stride;
};

// Planes: 0 and 1 the buffers with a border of one, 2 to 5 F, Kv, Kh, Kx.
DiffCase SolverCase(const Field& f, int32_t alignment, Guard guard = Guard::none) {
  const int32_t sb = f.stride * 4;
  // Only the interior counts as writable: it starts at row 1 and byte 4, one float in. The border
  // is input that must stay unchanged.
  PlaneLayout buffer{.rows = f.rows + 2,
                     .rowBytes = (f.cols + 2) * 4,
                     .stride = sb,
                     .alignment = alignment,
                     .guard = guard,
                     .written = true,
                     .writeRow = 1,
                     .writeRows = f.rows,
                     .writeColumn = 4,
                     .writeBytes = f.cols * 4};
  PlaneLayout field{.rows = f.rows, .rowBytes = f.cols * 4, .stride = sb, .alignment = 8, .guard = guard};
  DiffCase c{"field " + std::to_string(f.rows) + "x" + std::to_string(f.cols) + " align " + std::to_string(alignment),
             {buffer, buffer, field, field, field, field}};
  c.prepare = [f](const std::vector<GuardedPlane*>& planes) {
    for (size_t i = 0; i < planes.size(); ++i) {
      int32_t rows = i < 2 ? f.rows + 2 : f.rows, cols = i < 2 ? f.cols + 2 : f.cols;
      for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < cols; ++x) {
          uint8_t* p = planes[i]->row(y) + 4 * x;
          // The value comes from the first byte of each cell, giving 0 to 1 for the buffers and F
          // and 0 to 0.25 for Kv, Kh and Kx.
          float v = float(p[0]) / 255.0f * (i >= 3 ? 0.25f : 1.0f);
          std::memcpy(p, &v, 4);
        }
    }
  };
  return c;
}

// The index is passed by address and returned as the solver left it. It names the buffer holding
// the current field, both on entry and on return.
int32_t RunSolver(const Side& side, const Field& f, int32_t iterations, int32_t index, double dt = 0.2,
                  double lambda = 0.1) {
  // Both pointers address the first interior cell, so the border lies one row and one float before
  // them.
  float* buffers[2] = {reinterpret_cast<float*>(side.plane(0) + side.stride(0) + 4),
                       reinterpret_cast<float*>(side.plane(1) + side.stride(1) + 4)};
  auto field = [&](size_t i) { return reinterpret_cast<const float*>(side.plane(i)); };
  side.call<SolveFn>(kFilter, kVexelFilterSlotSolvePDE1)(buffers, field(2), field(3), field(4), field(5), f.rows,
                                                         f.cols, f.stride, iterations, dt, lambda, &index);
  return index;
}

int64_t gWorstSolverUlps = 0;

// Ours and the host's fields agree within kSolverUlps units in the last place
// of the larger magnitude involved (the field values are below 4).
constexpr int64_t kSolverUlps = 4;
// Runs host and live code on separate planes built from one case, for each session. It then
// compares the returned index, the bytes outside the writable area and the interior of both
// buffers.
void ExpectSolverLikeHost(const Field& f, int32_t iterations, int32_t alignment, int32_t index = 0,
                          Guard guard = Guard::none) {
  DiffCase c = SolverCase(f, alignment, guard);
  for (Session* session : AllSessions()) {
    session->host->activate();
    CasePlanes expected(c), actual(c);
    // Snapshots must be taken before the solver runs, since stray writes are found by comparing
    // against them.
    std::vector<std::vector<uint8_t>> before;
    for (auto& p : actual.owned()) before.push_back(p.snapshot());
    Side hostSide(*session, true, expected.inOrder()), liveSide(*session, false, actual.inOrder());
    int32_t hostIndex = RunSolver(hostSide, f, iterations, index);
    int32_t liveIndex = RunSolver(liveSide, f, iterations, index);
    EXPECT_EQ(hostIndex, liveIndex) << session->name;
    for (size_t i = 0; i < actual.owned().size(); ++i) {
      std::string problem = DescribeStrayWrite(actual.owned()[i], before[i]);
      EXPECT_TRUE(problem.empty()) << session->name << ", " << c.label << ": " << problem;
    }
    // Steps alternate between the buffers, so both are compared and an intermediate result can
    // fail too.
    for (size_t b = 0; b < 2; ++b)
      for (int32_t y = 1; y <= f.rows; ++y)
        for (int32_t x = 1; x <= f.cols; ++x) {
          float e, a;
          std::memcpy(&e, expected.owned()[b].row(y) + 4 * x, 4);
          std::memcpy(&a, actual.owned()[b].row(y) + 4 * x, 4);
          // Units of the last place at magnitude 1 and above, absolute below.
          double unit = std::ldexp(1.0, std::max(std::ilogb(std::max(std::fabs(e), 1.0f)), 0) - 23);
          // For an expected value of 3 the unit is 2^-22, and for 0.3 it is 2^-23. The quotient is
          // rounded, so 4.4 units pass and 4.5 fail.
          int64_t d = std::llround(std::fabs(double(e) - double(a)) / unit);
          gWorstSolverUlps = std::max(gWorstSolverUlps, d);
          if (d > kSolverUlps) {
            ADD_FAILURE() << session->name << ", " << c.label << ", buffer " << b << " (" << y << ", " << x
                          << "): expected " << e << ", got " << a;
            // The first mismatch ends the whole check, including any sessions still to come.
            return;
          }
        }
  }
}

TEST(SolvePDE1, MatchesHostAtWidthsAndAlignments) {
  for (int32_t cols : {1, 3, 4, 8, 9, 12, 17, 40})
    for (int32_t alignment : {0, 4, 8, 12}) ExpectSolverLikeHost({3, cols, cols + 5}, 2, alignment);
  // This run starts from buffer 1 and takes an odd number of steps, while those above start from
  // buffer 0 and take two.
  ExpectSolverLikeHost({20, 70, 75}, 3, 4, 1);
  std::printf("worst solver difference from the host: %lld units in the last place\n",
              static_cast<long long>(gWorstSolverUlps));
}

// Buffers whose border and fields whose last row end at a no-access page.
TEST(SolvePDE1, FieldsAtTheEdgeOfReadableMemory) {
  // A stride of cols + 2 leaves no padding after a bordered buffer row.
  for (Guard guard : {Guard::end, Guard::start})
    for (int32_t cols : {1, 7, 8, 9, 16, 23}) ExpectSolverLikeHost({3, cols, cols + 2}, 1, 0, 0, guard);
}

TEST(SolvePDE1, IterationsAndTheBufferIndex) {
  Session& session = *AllSessions().back();
  session.host->activate();
  Field f{4, 10, 14};
  CasePlanes p(SolverCase(f, 0));
  auto snapshot = [&] {
    std::vector<std::vector<uint8_t>> s;
    for (auto& plane : p.owned()) s.push_back(plane.snapshot());
    return s;
  };
  Side side(session, false, p.inOrder());
  auto before = snapshot();
  int calls = session.host->coreSlot1Calls;
  // Zero iterations must leave the index, all six planes and the call counter untouched.
  EXPECT_EQ(RunSolver(side, f, 0, 0), 0);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(session.host->coreSlot1Calls, calls);
  // Each iteration makes one counted call and flips the index: 0 after three steps is 1, 1 after
  // two is 1, and 1 after one is 0.
  EXPECT_EQ(RunSolver(side, f, 3, 0), 1);
  EXPECT_EQ(session.host->coreSlot1Calls, calls + 3);
  EXPECT_EQ(RunSolver(side, f, 2, 1), 1);
  EXPECT_EQ(RunSolver(side, f, 1, 1), 0);
}

// Kv = Kh = Kx = 0 and dt * lambda = 1: one step sets v to F.
TEST(SolvePDE1, PureFidelityStepGivesF) {
  Session& session = *AllSessions().back();
  session.host->activate();
  Field f{3, 21, 25};
  CasePlanes p(SolverCase(f, 0));
  // This overwrites the values the case prepared for planes 3 to 5, so neighbouring cells no
  // longer contribute.
  for (size_t i = 3; i < 6; ++i)
    for (int32_t y = 0; y < f.rows; ++y) std::memset(p.inOrder()[i]->row(y), 0, size_t(f.cols) * 4);
  Side side(session, false, p.inOrder());
  RunSolver(side, f, 1, 0, 0.5, 2.0);
  for (int32_t y = 0; y < f.rows; ++y)
    for (int32_t x = 0; x < f.cols; ++x) {
      float v, F;
      // One step from index 0 leaves its result in buffer 1, where the border shifts each cell by
      // one row and one float relative to F.
      std::memcpy(&v, p.inOrder()[1]->row(y + 1) + 4 * (x + 1), 4);
      std::memcpy(&F, p.inOrder()[2]->row(y) + 4 * x, 4);
      EXPECT_NEAR(v, F, 1e-6) << y << ", " << x;
    }
}

}  // namespace
}  // namespace vexel::test
