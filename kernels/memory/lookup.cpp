// Lookup mapping: 8-bit planes through a 256-byte table, 16-bit planes
// through an interpolated table of every eighth value.
#include "kernels/common/target.h"
#include "kernels/memory/bytes.h"

namespace vexel::VEXEL_NS {

namespace {

// The table lives in sixteen vectors of sixteen entries (repeated in every
// 16-byte group); a lookup shuffles each by the low four bits of the input
// and picks the segment by bits 4 to 7, each moved into the sign position
// that select reads.
struct LookupBytes {
  // The shuffles leave the loads idle long enough for the hardware
  // prefetcher to fall behind on large planes.
  static constexpr intptr_t kTouchAhead = 2048;
  VecU8 segment[16];
  const uint8_t* table;
  explicit LookupBytes(const uint8_t* t) : table(t) {
    const int32_t sameGroup[kVectorBytes / 16] = {};
    for (int s = 0; s < 16; ++s) segment[s] = loadGroups(t + 16 * s, sameGroup);
  }
  VEXEL_INLINE VecU8 vector(VecU8 v) const {
    VecU8 r;
    pair(v, v, r, r);
    return r;
  }
  // The shuffle reads the low four bits and gives 0 when bit 7 is set, so
  // segments s and s + 8 are joined by OR; bits 4 to 6, doubled into the
  // sign position that select reads, pick among the eight pairs. Two
  // vectors share each segment load, and the selection by bit 4 follows
  // each pair of segments so that few partial results stay live.
  VEXEL_INLINE VecU8 one(VecU8 a) const {
    const VecU8 aHigh = a ^ splat<VecU8>(0x80);
    VecU8 aBit4 = a + a;
    aBit4 = aBit4 + aBit4;
    aBit4 = aBit4 + aBit4;
    VecU8 aLevel[4];
    for (int s = 0; s < 8; s += 2)
      aLevel[s / 2] = select(aBit4, shuffleBytes(segment[s + 1], a) | shuffleBytes(segment[s + 9], aHigh),
                             shuffleBytes(segment[s], a) | shuffleBytes(segment[s + 8], aHigh));
    const VecU8 aBit6 = a + a, aBit5 = aBit6 + aBit6;
    return select(aBit6, select(aBit5, aLevel[3], aLevel[2]), select(aBit5, aLevel[1], aLevel[0]));
  }
  VEXEL_INLINE void pair(VecU8 a, VecU8 b, VecU8& ra, VecU8& rb) const {
    if constexpr (kVectorBytes == 16) {
      ra = one(a), rb = one(b);
      return;
    }
    const VecU8 top = splat<VecU8>(0x80);
    const VecU8 aHigh = a ^ top, bHigh = b ^ top;
    VecU8 aBit4 = a + a, bBit4 = b + b;
    aBit4 = aBit4 + aBit4, bBit4 = bBit4 + bBit4;
    aBit4 = aBit4 + aBit4, bBit4 = bBit4 + bBit4;
    VecU8 aLevel[4], bLevel[4];
    for (int s = 0; s < 8; s += 2) {
      const VecU8 low0 = segment[s], high0 = segment[s + 8], low1 = segment[s + 1], high1 = segment[s + 9];
      aLevel[s / 2] = select(aBit4, shuffleBytes(low1, a) | shuffleBytes(high1, aHigh),
                             shuffleBytes(low0, a) | shuffleBytes(high0, aHigh));
      bLevel[s / 2] = select(bBit4, shuffleBytes(low1, b) | shuffleBytes(high1, bHigh),
                             shuffleBytes(low0, b) | shuffleBytes(high0, bHigh));
    }
    const VecU8 aBit6 = a + a, aBit5 = aBit6 + aBit6;
    ra = select(aBit6, select(aBit5, aLevel[3], aLevel[2]), select(aBit5, aLevel[1], aLevel[0]));
    const VecU8 bBit6 = b + b, bBit5 = bBit6 + bBit6;
    rb = select(bBit6, select(bBit5, bLevel[3], bLevel[2]), select(bBit5, bLevel[1], bLevel[0]));
  }
  VEXEL_INLINE void scalar(const uint8_t* s, uint8_t* d, intptr_t i) const { d[i] = table[s[i]]; }
};

constexpr int64_t kTableWorthBytes = 64;

VEXEL_INLINE void mapRect8(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                           int32_t dstRowBytes, const uint8_t* table) {
  if (rows <= 0 || cols <= 0) return;
  if ((cols < kVectorBytes && (srcRowBytes != cols || dstRowBytes != cols)) ||
      int64_t{rows} * cols < kTableWorthBytes) {
    // Rows this short never reach a vector, and calls this small do not
    // repay loading the table into vectors.
    for (int32_t y = 0; y < rows; ++y, src += srcRowBytes, dst += dstRowBytes)
      for (int32_t x = 0; x < cols; ++x) dst[x] = table[src[x]];
    return;
  }
  mapRect<1, LookupBytes, true>(src, dst, rows, cols, srcRowBytes, dstRowBytes, LookupBytes(table));
}

// Entry k is the output for 8k; between entries the output moves by
// floor((f * (next - entry) + 4) / 8), f = x mod 8, modulo 65536. The next
// entry is read only when f is not 0.
VEXEL_INLINE uint16_t interpolate16(const uint16_t* table, uint32_t x) {
  uint32_t k = x >> 3, f = x & 7;
  int32_t entry = table[k];
  if (f == 0) return static_cast<uint16_t>(entry);
  int32_t next = table[k + 1];
  return static_cast<uint16_t>(entry + ((static_cast<int32_t>(f) * (next - entry) + 4) >> 3));
}

// Eight (or sixteen) values at once, as ((8 - g) * low + g * high + 4) >> 3
// over one 32-bit word per value, read with scalar loads (cheaper than the
// gather instruction): entries k and k + 1 with g = f when f is not 0,
// entries k - 1 and k with g = 8 when f is 0, so no entry beyond the one the
// value names is read. This equals entry + ((f * (next - entry) + 4) >> 3),
// and the weighted mean never leaves 0 to 65535. A 0 reads entries 0 and 1
// with g = 0: entry 1 exists whenever another value of the vector is not 0
// (each names entry 1 or one beyond it), and a vector of zeros reads nothing.
struct Lookup16 {
  const uint16_t* table;
  explicit Lookup16(const uint16_t* t) : table(t) {}
  VEXEL_INLINE VecU8 vector(VecU8 v) const {
    const VecU16 x = bitCast<VecU16>(v);
    const VecU16 isZero = equalMask(x, zero<VecU16>());
    if (allTrue(isZero)) return bitCast<VecU8>(splat<VecU16>(table[0]));
    const VecU16 one = splat<VecU16>(1);
    const VecU16 g = andNot(((x - one) & splat<VecU16>(7)) + one, isZero);
    VecU32 low, high;
    gatherU32AtU16(table, (x - g) >> 2, low, high);
    const VecU16 h = splat<VecU16>(8) - g;
    // Entries as signed offsets from 32768 for the signed pair products;
    // 8 * 32768 + 4 restores them and rounds.
    const VecU32 flip = splat<VecU32>(0x80008000u);
    const VecI32 restore = splat<VecI32>(8 * 32768 + 4);
    const VecI32 lowOut =
        (mulAddPairs(bitCast<VecI16>(low ^ flip), bitCast<VecI16>(interleaveLow(h, g))) + restore) >> 3;
    const VecI32 highOut =
        (mulAddPairs(bitCast<VecI16>(high ^ flip), bitCast<VecI16>(interleaveHigh(h, g))) + restore) >> 3;
    return bitCast<VecU8>(packSaturateU16(lowOut, highOut));
  }
  VEXEL_INLINE void scalar(const uint8_t* s, uint8_t* d, intptr_t i) const {
    uint16_t x;
    std::memcpy(&x, s + 2 * i, 2);
    x = interpolate16(table, x);
    std::memcpy(d + 2 * i, &x, 2);
  }
};

}  // namespace

void NewMapRect8bit(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                    int32_t dstRowBytes, const uint8_t* table) {
  mapRect8(src, dst, rows, cols, srcRowBytes, dstRowBytes, table);
}

void NewMapRect(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
                const uint8_t* table) {
  NewMapRect8bit(src, dst, rows, cols, srcRowBytes, dstRowBytes, table);
}

void NewMapRect16bit(const uint16_t* src, uint16_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                     int32_t dstRowBytes, const uint16_t* table) {
  if (rows <= 0 || cols <= 0) return;
  const auto* s = reinterpret_cast<const uint8_t*>(src);
  auto* d = reinterpret_cast<uint8_t*>(dst);
  const intptr_t srcStride = srcRowBytes & ~int32_t{1}, dstStride = dstRowBytes & ~int32_t{1};
  if (int64_t{rows} * cols < 16) {
    for (int32_t y = 0; y < rows; ++y, s += srcStride, d += dstStride)
      for (int32_t x = 0; x < cols; ++x) {
        uint16_t v;
        std::memcpy(&v, s + 2 * x, 2);
        v = interpolate16(table, v);
        std::memcpy(d + 2 * x, &v, 2);
      }
    return;
  }
  mapRect<2, Lookup16, false>(s, d, rows, intptr_t{cols} * 2, srcStride, dstStride, Lookup16(table));
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewMapRect), VEXEL_ROUTINE(NewMapRect8bit), VEXEL_ROUTINE(NewMapRect16bit))

}  // namespace vexel::VEXEL_NS
