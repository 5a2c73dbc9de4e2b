// Weighted polyphase resampling of 8-bit and 16-bit planes along rows and
// columns, dispatched by the width of the weight sets NewSetResample recorded.
#include "kernels/resample/resample.h"

#include "frame/globals.h"
#include "kernels/common/row_walker.h"
#include "kernels/resample/weights.h"

namespace vexel::VEXEL_NS {

namespace {

using BlockMoveFn = void(const void*, void*, int32_t);

// The horizontal kernels prepare the weights of a chunk of outputs once and
// use them for a band of rows, since every row has the same positions and
// phases. Weights are read from the host's table for every phase byte.
constexpr int32_t kColumnChunk = 256;
// A band's rows pass through one column chunk after another, so the weights and shuffles prepared
// for a chunk serve up to 64 rows before they are built again for the next band.
constexpr int32_t kRowBand = 64;
constexpr int32_t kLanes32 = kLanes<VecI32>;

// 8-bit rows; Chunks 4-tap chunks per set (widths 4*Chunks - 2 and 4*Chunks).
// Where the taps of the four outputs of a 16-byte group span at most 16
// bytes, the group loads that window once and shuffles each output's taps
// out of it; otherwise the taps are gathered. Windows stay between the
// lowest and the highest tap of the call, which are bytes of every row.
template <int Chunks>
void resampleHBytes(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t outCols, const int32_t* positions,
                    const uint8_t* phases, int32_t srcRowBytes, int32_t dstRowBytes, int32_t w, const int16_t* table) {
  constexpr int32_t groupsPerVector = kVectorBytes / 16;
  constexpr int32_t subVectors = kColumnChunk / kLanes32;
  // Four vectors of 32-bit sums narrow to one vector of bytes, so a group is 16 outputs with four
  // lanes and 32 with eight.
  constexpr int32_t group = 4 * kLanes32;
  alignas(64) int32_t weights[kColumnChunk * Chunks * 2];
  alignas(64) uint8_t indices[subVectors * Chunks * kVectorBytes];
  int32_t windowBase[subVectors * groupsPerVector];
  bool windowed[subVectors];
  // Output j reads the w bytes that start at positions[j] + h.
  const int32_t h = ResampleTapOffset(w);
  const bool twoTaps = w == 2;
  // Positions are not taken to be sorted, so the whole list is searched. Reading positions[0]
  // relies on outCols > 0, which NewResampleH checks first.
  int32_t minTap = positions[0] + h, maxTap = minTap;
  for (int32_t i = 1; i < outCols; ++i) {
    minTap = positions[i] + h < minTap ? positions[i] + h : minTap;
    maxTap = positions[i] + h > maxTap ? positions[i] + h : maxTap;
  }
  // Moves from the highest first tap to the highest last tap: positions 5 to 20 with h = -1 and w
  // = 4 give minTap 4 and maxTap 22.
  maxTap += w - 1;
  for (int32_t y0 = 0; y0 < rows; y0 += kRowBand) {
    int32_t band = rows - y0 < kRowBand ? rows - y0 : kRowBand;
    for (int32_t j0 = 0; j0 < outCols; j0 += kColumnChunk) {
      int32_t count = outCols - j0 < kColumnChunk ? outCols - j0 : kColumnChunk;
      // Outputs beyond the last whole group are computed singly at the end of each row: a count of
      // 100 with groups of 32 gives full = 96 and four single outputs.
      int32_t full = count / group * group;
      const int32_t* at = positions + j0;
      // weights[((j / lanes) * Chunks + c) * 2 + pair][j % lanes]
      for (int32_t j = 0; j < full; ++j) {
        const int16_t* set = table + phases[j0 + j] * w;
        // Weights are stored by vector, then chunk, then even or odd half, so that a plain load
        // yields one weight pair per lane. With four lanes and two chunks, j = 5 starts at 1 * 2 *
        // 2 * 4 + 1 = 17, and its chunk 1 is at 25 and 29.
        int32_t* base = weights + (j / kLanes32) * Chunks * 2 * kLanes32 + j % kLanes32;
        for (int32_t c = 0; c < Chunks; ++c)
          ByteChunkWeights(set, w, c, base + (2 * c) * kLanes32, base + (2 * c + 1) * kLanes32);
      }
      for (int32_t v = 0; v < full / kLanes32; ++v) {
        // A window needs 16 bytes between the outermost taps of the call; with fewer, a load could
        // leave the row, so every vector gathers.
        windowed[v] = maxTap - minTap >= 15;
        for (int32_t g = 0; g < groupsPerVector && windowed[v]; ++g) {
          const int32_t* p = at + v * kLanes32 + 4 * g;
          int32_t lo = p[0], hi = p[0];
          for (int32_t m = 1; m < 4; ++m) lo = p[m] < lo ? p[m] : lo, hi = p[m] > hi ? p[m] : hi;
          lo += h;
          hi += h + w - 1;
          // One group that is too wide sends its whole vector to the gathers. With h = -1 and w =
          // 4, positions 10, 14, 18 and 22 reach from 9 to 24 and just fit; 23 as the last one
          // would not.
          if (hi - lo > 15) {
            windowed[v] = false;
            break;
          }
          // Near the right end the window slides back to finish on maxTap: lo = 30 with maxTap =
          // 40 loads bytes 25 to 40. The span check above keeps it from sliding below minTap, and
          // the group's taps still lie inside, as none is beyond maxTap.
          int32_t base = lo < maxTap - 15 ? lo : maxTap - 15;
          windowBase[v * groupsPerVector + g] = base;
          for (int32_t c = 0; c < Chunks; ++c) {
            uint8_t* index = indices + (v * Chunks + c) * kVectorBytes + 16 * g;
            for (int32_t m = 0; m < 4; ++m)
              for (int32_t k = 0; k < 4; ++k) {
                // Indices count from the window's start: a first tap at 30 with base = 25 and t =
                // 2 gives 7. With w = 2 the chunk's last two bytes have no tap, and the index 0x80
                // makes the shuffle put zero there.
                int32_t t = ByteChunkStart(w, c) + k;
                index[4 * m + k] = t < w ? static_cast<uint8_t>(p[m] + h + t - base) : 0x80;
              }
          }
        }
      }
      for (int32_t y = y0; y < y0 + band; ++y) {
        const uint8_t* row = src + static_cast<intptr_t>(y) * srcRowBytes;
        uint8_t* out = dst + static_cast<intptr_t>(y) * dstRowBytes + j0;
        for (int32_t j = 0; j < full; j += group) {
          VecI32 acc[4];
          for (int q = 0; q < 4; ++q) {
            const int32_t v = j / kLanes32 + q;
            const int32_t* wq = weights + v * Chunks * 2 * kLanes32;
            // 8192 is half of 1 << 14, so the shift by 14 below rounds to nearest and does not
            // truncate.
            VecI32 sum = splat<VecI32>(8192);
            if (windowed[v]) {
              VecU8 window = loadGroups(row, windowBase + v * groupsPerVector);
              for (int32_t c = 0; c < Chunks; ++c) {
                VecU8 bytes = shuffleBytes(window, load<VecU8>(indices + (v * Chunks + c) * kVectorBytes));
                sum = sum + ByteChunkSum(bitCast<VecU32>(bytes), load<VecI32>(wq + (2 * c) * kLanes32),
                                         load<VecI32>(wq + (2 * c + 1) * kLanes32));
              }
            } else {
              // The gathered route adds each chunk's start to each lane's own first tap, so the
              // outputs may be any distance apart. It must pair the same taps with the same
              // weights as the windowed route, since neighbouring vectors may take different ones.
              VecI32 p = load<VecI32>(at + v * kLanes32) + splat<VecI32>(h);
              for (int32_t c = 0; c < Chunks; ++c) {
                VecI32 offsets = p + splat<VecI32>(ByteChunkStart(w, c));
                VecI32 even = load<VecI32>(wq + (2 * c) * kLanes32), odd = load<VecI32>(wq + (2 * c + 1) * kLanes32);
                sum = sum + (twoTaps ? ByteChunkSum<true>(row, offsets, even, odd)
                                     : ByteChunkSum<false>(row, offsets, even, odd));
              }
            }
            acc[q] = sum >> 14;
          }
          // Negative weights can carry a sum below 0 or above 255, so the narrowing has to
          // saturate; the single outputs below get the same upper bound as an argument.
          store(out + j, narrowSaturateU8(acc[0], acc[1], acc[2], acc[3]));
        }
        for (int32_t j = full; j < count; ++j)
          out[j] = ResampleOne(row + at[j] + h, 1, table + phases[j0 + j] * w, w, 255);
      }
    }
  }
}

// 16-bit rows (strides in samples); Chunks 2-tap chunks per set, with tap
// windows of 8 samples where a group's taps fit, as the 8-bit rows do.
template <int Chunks>
void resampleHDeepPairs(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t outCols, const int32_t* positions,
                        const uint8_t* phases, intptr_t srcStride, intptr_t dstStride, int32_t w,
                        const int16_t* table) {
  constexpr int32_t groupsPerVector = kVectorBytes / 16;
  constexpr int32_t subVectors = kColumnChunk / kLanes32;
  // Outputs are twice as wide as in the byte rows, so two vectors of sums fill one store.
  constexpr int32_t group = 2 * kLanes32;
  alignas(64) int32_t weights[kColumnChunk * Chunks];
  alignas(64) uint8_t indices[subVectors * Chunks * kVectorBytes];
  int32_t windowBase[subVectors * groupsPerVector];
  bool windowed[subVectors];
  const int32_t h = ResampleTapOffset(w);
  int32_t minTap = positions[0] + h, maxTap = minTap;
  for (int32_t i = 1; i < outCols; ++i) {
    minTap = positions[i] + h < minTap ? positions[i] + h : minTap;
    maxTap = positions[i] + h > maxTap ? positions[i] + h : maxTap;
  }
  maxTap += w - 1;
  for (int32_t y0 = 0; y0 < rows; y0 += kRowBand) {
    int32_t band = rows - y0 < kRowBand ? rows - y0 : kRowBand;
    for (int32_t j0 = 0; j0 < outCols; j0 += kColumnChunk) {
      int32_t count = outCols - j0 < kColumnChunk ? outCols - j0 : kColumnChunk;
      int32_t full = count / group * group;
      const int32_t* at = positions + j0;
      for (int32_t j = 0; j < full; ++j) {
        const int16_t* set = table + phases[j0 + j] * w;
        int32_t* base = weights + (j / kLanes32) * Chunks * kLanes32 + j % kLanes32;
        // Each chunk packs two weights into one lane, the earlier tap in the low half. The cast to
        // uint16_t stops a negative low weight from spreading its sign into the high half: (-1, 2)
        // becomes 0x0002FFFF.
        for (int32_t c = 0; c < Chunks; ++c)
          base[c * kLanes32] = static_cast<int32_t>(
              static_cast<uint16_t>(set[2 * c]) | (static_cast<uint32_t>(static_cast<uint16_t>(set[2 * c + 1])) << 16));
      }
      for (int32_t v = 0; v < full / kLanes32; ++v) {
        // Eight 16-bit samples fill a window, so its first and last are 7 apart.
        windowed[v] = maxTap - minTap >= 7;
        for (int32_t g = 0; g < groupsPerVector && windowed[v]; ++g) {
          const int32_t* p = at + v * kLanes32 + 4 * g;
          int32_t lo = p[0], hi = p[0];
          for (int32_t m = 1; m < 4; ++m) lo = p[m] < lo ? p[m] : lo, hi = p[m] > hi ? p[m] : hi;
          lo += h;
          hi += h + w - 1;
          if (hi - lo > 7) {
            windowed[v] = false;
            break;
          }
          int32_t base = lo < maxTap - 7 ? lo : maxTap - 7;
          // The base is counted in samples but the load takes bytes: lo = 15 with maxTap = 20
          // gives base 13 and offset 26.
          windowBase[v * groupsPerVector + g] = 2 * base;
          for (int32_t c = 0; c < Chunks; ++c) {
            uint8_t* index = indices + (v * Chunks + c) * kVectorBytes + 16 * g;
            // Four index bytes pick two adjacent samples. A first tap at 14 with base 13 and c = 1
            // gives bytes 6 to 9. No index needs blanking, because this template is entered with w
            // = 2 * Chunks and each chunk therefore has two real taps.
            for (int32_t m = 0; m < 4; ++m)
              for (int32_t k = 0; k < 4; ++k)
                index[4 * m + k] = static_cast<uint8_t>(2 * (p[m] + h + 2 * c - base) + k);
          }
        }
      }
      for (int32_t y = y0; y < y0 + band; ++y) {
        const uint16_t* row = src + y * srcStride;
        uint16_t* out = dst + y * dstStride + j0;
        for (int32_t j = 0; j < full; j += group) {
          VecI32 result[2];
          for (int q = 0; q < 2; ++q) {
            const int32_t v = j / kLanes32 + q;
            const int32_t* wq = weights + v * Chunks * kLanes32;
            // DeepPairSum takes samples as signed 16-bit lanes, where 32768 reads as -32768. Both
            // accumulators must go through every chunk of an output and meet in DeepFinish; acc
            // starts with the rounding half.
            VecI32 acc = splat<VecI32>(8192), fix = zero<VecI32>();
            if (windowed[v]) {
              VecU8 window = loadGroups(row, windowBase + v * groupsPerVector);
              for (int32_t c = 0; c < Chunks; ++c) {
                VecU8 samples = shuffleBytes(window, load<VecU8>(indices + (v * Chunks + c) * kVectorBytes));
                DeepPairSum(bitCast<VecI16>(samples), bitCast<VecI16>(load<VecI32>(wq + c * kLanes32)), acc, fix);
              }
            } else {
              // Doubling turns sample positions into byte offsets. Each 32-bit gather then brings
              // in two samples, which is why chunks are 4 bytes apart.
              VecI32 p = (load<VecI32>(at + v * kLanes32) + splat<VecI32>(h)) << 1;
              for (int32_t c = 0; c < Chunks; ++c) {
                VecI16 samples = bitCast<VecI16>(gatherU32(row, p + splat<VecI32>(4 * c)));
                DeepPairSum(samples, bitCast<VecI16>(load<VecI32>(wq + c * kLanes32)), acc, fix);
              }
            }
            result[q] = DeepFinish(acc, fix);
          }
          store(out + j, narrowSaturateU16(result[0], result[1]));
        }
        for (int32_t j = full; j < count; ++j)
          out[j] = ResampleOne(row + at[j] + h, 1, table + phases[j0 + j] * w, w, 32768);
      }
    }
  }
}

// The sample taken is the one after the position, whatever the phase, so neither phases nor
// weights are needed. copyRows follows the same rule for rows.
template <class Sample>
void resampleHNearest(const Sample* src, Sample* dst, int32_t rows, int32_t outCols, const int32_t* positions,
                      intptr_t srcStride, intptr_t dstStride) {
  for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride)
    for (int32_t i = 0; i < outCols; ++i) dst[i] = src[positions[i] + 1];
}

// Computes one output at a time and so accepts widths that the vector kernels do not cover, odd
// ones included. The caller's top is the upper bound for the sample type: 255 for bytes, 32768 for
// 16-bit planes.
template <class Sample>
void resampleHGeneric(const Sample* src, Sample* dst, int32_t rows, int32_t outCols, const int32_t* positions,
                      const uint8_t* phases, intptr_t srcStride, intptr_t dstStride, int32_t w, const int16_t* table,
                      int32_t top) {
  const int32_t h = ResampleTapOffset(w);
  for (int32_t y = 0; y < rows; ++y, src += srcStride, dst += dstStride)
    for (int32_t i = 0; i < outCols; ++i)
      dst[i] = ResampleOne(src + positions[i] + h, 1, table + phases[i] * w, w, top);
}

// Vertical, 8-bit: source rows k and k + 1 interleaved in 16-bit lanes and
// multiply-summed with the pair (W[k], W[k+1]); an odd last row pairs with
// itself at weight 0. Pairs is the number of row pairs, 0 for any width.
template <int Pairs>
void resampleVBytes(const uint8_t* src, uint8_t* dst, int32_t outRows, int32_t cols, const int32_t* positions,
                    const uint8_t* phases, int32_t srcRowBytes, int32_t dstRowBytes, int32_t w, const int16_t* table) {
  const int32_t h = ResampleTapOffset(w);
  // A fixed Pairs gives the inner loop a constant count. At run time the count rounds up, so w = 5
  // makes three pairs.
  const int32_t pairs = Pairs > 0 ? Pairs : (w + 1) / 2;
  for (int32_t i = 0; i < outRows; ++i, dst += dstRowBytes) {
    // Here a position names a source row and a phase belongs to a whole output row, so one weight
    // set serves all columns.
    const uint8_t* first = src + static_cast<intptr_t>(positions[i] + h) * srcRowBytes;
    const int16_t* set = table + phases[i] * w;
    // The first function handles column ranges one pixel at a time, the second a full vector at x.
    // Both must round and clamp alike, or a seam would show where they meet.
    walkRow<kVectorBytes, kVectorBytes>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) dst[x] = ResampleOne(first + x, srcRowBytes, set, w, 255);
        },
        [&](int32_t x) {
          VecI32 acc[4] = {splat<VecI32>(8192), splat<VecI32>(8192), splat<VecI32>(8192), splat<VecI32>(8192)};
          for (int32_t k = 0; k < pairs; ++k) {
            int32_t t = 2 * k;
            // True just for the last pair of an odd width: w = 5 reaches t = 4 with no tap 5.
            // Reusing row ra avoids reading a row past the filter, and its zero weight adds
            // nothing.
            bool single = t + 1 >= w;
            const uint8_t* ra = first + static_cast<intptr_t>(t) * srcRowBytes + x;
            const uint8_t* rb = single ? ra : ra + srcRowBytes;
            uint32_t pair = static_cast<uint16_t>(set[t]) |
                            (single ? 0u : static_cast<uint32_t>(static_cast<uint16_t>(set[t + 1])) << 16);
            VecI16 weights = bitCast<VecI16>(splat<VecU32>(pair));
            VecU8 a = load<VecU8>(ra), b = load<VecU8>(rb);
            // Bytes are widened first, so that each 32-bit lane can multiply two 16-bit values,
            // one from each row, and add the products.
            VecU16 al = widenLow(a), ah = widenHigh(a), bl = widenLow(b), bh = widenHigh(b);
            acc[0] = acc[0] + mulAddPairs(bitCast<VecI16>(interleaveLow(al, bl)), weights);
            acc[1] = acc[1] + mulAddPairs(bitCast<VecI16>(interleaveHigh(al, bl)), weights);
            acc[2] = acc[2] + mulAddPairs(bitCast<VecI16>(interleaveLow(ah, bh)), weights);
            acc[3] = acc[3] + mulAddPairs(bitCast<VecI16>(interleaveHigh(ah, bh)), weights);
          }
          // The two packs take the sums in the order in which they were split, which puts the
          // columns back in place. Saturating twice keeps the clamp: 300 passes the first pack and
          // becomes 255 in the second, and -5 becomes 0.
          VecI16 low = packSaturateI16(acc[0] >> 14, acc[1] >> 14);
          VecI16 high = packSaturateI16(acc[2] >> 14, acc[3] >> 14);
          store(dst + x, packSaturateU8(low, high));
        });
  }
}

