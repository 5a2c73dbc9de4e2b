// Resample-suite kernels against the host's plain routines: weighted
// resampling of 8-bit and 16-bit planes, interpolation, skew and decimation.
#include "kernels/resample/resample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "tests/support/differential.h"

namespace vexel::test {
namespace {

using SetResampleFn = int32_t(int16_t, const int16_t*);
using ResampleFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, const int32_t*, const uint8_t*, int32_t, int32_t,
                        void*);
using ResampleDeepFn = void(const uint16_t*, uint16_t*, int32_t, int32_t, const int32_t*, const uint8_t*, int32_t,
                            int32_t);

// One xorshift step: the state is advanced in place and also returned, so a fixed seed repeats its
// sequence in every run. A state of 0 would stay 0, so the functions that take a seed add a
// constant to a multiple of it, which keeps seed 0 usable.
uint64_t Next(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// 256 sets of w weights summing to about 16384, with negative lobes, and a
// few sets that drive the sum below 0 and above full scale.
std::vector<int16_t> MakeWeights(int32_t w, uint64_t seed, int32_t unity = 16384) {
  // A width of 0 or below still gets one weight per set, matching the single tap that Taps gives
  // it.
  int32_t n = w > 0 ? w : 1;
  std::vector<int16_t> table(static_cast<size_t>(256 * n));
  uint64_t state = seed * 7919 + 13;
  for (int32_t p = 0; p < 256; ++p) {
    int32_t sum = 0;
    for (int32_t k = 0; k < n; ++k) {
      // Raw weights run from -1500 to 4500; the correction below then moves the whole error of the
      // sum onto the centre weight.
      int32_t v = static_cast<int32_t>(Next(state) % 6001) - 1500;
      table[static_cast<size_t>(p * n + k)] = static_cast<int16_t>(v);
      sum += v;
    }
    // Sets 3, 20, 37 and so on sum to -9000, and sets 5, 22, 39 and so on to 25384 at the default
    // unity. Over a flat area of 255 that is about -140 and 395, so the result has to be clamped
    // at both ends.
    int32_t target = p % 17 == 3 ? -9000 : p % 17 == 5 ? unity + 9000 : unity;
    int32_t centre = p * n + n / 2;
    // Adding target - sum to the centre weight makes the set sum to the target. With a single
    // weight this replaces it: v + 16384 - v = 16384.
    int32_t fixed = table[static_cast<size_t>(centre)] + target - sum;
    // Wide sets can need a centre weight that int16_t cannot hold. It is then limited, and the
    // set's sum misses the target by the part cut off.
    if (fixed > 32767) fixed = 32767;
    if (fixed < -32768) fixed = -32768;
    table[static_cast<size_t>(centre)] = static_cast<int16_t>(fixed);
  }
  return table;
}

// Offset of the first of w taps from the position: 0 for w = 2, -1 for w = 4, -2 for w = 7. Only
// meant for w of 2 or more; FirstTap handles the rest.
int32_t TapOffset(int32_t w) { return 1 - w / 2; }
int32_t Taps(int32_t w) { return w <= 1 ? 1 : w; }
// A single tap reads the sample one after the position, not the one at it, so positions for widths
// up to 1 start at -1.
int32_t FirstTap(int32_t w) { return w <= 1 ? 1 : TapOffset(w); }

// Positions whose taps lie in [0, srcCols), the first and last of them at
// the two ends, the rest random; phases random over all 256 sets, or below
// 128 when `low` is set.
void MakePositions(int32_t count, int32_t srcCols, int32_t w, uint64_t seed, bool low, std::vector<int32_t>& positions,
                   std::vector<uint8_t>& phases) {
  positions.resize(static_cast<size_t>(count));
  phases.resize(static_cast<size_t>(count));
  // The range in which all taps stay inside the source. For w = 4 and 62 columns the positions run
  // from 1 to 59: the taps of 1 are columns 0 to 3, those of 59 are columns 58 to 61.
  int32_t lowest = -FirstTap(w), highest = srcCols - Taps(w) - FirstTap(w);
  uint64_t state = seed * 31 + 7;
  for (int32_t i = 0; i < count; ++i) {
    // The source must be at least Taps(w) long, or the span is not positive and the modulo below
    // breaks. Both callers make the source longer than that.
    int32_t span = highest - lowest + 1;
    int32_t p = lowest + static_cast<int32_t>(Next(state) % static_cast<uint64_t>(span));
    if (i == 0) p = lowest;
    // This test comes after the one for i == 0, so a lone position (count 1) ends up at the
    // highest place. The extra hits at 11, 40, 69 and so on put the far end in the middle of a run
    // as well.
    if (i == count - 1 || i % 29 == 11) p = highest;
    positions[static_cast<size_t>(i)] = p;
    // The phase is drawn even when the position was overridden, so the two sequences stay in step
    // whatever the count.
    phases[static_cast<size_t>(i)] = static_cast<uint8_t>(Next(state) % (low ? 128 : 256));
  }
}

// Widths handed to SetResample: -1 and 0 are included as single-tap cases, then every width from 2
// to 22, and 25 as a larger one.
std::vector<int32_t> Widths() {
  std::vector<int32_t> widths = {-1, 0, 1};
  for (int32_t w = 2; w <= 22; ++w) widths.push_back(w);
  widths.push_back(25);
  return widths;
}

// The destination's alignment and the number of outputs in a row; for the vertical pass the count
// is the number of columns.
struct Shape {
  int32_t alignment, count;
};
std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  // Every alignment gets one length, 45 for even ones and 70 for odd ones, instead of the full
  // product of lengths and alignments, which would multiply the run time over all widths.
  for (int32_t a : AllAlignments()) shapes.push_back({a, a % 2 == 0 ? 45 : 70});
  for (int32_t n : LengthsAround({16, 32, 256}))
    for (int32_t a : {0, 13}) shapes.push_back({a, n});
  shapes.push_back({5, 600});
  return shapes;
}

// Resamples three rows along x on both sides and compares them. All rows share one list of
// positions and phases, so each output column uses the same taps and weights in every row.
void RunHorizontal(int32_t w, const Shape& shape, bool deep, Guard guard, bool lowPhases) {
  const int32_t sample = deep ? 2 : 1;
  // Room for all taps plus slack, so that MakePositions has a choice. With 45 outputs and w = 4
  // there are 62 columns and 59 possible positions.
  const int32_t srcCols = shape.count + 2 * Taps(w) + 9;
  const int32_t rows = 3;
  auto weights = MakeWeights(w, static_cast<uint64_t>(w + 40), deep ? 16384 : 16384);
  std::vector<int32_t> positions;
  std::vector<uint8_t> phases;
  MakePositions(shape.count, srcCols, w, static_cast<uint64_t>(shape.count * 3 + w), lowPhases, positions, phases);
  // 16-bit planes start at even addresses; an odd source stride (taken as
  // the even number below it) keeps them there.
  const int32_t alignment = deep ? shape.alignment & ~1 : shape.alignment;
  // The odd stride is used only without a guard; guarded planes keep an even one.
  const int32_t oddStride = deep && guard == Guard::none ? 1 : 0;
  PlaneLayout src{
      .rows = rows, .rowBytes = srcCols * sample, .stride = srcCols * sample + 6 + oddStride, .guard = guard};
  PlaneLayout dst{.rows = rows,
                  .rowBytes = shape.count * sample,
                  .stride = shape.count * sample + 18,
                  .alignment = alignment,
                  .written = true};
  DiffCase c{"w " + std::to_string(w) + (deep ? " deep" : "") + " align " + std::to_string(alignment) + " outCols " +
                 std::to_string(shape.count),
             {src, dst}};
  if (deep) {
    // Samples 0..32768, a quarter of them exactly 32768.
    c.prepare = [=](const std::vector<GuardedPlane*>& planes) {
      // The generator starts from the same state on each call of prepare, so a plane prepared
      // again gets the same samples.
      uint64_t state = 99;
      for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = planes[0]->row(y);
        for (int32_t x = 0; x < srcCols; ++x) {
          // The low two bits decide whether the sample is full scale, and the value is taken from
          // bit 8 upwards, so the two choices use different bits of r.
          uint64_t r = Next(state);
          uint16_t v = r % 4 == 0 ? 32768 : static_cast<uint16_t>(r >> 8) % 32769;
          // The row is a byte pointer, hence 2 * x; memcpy stores the sample without treating
          // those bytes as a uint16_t object.
          std::memcpy(row + 2 * x, &v, 2);
        }
      }
    };
  }
  // SetResample has to come first on each side: the resampling call takes phases but neither the
  // width nor the weights. The weights vector lives outside the lambda, so the table is still
  // there while the kernel runs.
  ExpectSameAsHost(c, [&](Side& side) {
    side.call<SetResampleFn>(kResample, kVexelResampleSlotSetResample)(static_cast<int16_t>(w), weights.data());
    if (deep)
      side.call<ResampleDeepFn>(kResample, kVexelResampleSlotResampleHDeep)(
          reinterpret_cast<const uint16_t*>(side.plane(0)), reinterpret_cast<uint16_t*>(side.plane(1)), rows,
          shape.count, positions.data(), phases.data(), side.stride(0), side.stride(1));
    else
      side.call<ResampleFn>(kResample, kVexelResampleSlotResampleH)(side.plane(0), side.plane(1), rows, shape.count,
                                                                    positions.data(), phases.data(), side.stride(0),
                                                                    side.stride(1), nullptr);
  });
}

