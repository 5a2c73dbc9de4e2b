// The noise table routine (core slot 3) and add noise (filter slot 50).
#include "host/filter/noise.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/differential.h"

namespace vexel::test {
namespace {

using SetNoiseTableFn = int32_t(const uint8_t*, int32_t, int32_t);
using AddNoiseRectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, const int16_t*,
                            const uint16_t*, int32_t, int32_t);
using BrushFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t);
using DefineTipsFn = int32_t(uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);

// Noise values that reach both ends of the 16-bit range, the values where a
// 16-bit sum would wrap, and small ones.
int16_t NoiseValue(uint32_t i, uint8_t random) {
  // With a source byte of 255, 32512 is the last noise value whose sum still fits in 16 bits
  // (32767); 32513 gives 32768, which would wrap negative. The neighbours on both sides are here
  // so that an off-by-one in that range shows up.
  static const int16_t kEdges[] = {-32768, -32767, -32513, -256,  -255,  -20,   -1,    0,     1,
                                   20,     255,    256,    32511, 32512, 32513, 32600, 32766, 32767};
  // Every third value walks the edge list in order, so i = 0, 3, 6 give -32768, -32767, -32513 and
  // the list repeats after 54 values. The rest fall in -128..127, where many sums need no
  // clamping.
  if (i % 3 == 0) return kEdges[(i / 3) % (sizeof kEdges / sizeof kEdges[0])];
  return static_cast<int16_t>(static_cast<int32_t>(random) - 128);
}

// Planes: source, destination, noise field, row offsets.
DiffCase AddNoiseCase(int32_t alignment, int32_t cols, int32_t rows, Guard guard, bool inPlace) {
  // Must cover the furthest read: the largest row offset, plus the noise start of 3, plus cols.
  // For 3 rows of 32 the field holds 187 values, and the furthest row starts at 82 + 3 and ends
  // before 117.
  const int32_t fieldValues = rows * (cols + 9) + 64;
  // Source and destination differ in alignment and in stride, so a routine that assumes they
  // match, or that rows are packed, gives itself away. The noise plane's alignment stays even
  // because it is read as 16-bit values.
  std::vector<PlaneLayout> planes = {
      {.rows = rows, .rowBytes = cols, .stride = cols + 5, .alignment = (alignment + 7) % 64, .guard = guard},
      {.rows = rows, .rowBytes = cols, .stride = cols + 11, .alignment = alignment, .guard = guard, .written = true},
      {.rows = 1, .rowBytes = 2 * fieldValues, .alignment = 2 * (alignment % 5), .guard = guard},
      {.rows = 1, .rowBytes = 2 * (rows + 2), .alignment = 2},
  };
  if (inPlace) {
    // Copying the whole layout gives both planes the same stride and alignment, which in-place
    // work needs. It also overwrites the written flag, so that is set again below.
    planes[1] = planes[0];
    planes[1].aliasOf = 0;
    planes[1].written = true;
  }
  return {"align " + std::to_string(alignment) + " cols " + std::to_string(cols) + (inPlace ? " in place" : ""), planes,
          static_cast<uint64_t>(cols * 67 + alignment), [rows, cols, fieldValues](const std::vector<GuardedPlane*>& p) {
            uint8_t* field = p[2]->data();
            for (int32_t i = 0; i < fieldValues; ++i) {
              // The plane's existing byte supplies the random part, so it has to be read before
              // the memcpy replaces it.
              int16_t v = NoiseValue(static_cast<uint32_t>(i), field[2 * i]);
              std::memcpy(field + 2 * i, &v, 2);
            }
            // Rows take their noise from scattered starts within the field.
            for (int32_t y = 0; y < rows + 2; ++y) {
              // For 3 rows of 32 columns this gives 0, 41, 82, 20, 61: out of order and partly
              // overlapping, so a routine that simply runs on through the field fails.
              uint16_t offset = static_cast<uint16_t>(((y * 7) % (rows + 2)) * (cols + 9) / 2);
              std::memcpy(p[3]->data() + 2 * y, &offset, 2);
            }
          }};
}

