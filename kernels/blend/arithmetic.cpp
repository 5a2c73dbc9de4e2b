// Multiply, screen, darken, lighten, difference, minimum and maximum of 8-bit planes.
#include "kernels/blend/shapes.h"

namespace vexel::VEXEL_NS {

using namespace blend;

namespace {

// The modes: the result r from the source s and the destination d.
constexpr auto kMultiply = [](auto s, auto d) { return multiply(s, d); };
constexpr auto kScreen = [](auto s, auto d) { return screen(s, d); };
constexpr auto kDarken = [](auto s, auto d) { return least(s, d); };
constexpr auto kLighten = [](auto s, auto d) { return most(s, d); };

}  // namespace

VEXEL_MASKED_SOURCE(NewDarkenOnly, kDarken)
VEXEL_MASKED_CONSTANT(NewDarkenOnly2, kDarken)
VEXEL_MASKED_SOURCE(NewLightenOnly, kLighten)
VEXEL_MASKED_CONSTANT(NewLightenOnly2, kLighten)
VEXEL_MASKED_SOURCE(NewMultiplyBlend, kMultiply)
VEXEL_MASKED_CONSTANT(NewMultiplyBlend2, kMultiply)
VEXEL_MASKED_SOURCE(NewScreenBlend, kScreen)
VEXEL_MASKED_CONSTANT(NewScreenBlend2, kScreen)
VEXEL_UNMASKED(NewMultiplyRect, 32, kMultiply)
VEXEL_UNMASKED(NewScreenRect, 32, kScreen)
VEXEL_UNMASKED(NewDifferenceRect, 32, [](auto s, auto d) { return difference(s, d); })
// Minimum and maximum align the destination to 64 bytes and take 64 per step.
VEXEL_UNMASKED(NewMinimumRect, 64, kDarken)
VEXEL_UNMASKED(NewMaximumRect, 64, kLighten)
VEXEL_MERGE(NewMergeMultiply, kMultiply)
VEXEL_MERGE(NewMergeScreen, kScreen)

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewDarkenOnly), VEXEL_ROUTINE(NewDarkenOnly2), VEXEL_ROUTINE(NewLightenOnly),
                        VEXEL_ROUTINE(NewLightenOnly2), VEXEL_ROUTINE(NewMultiplyBlend),
                        VEXEL_ROUTINE(NewMultiplyBlend2), VEXEL_ROUTINE(NewMultiplyRect), VEXEL_ROUTINE(NewScreenBlend),
                        VEXEL_ROUTINE(NewScreenBlend2), VEXEL_ROUTINE(NewScreenRect), VEXEL_ROUTINE(NewMaximumRect),
                        VEXEL_ROUTINE(NewMinimumRect), VEXEL_ROUTINE(NewDifferenceRect),
                        VEXEL_ROUTINE(NewMergeMultiply), VEXEL_ROUTINE(NewMergeScreen))

}  // namespace vexel::VEXEL_NS
