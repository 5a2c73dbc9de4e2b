// The multi-plane tip routines: one call of the single-plane routine per
// plane, plane 1 first, each through the live paint table as it stands at
// that call (so the dithering ones consume the noise stream plane by plane).
#include "frame/globals.h"
#include "kernels/common/target.h"

namespace vexel::VEXEL_NS {

namespace {

using BrushFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t);
using AirbrushFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t, int32_t);
using StampFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t);
using ScaleStampFn = void(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, int32_t, int32_t);
using Brush16Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, int32_t, uint16_t);
using Pencil16Fn = void(int32_t, uint16_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, int32_t, uint16_t);
using Airbrush16Fn = void(int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t*, int32_t, uint16_t, uint16_t);

// Fn must be exactly the signature of the routine held in `slot`: the pair is chosen by hand at
// each call and nothing here compares the two. In this file 4 goes with BrushFn, 10 with
// AirbrushFn, 13 with ScaleStampFn, 17 with StampFn, 56 with Brush16Fn, 59 with Pencil16Fn and 62
// with Airbrush16Fn.
template <class Fn>
VEXEL_INLINE Fn* Live(int slot) {
  return SuiteRoutine<Fn>(theGlobalData.pntgSuite, slot);
}

}  // namespace

// Tip, tip offset, rectangle and dstRowBytes are common to the three calls, so the planes must
// share one row stride; only the plane pointer and its value change. Arguments go on unexamined:
// an empty rectangle still makes three calls, and the slot's routine decides what it means.
void NewBrush3Tips(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* plane1,
                   uint8_t* plane2, uint8_t* plane3, int32_t dstRowBytes, int32_t value1, int32_t value2,
                   int32_t value3) {
  Live<BrushFn>(4)(tip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1);
  // The calls must stay in sequence. A routine built on NoiseCursor stores its end position in
  // gNoisePtr, and the next plane's call loads it from there, so another order would give the
  // planes different noise bytes.
  Live<BrushFn>(4)(tip, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2);
  Live<BrushFn>(4)(tip, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3);
}

// Values are matched to planes by position, value4 with plane4. Planes come first in the parameter
// list and values after dstRowBytes, and as the values share one type, the compiler accepts them
// in a wrong order.
void NewBrush4Tips(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* plane1,
                   uint8_t* plane2, uint8_t* plane3, uint8_t* plane4, int32_t dstRowBytes, int32_t value1,
                   int32_t value2, int32_t value3, int32_t value4) {
  Live<BrushFn>(4)(tip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1);
  Live<BrushFn>(4)(tip, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2);
  Live<BrushFn>(4)(tip, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3);
  Live<BrushFn>(4)(tip, tipRow, tipCol, rows, cols, plane4, dstRowBytes, value4);
}

// Each plane has its own value, but one flow serves all three. It is the ninth and last argument
// of slot 10, which is why AirbrushFn is needed here and BrushFn, one argument shorter, would not
// do.
void NewAirbrush3Tips(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* plane1,
                      uint8_t* plane2, uint8_t* plane3, int32_t dstRowBytes, int32_t value1, int32_t value2,
                      int32_t value3, int32_t flow) {
  Live<AirbrushFn>(10)(tip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1, flow);
  Live<AirbrushFn>(10)(tip, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2, flow);
  Live<AirbrushFn>(10)(tip, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3, flow);
}

// The same scheme with a fourth plane: flow still comes last in the parameter list, after value4,
// and is handed unchanged to each of the four calls.
void NewAirbrush4Tips(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint8_t* plane1,
                      uint8_t* plane2, uint8_t* plane3, uint8_t* plane4, int32_t dstRowBytes, int32_t value1,
                      int32_t value2, int32_t value3, int32_t value4, int32_t flow) {
  Live<AirbrushFn>(10)(tip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1, flow);
  Live<AirbrushFn>(10)(tip, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2, flow);
  Live<AirbrushFn>(10)(tip, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3, flow);
  Live<AirbrushFn>(10)(tip, tipRow, tipCol, rows, cols, plane4, dstRowBytes, value4, flow);
}