// Vertical, 16-bit (strides in samples), the same pairing.
template <int Pairs>
void resampleVDeepPairs(const uint16_t* src, uint16_t* dst, int32_t outRows, int32_t cols, const int32_t* positions,
                        const uint8_t* phases, intptr_t srcStride, intptr_t dstStride, int32_t w,
                        const int16_t* table) {
  const int32_t h = ResampleTapOffset(w);
  const int32_t pairs = Pairs > 0 ? Pairs : (w + 1) / 2;
  for (int32_t i = 0; i < outRows; ++i, dst += dstStride) {
    const uint16_t* first = src + static_cast<intptr_t>(positions[i] + h) * srcStride;
    const int16_t* set = table + phases[i] * w;
    // Columns and strides count samples here, so x, begin and end index dst directly.
    walkRow<kVectorBytes, kVectorBytes, 2>(
        dst, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) dst[x] = ResampleOne(first + x, srcStride, set, w, 32768);
        },
        [&](int32_t x) {
          VecI32 accLow = splat<VecI32>(8192), accHigh = accLow, fixLow = zero<VecI32>(), fixHigh = fixLow;
          for (int32_t k = 0; k < pairs; ++k) {
            int32_t t = 2 * k;
            // As in the byte version, an odd width ends on a pair made of one row and a zero
            // weight.
            bool single = t + 1 >= w;
            const uint16_t* ra = first + static_cast<intptr_t>(t) * srcStride + x;
            const uint16_t* rb = single ? ra : ra + srcStride;
            uint32_t pair = static_cast<uint16_t>(set[t]) |
                            (single ? 0u : static_cast<uint32_t>(static_cast<uint16_t>(set[t + 1])) << 16);
            VecI16 weights = bitCast<VecI16>(splat<VecU32>(pair));
            VecI16 a = load<VecI16>(ra), b = load<VecI16>(rb);
            DeepPairSum(interleaveLow(a, b), weights, accLow, fixLow);
            DeepPairSum(interleaveHigh(a, b), weights, accHigh, fixHigh);
          }
          // The low and high halves of the interleave were summed apart; packing them in that
          // order restores the column order.
          store(dst + x, packSaturateU16(DeepFinish(accLow, fixLow), DeepFinish(accHigh, fixHigh)));
        });
  }
}

