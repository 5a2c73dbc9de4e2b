// The host's plain box filters: every output sums its whole window and
// takes the rounded mean floor((sum + floor(N / 2)) / N).
#include <vector>

#include "host/host.h"

namespace vexel::host {

namespace {

// Rows are stepped in bytes, before the cast back to the sample type, so one row length works for
// 8-bit and 16-bit images. A negative row reaches above p.
template <class Sample>
const Sample* RowAt(const Sample* p, intptr_t row, int32_t rowBytes) {
  return reinterpret_cast<const Sample*>(reinterpret_cast<const uint8_t*>(p) + row * rowBytes);
}
template <class Sample>
Sample* RowAt(Sample* p, intptr_t row, int32_t rowBytes) {
  return reinterpret_cast<Sample*>(reinterpret_cast<uint8_t*>(p) + row * rowBytes);
}

// Adding half of n first rounds halves up: sum 10 over 4 gives 12 / 4 = 3, and sum 7 over 3 gives
// 8 / 3 = 2. n must not be 0, which the checks in both callers ensure.
uint64_t Mean(uint64_t sum, uint64_t n) { return (sum + n / 2) / n; }

// Output (x, y) averages the samples (x + i * across, y + i * down) for i below w.
template <class Sample>
void BoxLine(const Sample* src, Sample* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
             int32_t w, bool alongRows) {
  if (rows <= 0 || cols <= 0 || w < 1) return;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < cols; ++x) {
      uint64_t sum = 0;
      // The window starts at the output position and is not centred: with w = 3, column 5 averages
      // columns 5, 6 and 7. The source must be readable for w - 1 samples past the last output in
      // the chosen direction.
      for (int32_t i = 0; i < w; ++i)
        sum += alongRows ? RowAt(src, y, srcRowBytes)[x + i] : RowAt(src, y + i, srcRowBytes)[x];
      // A rounded mean cannot exceed the largest sample, so the narrowing cast loses nothing.
      RowAt(dst, y, dstRowBytes)[x] = static_cast<Sample>(Mean(sum, uint64_t(w)));
    }
}

// Square windows of side 2r + 1 centred on each output; per output row the
// sums of each column's 2r + 1 samples first.
template <class Sample>
void BoxSquare(const Sample* src, Sample* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
               int32_t r) {
  // Radius 0 is allowed and copies, since n is then 1 and each window holds one sample.
  if (rows <= 0 || cols <= 0 || r < 0) return;
  const uint64_t n = uint64_t(2 * r + 1) * uint64_t(2 * r + 1);
  // Holds r extra columns at each side: 10 columns with r = 2 need 14 entries. Entry i belongs to
  // image column i - r.
  std::vector<uint64_t> columnSums(static_cast<size_t>(cols + 2 * r));
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t k = -r; k < cols + r; ++k) {
      uint64_t sum = 0;
      // Reads r rows above and below the output row, and the loop around it r columns to either
      // side, so src needs a border of r samples all round. The sums are built anew for each row,
      // with nothing carried over.
      for (int32_t j = -r; j <= r; ++j) sum += RowAt(src, y + j, srcRowBytes)[k];
      columnSums[static_cast<size_t>(k + r)] = sum;
    }
    for (int32_t x = 0; x < cols; ++x) {
      uint64_t sum = 0;
      // Because entry 0 is column -r, entries x to x + 2r are the columns x - r to x + r. Each
      // output thus needs 2r + 1 additions here instead of (2r + 1) squared.
      for (int32_t k = 0; k <= 2 * r; ++k) sum += columnSums[static_cast<size_t>(x + k)];
      RowAt(dst, y, dstRowBytes)[x] = static_cast<Sample>(Mean(sum, n));
    }
  }
}

// The last argument is a radius here but a window length in BoxRow and BoxCol: radius 1 matches
// length 3.
void BoxRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
             int32_t r) {
  BoxSquare(src, dst, rows, cols, srcRowBytes, dstRowBytes, r);
}
void BoxRow(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
            int32_t w) {
  BoxLine(src, dst, rows, cols, srcRowBytes, dstRowBytes, w, true);
}
// The window runs downward from the output row, so w - 1 rows below the last output are read.
void BoxCol(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
            int32_t w) {
  BoxLine(src, dst, rows, cols, srcRowBytes, dstRowBytes, w, false);
}
// The row lengths remain in bytes for 16-bit samples and must not be halved by the caller.
void BoxRectDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                 int32_t dstRowBytes, int32_t r) {
  BoxSquare(src, dst, rows, cols, srcRowBytes, dstRowBytes, r);
}
void BoxRowDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                int32_t dstRowBytes, int32_t w) {
  BoxLine(src, dst, rows, cols, srcRowBytes, dstRowBytes, w, true);
}
void BoxColDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                int32_t dstRowBytes, int32_t w) {
  BoxLine(src, dst, rows, cols, srcRowBytes, dstRowBytes, w, false);
}

}  // namespace

VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotBoxRect, BoxRect);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotBoxRow, BoxRow);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotBoxCol, BoxCol);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotBoxRectDeep, BoxRectDeep);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotBoxRowDeep, BoxRowDeep);
VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotBoxColDeep, BoxColDeep);

}  // namespace vexel::host