// The vertical counterpart of RunHorizontal: each output row has one position and one phase, which
// hold for all of its columns.
void RunVertical(int32_t w, const Shape& shape, bool deep, Guard guard, bool lowPhases) {
  const int32_t sample = deep ? 2 : 1;
  const int32_t outRows = 5;
  // Six rows beyond the taps leave seven possible positions for the five output rows, the first
  // and last of which sit at the two ends of the source.
  const int32_t srcRows = Taps(w) + 6;
  const int32_t cols = shape.count;
  auto weights = MakeWeights(w, static_cast<uint64_t>(w + 90));
  std::vector<int32_t> positions;
  std::vector<uint8_t> phases;
  // The source length along the resampled axis is the row count here, so srcRows is passed where
  // MakePositions speaks of columns.
  MakePositions(outRows, srcRows, w, static_cast<uint64_t>(cols + w), lowPhases, positions, phases);
  const int32_t alignment = deep ? shape.alignment & ~1 : shape.alignment;
  const int32_t oddStride = deep && guard == Guard::none ? 1 : 0;
  // The source alignment is derived from the destination's but mostly differs from it: 13 gives 91
  // & 63 = 27. For 16-bit samples the mask 62 keeps it even: 12 gives 84 & 62 = 20.
  PlaneLayout src{.rows = srcRows,
                  .rowBytes = cols * sample,
                  .stride = cols * sample + 10 + oddStride,
                  .alignment = (alignment * 7) & (deep ? 62 : 63),
                  .guard = guard};
  PlaneLayout dst{.rows = outRows,
                  .rowBytes = cols * sample,
                  .stride = cols * sample + 22,
                  .alignment = alignment,
                  .written = true};
  DiffCase c{"vertical w " + std::to_string(w) + (deep ? " deep" : "") + " align " + std::to_string(alignment) +
                 " cols " + std::to_string(cols),
             {src, dst}};
  if (deep) {
    c.prepare = [=](const std::vector<GuardedPlane*>& planes) {
      uint64_t state = 5;
      for (int32_t y = 0; y < srcRows; ++y)
        for (int32_t x = 0; x < cols; ++x) {
          uint64_t r = Next(state);
          // One sample in three is exactly 32768, the top of the range, where a sum of products is
          // largest; the others are spread over 0 to 32768.
          uint16_t v = r % 3 == 0 ? 32768 : static_cast<uint16_t>(r >> 8) % 32769;
          std::memcpy(planes[0]->row(y) + 2 * x, &v, 2);
        }
    };
  }
  ExpectSameAsHost(c, [&](Side& side) {
    side.call<SetResampleFn>(kResample, kVexelResampleSlotSetResample)(static_cast<int16_t>(w), weights.data());
    if (deep)
      side.call<ResampleDeepFn>(kResample, kVexelResampleSlotResampleVDeep)(
          reinterpret_cast<const uint16_t*>(side.plane(0)), reinterpret_cast<uint16_t*>(side.plane(1)), outRows, cols,
          positions.data(), phases.data(), side.stride(0), side.stride(1));
    else
      side.call<ResampleFn>(kResample, kVexelResampleSlotResampleV)(side.plane(0), side.plane(1), outRows, cols,
                                                                    positions.data(), phases.data(), side.stride(0),
                                                                    side.stride(1), nullptr);
  });
}

