// Resample-suite kernels against the host's plain routines: weighted
// resampling of 8-bit and 16-bit planes, interpolation, skew and decimation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "kernels/resample/resample.h"
#include "tests/support/differential.h"

namespace vexel::test {
namespace {

using SetResampleFn = int32_t(int16_t, const int16_t*);
using ResampleFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, const int32_t*, const uint8_t*, int32_t, int32_t,
                        void*);
using ResampleDeepFn = void(const uint16_t*, uint16_t*, int32_t, int32_t, const int32_t*, const uint8_t*, int32_t,
                            int32_t);

uint64_t Next(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// 256 sets of w weights summing to about 16384, with negative lobes, and a
// few sets that drive the sum below 0 and above full scale.
std::vector<int16_t> MakeWeights(int32_t w, uint64_t seed, int32_t unity = 16384) {
  int32_t n = w > 0 ? w : 1;
  std::vector<int16_t> table(static_cast<size_t>(256 * n));
  uint64_t state = seed * 7919 + 13;
  for (int32_t p = 0; p < 256; ++p) {
    int32_t sum = 0;
    for (int32_t k = 0; k < n; ++k) {
      int32_t v = static_cast<int32_t>(Next(state) % 6001) - 1500;
      table[static_cast<size_t>(p * n + k)] = static_cast<int16_t>(v);
      sum += v;
    }
    int32_t target = p % 17 == 3 ? -9000 : p % 17 == 5 ? unity + 9000 : unity;
    int32_t centre = p * n + n / 2;
    int32_t fixed = table[static_cast<size_t>(centre)] + target - sum;
    if (fixed > 32767) fixed = 32767;
    if (fixed < -32768) fixed = -32768;
    table[static_cast<size_t>(centre)] = static_cast<int16_t>(fixed);
  }
  return table;
}

int32_t TapOffset(int32_t w) { return 1 - w / 2; }
int32_t Taps(int32_t w) { return w <= 1 ? 1 : w; }
int32_t FirstTap(int32_t w) { return w <= 1 ? 1 : TapOffset(w); }

// Positions whose taps lie in [0, srcCols), the first and last of them at
// the two ends, the rest random; phases random over all 256 sets, or below
// 128 when `low` is set.
void MakePositions(int32_t count, int32_t srcCols, int32_t w, uint64_t seed, bool low, std::vector<int32_t>& positions,
                   std::vector<uint8_t>& phases) {
  positions.resize(static_cast<size_t>(count));
  phases.resize(static_cast<size_t>(count));
  int32_t lowest = -FirstTap(w), highest = srcCols - Taps(w) - FirstTap(w);
  uint64_t state = seed * 31 + 7;
  for (int32_t i = 0; i < count; ++i) {
    int32_t span = highest - lowest + 1;
    int32_t p = lowest + static_cast<int32_t>(Next(state) % static_cast<uint64_t>(span));
    if (i == 0) p = lowest;
    if (i == count - 1 || i % 29 == 11) p = highest;
    positions[static_cast<size_t>(i)] = p;
    phases[static_cast<size_t>(i)] = static_cast<uint8_t>(Next(state) % (low ? 128 : 256));
  }
}

std::vector<int32_t> Widths() {
  std::vector<int32_t> widths = {-1, 0, 1};
  for (int32_t w = 2; w <= 22; ++w) widths.push_back(w);
  widths.push_back(25);
  return widths;
}

struct Shape {
  int32_t alignment, count;
};
std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  for (int32_t a : AllAlignments()) shapes.push_back({a, a % 2 == 0 ? 45 : 70});
  for (int32_t n : LengthsAround({16, 32, 256}))
    for (int32_t a : {0, 13}) shapes.push_back({a, n});
  shapes.push_back({5, 600});
  return shapes;
}

void RunHorizontal(int32_t w, const Shape& shape, bool deep, Guard guard, bool lowPhases) {
  const int32_t sample = deep ? 2 : 1;
  const int32_t srcCols = shape.count + 2 * Taps(w) + 9;
  const int32_t rows = 3;
  auto weights = MakeWeights(w, static_cast<uint64_t>(w + 40), deep ? 16384 : 16384);
  std::vector<int32_t> positions;
  std::vector<uint8_t> phases;
  MakePositions(shape.count, srcCols, w, static_cast<uint64_t>(shape.count * 3 + w), lowPhases, positions, phases);
  PlaneLayout src{.rows = rows, .rowBytes = srcCols * sample, .stride = srcCols * sample + 6 + (deep ? 1 : 0),
                  .guard = guard};
  PlaneLayout dst{.rows = rows, .rowBytes = shape.count * sample, .stride = shape.count * sample + 18,
                  .alignment = shape.alignment, .written = true};
  DiffCase c{"w " + std::to_string(w) + (deep ? " deep" : "") + " align " + std::to_string(shape.alignment) +
                 " outCols " + std::to_string(shape.count),
             {src, dst}};
  if (deep) {
    // Samples 0..32768, a quarter of them exactly 32768.
    c.prepare = [=](const std::vector<GuardedPlane*>& planes) {
      uint64_t state = 99;
      for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = planes[0]->row(y);
        for (int32_t x = 0; x < srcCols; ++x) {
          uint64_t r = Next(state);
          uint16_t v = r % 4 == 0 ? 32768 : static_cast<uint16_t>(r >> 8) % 32769;
          std::memcpy(row + 2 * x, &v, 2);
        }
      }
    };
  }
  ExpectSameAsHost(c, [&](Side& side) {
    side.call<SetResampleFn>(kResample, 4)(static_cast<int16_t>(w), weights.data());
    if (deep)
      side.call<ResampleDeepFn>(kResample, 14)(reinterpret_cast<const uint16_t*>(side.plane(0)),
                                               reinterpret_cast<uint16_t*>(side.plane(1)), rows, shape.count,
                                               positions.data(), phases.data(), side.stride(0), side.stride(1));
    else
      side.call<ResampleFn>(kResample, 5)(side.plane(0), side.plane(1), rows, shape.count, positions.data(),
                                          phases.data(), side.stride(0), side.stride(1), nullptr);
  });
}

