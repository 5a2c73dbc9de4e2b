// Minimum and maximum filters (erosion and dilation) built from one step: the
// extreme of each pixel and its 4 or 8 neighbours.
#include "frame/globals.h"
#include "kernels/common/row_walker.h"
#include "kernels/common/simd.h"
#include "kernels/filter/setup.h"

namespace vexel::VEXEL_NS {

namespace {

using MoveRectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

template <bool Max>
VEXEL_INLINE uint8_t extreme(uint8_t a, uint8_t b) {
  if constexpr (Max)
    return a > b ? a : b;
  else
    return a < b ? a : b;
}
template <bool Max>
VEXEL_INLINE VecU8 extreme(VecU8 a, VecU8 b) {
  if constexpr (Max)
    return maximum(a, b);
  else
    return minimum(a, b);
}

VEXEL_INLINE uint8_t* alignUp16(uint8_t* p) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 15) & ~uintptr_t(15));
}

// The three input rows of one output row, each addressed at the output's
// column 0; the step reads their columns -1 to cols.
struct InputRows {
  const uint8_t* above;
  const uint8_t* middle;
  const uint8_t* below;
};

template <bool Max>
void Connect4Row(InputRows in, uint8_t* out, int32_t cols) {
  walkOverlappingRow<kVectorBytes, kVectorBytes>(
      out, cols,
      [&](int32_t begin, int32_t end) {
        for (int32_t x = begin; x < end; ++x) {
          uint8_t m = extreme<Max>(in.middle[x - 1], in.middle[x]);
          m = extreme<Max>(m, in.middle[x + 1]);
          m = extreme<Max>(m, in.above[x]);
          out[x] = extreme<Max>(m, in.below[x]);
        }
      },
      [&](int32_t k) {
        VecU8 m = extreme<Max>(load<VecU8>(in.middle + k - 1), load<VecU8>(in.middle + k));
        m = extreme<Max>(m, load<VecU8>(in.middle + k + 1));
        m = extreme<Max>(m, extreme<Max>(load<VecU8>(in.above + k), load<VecU8>(in.below + k)));
        store(out + k, m);
      });
}

// Separable: the extreme of three vertical extremes, at columns x - 1, x and
// x + 1, all formed in registers from nine loads, so a step needs no scratch
// rows (a row of vertical extremes in memory would be read back across the
// stores that made it).
template <bool Max, bool Wide>
void Connect8Row(InputRows in, uint8_t* out, int32_t cols, int32_t nextRowOffset) {
  auto vertical = [&](int32_t x) { return extreme<Max>(extreme<Max>(in.above[x], in.middle[x]), in.below[x]); };
  auto verticalVector = [&](int32_t x) {
    VecU8 v = extreme<Max>(load<VecU8>(in.above + x), load<VecU8>(in.middle + x));
    return extreme<Max>(v, load<VecU8>(in.below + x));
  };
  walkOverlappingRow<kVectorBytes, kVectorBytes>(
      out, cols,
      [&](int32_t begin, int32_t end) {
        for (int32_t x = begin; x < end; ++x)
          out[x] = extreme<Max>(extreme<Max>(vertical(x - 1), vertical(x)), vertical(x + 1));
      },
      [&](int32_t k) {
        if constexpr (Wide) touch(in.below + nextRowOffset + k);
        VecU8 m = extreme<Max>(verticalVector(k - 1), verticalVector(k));
        store(out + k, extreme<Max>(m, verticalVector(k + 1)));
      });
}

template <bool Max, bool Connect8, bool Wide>
VEXEL_INLINE void StepRow(InputRows in, uint8_t* out, int32_t cols, int32_t nextRowOffset) {
  if constexpr (Connect8)
    Connect8Row<Max, Wide>(in, out, cols, nextRowOffset);
  else
    Connect4Row<Max>(in, out, cols);
}