void ExpectAddNoiseSameAsHost(int32_t alignment, int32_t cols, int32_t rows, Guard guard, bool inPlace) {
  DiffCase c = AddNoiseCase(alignment, cols, rows, guard, inPlace);
  ExpectSameAsHost(c, [&](Side& side) {
    // The last two arguments are the first offset index and the noise start. Row y begins at
    // offsets[1 + y] + 3, which leaves the first and last entries of the rows + 2 offsets unused.
    side.call<AddNoiseRectFn>(kFilter, kVexelFilterSlotAddNoiseRect)(
        side.plane(0), side.plane(1), rows, cols, side.stride(0), side.stride(1),
        reinterpret_cast<const int16_t*>(side.plane(2)), reinterpret_cast<const uint16_t*>(side.plane(3)), 1, 3);
  });
}

TEST(AddNoise, MatchesHostAtEveryAlignmentAndLength) {
  for (int32_t alignment : AllAlignments())
    for (int32_t cols : LengthsAround({32, 64})) ExpectAddNoiseSameAsHost(alignment, cols, 3, Guard::none, false);
}

TEST(AddNoise, GuardedPlanesAndInPlace) {
  for (int32_t cols : LengthsAround({32}, 70)) {
    for (Guard guard : {Guard::end, Guard::start}) ExpectAddNoiseSameAsHost(0, cols, 2, guard, false);
    // Taking the alignment from cols varies it along with the length, without a second loop.
    ExpectAddNoiseSameAsHost(cols % 64, cols, 2, Guard::none, true);
  }
  static const int16_t kNoise[64] = {};
  static const uint16_t kOffsets[4] = {};
  // Zero and negative counts, in either dimension. The noise is all zero, so a routine that
  // processed pixels anyway would copy source bytes into the destination.
  for (auto [rows, cols] : {std::pair{0, 40}, {-2, 40}, {3, 0}, {3, -1}})
    ExpectSameAsHost({"empty", {{.rows = 3, .rowBytes = 40}, {.rows = 3, .rowBytes = 40, .written = true}}},
                     [&, rows = rows, cols = cols](Side& side) {
                       side.call<AddNoiseRectFn>(kFilter, kVexelFilterSlotAddNoiseRect)(
                           side.plane(0), side.plane(1), rows, cols, 40, 40, kNoise, kOffsets, 0, 0);
                     });
}

// Sums clamp in full width whatever the noise value, everywhere in the row.
TEST(AddNoise, ClampsEverySumInFullWidth) {
  struct Sum {
    uint8_t source;
    int16_t noise;
    uint8_t expected;
  };
  // 200 + 32600 is 32800, which wraps to -32736 in 16 bits and would clamp to 0 instead of 255. 1
  // + 32512 is the close case that still fits.
  const Sum sums[] = {{10, -20, 0},      {250, 20, 255},  {100, -1, 99},     {0, 32767, 255},  {255, -32768, 0},
                      {200, 32600, 255}, {1, 32512, 255}, {255, 32767, 255}, {128, -32513, 0}, {7, 0, 7}};
  const int32_t cols = 200;
  std::vector<uint8_t> src(cols), dst(cols);
  std::vector<int16_t> noise(cols + 2);
  const uint16_t offsets[2] = {0, 0};
  for (int32_t x = 0; x < cols; ++x) {
    const Sum& s = sums[x % (sizeof sums / sizeof sums[0])];
    src[x] = s.source;
    // Shifted by 2 to match the noise start passed below, so pixel x always meets the noise of its
    // own sum.
    noise[x + 2] = s.noise;
  }
  for (Session* session : AllSessions()) {
    session->host->activate();
    // Source, destination and noise all move on by the same start, so the expected value still
    // depends on x alone while each sum lands at a different place in the row.
    for (int32_t start = 0; start < 32; start += 5) {
      // 0x5A is none of the expected results, so a byte left unwritten fails the check.
      std::fill(dst.begin(), dst.end(), 0x5A);
      session->liveAs<AddNoiseRectFn>(kFilter, kVexelFilterSlotAddNoiseRect)(
          src.data() + start, dst.data() + start, 1, cols - start, cols, cols, noise.data(), offsets, 1, 2 + start);
      for (int32_t x = start; x < cols; ++x)
        ASSERT_EQ(dst[x], sums[x % (sizeof sums / sizeof sums[0])].expected)
            << session->name << " start " << start << " x " << x;
    }
  }
}