TEST(Resample, HorizontalEveryWidthAlignmentAndLength) {
  for (int32_t w : Widths())
    for (const Shape& shape : Shapes()) RunHorizontal(w, shape, false, Guard::none, false);
}

TEST(Resample, HorizontalDeepEveryWidthAlignmentAndLength) {
  for (int32_t w : Widths())
    for (const Shape& shape : Shapes()) RunHorizontal(w, shape, true, Guard::none, false);
}

TEST(Resample, VerticalEveryWidthAlignmentAndLength) {
  for (int32_t w : Widths())
    for (const Shape& shape : Shapes()) {
      // Both depths run on the same shape; for 16 bit an odd alignment is lowered to the even one
      // below it.
      RunVertical(w, shape, false, Guard::none, false);
      RunVertical(w, shape, true, Guard::none, false);
    }
}

// Taps at the very first and last byte of a row next to a no-access page;
// phases below 128 only, the range the copied sets serve.
TEST(Resample, RowsAtNoAccessPages) {
  for (int32_t w : Widths())
    for (int32_t n : {1, 15, 16, 17, 33, 64, 100})
      for (Guard guard : {Guard::end, Guard::start})
        for (bool deep : {false, true}) {
          // Alignment 0 and low phases throughout. With n = 1 the only output of the horizontal
          // pass sits at the highest position, so its taps end on the last source column.
          RunHorizontal(w, {0, n}, deep, guard, true);
          RunVertical(w, {0, n}, deep, guard, true);
        }
}

// ---- skew

using SkewFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, const int32_t*, const int32_t*, int32_t,
                    int32_t, uint8_t);

// Rows of one call: identity, mirrored, zero length, stretched, shrunk,
// fractional and negative starts, and a span far shorter than a pixel.
void SkewSpans(int32_t srcCols, int32_t dstCols, std::vector<int32_t>& starts, std::vector<int32_t>& lengths) {
  // Starts and lengths are in 1/256 pixel and pair up by index, one pair for each row: 3 * 256 +
  // 77 is about 3.3 pixels, -700 about -2.7. A negative length runs the row backwards. Both lists
  // must have the same number of entries, since RunSkew takes its row count from the starts alone.
  starts = {0, srcCols * 256, 0, -700, 37, dstCols * 128, 3 * 256 + 77, -5 * 256, 0, dstCols * 256 + 5};
  lengths = {
      srcCols * 256,         -srcCols * 256, 0, 3 * srcCols * 256 + 11, srcCols * 97, -(2 * srcCols * 256 + 3), 1, -1,
      dstCols * 256 / 2 + 1, -dstCols * 256};
}

void RunSkew(int32_t w, uint8_t nearest, int32_t srcCols, int32_t dstCols, int32_t alignment) {
  // The kernel gets a pointer 16 bytes into each row, so samples taken left or right of the
  // srcCols columns still come from the plane. They count in the result, as the expectations of
  // IdentityAndMirrorSampleTheirColumns show.
  constexpr int32_t margin = 16;
  std::vector<int32_t> starts, lengths;
  SkewSpans(srcCols, dstCols, starts, lengths);
  const int32_t rows = static_cast<int32_t>(starts.size());
  auto weights = MakeWeights(w, static_cast<uint64_t>(w + 7));
  PlaneLayout src{.rows = rows, .rowBytes = srcCols + 2 * margin, .stride = srcCols + 2 * margin + 3};
  PlaneLayout dst{.rows = rows, .rowBytes = dstCols, .stride = dstCols + 9, .alignment = alignment, .written = true};
  DiffCase c{"skew w " + std::to_string(w) + " nearest " + std::to_string(nearest) + " srcCols " +
                 std::to_string(srcCols) + " dstCols " + std::to_string(dstCols) + " align " +
                 std::to_string(alignment),
             {src, dst}};
  ExpectSameAsHost(c, [&](Side& side) {
    // The weights are set for the nearest mode too, so a nearest call always follows a SetResample
    // with the same width as the weighted call.
    side.call<SetResampleFn>(kResample, kVexelResampleSlotSetResample)(static_cast<int16_t>(w), weights.data());
    side.call<SkewFn>(kResample, kVexelResampleSlotSkewRect)(side.plane(0) + margin, side.plane(1), rows, srcCols,
                                                             dstCols, starts.data(), lengths.data(), side.stride(0),
                                                             side.stride(1), nearest);
  });
}

TEST(Skew, EveryWidthForwardsMirroredZeroLengthAndNearest) {
  for (int32_t w : Widths())
    for (uint8_t nearest : {0, 1})
      for (auto [srcCols, dstCols] : {std::pair{40, 100}, std::pair{1, 33}, std::pair{150, 77}, std::pair{64, 64}})
        RunSkew(w, nearest, srcCols, dstCols, (srcCols + dstCols + w) & 63);
}

TEST(Skew, DestinationAlignments) {
  for (int32_t w : {2, 4, 7, 8, 16})
    for (int32_t alignment : AllAlignments()) RunSkew(w, 0, 50, 90, alignment);
}