void RunVertical(int32_t w, const Shape& shape, bool deep, Guard guard, bool lowPhases) {
  const int32_t sample = deep ? 2 : 1;
  const int32_t outRows = 5;
  const int32_t srcRows = Taps(w) + 6;
  const int32_t cols = shape.count;
  auto weights = MakeWeights(w, static_cast<uint64_t>(w + 90));
  std::vector<int32_t> positions;
  std::vector<uint8_t> phases;
  MakePositions(outRows, srcRows, w, static_cast<uint64_t>(cols + w), lowPhases, positions, phases);
  PlaneLayout src{.rows = srcRows, .rowBytes = cols * sample, .stride = cols * sample + 10 + (deep ? 1 : 0),
                  .alignment = (shape.alignment * 7) & 63, .guard = guard};
  PlaneLayout dst{.rows = outRows, .rowBytes = cols * sample, .stride = cols * sample + 22,
                  .alignment = shape.alignment, .written = true};
  DiffCase c{"vertical w " + std::to_string(w) + (deep ? " deep" : "") + " align " + std::to_string(shape.alignment) +
                 " cols " + std::to_string(cols),
             {src, dst}};
  if (deep) {
    c.prepare = [=](const std::vector<GuardedPlane*>& planes) {
      uint64_t state = 5;
      for (int32_t y = 0; y < srcRows; ++y)
        for (int32_t x = 0; x < cols; ++x) {
          uint64_t r = Next(state);
          uint16_t v = r % 3 == 0 ? 32768 : static_cast<uint16_t>(r >> 8) % 32769;
          std::memcpy(planes[0]->row(y) + 2 * x, &v, 2);
        }
    };
  }
  ExpectSameAsHost(c, [&](Side& side) {
    side.call<SetResampleFn>(kResample, 4)(static_cast<int16_t>(w), weights.data());
    if (deep)
      side.call<ResampleDeepFn>(kResample, 15)(reinterpret_cast<const uint16_t*>(side.plane(0)),
                                               reinterpret_cast<uint16_t*>(side.plane(1)), outRows, cols,
                                               positions.data(), phases.data(), side.stride(0), side.stride(1));
    else
      side.call<ResampleFn>(kResample, 6)(side.plane(0), side.plane(1), outRows, cols, positions.data(),
                                          phases.data(), side.stride(0), side.stride(1), nullptr);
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
          RunHorizontal(w, {0, n}, deep, guard, true);
          RunVertical(w, {0, n}, deep, guard, true);
        }
}

}  // namespace
}  // namespace vexel::test