// The paint comes from tips instead of values: maskTip stays the same for every plane, while the
// source moves on one tip per plane. With sourceTip 5, planes 1, 2 and 3 take tips 5, 6 and 7, so
// the caller must have the plane sources in consecutive tips, in plane order.
void NewStamp3Tips(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                   uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, int32_t dstRowBytes) {
  Live<StampFn>(17)(maskTip, sourceTip, tipRow, tipCol, rows, cols, plane1, dstRowBytes);
  // Adding 1 to the index is a step of gTipSize bytes in the tip layout, the same tipRow and
  // tipCol then addressing the matching sample of the next source tip.
  Live<StampFn>(17)(maskTip, sourceTip + 1, tipRow, tipCol, rows, cols, plane2, dstRowBytes);
  Live<StampFn>(17)(maskTip, sourceTip + 2, tipRow, tipCol, rows, cols, plane3, dstRowBytes);
}

// Four consecutive source tips are needed here, sourceTip to sourceTip + 3, and the last of them
// must still belong to the announced set.
void NewStamp4Tips(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                   uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint8_t* plane4, int32_t dstRowBytes) {
  Live<StampFn>(17)(maskTip, sourceTip, tipRow, tipCol, rows, cols, plane1, dstRowBytes);
  Live<StampFn>(17)(maskTip, sourceTip + 1, tipRow, tipCol, rows, cols, plane2, dstRowBytes);
  Live<StampFn>(17)(maskTip, sourceTip + 2, tipRow, tipCol, rows, cols, plane3, dstRowBytes);
  Live<StampFn>(17)(maskTip, sourceTip + 3, tipRow, tipCol, rows, cols, plane4, dstRowBytes);
}

// Slot 13 takes the arguments of slot 17 followed by scale. The scale is common to the planes; the
// source tip advances by one per plane as in NewStamp3Tips, with maskTip fixed.
void NewScaleStamp3Tips(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                        uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, int32_t dstRowBytes, int32_t scale) {
  Live<ScaleStampFn>(13)(maskTip, sourceTip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, scale);
  Live<ScaleStampFn>(13)(maskTip, sourceTip + 1, tipRow, tipCol, rows, cols, plane2, dstRowBytes, scale);
  Live<ScaleStampFn>(13)(maskTip, sourceTip + 2, tipRow, tipCol, rows, cols, plane3, dstRowBytes, scale);
}

// With sourceTip 2 the planes draw on tips 2, 3, 4 and 5, all under the one maskTip and the one
// scale.
void NewScaleStamp4Tips(int32_t maskTip, int32_t sourceTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                        uint8_t* plane1, uint8_t* plane2, uint8_t* plane3, uint8_t* plane4, int32_t dstRowBytes,
                        int32_t scale) {
  Live<ScaleStampFn>(13)(maskTip, sourceTip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, scale);
  Live<ScaleStampFn>(13)(maskTip, sourceTip + 1, tipRow, tipCol, rows, cols, plane2, dstRowBytes, scale);
  Live<ScaleStampFn>(13)(maskTip, sourceTip + 2, tipRow, tipCol, rows, cols, plane3, dstRowBytes, scale);
  Live<ScaleStampFn>(13)(maskTip, sourceTip + 3, tipRow, tipCol, rows, cols, plane4, dstRowBytes, scale);
}

// Planes and values are 16-bit here, but dstRowBytes is handed on as given, not halved for the
// two-byte samples. The tip arguments keep the order of the 8-bit brush.
void NewBrush3Tips16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* plane1,
                        uint16_t* plane2, uint16_t* plane3, int32_t dstRowBytes, uint16_t value1, uint16_t value2,
                        uint16_t value3) {
  Live<Brush16Fn>(56)(tip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1);
  Live<Brush16Fn>(56)(tip, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2);
  Live<Brush16Fn>(56)(tip, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3);
}

// As with three planes, each call differs only in its plane and value; the fourth call is the sole
// addition.
void NewBrush4Tips16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* plane1,
                        uint16_t* plane2, uint16_t* plane3, uint16_t* plane4, int32_t dstRowBytes, uint16_t value1,
                        uint16_t value2, uint16_t value3, uint16_t value4) {
  Live<Brush16Fn>(56)(tip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1);
  Live<Brush16Fn>(56)(tip, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2);
  Live<Brush16Fn>(56)(tip, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3);
  Live<Brush16Fn>(56)(tip, tipRow, tipCol, rows, cols, plane4, dstRowBytes, value4);
}