// A whole step: `input` addresses the row above the first output row at the
// first output column. No step needs the scratch rows (see Connect8Row).
template <bool Max, bool Connect8, bool Wide>
void Step(const uint8_t* input, uint8_t*, uint8_t* output, int32_t rows, int32_t cols, int32_t inputRowBytes, int32_t,
          int32_t outputRowBytes) {
  if (rows <= 0 || cols <= 0) return;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* above = input + static_cast<intptr_t>(y) * inputRowBytes;
    InputRows in{above, above + inputRowBytes, above + 2 * static_cast<intptr_t>(inputRowBytes)};
    // The wide forms touch the row after `below` only while it is an input row.
    int32_t next = y + 1 < rows ? inputRowBytes : 0;
    StepRow<Max, Connect8, Wide>(in, output + static_cast<intptr_t>(y) * outputRowBytes, cols, next);
  }
}

}  // namespace

void MaxConnect4(const uint8_t* in, uint8_t* scratch, uint8_t* out, int32_t rows, int32_t cols, int32_t inRowBytes,
                 int32_t scratchRowBytes, int32_t outRowBytes) {
  Step<true, false, false>(in, scratch, out, rows, cols, inRowBytes, scratchRowBytes, outRowBytes);
}
void MinConnect4(const uint8_t* in, uint8_t* scratch, uint8_t* out, int32_t rows, int32_t cols, int32_t inRowBytes,
                 int32_t scratchRowBytes, int32_t outRowBytes) {
  Step<false, false, false>(in, scratch, out, rows, cols, inRowBytes, scratchRowBytes, outRowBytes);
}
void MaxConnect8(const uint8_t* in, uint8_t* scratch, uint8_t* out, int32_t rows, int32_t cols, int32_t inRowBytes,
                 int32_t scratchRowBytes, int32_t outRowBytes) {
  Step<true, true, false>(in, scratch, out, rows, cols, inRowBytes, scratchRowBytes, outRowBytes);
}
void MinConnect8(const uint8_t* in, uint8_t* scratch, uint8_t* out, int32_t rows, int32_t cols, int32_t inRowBytes,
                 int32_t scratchRowBytes, int32_t outRowBytes) {
  Step<false, true, false>(in, scratch, out, rows, cols, inRowBytes, scratchRowBytes, outRowBytes);
}
void MaxConnect4VMX2(const uint8_t* in, uint8_t* scratch, uint8_t* out, int32_t rows, int32_t cols, int32_t inRowBytes,
                     int32_t scratchRowBytes, int32_t outRowBytes) {
  Step<true, false, true>(in, scratch, out, rows, cols, inRowBytes, scratchRowBytes, outRowBytes);
}
void MinConnect4VMX2(const uint8_t* in, uint8_t* scratch, uint8_t* out, int32_t rows, int32_t cols, int32_t inRowBytes,
                     int32_t scratchRowBytes, int32_t outRowBytes) {
  Step<false, false, true>(in, scratch, out, rows, cols, inRowBytes, scratchRowBytes, outRowBytes);
}
void MaxConnect8VMX2(const uint8_t* in, uint8_t* scratch, uint8_t* out, int32_t rows, int32_t cols, int32_t inRowBytes,
                     int32_t scratchRowBytes, int32_t outRowBytes) {
  Step<true, true, true>(in, scratch, out, rows, cols, inRowBytes, scratchRowBytes, outRowBytes);
}
void MinConnect8VMX2(const uint8_t* in, uint8_t* scratch, uint8_t* out, int32_t rows, int32_t cols, int32_t inRowBytes,
                     int32_t scratchRowBytes, int32_t outRowBytes) {
  Step<false, true, true>(in, scratch, out, rows, cols, inRowBytes, scratchRowBytes, outRowBytes);
}