// With identity spans and weights (16384, 0), pixel j is source column j up
// to srcCols + 2, then the right edge; mirrored, column srcCols - j.
TEST(Skew, IdentityAndMirrorSampleTheirColumns) {
  const int32_t srcCols = 10, dstCols = 20, margin = 16;
  std::vector<int16_t> weights(256 * 2);
  // Each of the 256 sets is (16384, 0), so the first of the two taps passes unchanged whatever the
  // phase. The vector starts out as zeros, which supplies the second weight.
  for (int p = 0; p < 256; ++p) weights[static_cast<size_t>(2 * p)] = 16384;
  std::vector<uint8_t> source(srcCols + 2 * margin);
  // The 42 bytes run from 100 to 141 without wrapping, so a value tells which column it came from:
  // row[0] is 116 and row[-3] is 113.
  for (size_t k = 0; k < source.size(); ++k) source[k] = static_cast<uint8_t>(100 + k);
  const uint8_t* row = source.data() + margin;
  int32_t starts[2] = {0, srcCols * 256}, lengths[2] = {srcCols * 256, -srcCols * 256};
  for (Session* s : AllSessions()) {
    s->host->activate();
    s->liveAs<SetResampleFn>(kResample, kVexelResampleSlotSetResample)(2, weights.data());
    uint8_t out[2][dstCols];
    // Two calls of one row each, forwards and then mirrored. The source stride can be 0 because
    // there is no second row to step to.
    s->liveAs<SkewFn>(kResample, kVexelResampleSlotSkewRect)(row, &out[0][0], 1, srcCols, dstCols, &starts[0],
                                                             &lengths[0], 0, dstCols, 0);
    s->liveAs<SkewFn>(kResample, kVexelResampleSlotSkewRect)(row, &out[1][0], 1, srcCols, dstCols, &starts[1],
                                                             &lengths[1], 0, dstCols, 0);
    for (int32_t j = 0; j < dstCols; ++j) {
      EXPECT_EQ(out[0][j], row[j <= srcCols + 2 ? j : srcCols + 2]) << s->name << " j " << j;
      // Mirrored, j = 0 reads column 10, j = 10 column 0 and j = 12 column -2. From j = 13 on the
      // position is held at column -3, three columns before the source.
      EXPECT_EQ(out[1][j], row[j <= srcCols + 2 ? srcCols - j : -3]) << s->name << " mirrored j " << j;
    }
  }
}

// ---- vertical decimation

using DecimateFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, const int32_t*, int32_t, int32_t, void*);

// Runs one decimation on both sides: entry i of counts is the number of source rows averaged into
// output row i.
void RunDecimate(const std::vector<int32_t>& counts, int32_t cols, int32_t alignment) {
  int32_t srcRows = 0;
  // Zero and negative counts take no source rows, so {2, 0, 3, 1, -4, 4} needs 2 + 3 + 1 + 4 = 10.
  for (int32_t n : counts) srcRows += n > 0 ? n : 0;
  const int32_t outRows = static_cast<int32_t>(counts.size());
  // At least one row is laid out even if no count is positive, as with {0}, so that there is a
  // plane to point at.
  PlaneLayout src{.rows = srcRows > 0 ? srcRows : 1, .rowBytes = cols, .stride = cols + 5};
  PlaneLayout dst{.rows = outRows, .rowBytes = cols, .stride = cols + 11, .alignment = alignment, .written = true};
  std::string label = "decimate cols " + std::to_string(cols) + " align " + std::to_string(alignment) + " counts";
  for (int32_t n : counts) {
    label += ' ';
    label += std::to_string(n);
  }
  ExpectSameAsHost({label, {src, dst}}, [&](Side& side) {
    side.call<DecimateFn>(kResample, kVexelResampleSlotDecimateV)(
        side.plane(0), side.plane(1), outRows, cols, counts.data(), side.stride(0), side.stride(1), nullptr);
  });
}

TEST(DecimateV, CountsAndColumns) {
  // Column counts on both sides of 16, 32 and 2048, and 4100, which is two chunks of 2048 and a
  // rest of 4.
  for (int32_t cols : {1, 2, 3, 15, 16, 17, 31, 32, 33, 100, 2047, 2048, 2049, 4100})
    RunDecimate({2, 0, 3, 1, -4, 4}, cols, cols & 63);
  for (int32_t alignment : AllAlignments()) RunDecimate({3, 2, 5}, 70, alignment);
  // Long groups use the 32-bit accumulator table, in chunks of 2048 columns.
  RunDecimate({256, 257, 300}, 2049, 7);
  // Nothing to average at all: whatever the host does with the output row is what is expected.
  RunDecimate({0}, 40, 0);
}

TEST(DecimateV, RoundedMeans) {
  for (Session* s : AllSessions()) {
    s->host->activate();
    uint8_t src[5][20], dst[2][20];
    std::memset(src, 255, sizeof src);
    std::memset(src[3], 0, sizeof src[3]);
    // The fill of 7 is neither expected result, so an output that was not written shows up. The
    // second mean is (0 + 255) / 2 = 127.5 and has to round up to 128.
    std::memset(dst, 7, sizeof dst);
    int32_t counts[2] = {3, 2};  // rows 0-2 all 255; rows 3-4 are 0 and 255
    s->liveAs<DecimateFn>(kResample, kVexelResampleSlotDecimateV)(&src[0][0], &dst[0][0], 2, 20, counts, 20, 20,
                                                                  nullptr);
    for (int x = 0; x < 20; ++x) {
      EXPECT_EQ(dst[0][x], 255) << s->name;
      EXPECT_EQ(dst[1][x], 128) << s->name;
    }
  }
}

// ---- interpolation

using Interp1DFn = void(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                        int32_t, int32_t, int16_t);
using Interp2DFn = void(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                        int32_t, int32_t, int32_t, int32_t, int16_t);
using Interp1DMultiFn = void(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t, int32_t, int16_t);
using Interp2DMultiFn = void(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int16_t);