TEST(AddNoise, RowsTakeTheirNoiseFromTheirRowOffsets) {
  // Offsets [0, 7, 3, 1], first offset 1, noise start 2: rows start at values 9, 5 and 3.
  const uint16_t offsets[4] = {0, 7, 3, 1};
  // Each value equals its index and the source is zero, so an output byte names the noise entry it
  // came from. The highest is 9 + 39 = 48, inside the field and far from clamping.
  std::vector<int16_t> noise(64);
  for (int32_t i = 0; i < 64; ++i) noise[i] = static_cast<int16_t>(i);
  std::vector<uint8_t> src(3 * 40, 0), dst(3 * 40, 0);
  for (Session* session : AllSessions()) {
    session->liveAs<AddNoiseRectFn>(kFilter, kVexelFilterSlotAddNoiseRect)(src.data(), dst.data(), 3, 40, 40, 40,
                                                                           noise.data(), offsets, 1, 2);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(dst[y * 40 + x], (y == 0 ? 9 : y == 1 ? 5 : 3) + x) << session->name;
  }
}

TEST(NoiseTable, RecordsTheTableAndPassesTheCallToTheHost) {
  std::vector<uint8_t> table(1000 + 256);
  // 37 is odd, so any 256 consecutive bytes are all different and a read from the wrong position
  // does not look like the right one.
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 37 + 11);
  std::vector<uint8_t> tip(64, 128);
  for (Session* session : AllSessions()) {
    session->host->activate();
    // Cleared for each session, so values recorded by the previous one cannot satisfy the checks
    // below.
    host::gHostNoise = {};
    EXPECT_EQ(session->liveAs<SetNoiseTableFn>(kCore, kVexelCoreSlotSetNoiseTable)(table.data(), 1256, 1000), 0)
        << session->name;
    EXPECT_EQ(host::gHostNoise.position, reinterpret_cast<uintptr_t>(table.data())) << session->name;
    EXPECT_EQ(host::gHostNoise.length, 1256) << session->name;
    EXPECT_EQ(host::gHostNoise.wrap, 1000) << session->name;
    // The limit is 1000 bytes on: a reader that reaches it continues from
    // the start. Ten rows of 100 bring the position to the limit, so the
    // next row reads from the start again.
    session->liveAs<DefineTipsFn>(kPaint, kVexelPaintSlotDefineTips)(tip.data(), 1, 64, 64, 8, 1);
    std::vector<uint8_t> row(64, 99);
    for (int i = 0; i < 10; ++i)
      session->liveAs<BrushFn>(kPaint, kVexelPaintSlotBrushTip)(0, 0, 0, 1, 64, row.data(), 64, 100);
    std::vector<uint8_t> skip(36, 0);
    // Rows so far used 640 bytes; 360 more reach the limit.
    for (int i = 0; i < 10; ++i)
      session->liveAs<BrushFn>(kPaint, kVexelPaintSlotBrushTip)(0, 0, 0, 1, 36, skip.data(), 36, 0);
    // The earlier rows left 100s behind. Refilling with 99 means a 100 can only come from the next
    // call: table[0] is 11 and leaves 99, table[4] is 159 and paints.
    row.assign(64, 99);
    session->liveAs<BrushFn>(kPaint, kVexelPaintSlotBrushTip)(0, 0, 0, 1, 64, row.data(), 64, 100);
    for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(row[x] == 100, table[x] >= 127) << session->name << " x " << x;
    // And a new table restarts the stream at its start.
    session->liveAs<SetNoiseTableFn>(kCore, kVexelCoreSlotSetNoiseTable)(table.data() + 5, 1251, 1000);
    row.assign(64, 99);
    session->liveAs<BrushFn>(kPaint, kVexelPaintSlotBrushTip)(0, 0, 0, 1, 64, row.data(), 64, 100);
    for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(row[x] == 100, table[5 + x] >= 127) << session->name << " x " << x;
  }
}

}  // namespace
}  // namespace vexel::test