// Widths 0 and 1: output row i is a copy of source row P + 1, made by the
// live memory suite's byte copy.
void copyRows(const uint8_t* src, uint8_t* dst, int32_t outRows, int32_t bytes, const int32_t* positions,
              intptr_t srcRowBytes, intptr_t dstRowBytes) {
  auto* copy = SuiteRoutine<BlockMoveFn>(theGlobalData.memoSuite, kVexelMemorySlotBlockMove);
  for (int32_t i = 0; i < outRows; ++i, dst += dstRowBytes) {
    // Touches the next source row while this one is copied. The test keeps positions[i + 1] inside
    // the list on the last row.
    if (i + 1 < outRows) touch(src + static_cast<intptr_t>(positions[i + 1] + 1) * srcRowBytes);
    copy(src + static_cast<intptr_t>(positions[i] + 1) * srcRowBytes, dst, bytes);
  }
}

}  // namespace

// Picks a horizontal kernel by the width that NewSetResample stored, so that routine has to run
// before a weighted call. Widths 0 and 1 do not use the table or the phases. The last pointer
// argument is ignored.
void NewResampleH(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t outCols, const int32_t* positions,
                  const uint8_t* phases, int32_t srcRowBytes, int32_t dstRowBytes, void*) {
  if (rows <= 0 || outCols <= 0) return;
  const int32_t w = gResWidth;
  const int16_t* table = gResWeights;
  if (w == 0 || w == 1) return resampleHNearest(src, dst, rows, outCols, positions, srcRowBytes, dstRowBytes);
  // The chunk kernels cover even widths from 2 to 20; an odd width such as 5, or a wider one such
  // as 22, goes through the one-by-one loop.
  if (w < 2 || w > 20 || (w & 1) != 0)
    return resampleHGeneric(src, dst, rows, outCols, positions, phases, srcRowBytes, dstRowBytes, w, table, 255);
#define VEXEL_RESAMPLE_H(n) \
  case n:                   \
    return resampleHBytes<n>(src, dst, rows, outCols, positions, phases, srcRowBytes, dstRowBytes, w, table);
  // Two widths share each chunk count: 6 and 8 both use 2, 18 and 20 both use 5. The test above
  // leaves just the counts 1 to 5, so no default is needed.
  switch (ByteChunks(w)) {
    VEXEL_RESAMPLE_H(1) VEXEL_RESAMPLE_H(2) VEXEL_RESAMPLE_H(3) VEXEL_RESAMPLE_H(4) VEXEL_RESAMPLE_H(5)
  }
#undef VEXEL_RESAMPLE_H
}