// Positions over [lo, hi): mostly in range with random fractions, and the
// boundaries exactly: d = -1, 0, range, range + 1, whole samples, far out.
std::vector<int32_t> AxisPositions(int32_t count, int32_t lo, int32_t hi, bool bilinear, uint64_t seed) {
  // Positions are 16.16 fixed point. The kernels judge a position by d, its distance from this
  // bias: half a sample past lo for nearest, half of 1/256 past lo for bilinear.
  int32_t bias = lo * 65536 + (bilinear ? 128 : 32768);
  // The largest d that is still accepted, the last sample exactly. For lo = 0 and hi = 5 it is 4 *
  // 65536; one more is out of range. A single sample gives 0. The axis must not be empty, because
  // hi - lo is a divisor below.
  int32_t range = (hi - lo - 1) * 65536;
  std::vector<int32_t> out(static_cast<size_t>(count));
  uint64_t state = seed * 977 + 3;
  for (int32_t i = 0; i < count; ++i) {
    uint64_t r = Next(state);
    int32_t d;
    switch (r % 11) {
      case 0:
        d = -1;
        break;
      case 1:
        d = 0;
        break;
      case 2:
        d = range;
        break;
      case 3:
        d = range + 1;
        break;
      case 4:
        // Whole samples from lo to hi - 1, where the fraction is 0 and a blend must return the
        // sample itself.
        d = static_cast<int32_t>((r >> 8) % static_cast<uint64_t>(hi - lo)) * 65536;
        break;
      case 5:
        // Far out on either side: the first form makes the final position 0x7FFFFFFF, the second
        // lies 16384 samples below the bias. 11 is odd, so r % 11 == 5 leaves the low bit of r
        // free to choose.
        d = r & 1 ? static_cast<int32_t>(0x7FFFFFFFu - static_cast<uint32_t>(bias)) : -(1 << 30);
        break;
      default:
        d = static_cast<int32_t>((r >> 8) % static_cast<uint64_t>(range + 1));
        break;
    }
    // Added as unsigned because d may have wrapped. With lo = -2 and bilinear the bias is -130944,
    // so d for the far position is 0x8001FF7F, negative as int32_t; the wrapping sum still comes
    // to 0x7FFFFFFF.
    out[static_cast<size_t>(i)] = static_cast<int32_t>(static_cast<uint32_t>(bias) + static_cast<uint32_t>(d));
  }
  return out;
}

struct InterpCase {
  int dims;          // 1 or 2
  bool multi;        // slots 19, 20; else the single-channel slots 11, 12 (one call per channel)
  int32_t channels;  // multi: the count; single: the channels called in turn
  // Bytes from one pixel to the next. A step larger than the channel count leaves bytes between
  // pixels, which must stay as the host leaves them.
  int32_t srcStep, dstStep;
  bool bilinear;
  int32_t cols, alignment;
  int32_t srcCols = 19;  // columns of the source, from colLo
  Guard srcGuard = Guard::end;
  int32_t srcRows = 4;  // rows of a two-dimensional source
};

// Builds the planes and positions for one case and compares the two sides. Neither lower bound is
// 0 (row 5, column -2), so a kernel that left lo out of its range test would differ from the host.
// The source pointer stands for the sample at (rowLo, colLo).
void RunInterp(const InterpCase& k) {
  const int32_t rows = 3, rowLo = 5, rowHi = k.dims == 2 ? 5 + k.srcRows : 5 + rows;
  const int32_t colLo = -2, colHi = colLo + k.srcCols;
  // In one dimension each output row reads the source row of the same number, so there are as many
  // source rows as output rows. In two dimensions the positions choose the row.
  const int32_t srcRows = k.dims == 2 ? rowHi - rowLo : rows;
  const int32_t width = colHi - colLo;
  std::vector<int32_t> positions;
  if (k.dims == 1) {
    positions = AxisPositions(rows * k.cols, colLo, colHi, k.bilinear, static_cast<uint64_t>(k.cols * 5 + k.channels));
  } else {
    auto r = AxisPositions(rows * k.cols, rowLo, rowHi, k.bilinear, static_cast<uint64_t>(k.cols + 1));
    auto c = AxisPositions(rows * k.cols, colLo, colHi, k.bilinear, static_cast<uint64_t>(k.cols + 2));
    // Two-dimensional positions are interleaved, the row before the column, for each output pixel.
    for (size_t n = 0; n < r.size(); ++n) positions.push_back(r[n]), positions.push_back(c[n]);
  }
  const int32_t lastByte = k.multi ? k.channels : k.channels;  // bytes of the last pixel that a call reads
  // A row ends at the last channel of its last pixel rather than after a full step, so with the
  // guard at the end a kernel that loads a whole step there reaches unreadable memory.
  PlaneLayout src{.rows = srcRows,
                  .rowBytes = (width - 1) * k.srcStep + lastByte,
                  .stride = width * k.srcStep + 3,
                  .guard = k.srcGuard};
  PlaneLayout dst{.rows = rows,
                  .rowBytes = (k.cols - 1) * k.dstStep + lastByte,
                  .stride = k.cols * k.dstStep + 7,
                  .alignment = k.alignment,
                  .written = true};
  std::string label = std::to_string(k.dims) + "D " + (k.multi ? "multi" : "single") + " channels " +
                      std::to_string(k.channels) + " steps " + std::to_string(k.srcStep) + "/" +
                      std::to_string(k.dstStep) + (k.bilinear ? " bilinear" : " nearest") + " cols " +
                      std::to_string(k.cols) + " align " + std::to_string(k.alignment) + " source columns " +
                      std::to_string(k.srcCols) + " rows " + std::to_string(k.srcRows) +
                      (k.srcGuard == Guard::start ? " guarded before" : "");
  ExpectSameAsHost({label, {src, dst}}, [&](Side& side) {
    const uint8_t* s = side.plane(0);
    uint8_t* d = side.plane(1);
    int16_t flag = k.bilinear ? 1 : 0;
    if (k.multi && k.dims == 1)
      side.call<Interp1DMultiFn>(kResample, kVexelResampleSlotInterpolate1DMulti)(
          positions.data(), s, d, rows, k.cols, k.channels, side.stride(0), k.srcStep, side.stride(1), k.dstStep, colLo,
          colHi, flag);
    else if (k.multi)
      side.call<Interp2DMultiFn>(kResample, kVexelResampleSlotInterpolate2DMulti)(
          positions.data(), s, d, rows, k.cols, k.channels, side.stride(0), k.srcStep, side.stride(1), k.dstStep, rowLo,
          rowHi, colLo, colHi, flag);
    else
      for (int32_t ch = 0; ch < k.channels; ++ch) {
        // Both pointers move on by the channel while the positions stay the same. These calls in a
        // row are also the pattern the whole-pixel shortcut looks for.
        if (k.dims == 1)
          side.call<Interp1DFn>(kResample, kVexelResampleSlotInterpolate1DNoPin)(
              positions.data(), s + ch, d + ch, rows, k.cols, side.stride(0), k.srcStep, side.stride(1), k.dstStep,
              colLo, colHi, flag);
        else
          side.call<Interp2DFn>(kResample, kVexelResampleSlotInterpolate2DNoPin)(
              positions.data(), s + ch, d + ch, rows, k.cols, side.stride(0), k.srcStep, side.stride(1), k.dstStep,
              rowLo, rowHi, colLo, colHi, flag);
      }
  });
}

