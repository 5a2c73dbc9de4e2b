// The host's plain 16-bit tip routines and their multi-plane forms.
#include <cstring>

#include "host/host.h"
#include "host/paint/tips.h"

namespace vexel::host {

namespace {

// Paints 16-bit tips into 16-bit planes, either blending a value in by tip coverage or setting it
// where coverage reaches a threshold, and also scales one tip into another. Each single-plane
// routine first asks for its tip through PrepareTips, then walks the rectangle with row addresses
// from TipRow and DstRow and samples moved by Get and Put. Tips are found through gHostTips, so
// the tip set has to be defined before a call. The three- and four-plane forms run the
// single-plane routine on one plane after another. Coverage, flow and scale are fractions of
// 32768.
uint32_t Get(const uint8_t* row, int32_t x) {
  // Copying the bytes instead of reading through a uint16_t pointer lets the row have any
  // alignment.
  uint16_t v;
  std::memcpy(&v, row + 2 * static_cast<intptr_t>(x), 2);
  return v;
}
// Only the low 16 bits of v are stored.
void Put(uint8_t* row, int32_t x, uint32_t v) {
  uint16_t s = static_cast<uint16_t>(v);
  std::memcpy(row + 2 * static_cast<intptr_t>(x), &s, 2);
}
// Rounded blend from d (t = 0) to v (t = 32768), exact at both ends. t must not exceed 32768, or
// the unsigned 32768 - t wraps. Within that range the sum fits 32 bits even for 16-bit extremes.
// With d = 1000, v = 3000 and t = 16384 the result is 2000.
uint32_t Mix(uint32_t d, uint32_t v, uint32_t t) { return (t * v + (32768 - t) * d + 16384) >> 15; }

// Row y of a 16-bit tip rectangle and of a destination: the first row where
// the tip set says, later rows an even stride on.
const uint8_t* TipRow(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t y) {
  // tipRow is stepped with the full rowBytes, but y with rowBytes made even: for rowBytes 101,
  // tipRow 2 starts 202 bytes in and y = 3 adds 300. tipCol counts samples, hence the doubling.
  return HostTipByte(tip, tipRow, 2 * static_cast<intptr_t>(tipCol)) +
         static_cast<intptr_t>(y) * (gHostTips.rowBytes & ~1);
}
uint8_t* DstRow(uint16_t* dst, int32_t dstRowBytes, int32_t y) {
  // The stride is in bytes, so the step is taken on a byte pointer, not on dst itself.
  return reinterpret_cast<uint8_t*>(dst) + static_cast<intptr_t>(y) * (dstRowBytes & ~1);
}

// Pixels with zero coverage are not written at all; the blend would give back d for them anyway.
void BrushTip16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* dst,
                   int32_t dstRowBytes, uint16_t value) {
  PrepareTips(tip, 1);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* t = TipRow(tip, tipRow, tipCol, y);
    uint8_t* d = DstRow(dst, dstRowBytes, y);
    for (int32_t x = 0; x < cols; ++x)
      if (Get(t, x) != 0) Put(d, x, Mix(Get(d, x), value, Get(t, x)));
  }
}

// Only raises samples: a pixel already at or above value is left alone, and a blend towards a
// larger value cannot fall below d. Repeated dabs therefore climb towards value and stop there.
void MaxBrushTip16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* dst,
                      int32_t dstRowBytes, uint16_t value) {
  PrepareTips(tip, 1);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* t = TipRow(tip, tipRow, tipCol, y);
    uint8_t* d = DstRow(dst, dstRowBytes, y);
    for (int32_t x = 0; x < cols; ++x)
      if (Get(t, x) != 0 && value > Get(d, x)) Put(d, x, Mix(Get(d, x), value, Get(t, x)));
  }
}

void AirbrushTip16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* dst,
                      int32_t dstRowBytes, uint16_t value, uint16_t flow) {
  PrepareTips(tip, 1);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* t = TipRow(tip, tipRow, tipCol, y);
    uint8_t* d = DstRow(dst, dstRowBytes, y);
    for (int32_t x = 0; x < cols; ++x) {
      // Flow scales the coverage before the blend: t = 16384 with flow = 8192 gives e = 4096, an
      // eighth of the way to value. The product plus rounding fits 32 bits for any two 16-bit
      // inputs.
      uint32_t e = (Get(t, x) * uint32_t(flow) + 16384) >> 15;
      // There is no zero test here, so the whole rectangle is written; where e is 0 the old sample
      // goes back unchanged.
      Put(d, x, Mix(Get(d, x), value, e));
    }
  }
}

// A hard edge without blending. The comparison includes the threshold itself, so a threshold of 0
// sets every pixel of the rectangle, even where the tip is empty.
void PencilTip16M16(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                    uint16_t* dst, int32_t dstRowBytes, uint16_t value) {
  PrepareTips(tip, 1);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* t = TipRow(tip, tipRow, tipCol, y);
    uint8_t* d = DstRow(dst, dstRowBytes, y);
    for (int32_t x = 0; x < cols; ++x)
      if (Get(t, x) >= threshold) Put(d, x, value);
  }
}

// Like PencilTip16M16, but a sample already at or above value stays as it is.
void MaxPencilTip16M16(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                       uint16_t* dst, int32_t dstRowBytes, uint16_t value) {
  PrepareTips(tip, 1);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* t = TipRow(tip, tipRow, tipCol, y);
    uint8_t* d = DstRow(dst, dstRowBytes, y);
    for (int32_t x = 0; x < cols; ++x)
      if (Get(t, x) >= threshold && Get(d, x) < value) Put(d, x, value);
  }
}

