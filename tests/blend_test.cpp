// Blend-suite kernels against the host's plain routines.
#include <gtest/gtest.h>

#include "tests/support/differential.h"

namespace vexel::test {
namespace {

using AdjustOpacityFn = void(uint8_t*, int32_t, int32_t, int32_t, int16_t);

TEST(AdjustOpacity, MatchesHostAtEveryAlignmentAndLength) {
  for (int32_t alignment : AllAlignments()) {
    for (int32_t cols : LengthsAround({16, 32, 64})) {
      PlaneLayout dst{.rows = 3, .rowBytes = cols, .stride = cols + 7, .alignment = alignment, .written = true};
      DiffCase c{"align " + std::to_string(alignment) + " cols " + std::to_string(cols), {dst}};
      ExpectSameAsHost(c, [&](Side& side) {
        side.call<AdjustOpacityFn>(kBlend, 1)(side.plane(0), 3, cols, side.stride(0), 0x1C3);
      });
    }
  }
}

TEST(AdjustOpacity, RowEndingAtANoAccessPage) {
  for (int32_t cols : LengthsAround({32}, 70)) {
    for (Guard guard : {Guard::end, Guard::start}) {
      PlaneLayout dst{.rows = 2, .rowBytes = cols, .stride = cols + 3, .guard = guard, .written = true};
      ExpectSameAsHost({"guarded cols " + std::to_string(cols), {dst}}, [&](Side& side) {
        side.call<AdjustOpacityFn>(kBlend, 1)(side.plane(0), 2, cols, side.stride(0), 200);
      });
    }
  }
}

}  // namespace
}  // namespace vexel::test