TEST(Interpolate, SingleChannelCallsAndMultiMatchHost) {
  struct Layout {
    bool multi;
    int32_t channels, srcStep, dstStep;
  };
  // The steps equal the channel count in the usual packed layouts; the others read one channel out
  // of wider pixels (5 to 3) or write into pixels with a spare byte (3 to 4, 5 to 6).
  const Layout layouts[] = {{false, 3, 3, 3}, {false, 4, 4, 4}, {false, 1, 1, 1}, {false, 2, 2, 2}, {false, 1, 5, 3},
                            {false, 3, 3, 4}, {true, 1, 1, 1},  {true, 1, 2, 3},  {true, 2, 2, 2},  {true, 3, 3, 3},
                            {true, 4, 4, 4},  {true, 3, 4, 4},  {true, 5, 5, 6},  {true, 4, 4, 5}};
  for (int dims : {1, 2})
    for (bool bilinear : {false, true})
      for (const Layout& l : layouts)
        for (int32_t cols : {1, 3, 4, 7, 8, 9, 16, 17, 31, 40})
          RunInterp({dims, l.multi, l.channels, l.srcStep, l.dstStep, bilinear, cols, (cols * 5) & 63});
}

// Sources of one to four columns and one to three rows: the neighbour pairs
// of whole pixels need two (4-byte) or three (3-byte) columns, byte pairs
// two, and both two rows.
TEST(Interpolate, NarrowSources) {
  struct Layout {
    bool multi;
    int32_t channels, srcStep, dstStep;
  };
  const Layout layouts[] = {{false, 1, 1, 1}, {false, 3, 3, 3}, {false, 4, 4, 4}, {true, 3, 3, 3}, {true, 4, 4, 4}};
  for (int dims : {1, 2})
    for (bool bilinear : {false, true})
      for (const Layout& l : layouts)
        for (int32_t srcCols : {1, 2, 3, 4})
          for (int32_t srcRows : {1, 2, 3})
            for (int32_t cols : {9, 17, 40})
              for (Guard guard : {Guard::start, Guard::end}) {
                // In one dimension RunInterp ignores srcRows, so higher values would only repeat
                // the same case.
                if (dims == 1 && srcRows > 1) continue;
                RunInterp({dims, l.multi, l.channels, l.srcStep, l.dstStep, bilinear, cols, cols & 63, srcCols, guard,
                           srcRows});
              }
}

TEST(Interpolate, DestinationAlignments) {
  for (int dims : {1, 2})
    for (int32_t alignment : AllAlignments()) RunInterp({dims, false, 4, 4, 4, true, 21, alignment});
}

// Rows of hundreds of pixels through a rotation and scale of a small source,
// as an image is warped: long runs in range (the vector paths' whole-chunk
// copies), with the edges crossing the rows (runs out of range, and chunks
// partly in range), and the last pixel, column and row in reach.
struct WarpCase {
  bool multi;
  int32_t channels, step;
  bool bilinear;
  int32_t cols;
};

// Compares one warped image. The positions come from a rotation by 0.3 radians about the middle of
// the source, with the row position before the column position in each pair.
void RunWarp(const WarpCase& k, int32_t alignment) {
  const int32_t rows = 5, srcRows = 37, srcCols = 70, rowLo = 3, colLo = -4;
  // The scale makes every row span 60 source pixels whatever its length: 63 outputs advance about
  // 0.95 pixel each, 203 about 0.3.
  const double angle = 0.3, scale = 60.0 / k.cols;
  std::vector<int32_t> positions;
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < k.cols; ++j) {
      // x and y are offsets from the source's centre. With 63 columns the first and last row lie
      // about 29 source rows away from it, past the 18.5 available, so they are out of range,
      // while the rows next to the middle one cross an edge.
      double x = (j - k.cols / 2.0) * scale, y = (i * 8.0 - 16.0) * scale * 2;
      double r = rowLo + srcRows / 2.0 + std::sin(angle) * x + std::cos(angle) * y;
      double c = colLo + srcCols / 2.0 + std::cos(angle) * x - std::sin(angle) * y;
      positions.push_back(static_cast<int32_t>(std::lround(r * 65536)));
      positions.push_back(static_cast<int32_t>(std::lround(c * 65536)));
    }
  // One row reaches the last sample of each axis exactly.
  positions[2 * k.cols] = (rowLo + srcRows - 1) * 65536 + (k.bilinear ? 128 : 32768);
  // Index 2 * cols + 3 is the column position of the second pixel in row 1, and the entry above is
  // the row position of that row's first pixel. Each lies exactly on the end of its range, the
  // last value accepted.
  positions[2 * k.cols + 3] = (colLo + srcCols - 1) * 65536 + (k.bilinear ? 128 : 32768);
  PlaneLayout src{.rows = srcRows, .rowBytes = srcCols * k.step, .stride = srcCols * k.step + 5, .guard = Guard::end};
  PlaneLayout dst{.rows = rows,
                  .rowBytes = k.cols * k.step,
                  .stride = k.cols * k.step + 9,
                  .alignment = alignment,
                  .written = true};
  std::string label = std::string(k.multi ? "multi" : "single") + " channels " + std::to_string(k.channels) + " step " +
                      std::to_string(k.step) + (k.bilinear ? " bilinear" : " nearest") + " cols " +
                      std::to_string(k.cols) + " align " + std::to_string(alignment);
  ExpectSameAsHost({label, {src, dst}}, [&](Side& side) {
    const uint8_t* s = side.plane(0);
    uint8_t* d = side.plane(1);
    const int16_t flag = k.bilinear ? 1 : 0;
    // The upper bounds are exclusive: the last source row is rowHi - 1 and the last column colHi -
    // 1.
    const int32_t rowHi = rowLo + srcRows, colHi = colLo + srcCols;
    if (k.multi)
      side.call<Interp2DMultiFn>(kResample, kVexelResampleSlotInterpolate2DMulti)(
          positions.data(), s, d, rows, k.cols, k.channels, side.stride(0), k.step, side.stride(1), k.step, rowLo,
          rowHi, colLo, colHi, flag);
    else
      for (int32_t ch = 0; ch < k.channels; ++ch)
        side.call<Interp2DFn>(kResample, kVexelResampleSlotInterpolate2DNoPin)(
            positions.data(), s + ch, d + ch, rows, k.cols, side.stride(0), k.step, side.stride(1), k.step, rowLo,
            rowHi, colLo, colHi, flag);
  });
}

