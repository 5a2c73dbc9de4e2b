// Row skew: each source row resampled onto its own span of the output row,
// with the row's edge values outside the source's reach.
#include "frame/globals.h"
#include "kernels/resample/resample.h"
#include "kernels/resample/weights.h"

namespace vexel::VEXEL_NS {

namespace {

using SetBytesFn = void(uint8_t*, int32_t, uint8_t);

constexpr int32_t kPhases = 128;
constexpr int32_t kLanes32 = kLanes<VecI32>;

// Double to 64-bit fixed point, truncating; saturated where it does not fit
// (a span far shorter than a pixel), so the conversion is always defined.
VEXEL_INLINE int64_t toFixed(double x) {
  if (!(x == x)) return 0;
  if (x >= 9223372036854775807.0) return INT64_MAX;
  if (x <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(x);
}

struct Span {
  int64_t x0, step;
  bool nearest;
  int32_t srcCols;
  VEXEL_INLINE int64_t at(int32_t j) const {
    return static_cast<int64_t>(static_cast<uint64_t>(x0) + static_cast<uint64_t>(j) * static_cast<uint64_t>(step));
  }
  VEXEL_INLINE int64_t column(int64_t x) const {
    return nearest ? static_cast<int64_t>(static_cast<uint64_t>(x) + 0x80000000u) >> 32 : x >> 32;
  }
  // -1 left edge, 1 right edge, 0 sampled.
  VEXEL_INLINE int kind(int32_t j) const {
    int64_t c = column(at(j));
    return c < -2 ? -1 : (c > srcCols + 2 ? 1 : 0);
  }
};

VEXEL_INLINE int32_t Phase(int64_t x) { return static_cast<int32_t>((static_cast<uint64_t>(x) >> 25) & 127); }

// Pixels [begin, end) of a sampled run with a filter of Chunks 4-tap chunks,
// kVectorBytes pixels per step through the gathered dot products.
template <int Chunks>
void sampledRun(const uint8_t* row, uint8_t* out, const Span& span, int32_t begin, int32_t end, int32_t w,
                const int16_t* table, const int32_t* sets, bool monotonic) {
  constexpr int32_t group = 4 * kLanes32;
  constexpr int32_t groupsPerVector = kVectorBytes / 16;
  constexpr int32_t setBytes = Chunks * 2 * 4;
  const bool twoTaps = w == 2;
  const int32_t h = ResampleTapOffset(w);
  // Position of pixel j + k as X_j + k * S, carried in 32-bit halves.
  alignas(64) int32_t laneHigh[group];
  alignas(64) uint32_t laneLow[group];
  for (int32_t k = 0; k < group; ++k) {
    uint64_t offset = static_cast<uint64_t>(k) * static_cast<uint64_t>(span.step);
    laneHigh[k] = static_cast<int32_t>(offset >> 32);
    laneLow[k] = static_cast<uint32_t>(offset);
  }
  // The lowest and highest tap of the run: every byte between them is a
  // byte of the row, so windows of taps may be loaded from there.
  int32_t lowTap = 0, highTap = -1;
  if (monotonic && end > begin) {
    int32_t a = static_cast<int32_t>(span.at(begin) >> 32), b = static_cast<int32_t>(span.at(end - 1) >> 32);
    lowTap = (a < b ? a : b) + h;
    highTap = (a < b ? b : a) + h + w - 1;
  }
  const bool windows = highTap - lowTap >= 15;
  // Byte indices that spread lane 0 (or lane 3) of each group over the group.
  const uint32_t firstLane = span.step >= 0 ? 0x03020100u : 0x0F0E0D0Cu;
  const VecU8 lowLane = bitCast<VecU8>(splat<VecU32>(firstLane));
  const VecU8 highLane = bitCast<VecU8>(splat<VecU32>(firstLane ^ 0x0C0C0C0Cu));
  int32_t j = begin;
  for (; j + group <= end; j += group) {
    const uint64_t x = static_cast<uint64_t>(span.at(j));
    const VecU32 baseLow = splat<VecU32>(static_cast<uint32_t>(x));
    const VecI32 baseHigh = splat<VecI32>(static_cast<int32_t>(x >> 32) + h);
    VecI32 acc[4];
    for (int q = 0; q < 4; ++q) {
      VecU32 addLow = load<VecU32>(laneLow + q * kLanes32);
      VecU32 fraction = baseLow + addLow;
      VecI32 carry = bitCast<VecI32>(lessMask(fraction, addLow));
      VecI32 p = baseHigh + load<VecI32>(laneHigh + q * kLanes32) - carry;
      VecU32 phase = fraction >> 25;
      // One phase for the whole vector (a skew at whole-pixel steps): the
      // weights are splatted instead of gathered.
      VecI32 even[Chunks], odd[Chunks];
      alignas(64) uint32_t phases[kLanes32];
      store(phases, phase);
      if (allTrue(equalMask(phase, splat<VecU32>(phases[0])))) {
        for (int32_t c = 0; c < Chunks; ++c) {
          even[c] = splat<VecI32>(sets[(static_cast<int32_t>(phases[0]) * Chunks + c) * 2]);
          odd[c] = splat<VecI32>(sets[(static_cast<int32_t>(phases[0]) * Chunks + c) * 2 + 1]);
        }
      } else {
        VecI32 s = bitCast<VecI32>(phase) * splat<VecI32>(setBytes);
        for (int32_t c = 0; c < Chunks; ++c) {
          even[c] = bitCast<VecI32>(gatherU32(sets, s + splat<VecI32>(8 * c)));
          odd[c] = bitCast<VecI32>(gatherU32(sets, s + splat<VecI32>(8 * c + 4)));
        }
      }
      // Taps of the four pixels of a 16-byte group within 16 bytes: one
      // window, shuffled; otherwise gathered. Positions are monotonic, so
      // a group's lowest and highest first taps are its end lanes.
      VecI32 low = bitCast<VecI32>(shuffleBytes(bitCast<VecU8>(p), lowLane));
      VecI32 high = bitCast<VecI32>(shuffleBytes(bitCast<VecU8>(p), highLane));
      VecI32 base = minimum(low, splat<VecI32>(highTap - 15));
      bool windowed = windows && !anyTrue(greaterMask(high - base, splat<VecI32>(16 - w)));
      alignas(64) int32_t bases[kLanes32];
      store(bases, base);
      int32_t groupBase[groupsPerVector];
      for (int32_t g = 0; g < groupsPerVector; ++g) groupBase[g] = bases[4 * g];
      VecI32 sum = splat<VecI32>(8192);
      if (windowed) {
        VecU8 window = loadGroups(row, groupBase);
        VecU32 spread = bitCast<VecU32>(p - base) * splat<VecU32>(0x01010101u);
        for (int32_t c = 0; c < Chunks; ++c) {
          uint32_t start = static_cast<uint32_t>(ByteChunkStart(w, c)) * 0x01010101u + 0x03020100u;
          if (twoTaps) start |= 0x80800000u;
          VecU8 bytes = shuffleBytes(window, bitCast<VecU8>(spread + splat<VecU32>(start)));
          sum = sum + ByteChunkSum(bitCast<VecU32>(bytes), even[c], odd[c]);
        }
      } else {
        for (int32_t c = 0; c < Chunks; ++c) {
          VecI32 offsets = p + splat<VecI32>(ByteChunkStart(w, c));
          sum = sum + (twoTaps ? ByteChunkSum<true>(row, offsets, even[c], odd[c])
                               : ByteChunkSum<false>(row, offsets, even[c], odd[c]));
        }
      }
      acc[q] = sum >> 14;
    }
    store(out + j, narrowSaturateU8(acc[0], acc[1], acc[2], acc[3]));
  }
  for (; j < end; ++j) {
    int64_t x = span.at(j);
    out[j] = ResampleOne(row + (x >> 32) + h, 1, table + Phase(x) * w, w, 255);
  }
}

void scalarRun(const uint8_t* row, uint8_t* out, const Span& span, int32_t begin, int32_t end, int32_t w,
               const int16_t* table) {
  for (int32_t j = begin; j < end; ++j) {
    int64_t x = span.at(j);
    if (span.nearest)
      out[j] = row[span.column(x)];
    else
      out[j] = ResampleOne(row + (x >> 32) - (w + 1) / 2 + 1, 1, table + Phase(x) * w, w, 255);
  }
}

template <int Chunks>
void skewRows(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t srcCols, int32_t dstCols, const int32_t* starts,
              const int32_t* lengths, int32_t srcRowBytes, int32_t dstRowBytes, bool nearest, int32_t w,
              const int16_t* table) {
  auto* fill = SuiteRoutine<SetBytesFn>(theGlobalData.memoSuite, kVexelMemorySlotSetBytes);
  // The 128 sets the phases can select, laid out for the gathers.
  alignas(64) int32_t sets[Chunks > 0 ? kPhases * Chunks * 2 : 1];
  if constexpr (Chunks > 0)
    for (int32_t p = 0; p < kPhases; ++p)
      for (int32_t c = 0; c < Chunks; ++c)
        ByteChunkWeights(table + p * w, w, c, sets + (p * Chunks + c) * 2, sets + (p * Chunks + c) * 2 + 1);
  for (int32_t i = 0; i < rows; ++i) {
    const uint8_t* row = src + static_cast<intptr_t>(i) * srcRowBytes;
    uint8_t* out = dst + static_cast<intptr_t>(i) * dstRowBytes;
    const uint8_t left = row[-3], right = row[srcCols + 2];
    if (lengths[i] == 0) {
      fill(out, dstCols, left);
      continue;
    }
    double q = static_cast<double>(srcCols) * 4294967296.0 / static_cast<double>(lengths[i]);
    Span span{toFixed(-q * static_cast<double>(starts[i])), toFixed(q * 256.0), nearest, srcCols};
    // Runs of one kind: edge runs are filled, sampled runs computed. When
    // no position wraps, kinds change at most twice, monotonically, and
    // each run's end is found by bisection.
    __int128 last = static_cast<__int128>(span.x0) + static_cast<__int128>(dstCols - 1) * span.step;
    const bool monotonic = last >= INT64_MIN + (int64_t(1) << 32) && last <= INT64_MAX - (int64_t(1) << 32);
    for (int32_t j = 0; j < dstCols;) {
      int kind = span.kind(j);
      int32_t end = j + 1;
      if (monotonic) {
        int32_t high = dstCols;  // kind(end - 1) == kind; kind(high) != kind or high == dstCols
        while (end < high) {
          int32_t mid = end + (high - end) / 2;
          if (span.kind(mid) == kind)
            end = mid + 1;
          else
            high = mid;
        }
      } else {
        while (end < dstCols && span.kind(end) == kind) ++end;
      }
      if (kind != 0)
        fill(out + j, end - j, kind < 0 ? left : right);
      else if constexpr (Chunks > 0)
        sampledRun<Chunks>(row, out, span, j, end, w, table, sets, monotonic);
      else
        scalarRun(row, out, span, j, end, w, table);
      j = end;
    }
  }
}

}  // namespace

void NewSkewRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t srcCols, int32_t dstCols,
                 const int32_t* starts, const int32_t* lengths, int32_t srcRowBytes, int32_t dstRowBytes,
                 uint8_t nearest) {
  if (rows <= 0 || dstCols <= 0) return;
  const int32_t w = gResWidth;
  const int16_t* table = gResWeights;
  const bool sampleNearest = nearest != 0 || w == 0 || w == 1;
  const int chunks = !sampleNearest && w >= 2 && w <= 20 && (w & 1) == 0 ? ByteChunks(w) : 0;
#define VEXEL_SKEW(n)                                                                                                 \
  case n:                                                                                                             \
    return skewRows<n>(src, dst, rows, srcCols, dstCols, starts, lengths, srcRowBytes, dstRowBytes, sampleNearest, w, \
                       table);
  switch (chunks) { VEXEL_SKEW(0) VEXEL_SKEW(1) VEXEL_SKEW(2) VEXEL_SKEW(3) VEXEL_SKEW(4) VEXEL_SKEW(5) }
#undef VEXEL_SKEW
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewSkewRect))

}  // namespace vexel::VEXEL_NS
