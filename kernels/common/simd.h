// The vector layer: the only place where processor intrinsics appear.
//
// Kernels write their vector bodies against these types and operations and
// are compiled once per form (target.h). Vectors are kVectorBytes wide: 16 for
// SSE4.1, NEON and the portable scalar form, 32 for AVX2. Types say what their
// lanes hold: VecU8, VecU16, VecI16, VecU32, VecI32, VecF32.
//
// Lane order: loads, stores, arithmetic, comparisons and selects keep memory
// order. widenLow/widenHigh split each 16-byte group of a vector in two and
// the packs join two vectors group by group, so pack(widenLow(x),
// widenHigh(x)) == x on every form; between the two, lanes are not in memory
// order on 32-byte vectors. Use loadWidenU8/storeLowBytes where memory order
// of widened lanes matters. shuffleBytes, interleaveLow/High work within each
// 16-byte group.
//
// Operations (V any integer vector unless said):
//   load<V>(p) store(p, v) splat<V>(x) zero<V>() bitCast<V>(v)
//   + - & | ^ (wrapping), andNot(a, b) = a & ~b, shifts << >> by a count
//   (>> is logical on unsigned, arithmetic on signed lanes)
//   * (low half: U16, I16, U32, I32; F32), / (F32)
//   addSaturate subSaturate (U8 U16 I16), minimum maximum (all but I8),
//   average (U8 U16, rounds up), absoluteDifference (U8 U16)
//   mulHigh (U16 I16), mulAddPairs (I16 -> I32)
//   mulAddBytePairs(U8 unsigned, U8 read as signed) -> I16, pairs summed, saturating
//   equalMask greaterMask (unsigned compare for U, signed for I, F32),
//   lessMask, select(mask, yes, no), allTrue(mask) anyTrue(mask)
//   widenLow widenHigh (U8->U16, U16->U32, I16->I32)
//   packSaturateU8(I16, I16) packSaturateI16(I32, I32) packSaturateU16(I32, I32)
//   packLowBytes(U16, U16) packHighBytes(U16, U16) packLowHalves(U32, U32)
//   interleaveLow interleaveHigh (U8 U16 U32) shuffleBytes(table, indices)
//   loadWidenU8(p) -> VecU16 of kVectorBytes/2 bytes at p, in memory order
//   storeLowBytes(p, VecU16) stores the low byte of each lane, in order
//   toFloat(I32) truncateToInt(F32) squareRoot(F32)
//   touch(p) touchForStore(p)
//   zipLow zipHigh (U8 U16: halves interleaved in memory order across the
//   whole vector), unzipEven unzipOdd (U8), reverseBytes (U8, whole vector)
//   firstTrue(mask) (U8 U16): the first lane in memory order of a comparison mask that is true,
//   kLanes if none (for other bytes: the first lane with a byte whose top bit is set)
//   maskedGather32(base, I32 byte offsets, I32 mask, U32 otherwise)
//   storeStream(p, v) (kVectorBytes-aligned, bypasses the cache) streamFence()
//   loadWidenU8ToU32(p) loadWidenU16ToU32(p) -> VecU32 of kLanes<VecU32> samples at p, in memory order
//   packInOrderU16(I32, I32) packInOrderU8(I16, I16): saturating packs that keep memory order
//   prefixSum(U32): running sum of the lanes in memory order (wrapping); broadcastLast(U32)
//   gatherU32(base, VecI32 byteOffsets) gatherU16, gatherU8 (zero-extended): per-lane loads
//   narrowSaturateU8(I32 a, b, c, d) narrowSaturateU16(I32 a, b): in memory order
//   deinterleavePairs(const int32_t* p, even, odd)
//   gatherPairsU32(base, VecI32 byteOffsets, first, second): the 4 bytes at each offset and the 4 after
//   mulHighRound(I16, I16): (a*b + 16384) >> 15, low 16 bits ((-32768)^2 gives -32768)
//   loadGroups(base, const int32_t* groupOffsets): 16-byte group g from base + groupOffsets[g]
//   VecF64 (double lanes, kVectorBytes / 8 of them): zeroF64() loadF64(p) storeF64(p, v) + - * /,
//   widenLowF64(F32) widenHighF64(F32): the low or high half of the lanes, in memory order
//   floorF64(F64), allGreaterF64(a, b): a > b in every lane, narrowF32(F64 lo, F64 hi) -> F32 in memory order
//   nextGroups(lo, hi) (U8): group g is group g + 1 of lo:hi; alignGroups<K>(lo, hi) (U8,
//   0 <= K <= 16): per 16-byte group, bytes K.. of lo's then bytes ..K - 1 of hi's
//   loadHalfGroups(base, const int32_t* offsets): 16-byte group g from the 8 bytes at base + offsets[4g]
//   and the 8 at base + offsets[4g + 1]
//   loadLanesU16x2(first, second, const int32_t* offsets, a, b): lane i of a and b the 2 bytes at
//   first + offsets[i] and second + offsets[i] (single loads)
//   storeOffsets(int32_t* p, VecI32): store for the offsets of those loads (read back with plain loads)
//   joinLowHalves joinHighHalves (U8): the low (high) halves of a and b, a's first
//   gatherU32AtU16(base, VecU16 byteOffsets, low, high): the 4 bytes at each offset, split as widenLow/widenHigh
//   lookupF32(const float* table, const uint8_t* or const uint16_t* indices): lane l = table[indices[l]]
//   lookupPairsF32(const float* pairs, const uint16_t* indices): lanes 2l, 2l + 1 = pairs[2 indices[l]], pairs[2
//   indices[l] + 1]
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/common/target.h"

#if defined(VEXEL_TARGET_AVX2)
#include "kernels/common/simd_avx2.h"
#elif defined(VEXEL_TARGET_SSE41)
#include "kernels/common/simd_sse41.h"
#elif defined(VEXEL_TARGET_NEON)
#include "kernels/common/simd_neon.h"
#else
#include "kernels/common/simd_scalar.h"
#endif

namespace vexel::VEXEL_NS {

template <class V>
constexpr int kLanes = V::kLanes;

VEXEL_INLINE void touch(const void* p) { __builtin_prefetch(p, 0); }
VEXEL_INLINE void touchForStore(void* p) { __builtin_prefetch(p, 1); }

}  // namespace vexel::VEXEL_NS