namespace {

using StepKernel = void(const uint8_t*, uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);

template <bool Wide>
StepKernel* ChooseStep(bool max, bool connect8) {
  if constexpr (Wide) {
    if (max) return connect8 ? MaxConnect8VMX2 : MaxConnect4VMX2;
    return connect8 ? MinConnect8VMX2 : MinConnect4VMX2;
  } else {
    if (max) return connect8 ? MaxConnect8 : MaxConnect4;
    return connect8 ? MinConnect8 : MinConnect4;
  }
}

template <bool Wide>
void MinOrMaxOnce(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int32_t rows, int32_t cols, int32_t srcRowBytes,
                  int32_t dstRowBytes, uint8_t connect8) {
  int32_t smaller = srcRowBytes < dstRowBytes ? srcRowBytes : dstRowBytes;
  ChooseStep<Wide>(gFilterParameter1 != 0, connect8 != 0)(src - srcRowBytes, alignUp16(scratch), dst, rows, cols,
                                                          srcRowBytes, (smaller + 15) & ~15, dstRowBytes);
}

// Row function of one step, for the pipelined filter.
using RowKernel = void(InputRows, uint8_t*, int32_t, int32_t);
template <bool Wide>
RowKernel* ChooseRow(bool max, bool connect8) {
  if (max) return connect8 ? StepRow<true, true, Wide> : StepRow<true, false, Wide>;
  return connect8 ? StepRow<false, true, Wide> : StepRow<false, false, Wide>;
}

// R >= 2: the R steps run as a wavefront over rows, so that every
// intermediate row is consumed while it is still in the cache. Step k
// produces rows + 2(R - k) rows of cols + 2(R - k) columns; its rows go round
// a ring of three rows in work buffer W0 (odd k) or W1 (even k) at stride S,
// so the host's buffers hold the shrinking planes a few rows at a time, all
// inside the rows + 2(R - 1) rows at stride S the host provides.
template <bool Wide>
void MinOrMaxPipeline(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                      int32_t dstRowBytes, int32_t radius, bool max, bool alternate) {
  const intptr_t stride = srcRowBytes > dstRowBytes ? srcRowBytes : dstRowBytes;
  uint8_t* work[2] = {gFilterWorkBuffer[0], gFilterWorkBuffer[1]};
  // Row m of intermediate plane k (1 to R - 1), at its column 0.
  auto planeRow = [&](int32_t k, int32_t m) {
    return work[(k - 1) & 1] + (3 * static_cast<intptr_t>((k - 1) >> 1) + m % 3) * stride;
  };
  RowKernel* step[2] = {ChooseRow<Wide>(max, false), ChooseRow<Wide>(max, true)};
  auto connect8Of = [&](int32_t k) { return !alternate || (max ? (k & 1) != 0 : (k & 1) == 0); };
  // The input of step 1: source row -R at column -(R - 1) is its row 0, column 0.
  const uint8_t* first = src - static_cast<intptr_t>(radius) * srcRowBytes - (radius - 1);
  const int32_t last = rows - 1 + 2 * (radius - 1);
  for (int32_t t = 0; t <= last; ++t) {
    for (int32_t k = 1; k <= radius; ++k) {
      int32_t m = t - 2 * (k - 1);  // the row of step k's output this round
      int32_t planeRows = rows + 2 * (radius - k);
      if (m < 0) break;
      if (m >= planeRows) continue;
      InputRows in;
      if (k == 1) {
        const uint8_t* above = first + static_cast<intptr_t>(m) * srcRowBytes;
        in = {above, above + srcRowBytes, above + 2 * static_cast<intptr_t>(srcRowBytes)};
      } else {
        in = {planeRow(k - 1, m) + 1, planeRow(k - 1, m + 1) + 1, planeRow(k - 1, m + 2) + 1};
      }
      uint8_t* out = k == radius ? dst + static_cast<intptr_t>(m) * dstRowBytes : planeRow(k, m);
      step[connect8Of(k)](in, out, cols + 2 * (radius - k), 0);
    }
  }
}

// Without alternation the R steps are all 8-connected, and together they take
// the extreme of the (2R + 1)^2 square: a vertical extreme of 2R + 1 rows into
// a scratch row, then a horizontal extreme of 2R + 1 of its bytes, formed
// from two overlapping runs of a power of two. Same bytes, one pass. Rows go
// in pairs, whose vertical extremes share 2R of their rows. This form, with
// its scratch rows, serves the radii and narrow rows the register pass below
// does not take.
// In place, left to right: temp[x] becomes the extreme of temp[x] and
// temp[x + span] for x + span < valid (each vector reads only bytes not yet
// rewritten), so runs of `span` become runs of 2 span.
template <bool Max>
VEXEL_INLINE void WidenRun(uint8_t* temp, int32_t valid, int32_t span) {
  int32_t x = 0;
  for (; x + kVectorBytes + span <= valid; x += kVectorBytes)
    store(temp + x, extreme<Max>(load<VecU8>(temp + x), load<VecU8>(temp + x + span)));
  for (; x + span < valid; ++x) temp[x] = extreme<Max>(temp[x], temp[x + span]);
}

// out[x] = the extreme of temp[x .. x + side - 1]: runs of 2, 4, ... up to the
// largest power of two `run` within `side` are built in place, then two
// overlapping runs cover the side.
template <bool Max>
void HorizontalRun(uint8_t* temp, uint8_t* out, int32_t cols, int32_t side, int32_t run) {
  int32_t valid = cols + side - 1;  // entries holding runs of the current length
  for (int32_t span = 1; span < run; span *= 2) {
    WidenRun<Max>(temp, valid, span);
    valid -= span;
  }
  const int32_t second = side - run;
  walkOverlappingRow<kVectorBytes, kVectorBytes>(
      out, cols,
      [&](int32_t begin, int32_t end) {
        for (int32_t x = begin; x < end; ++x) out[x] = extreme<Max>(temp[x], temp[x + second]);
      },
      [&](int32_t k) { store(out + k, extreme<Max>(load<VecU8>(temp + k), load<VecU8>(temp + k + second))); });
}

template <bool Max>
void SquareFilter(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                  int32_t dstRowBytes, int32_t radius, uint8_t* temp0, uint8_t* temp1) {
  const int32_t side = 2 * radius + 1;
  int32_t run = 1;
  while (run * 2 <= side) run *= 2;
  const int32_t width = cols + 2 * radius;
  const intptr_t s = srcRowBytes;
  for (int32_t y = 0; y < rows; y += 2) {
    const bool pair = y + 1 < rows;
    // Rows y - R + 1 .. y + R are common to outputs y and y + 1.
    const uint8_t* top = src + static_cast<intptr_t>(y - radius) * s - radius;
    int32_t t = 0;
    for (; t + kVectorBytes <= width; t += kVectorBytes) {
      const uint8_t* p = top + t;
      VecU8 common = load<VecU8>(p + s);
      for (int32_t i = 2; i < side; ++i) common = extreme<Max>(common, load<VecU8>(p + i * s));
      store(temp0 + t, extreme<Max>(common, load<VecU8>(p)));
      if (pair) store(temp1 + t, extreme<Max>(common, load<VecU8>(p + side * s)));
    }
    for (; t < width; ++t) {
      uint8_t common = top[s + t];
      for (int32_t i = 2; i < side; ++i) common = extreme<Max>(common, top[i * s + t]);
      temp0[t] = extreme<Max>(common, top[t]);
      if (pair) temp1[t] = extreme<Max>(common, top[side * s + t]);
    }
    HorizontalRun<Max>(temp0, dst + static_cast<intptr_t>(y) * dstRowBytes, cols, side, run);
    if (pair) HorizontalRun<Max>(temp1, dst + static_cast<intptr_t>(y + 1) * dstRowBytes, cols, side, run);
  }
}

// The fast square pass, for 2R <= 16 and rows of at least 2 vectors less 2R
// bytes: one pass over the source, each output stored once. Vertical
// extremes of a pair of output rows stay in registers (the two share 2R of
// their 2R + 2 rows); the horizontal extreme shifts bytes within 16-byte
// groups, each group continued by the next one (nextGroups), so no vertical
// extreme goes through memory.
//
// The extreme of the 2R + 1 bytes from each byte of `lo`; `next` is
// nextGroups(lo, hi) where hi continues lo, and only the first 2R bytes of
// hi matter. Small sides take every shift; larger ones build runs of 2, 4,
// ... in place (a run in a group needs only the first bytes of the next
// group's run, which stay exact for runs of up to 16) and cover the side with
// two overlapping runs.
template <bool Max, int Span, int Run, int Side>
VEXEL_INLINE VecU8 RunsFrom(VecU8 lo, VecU8 next) {
  if constexpr (Span == Run) {
    return extreme<Max>(lo, alignGroups<Side - Run>(lo, next));
  } else {
    VecU8 wider = extreme<Max>(lo, alignGroups<Span>(lo, next));
    VecU8 widerNext = extreme<Max>(next, alignGroups<Span>(next, next));
    return RunsFrom<Max, 2 * Span, Run, Side>(wider, widerNext);
  }
}
template <bool Max, int Shift, int Side>
VEXEL_INLINE VecU8 EveryShift(VecU8 lo, VecU8 next) {
  if constexpr (Shift == Side - 1)
    return alignGroups<Shift>(lo, next);
  else
    return extreme<Max>(alignGroups<Shift>(lo, next), EveryShift<Max, Shift + 1, Side>(lo, next));
}
template <bool Max, int R>
VEXEL_INLINE VecU8 SideExtreme(VecU8 lo, VecU8 hi) {
  constexpr int side = 2 * R + 1;
  constexpr int run = side >= 16 ? 16 : side >= 8 ? 8 : side >= 4 ? 4 : 2;
  const VecU8 next = nextGroups(lo, hi);
  if constexpr (R <= 2)
    return extreme<Max>(lo, EveryShift<Max, 1, side>(lo, next));
  else
    return RunsFrom<Max, 1, run, side>(lo, next);
}

// Output rows y (and y + 1 when Pair); `top` addresses source row y - R at
// column -R, the start of the enlarged row.
template <bool Max, int R, bool Pair>
VEXEL_INLINE void SquareRowPair(const uint8_t* top, intptr_t s, uint8_t* out0, uint8_t* out1, int32_t cols) {
  constexpr int32_t side = 2 * R + 1;
  // Vertical extremes at enlarged columns t to t + kVectorBytes - 1.
  auto vertical = [&](int32_t t, VecU8& a, VecU8& b) {
    const uint8_t* p = top + t;
    VecU8 common = load<VecU8>(p + s);
    for (int32_t i = 2; i < side; ++i) common = extreme<Max>(common, load<VecU8>(p + i * s));
    a = extreme<Max>(common, load<VecU8>(p));
    if constexpr (Pair) b = extreme<Max>(common, load<VecU8>(p + side * s));
  };
  auto emit = [&](int32_t x, VecU8 a0, VecU8 b0, VecU8 a1, VecU8 b1) {
    store(out0 + x, SideExtreme<Max, R>(a0, a1));
    if constexpr (Pair) store(out1 + x, SideExtreme<Max, R>(b0, b1));
  };
  constexpr int32_t w = kVectorBytes;
  const int32_t enlarged = cols + 2 * R;
  VecU8 a0, b0, a1, b1;
  vertical(0, a0, b0);
  int32_t x = 0;
  // While the next vector's vertical extremes lie inside the enlarged row.
  for (; x + 2 * w <= enlarged; x += w) {
    vertical(x + w, a1, b1);
    emit(x, a0, b0, a1, b1);
    a0 = a1;
    b0 = b1;
  }
  if (x >= cols) return;
  // The last vector whose successor is inside, then the row's last vector,
  // whose successor's first 2R bytes are the last 2R bytes of the enlarged
  // row, moved to the front. Both overlap outputs already stored (same bytes).
  if (x < cols - w) {
    vertical(enlarged - 2 * w, a0, b0);
    vertical(enlarged - w, a1, b1);
    emit(enlarged - 2 * w, a0, b0, a1, b1);
  }
  vertical(cols - w, a0, b0);
  vertical(enlarged - w, a1, b1);
  a1 = alignGroups<16 - 2 * R>(nextGroups(a1, a1), a1);
  b1 = alignGroups<16 - 2 * R>(nextGroups(b1, b1), b1);
  emit(cols - w, a0, b0, a1, b1);
}

template <bool Max, int R>
void FastSquareFilter(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                      int32_t dstRowBytes) {
  const intptr_t s = srcRowBytes;
  int32_t y = 0;
  for (; y + 1 < rows; y += 2) {
    uint8_t* out = dst + static_cast<intptr_t>(y) * dstRowBytes;
    SquareRowPair<Max, R, true>(src + (y - R) * s - R, s, out, out + dstRowBytes, cols);
  }
  if (y < rows)
    SquareRowPair<Max, R, false>(src + (y - R) * s - R, s, dst + static_cast<intptr_t>(y) * dstRowBytes, nullptr, cols);
}

// The fast pass for this radius, or null where it does not apply.
using SquareKernel = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
template <bool Max>
SquareKernel* ChooseFastSquare(int32_t radius, int32_t cols) {
  if (radius > 8 || cols < 2 * kVectorBytes - 2 * radius) return nullptr;
  switch (radius) {
    case 1:
      return FastSquareFilter<Max, 1>;
    case 2:
      return FastSquareFilter<Max, 2>;
    case 3:
      return FastSquareFilter<Max, 3>;
    case 4:
      return FastSquareFilter<Max, 4>;
    case 5:
      return FastSquareFilter<Max, 5>;
    case 6:
      return FastSquareFilter<Max, 6>;
    case 7:
      return FastSquareFilter<Max, 7>;
    default:
      return FastSquareFilter<Max, 8>;
  }
}

template <bool Wide>
void MinOrMaxRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                  int32_t dstRowBytes) {
  const int32_t radius = static_cast<int32_t>(gFilterParameter3);
  if (radius <= 0) {
    SuiteRoutine<MoveRectFn>(theGlobalData.memoSuite, 1)(src, dst, rows, cols, srcRowBytes, dstRowBytes);
    return;
  }
  if (rows <= 0 || cols <= 0) return;
  const bool max = gFilterParameter1 != 0;
  const bool alternate = gFilterParameter2 != 0;
  if (!alternate) {
    if (SquareKernel* fast = max ? ChooseFastSquare<true>(radius, cols) : ChooseFastSquare<false>(radius, cols)) {
      fast(src, dst, rows, cols, srcRowBytes, dstRowBytes);
      return;
    }
    // Two scratch rows of cols + 2R bytes. R = 1: the first two of the three
    // scratch rows work buffer 0 holds for a single step (from its first
    // 16-byte boundary, at the smaller stride rounded up to 16). R >= 2: the
    // first row of each work buffer, which the host makes at least that long
    // (its stride is the larger of the two, and the source's spans cols + 2R).
    const int32_t smaller = srcRowBytes < dstRowBytes ? srcRowBytes : dstRowBytes;
    uint8_t* temp0 = radius == 1 ? alignUp16(gFilterWorkBuffer[0]) : gFilterWorkBuffer[0];
    uint8_t* temp1 = radius == 1 ? temp0 + ((smaller + 15) & ~15) : gFilterWorkBuffer[1];
    if (max)
      SquareFilter<true>(src, dst, rows, cols, srcRowBytes, dstRowBytes, radius, temp0, temp1);
    else
      SquareFilter<false>(src, dst, rows, cols, srcRowBytes, dstRowBytes, radius, temp0, temp1);
    return;
  }
  if (radius == 1) {
    bool connect8 = max;
    MinOrMaxOnce<Wide>(src, dst, gFilterWorkBuffer[0], rows, cols, srcRowBytes, dstRowBytes, connect8);
    return;
  }
  MinOrMaxPipeline<Wide>(src, dst, rows, cols, srcRowBytes, dstRowBytes, radius, max, alternate);
}

}  // namespace

void NewMinOrMaxOnce(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int32_t rows, int32_t cols,
                     int32_t srcRowBytes, int32_t dstRowBytes, uint8_t connect8) {
  MinOrMaxOnce<false>(src, dst, scratch, rows, cols, srcRowBytes, dstRowBytes, connect8);
}
void NewMinOrMaxOnce2(const uint8_t* src, uint8_t* dst, uint8_t* scratch, int32_t rows, int32_t cols,
                      int32_t srcRowBytes, int32_t dstRowBytes, uint8_t connect8) {
  MinOrMaxOnce<true>(src, dst, scratch, rows, cols, srcRowBytes, dstRowBytes, connect8);
}
void NewMinOrMaxRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                     int32_t dstRowBytes) {
  MinOrMaxRect<false>(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}
void NewMinOrMaxRect2(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                      int32_t dstRowBytes) {
  MinOrMaxRect<true>(src, dst, rows, cols, srcRowBytes, dstRowBytes);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewMinOrMaxOnce), VEXEL_ROUTINE(NewMinOrMaxOnce2), VEXEL_ROUTINE(NewMinOrMaxRect),
                        VEXEL_ROUTINE(NewMinOrMaxRect2))

}  // namespace vexel::VEXEL_NS