TEST(Interpolate, WarpedRowsMatchHost) {
  const WarpCase layouts[] = {{true, 4, 4, false, 0}, {true, 4, 4, true, 0},   {false, 4, 4, false, 0},
                              {true, 3, 3, true, 0},  {false, 3, 3, false, 0}, {false, 1, 1, true, 0},
                              {true, 1, 1, false, 0}};
  for (WarpCase k : layouts)
    for (int32_t cols : {63, 64, 66, 129, 203}) {
      // The 0 in the table is only a place for this value. The loop takes each layout by copy, so
      // the table itself can stay const.
      k.cols = cols;
      RunWarp(k, (cols * 7) & 63);
    }
  for (int32_t alignment : AllAlignments()) RunWarp({true, 4, 4, false, 130}, alignment);
}

// The bias and range rules at their boundaries, on the row 10, 20, 30, 40, 50.
TEST(Interpolate, BiasAndRangeBoundaries) {
  const uint8_t row[5] = {10, 20, 30, 40, 50};
  struct Probe {
    int16_t bilinear;
    int32_t lo, hi, position;
    int expected;  // -1: left as it was
  };
  // For nearest, d = position - 32768 is cut down to whole samples: 98303 gives 65535 and still
  // 10, 98304 gives 65536 and 20. For bilinear, 65920 is 1 + 1/256 samples, whose 10/256 is lost
  // in rounding, and 1.5 samples give 25. A range of one sample accepts only d = 0, an empty range
  // nothing.
  const Probe probes[] = {
      {0, 0, 5, 32768, 10},
      {0, 0, 5, 98303, 10},
      {0, 0, 5, 98304, 20},
      {0, 0, 5, 32767, -1},
      {0, 0, 5, 4 * 65536 + 32768, 50},
      {0, 0, 5, 4 * 65536 + 32769, -1},
      {1, 0, 5, 65664, 20},
      {1, 0, 5, 65920, 20},
      {1, 0, 5, 65536 + 128 + 128 * 256, 25},
      {1, 0, 5, 127, -1},
      {1, 0, 4, 3 * 65536 + 128, 40},
      {1, 0, 4, 3 * 65536 + 129, -1},
      {1, 1, 5, 65536 + 128, 20},
      {1, 1, 5, 65536 + 127, -1},
      {0, 1, 5, 65536 + 32768, 20},
      {1, 0, 1, 128, 10},
      {1, 0, 1, 129, -1},
      {1, 0, 0, 128, -1},
  };
  for (Session* s : AllSessions()) {
    s->host->activate();
    for (const Probe& p : probes) {
      // lo is where the source pointer points.
      const uint8_t* src = row + p.lo;
      // 99 is none of the expected values, so an output still holding it was left alone.
      uint8_t out1 = 99, out2 = 99;
      s->liveAs<Interp1DFn>(kResample, kVexelResampleSlotInterpolate1DNoPin)(&p.position, src, &out1, 1, 1, 0, 1, 0, 1,
                                                                             p.lo, p.hi, p.bilinear);
      // The same position serves as row and column, and the same bounds are passed for both axes,
      // so the row test and the column test have to agree.
      int32_t both[2] = {p.position, p.position};
      // Two dimensions with both positions alike over rows that repeat (stride 0): the same value.
      s->liveAs<Interp2DFn>(kResample, kVexelResampleSlotInterpolate2DNoPin)(both, src, &out2, 1, 1, 0, 1, 0, 1, p.lo,
                                                                             p.hi, p.lo, p.hi, p.bilinear);
      int expected = p.expected < 0 ? 99 : p.expected;
      EXPECT_EQ(out1, expected) << s->name << " 1D position " << p.position << " lo " << p.lo << " hi " << p.hi;
      EXPECT_EQ(out2, expected) << s->name << " 2D position " << p.position << " lo " << p.lo << " hi " << p.hi;
    }
  }
}