// Sends each width above 1 to the row-pair kernel, odd ones too, since an odd last row can be
// paired with itself; no separate one-by-one kernel is needed as in NewResampleH.
void NewResampleV(const uint8_t* src, uint8_t* dst, int32_t outRows, int32_t cols, const int32_t* positions,
                  const uint8_t* phases, int32_t srcRowBytes, int32_t dstRowBytes, void*) {
  if (outRows <= 0 || cols <= 0) return;
  const int32_t w = gResWidth;
  const int16_t* table = gResWeights;
  if (w == 0 || w == 1) return copyRows(src, dst, outRows, cols, positions, srcRowBytes, dstRowBytes);
#define VEXEL_RESAMPLE_V(n) \
  case 2 * n:               \
    return resampleVBytes<n>(src, dst, outRows, cols, positions, phases, srcRowBytes, dstRowBytes, w, table)
  // Even widths up to 20 get a constant pair count. Others, such as 7 or 24, use the same code
  // with the count worked out from w.
  switch (w) {
    VEXEL_RESAMPLE_V(1);
    VEXEL_RESAMPLE_V(2);
    VEXEL_RESAMPLE_V(3);
    VEXEL_RESAMPLE_V(4);
    VEXEL_RESAMPLE_V(5);
    VEXEL_RESAMPLE_V(6);
    VEXEL_RESAMPLE_V(7);
    VEXEL_RESAMPLE_V(8);
    VEXEL_RESAMPLE_V(9);
    VEXEL_RESAMPLE_V(10);
    default:
      return resampleVBytes<0>(src, dst, outRows, cols, positions, phases, srcRowBytes, dstRowBytes, w, table);
  }
#undef VEXEL_RESAMPLE_V
}