// The threshold is the second argument, ahead of tipRow, unlike in the brush and airbrush
// signatures where tipRow follows the tip at once. Integer types convert silently, so swapping
// threshold and tipRow would still compile. One threshold applies to all planes, while each has
// its own value.
void NewPencil3Tips16M16(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                         uint16_t* plane1, uint16_t* plane2, uint16_t* plane3, int32_t dstRowBytes, uint16_t value1,
                         uint16_t value2, uint16_t value3) {
  Live<Pencil16Fn>(59)(tip, threshold, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1);
  Live<Pencil16Fn>(59)(tip, threshold, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2);
  Live<Pencil16Fn>(59)(tip, threshold, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3);
}

// Every plane is given the same tip and threshold, so a test that depends on just those two
// selects the same pixels in all four planes.
void NewPencil4Tips16M16(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                         uint16_t* plane1, uint16_t* plane2, uint16_t* plane3, uint16_t* plane4, int32_t dstRowBytes,
                         uint16_t value1, uint16_t value2, uint16_t value3, uint16_t value4) {
  Live<Pencil16Fn>(59)(tip, threshold, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1);
  Live<Pencil16Fn>(59)(tip, threshold, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2);
  Live<Pencil16Fn>(59)(tip, threshold, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3);
  Live<Pencil16Fn>(59)(tip, threshold, tipRow, tipCol, rows, cols, plane4, dstRowBytes, value4);
}

// Value and flow are both uint16_t and adjacent at the end of Airbrush16Fn, value first;
// exchanging them would compile without complaint. The flow is shared, the value is per plane.
void NewAirbrush3Tips16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* plane1,
                           uint16_t* plane2, uint16_t* plane3, int32_t dstRowBytes, uint16_t value1, uint16_t value2,
                           uint16_t value3, uint16_t flow) {
  Live<Airbrush16Fn>(62)(tip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1, flow);
  Live<Airbrush16Fn>(62)(tip, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2, flow);
  Live<Airbrush16Fn>(62)(tip, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3, flow);
}

// Four planes, four values and one flow: value4 precedes flow in the parameter list, and each call
// pairs its plane's value with that same flow.
void NewAirbrush4Tips16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* plane1,
                           uint16_t* plane2, uint16_t* plane3, uint16_t* plane4, int32_t dstRowBytes, uint16_t value1,
                           uint16_t value2, uint16_t value3, uint16_t value4, uint16_t flow) {
  Live<Airbrush16Fn>(62)(tip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1, flow);
  Live<Airbrush16Fn>(62)(tip, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2, flow);
  Live<Airbrush16Fn>(62)(tip, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3, flow);
  Live<Airbrush16Fn>(62)(tip, tipRow, tipCol, rows, cols, plane4, dstRowBytes, value4, flow);
}

// A wrapper added above must be named here too, since defining it does not register it. The
// single-plane routines are absent because this file only calls them through their slots.
VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewBrush3Tips), VEXEL_ROUTINE(NewBrush4Tips), VEXEL_ROUTINE(NewAirbrush3Tips),
                        VEXEL_ROUTINE(NewAirbrush4Tips), VEXEL_ROUTINE(NewStamp3Tips), VEXEL_ROUTINE(NewStamp4Tips),
                        VEXEL_ROUTINE(NewScaleStamp3Tips), VEXEL_ROUTINE(NewScaleStamp4Tips),
                        VEXEL_ROUTINE(NewBrush3Tips16M16), VEXEL_ROUTINE(NewBrush4Tips16M16),
                        VEXEL_ROUTINE(NewPencil3Tips16M16), VEXEL_ROUTINE(NewPencil4Tips16M16),
                        VEXEL_ROUTINE(NewAirbrush3Tips16M16), VEXEL_ROUTINE(NewAirbrush4Tips16M16))

}  // namespace vexel::VEXEL_NS