// Reads and writes the same rectangle in both tips. Each output depends only on the sample at its
// own position, so sourceTip and targetTip may be the same tip.
void ScaleBrush16(int32_t sourceTip, int32_t targetTip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                  int32_t scale) {
  PrepareTips(sourceTip, 1);
  PrepareTips(targetTip, 1);
  // Only the low 16 bits of scale count: 32768 copies the tip exactly, 16384 halves it, and 65536
  // becomes 0.
  const uint32_t q = static_cast<uint16_t>(scale);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = TipRow(sourceTip, tipRow, tipCol, y);
    auto* t = const_cast<uint8_t*>(TipRow(targetTip, tipRow, tipCol, y));
    for (int32_t x = 0; x < cols; ++x) Put(t, x, (Get(s, x) * q + 16384) >> 15);
  }
}

// ---- multi-plane forms

void Brush3Tips16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* plane1,
                     uint16_t* plane2, uint16_t* plane3, int32_t dstRowBytes, uint16_t value1, uint16_t value2,
                     uint16_t value3) {
  // The planes share one tip rectangle and one stride and differ only in their value. Each pass
  // calls PrepareTips again, so one call here asks for the tip three times.
  BrushTip16M16(tip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1);
  BrushTip16M16(tip, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2);
  BrushTip16M16(tip, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3);
}

void Brush4Tips16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* plane1,
                     uint16_t* plane2, uint16_t* plane3, uint16_t* plane4, int32_t dstRowBytes, uint16_t value1,
                     uint16_t value2, uint16_t value3, uint16_t value4) {
  // The first three planes go through the three-plane form, so a change there reaches this one
  // too.
  Brush3Tips16M16(tip, tipRow, tipCol, rows, cols, plane1, plane2, plane3, dstRowBytes, value1, value2, value3);
  BrushTip16M16(tip, tipRow, tipCol, rows, cols, plane4, dstRowBytes, value4);
}

void Pencil3Tips16M16(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                      uint16_t* plane1, uint16_t* plane2, uint16_t* plane3, int32_t dstRowBytes, uint16_t value1,
                      uint16_t value2, uint16_t value3) {
  // One threshold serves all planes, so the same pixels are set in each.
  PencilTip16M16(tip, threshold, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1);
  PencilTip16M16(tip, threshold, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2);
  PencilTip16M16(tip, threshold, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3);
}

void Pencil4Tips16M16(int32_t tip, uint16_t threshold, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols,
                      uint16_t* plane1, uint16_t* plane2, uint16_t* plane3, uint16_t* plane4, int32_t dstRowBytes,
                      uint16_t value1, uint16_t value2, uint16_t value3, uint16_t value4) {
  Pencil3Tips16M16(tip, threshold, tipRow, tipCol, rows, cols, plane1, plane2, plane3, dstRowBytes, value1, value2,
                   value3);
  PencilTip16M16(tip, threshold, tipRow, tipCol, rows, cols, plane4, dstRowBytes, value4);
}

void Airbrush3Tips16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* plane1,
                        uint16_t* plane2, uint16_t* plane3, int32_t dstRowBytes, uint16_t value1, uint16_t value2,
                        uint16_t value3, uint16_t flow) {
  // The same flow applies to every plane; only the values differ.
  AirbrushTip16M16(tip, tipRow, tipCol, rows, cols, plane1, dstRowBytes, value1, flow);
  AirbrushTip16M16(tip, tipRow, tipCol, rows, cols, plane2, dstRowBytes, value2, flow);
  AirbrushTip16M16(tip, tipRow, tipCol, rows, cols, plane3, dstRowBytes, value3, flow);
}

void Airbrush4Tips16M16(int32_t tip, int32_t tipRow, int32_t tipCol, int32_t rows, int32_t cols, uint16_t* plane1,
                        uint16_t* plane2, uint16_t* plane3, uint16_t* plane4, int32_t dstRowBytes, uint16_t value1,
                        uint16_t value2, uint16_t value3, uint16_t value4, uint16_t flow) {
  Airbrush3Tips16M16(tip, tipRow, tipCol, rows, cols, plane1, plane2, plane3, dstRowBytes, value1, value2, value3,
                     flow);
  AirbrushTip16M16(tip, tipRow, tipCol, rows, cols, plane4, dstRowBytes, value4, flow);
}

}  // namespace

// The routines have internal linkage, so other files reach them through these slots and not by
// name.
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotBrushTip16M16, BrushTip16M16);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotBrush3Tips16M16, Brush3Tips16M16);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotBrush4Tips16M16, Brush4Tips16M16);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotPencilTip16M16, PencilTip16M16);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotPencil3Tips16M16, Pencil3Tips16M16);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotPencil4Tips16M16, Pencil4Tips16M16);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotAirbrushTip16M16, AirbrushTip16M16);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotAirbrush3Tips16M16, Airbrush3Tips16M16);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotAirbrush4Tips16M16, Airbrush4Tips16M16);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotScaleBrush16, ScaleBrush16);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotMaxBrushTip16M16, MaxBrushTip16M16);
VEXEL_HOST_ROUTINE("pntg", kVexelPaintSlotMaxPencilTip16M16, MaxPencilTip16M16);

}  // namespace vexel::host