// 16-bit planes: strides are byte counts taken as whole samples.
void NewResampleHDeep(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t outCols, const int32_t* positions,
                      const uint8_t* phases, int32_t srcRowBytes, int32_t dstRowBytes) {
  if (rows <= 0 || outCols <= 0) return;
  const int32_t w = gResWidth;
  const int16_t* table = gResWeights;
  // The shift drops an odd byte: 1025 bytes become 512 samples.
  const intptr_t srcStride = srcRowBytes >> 1, dstStride = dstRowBytes >> 1;
  if (w == 0 || w == 1) return resampleHNearest(src, dst, rows, outCols, positions, srcStride, dstStride);
#define VEXEL_RESAMPLE_HD(n) \
  case 2 * n:                \
    return resampleHDeepPairs<n>(src, dst, rows, outCols, positions, phases, srcStride, dstStride, w, table)
  // Each chunk holds exactly two taps, so an odd width has no fitting case and takes the generic
  // loop with the 16-bit bound.
  switch (w) {
    VEXEL_RESAMPLE_HD(1);
    VEXEL_RESAMPLE_HD(2);
    VEXEL_RESAMPLE_HD(3);
    VEXEL_RESAMPLE_HD(4);
    VEXEL_RESAMPLE_HD(5);
    VEXEL_RESAMPLE_HD(6);
    VEXEL_RESAMPLE_HD(7);
    VEXEL_RESAMPLE_HD(8);
    VEXEL_RESAMPLE_HD(9);
    VEXEL_RESAMPLE_HD(10);
    default:
      return resampleHGeneric(src, dst, rows, outCols, positions, phases, srcStride, dstStride, w, table, 32768);
  }
#undef VEXEL_RESAMPLE_HD
}

