// The host's plain multiply, screen, darken, lighten, difference, minimum and maximum routines.
#include <algorithm>

#include "host/blend/formulas.h"
#include "host/blend/shapes.h"
#include "host/host.h"

namespace vexel::host {

namespace {

using namespace blend;

// Also feeds MergeMultiply, so a change here reaches four slots.
uint32_t Multiply(uint32_t s, uint32_t d) { return Mul255(s, d); }
uint32_t Darken(uint32_t s, uint32_t d) { return std::min(s, d); }
uint32_t Lighten(uint32_t s, uint32_t d) { return std::max(s, d); }

uint32_t ScreenMode(uint32_t s, uint32_t d) { return Screen(s, d); }
// Subtracts the smaller from the larger because the operands are unsigned: 10 and 30 give 20,
// where 10 - 30 would wrap to a huge value.
uint32_t DifferenceMode(uint32_t s, uint32_t d) { return s > d ? s - d : d - s; }

}  // namespace

// The formula is a template argument, so the shape decides how mask and source are supplied while
// the arithmetic stays in one place.
VEXEL_HOST_BLEND(kVexelBlendSlotDarkenOnly, DarkenOnly, Masked<Darken>);
VEXEL_HOST_BLEND(kVexelBlendSlotDarkenOnly2, DarkenOnly2, MaskedConst<Darken>);
VEXEL_HOST_BLEND(kVexelBlendSlotLightenOnly, LightenOnly, Masked<Lighten>);
VEXEL_HOST_BLEND(kVexelBlendSlotLightenOnly2, LightenOnly2, MaskedConst<Lighten>);
VEXEL_HOST_BLEND(kVexelBlendSlotMultiplyBlend, MultiplyBlend, Masked<Multiply>);
VEXEL_HOST_BLEND(kVexelBlendSlotMultiplyBlend2, MultiplyBlend2, MaskedConst<Multiply>);
VEXEL_HOST_BLEND(kVexelBlendSlotMultiplyRect, MultiplyRect, Whole<Multiply>);
VEXEL_HOST_BLEND(kVexelBlendSlotScreenBlend, ScreenBlend, Masked<ScreenMode>);
VEXEL_HOST_BLEND(kVexelBlendSlotScreenBlend2, ScreenBlend2, MaskedConst<ScreenMode>);
VEXEL_HOST_BLEND(kVexelBlendSlotScreenRect, ScreenRect, Whole<ScreenMode>);
// Shares Lighten with both LightenOnly slots, just as MinimumRect shares Darken; editing either
// formula changes three routines.
VEXEL_HOST_BLEND(kVexelBlendSlotMaximumRect, MaximumRect, Whole<Lighten>);
VEXEL_HOST_BLEND(kVexelBlendSlotMinimumRect, MinimumRect, Whole<Darken>);
VEXEL_HOST_BLEND(kVexelBlendSlotDifferenceRect, DifferenceRect, Whole<DifferenceMode>);
// The Merge shape reuses the same formulas, keeping its results in step with the masked and whole
// versions.
VEXEL_HOST_BLEND(kVexelBlendSlotMergeMultiply, MergeMultiply, Merge<Multiply>);
VEXEL_HOST_BLEND(kVexelBlendSlotMergeScreen, MergeScreen, Merge<ScreenMode>);

}  // namespace vexel::host