// The whole-pixel shortcut over sequences of channel calls.
class Shortcut {
 public:
  // The session is kept by reference and must outlive this object. All calls read the same random
  // source, so two calls on one image differ only in their positions and channel.
  Shortcut(Session& s, int dims, int32_t n) : session_(s), dims_(dims), n_(n) {
    s.host->activate();
    source_.resize(static_cast<size_t>(kRows * kCols * n + 64));
    FillRandom(source_.data(), source_.size(), 17);
  }
  // Size of the source and also of the output image; both are packed with n bytes to a pixel.
  static constexpr int32_t kRows = 4, kCols = 11;
  // One position, or a row and column pair, for each output pixel. Another seed gives other
  // positions, which is how the tests tell a computed call from one that was skipped.
  std::vector<int32_t> positions(uint64_t seed) const {
    if (dims_ == 1) return AxisPositions(kRows * kCols, 0, kCols, true, seed);
    auto r = AxisPositions(kRows * kCols, 0, kRows, true, seed),
         c = AxisPositions(kRows * kCols, 0, kCols, true, seed + 1);
    std::vector<int32_t> both;
    for (size_t i = 0; i < r.size(); ++i) both.push_back(r[i]), both.push_back(c[i]);
    return both;
  }
  // One single-channel call of the live routine (channel ch of image dst).
  void call(const std::vector<int32_t>& pos, uint8_t* dst, int32_t ch) const {
    // Source and destination are both offset by the channel, so the later calls of a sequence
    // differ from the first by the same few bytes in both pointers.
    const uint8_t* src = source_.data() + ch;
    if (dims_ == 1)
      session_.liveAs<Interp1DFn>(kResample, kVexelResampleSlotInterpolate1DNoPin)(
          pos.data(), src, dst + ch, kRows, kCols, kCols * n_, n_, kCols * n_, n_, 0, kCols, 1);
    else
      session_.liveAs<Interp2DFn>(kResample, kVexelResampleSlotInterpolate2DNoPin)(
          pos.data(), src, dst + ch, kRows, kCols, kCols * n_, n_, kCols * n_, n_, 0, kRows, 0, kCols, 1);
  }
  // Every channel of the image, by the host's multi-channel routine.
  std::vector<uint8_t> expected(const std::vector<int32_t>& pos, std::vector<uint8_t> dst) const {
    // The multi-channel routine fills all channels in one call, so it gives the image that a
    // complete sequence of single calls should leave. The destination is passed by value with its
    // old contents, because pixels out of range keep them.
    auto* one =
        reinterpret_cast<Interp1DMultiFn*>(session_.hostRoutine(kResample, kVexelResampleSlotInterpolate1DMulti));
    auto* two =
        reinterpret_cast<Interp2DMultiFn*>(session_.hostRoutine(kResample, kVexelResampleSlotInterpolate2DMulti));
    if (dims_ == 1)
      one(pos.data(), source_.data(), dst.data(), kRows, kCols, n_, kCols * n_, n_, kCols * n_, n_, 0, kCols, 1);
    else
      two(pos.data(), source_.data(), dst.data(), kRows, kCols, n_, kCols * n_, n_, kCols * n_, n_, 0, kRows, 0, kCols,
          1);
    return dst;
  }
  // Eight spare bytes follow the last pixel and take part in the comparisons, so a write just past
  // the image is noticed.
  std::vector<uint8_t> image(uint8_t fill) const {
    return std::vector<uint8_t>(static_cast<size_t>(kRows * kCols * n_ + 8), fill);
  }

 private:
  Session& session_;
  int dims_;
  int32_t n_;
  std::vector<uint8_t> source_;
};

TEST(Interpolate, ShortcutOverChannelSequences) {
  for (Session* s : AllSessions())
    for (int dims : {1, 2})
      for (int32_t n : {3, 4}) {
        Shortcut t(*s, dims, n);
        std::string where = s->name + " " + std::to_string(dims) + "D n " + std::to_string(n);
        // Two sets of positions, so that an image computed from b can be told from one still
        // holding the result of a.
        auto a = t.positions(1), b = t.positions(2);
        // A whole sequence computes everything on the first call and forgets
        // the layout on the last: the next sequence on the same image counts.
        auto x = t.image(0);
        for (int32_t ch = 0; ch < n; ++ch) t.call(a, x.data(), ch);
        EXPECT_EQ(x, t.expected(a, t.image(0))) << where;
        for (int32_t ch = 0; ch < n; ++ch) t.call(b, x.data(), ch);
        // The expected image is built in two steps as well: pixels that b puts out of range still
        // show what a wrote there.
        EXPECT_EQ(x, t.expected(b, t.expected(a, t.image(0)))) << where;
        // A channel-0 call again on the recorded pointers is taken for a later channel.
        auto y = t.image(1);
        t.call(a, y.data(), 0);
        // Kept after the first call, since the second one, with other positions, has to leave the
        // image as it is.
        auto afterFirst = y;
        t.call(b, y.data(), 0);
        EXPECT_EQ(y, afterFirst) << where;
        // A sequence that stops early: an image n or more bytes away, or
        // before the recorded one, is computed.
        auto far = t.image(2);
        t.call(b, far.data(), 0);
        // A single call for channel 0 is compared with all channels, since the first call of a
        // sequence already computes whole pixels.
        EXPECT_EQ(far, t.expected(b, t.image(2))) << where;
        std::vector<uint8_t> block = t.image(3);
        block.resize(block.size() + 8, 3);
        // The first call records an image 4 bytes into the block, so the next one, at the block's
        // start, has pointers below the recorded ones.
        t.call(a, block.data() + 4, 0);
        t.call(b, block.data(), 0);  // before the recorded pointers
        std::vector<uint8_t> lower(block.begin(), block.begin() + static_cast<long>(t.image(0).size()));
        // The two images overlap, so the host's routine is run over the result itself. Pixels in
        // range of b must already hold what it computes, and pixels out of range keep what the
        // first call left.
        EXPECT_EQ(lower,
                  t.expected(b, std::vector<uint8_t>(block.begin(), block.begin() + static_cast<long>(lower.size()))))
            << where;
        // Closing with the last channel matters because the next image may be allocated at the
        // same address, where a layout still on record could make its first call look like a later
        // channel.
        t.call(b, block.data() + n - 1, n - 1);  // forget the layout
      }
}

// Another thread's calls in between do not disturb a thread's sequence.
TEST(Interpolate, ShortcutStateIsPerThread) {
  for (Session* s : AllSessions())
    for (int dims : {1, 2}) {
      Shortcut t(*s, dims, 4);
      auto a = t.positions(5), b = t.positions(6);
      auto x = t.image(0), y = t.image(0);
      // Channel 0 computes the whole image and leaves this thread's sequence open while the other
      // thread runs.
      t.call(a, x.data(), 0);
      // The other thread makes a full sequence of its own, including the last channel that forgets
      // a layout. Joining it before going on places all its calls between channels 0 and 1 of this
      // thread, so the order is the same in every run.
      std::thread other([&] {
        for (int32_t ch = 0; ch < 4; ++ch) t.call(b, y.data(), ch);
      });
      other.join();
      for (int32_t ch = 1; ch < 4; ++ch) t.call(a, x.data(), ch);
      EXPECT_EQ(x, t.expected(a, t.image(0))) << s->name << " " << dims << "D";
      EXPECT_EQ(y, t.expected(b, t.image(0))) << s->name << " " << dims << "D other thread";
    }
}

}  // namespace
}  // namespace vexel::test