void NewResampleVDeep(const uint16_t* src, uint16_t* dst, int32_t outRows, int32_t cols, const int32_t* positions,
                      const uint8_t* phases, int32_t srcRowBytes, int32_t dstRowBytes) {
  if (outRows <= 0 || cols <= 0) return;
  const int32_t w = gResWidth;
  const int16_t* table = gResWeights;
  const intptr_t srcStride = srcRowBytes >> 1, dstStride = dstRowBytes >> 1;
  // The row copy counts bytes, so columns and strides are doubled again. Doubling the shifted
  // stride, not passing srcRowBytes, makes 1025 count as 1024 here, in line with the weighted
  // path.
  if (w == 0 || w == 1)
    return copyRows(reinterpret_cast<const uint8_t*>(src), reinterpret_cast<uint8_t*>(dst), outRows, 2 * cols,
                    positions, 2 * srcStride, 2 * dstStride);
#define VEXEL_RESAMPLE_VD(n) \
  case 2 * n:                \
    return resampleVDeepPairs<n>(src, dst, outRows, cols, positions, phases, srcStride, dstStride, w, table)
  // Widths 2, 4, 6 and 8 have a constant pair count; wider and odd ones share the run-time
  // version.
  switch (w) {
    VEXEL_RESAMPLE_VD(1);
    VEXEL_RESAMPLE_VD(2);
    VEXEL_RESAMPLE_VD(3);
    VEXEL_RESAMPLE_VD(4);
    default:
      return resampleVDeepPairs<0>(src, dst, outRows, cols, positions, phases, srcStride, dstStride, w, table);
  }
#undef VEXEL_RESAMPLE_VD
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewResampleH), VEXEL_ROUTINE(NewResampleV), VEXEL_ROUTINE(NewResampleHDeep),
                        VEXEL_ROUTINE(NewResampleVDeep))

}  // namespace vexel::VEXEL_NS
