// The host's plain multiply, screen, darken, lighten, difference, minimum and maximum routines.
#include <algorithm>

#include "host/blend/formulas.h"
#include "host/blend/shapes.h"
#include "host/host.h"

namespace vexel::host {

namespace {

using namespace blend;

// These formulas take the source first and the destination second, and serve as template arguments
// to the shapes below.
uint32_t Multiply(uint32_t s, uint32_t d) { return Mul255(s, d); }
uint32_t Darken(uint32_t s, uint32_t d) { return std::min(s, d); }
uint32_t Lighten(uint32_t s, uint32_t d) { return std::max(s, d); }

uint32_t ScreenMode(uint32_t s, uint32_t d) { return Screen(s, d); }
// Subtracts the smaller from the larger because the operands are unsigned: 10 and 30 give 20,
// where 10 - 30 would wrap to a huge value.
uint32_t DifferenceMode(uint32_t s, uint32_t d) { return s > d ? s - d : d - s; }

}  // namespace

// The number is the slot in the blend suite, and must agree with the slot the benchmark table
// lists for the same name.
VEXEL_HOST_BLEND(7, DarkenOnly, Masked<Darken>);
VEXEL_HOST_BLEND(8, DarkenOnly2, MaskedConst<Darken>);
VEXEL_HOST_BLEND(10, LightenOnly, Masked<Lighten>);
VEXEL_HOST_BLEND(11, LightenOnly2, MaskedConst<Lighten>);
VEXEL_HOST_BLEND(22, MultiplyBlend, Masked<Multiply>);
VEXEL_HOST_BLEND(23, MultiplyBlend2, MaskedConst<Multiply>);
VEXEL_HOST_BLEND(24, MultiplyRect, Whole<Multiply>);
VEXEL_HOST_BLEND(25, ScreenBlend, Masked<ScreenMode>);
VEXEL_HOST_BLEND(26, ScreenBlend2, MaskedConst<ScreenMode>);
VEXEL_HOST_BLEND(27, ScreenRect, Whole<ScreenMode>);
// Maximum and minimum are the lighten and darken formulas applied without a mask.
VEXEL_HOST_BLEND(28, MaximumRect, Whole<Lighten>);
VEXEL_HOST_BLEND(29, MinimumRect, Whole<Darken>);
VEXEL_HOST_BLEND(41, DifferenceRect, Whole<DifferenceMode>);
// The Merge shapes take one more byte after the strides, which the benchmark passes through its
// UnmaskedByte signature.
VEXEL_HOST_BLEND(56, MergeMultiply, Merge<Multiply>);
VEXEL_HOST_BLEND(57, MergeScreen, Merge<ScreenMode>);

}  // namespace vexel::host
