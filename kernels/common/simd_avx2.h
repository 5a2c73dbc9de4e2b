// 256-bit vector layer for x86-64 with AVX2. The 128-bit operations of each
// 16-byte group match simd_sse41.h, so a kernel gives the same bytes with both.
#pragma once

#include <immintrin.h>

#include <type_traits>

#include "kernels/common/simd_x86_lanes.h"

namespace vexel::VEXEL_NS {

// Wraps AVX2 registers in one small struct per lane type and defines the shared vector operations
// on them as inline overloads, so that the lane type picks the signed, unsigned or float
// instruction. Data comes in through the loads, lookups and gathers, goes through arithmetic,
// masks and packs, and leaves through the stores; no state is kept between calls. Most AVX2
// instructions work on the two 16-byte groups separately, so operations that promise memory order
// add a permute across the groups. Comparisons give lanes of all ones or all zeros, which is the
// form select, allTrue and anyTrue expect.
constexpr int kVectorBytes = 32;

// Each struct is a distinct type over the same __m256i, which is what lets overloads tell signed
// from unsigned lanes that the register itself does not record. The lane count follows from the
// size: 32 for bytes, 16 for 16-bit lanes, 8 for 32-bit lanes.
#define VEXEL_INTEGER_VECTOR(Name, LaneType)         \
  struct Name {                                      \
    using Lane = LaneType;                           \
    static constexpr int kLanes = 32 / sizeof(Lane); \
    __m256i raw;                                     \
  };
VEXEL_INTEGER_VECTOR(VecU8, uint8_t)
VEXEL_INTEGER_VECTOR(VecU16, uint16_t)
VEXEL_INTEGER_VECTOR(VecI16, int16_t)
VEXEL_INTEGER_VECTOR(VecU32, uint32_t)
VEXEL_INTEGER_VECTOR(VecI32, int32_t)
#undef VEXEL_INTEGER_VECTOR
struct VecF32 {
  using Lane = float;
  static constexpr int kLanes = 8;
  __m256 raw;
};

// ---- memory, constants, casts
template <class V>
VEXEL_INLINE V load(const void* p) {
  // Both branches use the unaligned form, so p needs no alignment, but 32 bytes must be readable
  // there.
  if constexpr (std::is_same_v<V, VecF32>)
    return {_mm256_loadu_ps(static_cast<const float*>(p))};
  else
    return {_mm256_loadu_si256(static_cast<const __m256i*>(p))};
}
VEXEL_INLINE void store(void* p, VecF32 v) { _mm256_storeu_ps(static_cast<float*>(p), v.raw); }
// Serves the integer vectors. A VecF32 argument goes to the overload above, since a plain function
// wins over a template when both match equally well.
template <class V>
VEXEL_INLINE void store(void* p, V v) {
  _mm256_storeu_si256(static_cast<__m256i*>(p), v.raw);
}

// The argument is converted to the lane type before the call: splat<VecU8>(300) fills the lanes
// with 44. The casts inside change just the signedness the intrinsic asks for, so the lane's bits
// are kept.
template <class V>
VEXEL_INLINE V splat(typename V::Lane x) {
  if constexpr (std::is_same_v<V, VecF32>)
    return {_mm256_set1_ps(x)};
  else if constexpr (sizeof(typename V::Lane) == 1)
    return {_mm256_set1_epi8(static_cast<char>(x))};
  else if constexpr (sizeof(typename V::Lane) == 2)
    return {_mm256_set1_epi16(static_cast<short>(x))};
  else
    return {_mm256_set1_epi32(static_cast<int>(x))};
}
template <class V>
VEXEL_INLINE V zero() {
  if constexpr (std::is_same_v<V, VecF32>)
    return {_mm256_setzero_ps()};
  else
    return {_mm256_setzero_si256()};
}
// Reinterprets the register without converting values: a float lane of 1.0 becomes the integer
// 0x3F800000. The branches are needed because __m256 and __m256i are different types to the
// compiler.
template <class To, class From>
VEXEL_INLINE To bitCast(From v) {
  if constexpr (std::is_same_v<To, VecF32> && !std::is_same_v<From, VecF32>)
    return {_mm256_castsi256_ps(v.raw)};
  else if constexpr (!std::is_same_v<To, VecF32> && std::is_same_v<From, VecF32>)
    return {_mm256_castps_si256(v.raw)};
  else
    return {v.raw};
}

// ---- bitwise (every integer type)
#define VEXEL_BITWISE(V)                                                                                 \
  VEXEL_INLINE V operator&(V a, V b) { return {_mm256_and_si256(a.raw, b.raw)}; }                        \
  VEXEL_INLINE V operator|(V a, V b) { return {_mm256_or_si256(a.raw, b.raw)}; }                         \
  VEXEL_INLINE V operator^(V a, V b) { return {_mm256_xor_si256(a.raw, b.raw)}; }                        \
  VEXEL_INLINE V andNot(V a, V b) { return {_mm256_andnot_si256(b.raw, a.raw)}; }                        \
  VEXEL_INLINE V select(V mask, V yes, V no) { return {_mm256_blendv_epi8(no.raw, yes.raw, mask.raw)}; } \
  VEXEL_INLINE bool allTrue(V mask) { return _mm256_movemask_epi8(mask.raw) == -1; }                     \
  VEXEL_INLINE bool anyTrue(V mask) { return _mm256_movemask_epi8(mask.raw) != 0; }
// andNot swaps its operands because the instruction complements its first one. select chooses byte
// by byte from the top bit of each mask byte, so a mask lane must be all ones or all zeros: a
// 16-bit lane of 0x0080 would take its low byte from yes and its high byte from no. allTrue needs
// the top bit of all 32 bytes, which makes the movemask result -1.
VEXEL_BITWISE(VecU8)
VEXEL_BITWISE(VecU16)
VEXEL_BITWISE(VecI16)
VEXEL_BITWISE(VecU32)
VEXEL_BITWISE(VecI32)
#undef VEXEL_BITWISE
VEXEL_INLINE int32_t firstTrue(VecU8 mask) {
  // Bit k of the result is the top bit of byte k, so the lowest set bit is the first true lane:
  // bytes 5 and 9 true give 0x220, and 5 trailing zeros.
  const int bits = _mm256_movemask_epi8(mask.raw);
  // __builtin_ctz is undefined for 0, so an empty mask is answered first, with the lane count.
  return bits == 0 ? 32 : __builtin_ctz(static_cast<unsigned>(bits));
}
// A true 16-bit lane sets two neighbouring bits, and halving turns the byte index into a lane
// index: lane 3 starts at byte 6. An empty mask gives 32 / 2 = 16, the lane count of VecU16.
VEXEL_INLINE int32_t firstTrue(VecU16 mask) { return firstTrue(VecU8{mask.raw}) / 2; }

// ---- 8-bit lanes
VEXEL_INLINE VecU8 operator+(VecU8 a, VecU8 b) { return {_mm256_add_epi8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 operator-(VecU8 a, VecU8 b) { return {_mm256_sub_epi8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 addSaturate(VecU8 a, VecU8 b) { return {_mm256_adds_epu8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 subSaturate(VecU8 a, VecU8 b) { return {_mm256_subs_epu8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 minimum(VecU8 a, VecU8 b) { return {_mm256_min_epu8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 maximum(VecU8 a, VecU8 b) { return {_mm256_max_epu8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 average(VecU8 a, VecU8 b) { return {_mm256_avg_epu8(a.raw, b.raw)}; }
// One of the two saturating differences is zero in each lane, so the OR keeps the other: 10 and
// 250 give 0 | 240 = 240.
VEXEL_INLINE VecU8 absoluteDifference(VecU8 a, VecU8 b) {
  return {_mm256_or_si256(_mm256_subs_epu8(a.raw, b.raw), _mm256_subs_epu8(b.raw, a.raw))};
}
VEXEL_INLINE VecU8 equalMask(VecU8 a, VecU8 b) { return {_mm256_cmpeq_epi8(a.raw, b.raw)}; }
// AVX2 compares bytes as signed only. Flipping the top bit maps 0..255 onto -128..127 in the same
// order: 200 > 100 becomes 72 > -28, where the raw bits would have compared -56 with 100.
VEXEL_INLINE VecU8 greaterMask(VecU8 a, VecU8 b) {
  const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
  return {_mm256_cmpgt_epi8(_mm256_xor_si256(a.raw, bias), _mm256_xor_si256(b.raw, bias))};
}
// An index with its top bit set gives 0; otherwise its low 4 bits pick a byte of the same 16-byte
// group, so index 16 reads that group's byte 0.
VEXEL_INLINE VecU8 shuffleBytes(VecU8 table, VecU8 indices) { return {_mm256_shuffle_epi8(table.raw, indices.raw)}; }
// Takes bytes 0 to 7 of each group, a's byte first: a0 b0 a1 b1 up to a7 b7, then the same from
// byte 16 in the upper group. zipLow is the version that runs across the whole vector.
VEXEL_INLINE VecU8 interleaveLow(VecU8 a, VecU8 b) { return {_mm256_unpacklo_epi8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 interleaveHigh(VecU8 a, VecU8 b) { return {_mm256_unpackhi_epi8(a.raw, b.raw)}; }
// Unsigned bytes of a times signed bytes of b, adjacent pairs summed with signed saturation.
VEXEL_INLINE VecI16 mulAddBytePairs(VecU8 a, VecU8 b) { return {_mm256_maddubs_epi16(a.raw, b.raw)}; }

// ---- 16-bit lanes
#define VEXEL_LANES16(V)                                                                   \
  VEXEL_INLINE V operator+(V a, V b) { return {_mm256_add_epi16(a.raw, b.raw)}; }          \
  VEXEL_INLINE V operator-(V a, V b) { return {_mm256_sub_epi16(a.raw, b.raw)}; }          \
  VEXEL_INLINE V operator*(V a, V b) { return {_mm256_mullo_epi16(a.raw, b.raw)}; }        \
  VEXEL_INLINE V operator<<(V a, int n) { return {_mm256_slli_epi16(a.raw, n)}; }          \
  VEXEL_INLINE V equalMask(V a, V b) { return {_mm256_cmpeq_epi16(a.raw, b.raw)}; }        \
  VEXEL_INLINE V interleaveLow(V a, V b) { return {_mm256_unpacklo_epi16(a.raw, b.raw)}; } \
  VEXEL_INLINE V interleaveHigh(V a, V b) { return {_mm256_unpackhi_epi16(a.raw, b.raw)}; }
// These operations give the same bits for signed and unsigned lanes, the low half of a product
// included, so one macro serves both types. Right shifts, saturation, ordering and high products
// depend on the sign and are written out per type below.
VEXEL_LANES16(VecU16)
VEXEL_LANES16(VecI16)
#undef VEXEL_LANES16
VEXEL_INLINE VecU16 operator>>(VecU16 a, int n) { return {_mm256_srli_epi16(a.raw, n)}; }
// Copies of the sign bit are shifted in, which rounds toward minus infinity: -3 >> 1 is -2, not
// the -1 of a division.
VEXEL_INLINE VecI16 operator>>(VecI16 a, int n) { return {_mm256_srai_epi16(a.raw, n)}; }
VEXEL_INLINE VecU16 addSaturate(VecU16 a, VecU16 b) { return {_mm256_adds_epu16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 subSaturate(VecU16 a, VecU16 b) { return {_mm256_subs_epu16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 addSaturate(VecI16 a, VecI16 b) { return {_mm256_adds_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 subSaturate(VecI16 a, VecI16 b) { return {_mm256_subs_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 minimum(VecU16 a, VecU16 b) { return {_mm256_min_epu16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 maximum(VecU16 a, VecU16 b) { return {_mm256_max_epu16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 minimum(VecI16 a, VecI16 b) { return {_mm256_min_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 maximum(VecI16 a, VecI16 b) { return {_mm256_max_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 average(VecU16 a, VecU16 b) { return {_mm256_avg_epu16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 absoluteDifference(VecU16 a, VecU16 b) {
  return {_mm256_or_si256(_mm256_subs_epu16(a.raw, b.raw), _mm256_subs_epu16(b.raw, a.raw))};
}
// Keeps the upper 16 bits of the 32-bit product, rounding down: 40000 * 40000 = 1600000000 gives
// 24414.
VEXEL_INLINE VecU16 mulHigh(VecU16 a, VecU16 b) { return {_mm256_mulhi_epu16(a.raw, b.raw)}; }
// The signed form also rounds down, so -1 times 1 gives -1 rather than 0.
VEXEL_INLINE VecI16 mulHigh(VecI16 a, VecI16 b) { return {_mm256_mulhi_epi16(a.raw, b.raw)}; }
// 32-bit lane i is a[2i] * b[2i] + a[2i + 1] * b[2i + 1]. The sum fits except when all four inputs
// are -32768: 2^31 then wraps to the most negative value.
VEXEL_INLINE VecI32 mulAddPairs(VecI16 a, VecI16 b) { return {_mm256_madd_epi16(a.raw, b.raw)}; }
// The same top-bit flip as for bytes: 40000 > 30000 is compared as 7232 > -2768.
VEXEL_INLINE VecU16 greaterMask(VecU16 a, VecU16 b) {
  const __m256i bias = _mm256_set1_epi16(static_cast<short>(0x8000));
  return {_mm256_cmpgt_epi16(_mm256_xor_si256(a.raw, bias), _mm256_xor_si256(b.raw, bias))};
}
VEXEL_INLINE VecI16 greaterMask(VecI16 a, VecI16 b) { return {_mm256_cmpgt_epi16(a.raw, b.raw)}; }

// ---- 32-bit lanes
#define VEXEL_LANES32(V)                                                                   \
  VEXEL_INLINE V operator+(V a, V b) { return {_mm256_add_epi32(a.raw, b.raw)}; }          \
  VEXEL_INLINE V operator-(V a, V b) { return {_mm256_sub_epi32(a.raw, b.raw)}; }          \
  VEXEL_INLINE V operator*(V a, V b) { return {_mm256_mullo_epi32(a.raw, b.raw)}; }        \
  VEXEL_INLINE V operator<<(V a, int n) { return {_mm256_slli_epi32(a.raw, n)}; }          \
  VEXEL_INLINE V equalMask(V a, V b) { return {_mm256_cmpeq_epi32(a.raw, b.raw)}; }        \
  VEXEL_INLINE V interleaveLow(V a, V b) { return {_mm256_unpacklo_epi32(a.raw, b.raw)}; } \
  VEXEL_INLINE V interleaveHigh(V a, V b) { return {_mm256_unpackhi_epi32(a.raw, b.raw)}; }
// Products keep their low 32 bits, so 65536 * 65536 gives 0.
VEXEL_LANES32(VecU32)
VEXEL_LANES32(VecI32)
#undef VEXEL_LANES32
VEXEL_INLINE VecU32 operator>>(VecU32 a, int n) { return {_mm256_srli_epi32(a.raw, n)}; }
VEXEL_INLINE VecI32 operator>>(VecI32 a, int n) { return {_mm256_srai_epi32(a.raw, n)}; }
VEXEL_INLINE VecU32 minimum(VecU32 a, VecU32 b) { return {_mm256_min_epu32(a.raw, b.raw)}; }
VEXEL_INLINE VecU32 maximum(VecU32 a, VecU32 b) { return {_mm256_max_epu32(a.raw, b.raw)}; }
VEXEL_INLINE VecI32 minimum(VecI32 a, VecI32 b) { return {_mm256_min_epi32(a.raw, b.raw)}; }
VEXEL_INLINE VecI32 maximum(VecI32 a, VecI32 b) { return {_mm256_max_epi32(a.raw, b.raw)}; }
// The bias again turns the signed comparison into an unsigned one; without it, values from
// 0x80000000 up would count as negative.
VEXEL_INLINE VecU32 greaterMask(VecU32 a, VecU32 b) {
  const __m256i bias = _mm256_set1_epi32(static_cast<int>(0x80000000u));
  return {_mm256_cmpgt_epi32(_mm256_xor_si256(a.raw, bias), _mm256_xor_si256(b.raw, bias))};
}
VEXEL_INLINE VecI32 greaterMask(VecI32 a, VecI32 b) { return {_mm256_cmpgt_epi32(a.raw, b.raw)}; }

// ---- float lanes
VEXEL_INLINE VecF32 operator+(VecF32 a, VecF32 b) { return {_mm256_add_ps(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 operator-(VecF32 a, VecF32 b) { return {_mm256_sub_ps(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 operator*(VecF32 a, VecF32 b) { return {_mm256_mul_ps(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 operator/(VecF32 a, VecF32 b) { return {_mm256_div_ps(a.raw, b.raw)}; }
// The order of the operands matters for NaN: the instruction returns the second one when either is
// NaN, so minimum(NaN, 5) is 5 but minimum(5, NaN) is NaN. maximum follows the same rule.
VEXEL_INLINE VecF32 minimum(VecF32 a, VecF32 b) { return {_mm256_min_ps(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 maximum(VecF32 a, VecF32 b) { return {_mm256_max_ps(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 squareRoot(VecF32 a) { return {_mm256_sqrt_ps(a.raw)}; }
// Integers beyond 24 significant bits are rounded in the current rounding mode: 16777217 becomes
// 16777216 under the default one.
VEXEL_INLINE VecF32 toFloat(VecI32 a) { return {_mm256_cvtepi32_ps(a.raw)}; }
// Drops the fraction, so -1.7 gives -1. NaN and values outside the int32 range give 0x80000000, so
// clamp first where they can occur.
VEXEL_INLINE VecI32 truncateToInt(VecF32 a) { return {_mm256_cvttps_epi32(a.raw)}; }
// The comparison is ordered: a lane with a NaN on either side is false. The mask comes back as
// VecI32, so it combines with the integer bitwise operators and feeds the float select below.
VEXEL_INLINE VecI32 greaterMask(VecF32 a, VecF32 b) {
  return {_mm256_castps_si256(_mm256_cmp_ps(a.raw, b.raw, _CMP_GT_OQ))};
}
// A NaN lane is not equal even to itself, while -0 and +0 are equal.
VEXEL_INLINE VecI32 equalMask(VecF32 a, VecF32 b) {
  return {_mm256_castps_si256(_mm256_cmp_ps(a.raw, b.raw, _CMP_EQ_OQ))};
}
// The blend looks at just the sign bit of each 32-bit mask lane, which a comparison mask sets or
// clears along with the rest.
VEXEL_INLINE VecF32 select(VecI32 mask, VecF32 yes, VecF32 no) {
  return {_mm256_blendv_ps(no.raw, yes.raw, _mm256_castsi256_ps(mask.raw))};
}

// The return type is deduced because float operands give a VecI32 mask while integer operands give
// their own type. Swapping the operands keeps NaN lanes false.
template <class V>
VEXEL_INLINE auto lessMask(V a, V b) {
  return greaterMask(b, a);
}

// ---- widening and narrowing
VEXEL_INLINE VecU16 widenLow(VecU8 a) { return {_mm256_unpacklo_epi8(a.raw, _mm256_setzero_si256())}; }
// Takes bytes 8 to 15 and 24 to 31. Interleaving with zero puts the zero in the high byte of each
// lane, which is the unsigned extension.
VEXEL_INLINE VecU16 widenHigh(VecU8 a) { return {_mm256_unpackhi_epi8(a.raw, _mm256_setzero_si256())}; }
VEXEL_INLINE VecU32 widenLow(VecU16 a) { return {_mm256_unpacklo_epi16(a.raw, _mm256_setzero_si256())}; }
VEXEL_INLINE VecU32 widenHigh(VecU16 a) { return {_mm256_unpackhi_epi16(a.raw, _mm256_setzero_si256())}; }
// Pairing each lane with itself places it in the upper half of a 32-bit lane, and the arithmetic
// shift then brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE, then -2.
VEXEL_INLINE VecI32 widenLow(VecI16 a) { return {_mm256_srai_epi32(_mm256_unpacklo_epi16(a.raw, a.raw), 16)}; }
VEXEL_INLINE VecI32 widenHigh(VecI16 a) { return {_mm256_srai_epi32(_mm256_unpackhi_epi16(a.raw, a.raw), 16)}; }
// Clamps to 0..255: -5 gives 0 and 300 gives 255. The result's 8-byte quarters hold a's low group,
// b's low group, a's high group, b's high group; packInOrderU8 puts them in memory order.
VEXEL_INLINE VecU8 packSaturateU8(VecI16 a, VecI16 b) { return {_mm256_packus_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 packSaturateI16(VecI32 a, VecI32 b) { return {_mm256_packs_epi32(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 packSaturateU16(VecI32 a, VecI32 b) { return {_mm256_packus_epi32(a.raw, b.raw)}; }
// The pack saturates, so the high bytes are cleared first to make it a plain truncation: 0x1234
// gives 0x34, where the unmasked value would clamp to 0xFF.
VEXEL_INLINE VecU8 packLowBytes(VecU16 a, VecU16 b) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  return {_mm256_packus_epi16(_mm256_and_si256(a.raw, low), _mm256_and_si256(b.raw, low))};
}
// After the logical shift each lane is at most 255, so the pack's saturation changes nothing:
// 0x1234 gives 0x12.
VEXEL_INLINE VecU8 packHighBytes(VecU16 a, VecU16 b) {
  return {_mm256_packus_epi16(_mm256_srli_epi16(a.raw, 8), _mm256_srli_epi16(b.raw, 8))};
}
// The mask is needed for the same reason as in packLowBytes: the pack reads its input as signed,
// so an unmasked 0xFFFF8000 would become 0 instead of 0x8000.
VEXEL_INLINE VecU16 packLowHalves(VecU32 a, VecU32 b) {
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  return {_mm256_packus_epi32(_mm256_and_si256(a.raw, low), _mm256_and_si256(b.raw, low))};
}
// Reads exactly 16 bytes. The conversion instruction spreads them over both groups, so lane i is
// byte i, unlike widenLow.
VEXEL_INLINE VecU16 loadWidenU8(const void* p) {
  return {_mm256_cvtepu8_epi16(_mm_loadu_si128(static_cast<const __m128i*>(p)))};
}
VEXEL_INLINE void storeLowBytes(void* p, VecU16 v) {
  // Masking makes the saturating pack a truncation. Packing against zero leaves the wanted bytes
  // in quarters 0 and 2; the permute 0x08 brings those two together in the low half, and 16 bytes
  // are written.
  const __m256i bytes = _mm256_packus_epi16(_mm256_and_si256(v.raw, _mm256_set1_epi16(0x00FF)), _mm256_setzero_si256());
  _mm_storeu_si128(static_cast<__m128i*>(p), _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, 0x08)));
}

// ---- whole-vector rearrangements, gathers and streaming stores (see simd_scalar.h)
// The 64-bit quarters in the order 0 2 1 3, so the in-group unpacks see memory order.
VEXEL_INLINE __m256i spreadHalves(__m256i a) { return _mm256_permute4x64_epi64(a, 0xD8); }
// After spreadHalves the low 8 bytes of the two groups are bytes 0 to 7 and 8 to 15 of the source,
// so the in-group unpack yields a0 b0 up to a15 b15.
VEXEL_INLINE VecU8 zipLow(VecU8 a, VecU8 b) { return {_mm256_unpacklo_epi8(spreadHalves(a.raw), spreadHalves(b.raw))}; }
// The upper 8 bytes of the spread groups are source bytes 16 to 23 and 24 to 31, which continues
// the sequence where zipLow ends.
VEXEL_INLINE VecU8 zipHigh(VecU8 a, VecU8 b) {
  return {_mm256_unpackhi_epi8(spreadHalves(a.raw), spreadHalves(b.raw))};
}
VEXEL_INLINE VecU16 zipLow(VecU16 a, VecU16 b) {
  return {_mm256_unpacklo_epi16(spreadHalves(a.raw), spreadHalves(b.raw))};
}
VEXEL_INLINE VecU16 zipHigh(VecU16 a, VecU16 b) {
  return {_mm256_unpackhi_epi16(spreadHalves(a.raw), spreadHalves(b.raw))};
}
// Sorts each 16-byte group by itself: its eight even bytes go to the low quarter and its eight odd
// bytes to the high one, ready for the 64-bit unpacks of unzipEven and unzipOdd.
VEXEL_INLINE __m256i evenThenOddBytes(__m256i a) {
  const __m256i order = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12,
                                         14, 1, 3, 5, 7, 9, 11, 13, 15);
  return _mm256_shuffle_epi8(a, order);
}
// The unpack leaves the quarters as a, b, a, b; spreadHalves reorders them to all of a's even
// bytes, then b's. Together with unzipOdd this undoes zipLow and zipHigh.
VEXEL_INLINE VecU8 unzipEven(VecU8 a, VecU8 b) {
  return {spreadHalves(_mm256_unpacklo_epi64(evenThenOddBytes(a.raw), evenThenOddBytes(b.raw)))};
}
VEXEL_INLINE VecU8 unzipOdd(VecU8 a, VecU8 b) {
  return {spreadHalves(_mm256_unpackhi_epi64(evenThenOddBytes(a.raw), evenThenOddBytes(b.raw)))};
}
VEXEL_INLINE VecU8 reverseBytes(VecU8 a) {
  const __m256i order = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10,
                                         9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // The shuffle reversed each group in place; swapping the two groups (0x4E selects quarters 2 3 0
  // 1) completes the reversal.
  return {_mm256_permute4x64_epi64(_mm256_shuffle_epi8(a.raw, order), 0x4E)};
}
// The top bit of each mask lane decides: lanes with it clear are not read from memory and take
// their value from otherwise. Offsets are signed and count bytes, since the scale is 1.
VEXEL_INLINE VecU32 maskedGather32(const void* base, VecI32 byteOffsets, VecI32 mask, VecU32 otherwise) {
  return {_mm256_mask_i32gather_epi32(otherwise.raw, static_cast<const int*>(base), byteOffsets.raw, mask.raw, 1)};
}
// p must be a multiple of 32 or the instruction faults. Streaming stores are weakly ordered, so
// call streamFence after the last one, before another thread is told that the data is ready.
template <class V>
VEXEL_INLINE void storeStream(void* p, V v) {
  _mm256_stream_si256(static_cast<__m256i*>(p), v.raw);
}
VEXEL_INLINE void streamFence() { _mm_sfence(); }
// Memory-order widening and narrowing for 32-bit lanes, and prefix sums
// (running sums along a row: box filters).
VEXEL_INLINE VecU32 loadWidenU8ToU32(const void* p) {
  // Reads exactly 8 bytes, one per lane, so it can be used up to the last 8 bytes of a row.
  return {_mm256_cvtepu8_epi32(_mm_loadl_epi64(static_cast<const __m128i*>(p)))};
}
VEXEL_INLINE VecU32 loadWidenU16ToU32(const void* p) {
  return {_mm256_cvtepu16_epi32(_mm_loadu_si128(static_cast<const __m128i*>(p)))};
}
// The pack leaves the quarters as a low, b low, a high, b high; 0xD8 swaps the middle two, giving
// all of a and then all of b.
VEXEL_INLINE VecU16 packInOrderU16(VecI32 a, VecI32 b) {
  return {_mm256_permute4x64_epi64(_mm256_packus_epi32(a.raw, b.raw), 0xD8)};
}
VEXEL_INLINE VecU8 packInOrderU8(VecI16 a, VecI16 b) {
  return {_mm256_permute4x64_epi64(_mm256_packus_epi16(a.raw, b.raw), 0xD8)};
}
VEXEL_INLINE VecU32 prefixSum(VecU32 v) {
  // The byte shifts work within each 16-byte group. For eight lanes of 1, this step gives 1 2 2 2
  // in each group and the next one 1 2 3 4.
  v.raw = _mm256_add_epi32(v.raw, _mm256_slli_si256(v.raw, 4));
  v.raw = _mm256_add_epi32(v.raw, _mm256_slli_si256(v.raw, 8));
  // Carry the low group's total into the high group.
  __m256i low = _mm256_permute2x128_si256(v.raw, v.raw, 0x08);
  // low holds zeros in its low group and the old low group in its high one. Repeating lane 3 of
  // each gives 0 0 0 0 4 4 4 4, which turns 1 2 3 4 1 2 3 4 into 1 to 8.
  return {_mm256_add_epi32(v.raw, _mm256_shuffle_epi32(low, 0xFF))};
}
// Lane 7 of a prefixSum is the block's total; added to the next block's prefixSum, it carries the
// running sum along a row.
VEXEL_INLINE VecU32 broadcastLast(VecU32 v) { return {_mm256_permutevar8x32_epi32(v.raw, _mm256_set1_epi32(7))}; }
// See simd_scalar.h.
VEXEL_INLINE VecU8 nextGroups(VecU8 lo, VecU8 hi) { return {_mm256_permute2x128_si256(lo.raw, hi.raw, 0x21)}; }
// K is a template parameter because the instruction takes its count as an immediate. K = 0 gives
// lo, K = 16 gives hi, and K = 4 gives bytes 4 to 15 of lo's group, then 0 to 3 of hi's. Beyond 16
// the instruction would shift in zeros, which the constraint rules out.
template <int K>
requires(K >= 0 && K <= 16) VEXEL_INLINE VecU8 alignGroups(VecU8 lo, VecU8 hi) {
  return {_mm256_alignr_epi8(hi.raw, lo.raw, K)};
}

// ---- gathers and ordered narrowing (resampling, interpolation)
VEXEL_INLINE VecU32 gatherU32(const void* base, VecI32 byteOffsets) {
  // The scale of 1 makes the offsets signed byte counts, so they need not be multiples of 4. Each
  // lane reads 4 bytes, all of which must be readable.
  return {_mm256_i32gather_epi32(static_cast<const int*>(base), byteOffsets.raw, 1)};
}
// No 2-byte gather exists, and a 4-byte one could read past the row.
VEXEL_INLINE VecU32 gatherU16(const void* base, VecI32 byteOffsets) {
  const auto* b = static_cast<const uint8_t*>(base);
  // The aligned store below needs this array on a 32-byte boundary.
  alignas(32) int32_t w[8];
  uint16_t v[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(w), byteOffsets.raw);
  // memcpy allows odd addresses and touches exactly 2 bytes per lane.
  for (int i = 0; i < 8; ++i) std::memcpy(&v[i], b + w[i], 2);
  return {_mm256_setr_epi32(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7])};
}
VEXEL_INLINE VecU8 narrowSaturateU8(VecI32 a, VecI32 b, VecI32 c, VecI32 d) {
  // Clamping twice gives the same as clamping once to 0..255: 100000 goes to 32767 and then 255,
  // and -100000 to -32768 and then 0.
  __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a.raw, b.raw), _mm256_packs_epi32(c.raw, d.raw));
  // Each group now holds four bytes each of a, b, c and d. Taking 32-bit pieces 0 and 4, then 1
  // and 5, and so on joins the two parts of each source in order.
  return {_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7))};
}
VEXEL_INLINE VecU16 narrowSaturateU16(VecI32 a, VecI32 b) {
  return {_mm256_permute4x64_epi64(_mm256_packus_epi32(a.raw, b.raw), 0xD8)};
}
VEXEL_INLINE void deinterleavePairs(const int32_t* p, VecI32& even, VecI32& odd) {
  __m256 a = _mm256_loadu_ps(reinterpret_cast<const float*>(p));
  __m256 b = _mm256_loadu_ps(reinterpret_cast<const float*>(p + 8));
  // The float shuffle picks from two sources without changing any bits. For p holding 0 to 15 it
  // gives 0 2 8 10 4 6 12 14, and the permute makes that 0 2 4 6 8 10 12 14.
  even.raw = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8);
  odd.raw = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8);
}

// (a*b + 16384) >> 15 per signed 16-bit lane, the low 16 bits kept.
VEXEL_INLINE VecI16 mulHighRound(VecI16 a, VecI16 b) { return {_mm256_mulhrs_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 loadGroups(const void* base, const int32_t* groupOffsets) {
  const auto* b = static_cast<const uint8_t*>(base);
  // The intrinsic takes the address of the high half first, hence group 1 before group 0. Neither
  // address needs alignment.
  return {_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(b + groupOffsets[1]),
                              reinterpret_cast<const __m128i*>(b + groupOffsets[0]))};
}

// Byte lanes by single loads: a wider gather could read past the plane.
VEXEL_INLINE VecU32 gatherU8(const void* base, VecI32 byteOffsets) {
  const auto* b = static_cast<const uint8_t*>(base);
  alignas(32) int32_t w[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(w), byteOffsets.raw);
  return {_mm256_setr_epi32(b[w[0]], b[w[1]], b[w[2]], b[w[3]], b[w[4]], b[w[5]], b[w[6]], b[w[7]])};
}

VEXEL_INLINE void gatherPairsU32(const void* base, VecI32 byteOffsets, VecU32& first, VecU32& second) {
  const auto* b = static_cast<const long long*>(base);
  // Each 64-bit gather lane fetches both values of a pair in one load, so 8 bytes must be readable
  // at each offset. This call handles offsets 0 to 3, the next one 4 to 7.
  __m256 low = _mm256_castsi256_ps(_mm256_i32gather_epi64(b, _mm256_castsi256_si128(byteOffsets.raw), 1));
  __m256 high = _mm256_castsi256_ps(_mm256_i32gather_epi64(b, _mm256_extracti128_si256(byteOffsets.raw, 1), 1));
  // The first value of each pair is the lower 32 bits of its 64-bit lane. The shuffle collects
  // them as pairs 0 1 4 5 2 3 6 7, and the permute restores the order 0 to 7.
  first.raw =
      _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))), 0xD8);
  second.raw =
      _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1))), 0xD8);
}

// ---- double-precision lanes (see simd_scalar.h)
struct VecF64 {
  using Lane = double;
  static constexpr int kLanes = 4;
  __m256d raw;
};
VEXEL_INLINE VecF64 zeroF64() { return {_mm256_setzero_pd()}; }
VEXEL_INLINE VecF64 loadF64(const double* p) { return {_mm256_loadu_pd(p)}; }
VEXEL_INLINE void storeF64(double* p, VecF64 v) { _mm256_storeu_pd(p, v.raw); }
VEXEL_INLINE VecF64 operator+(VecF64 a, VecF64 b) { return {_mm256_add_pd(a.raw, b.raw)}; }
VEXEL_INLINE VecF64 operator-(VecF64 a, VecF64 b) { return {_mm256_sub_pd(a.raw, b.raw)}; }
VEXEL_INLINE VecF64 operator*(VecF64 a, VecF64 b) { return {_mm256_mul_pd(a.raw, b.raw)}; }
VEXEL_INLINE VecF64 operator/(VecF64 a, VecF64 b) { return {_mm256_div_pd(a.raw, b.raw)}; }
VEXEL_INLINE VecF64 widenLowF64(VecF32 a) { return {_mm256_cvtps_pd(_mm256_castps256_ps128(a.raw))}; }
VEXEL_INLINE VecF64 widenHighF64(VecF32 a) { return {_mm256_cvtps_pd(_mm256_extractf128_ps(a.raw, 1))}; }
// Rounds toward minus infinity, so -1.5 gives -2, unlike truncateToInt.
VEXEL_INLINE VecF64 floorF64(VecF64 a) { return {_mm256_floor_pd(a.raw)}; }
// One sign bit per lane gives 15 when all four comparisons hold. A NaN in either operand makes its
// lane false, and so the whole result.
VEXEL_INLINE bool allGreaterF64(VecF64 a, VecF64 b) {
  return _mm256_movemask_pd(_mm256_cmp_pd(a.raw, b.raw, _CMP_GT_OQ)) == 15;
}
VEXEL_INLINE VecF32 narrowF32(VecF64 lo, VecF64 hi) {
  // Each half is rounded to float in the current rounding mode. The cast leaves the upper half
  // undefined, and the insert then fills it with hi.
  return {_mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(lo.raw)), _mm256_cvtpd_ps(hi.raw), 1)};
}
// Per-lane loads from an array of byte offsets (see simd_scalar.h): the
// vector gathers are several times slower than single loads on some cores.
VEXEL_INLINE VecU8 loadHalfGroups(const void* base, const int32_t* offsets) {
  const auto* b = static_cast<const uint8_t*>(base);
  // Offsets come four to a group, of which the first two are used: entries 0 and 1 for the low
  // group, 4 and 5 for the high one.
  return {_mm256_inserti128_si256(_mm256_castsi128_si256(loadTwoHalves(b + offsets[0], b + offsets[1])),
                                  loadTwoHalves(b + offsets[4], b + offsets[5]), 1)};
}
VEXEL_INLINE void loadLanesU16x2(const void* first, const void* second, const int32_t* offsets, VecU16& a, VecU16& b) {
  const auto* b0 = static_cast<const uint8_t*>(first);
  const auto* b1 = static_cast<const uint8_t*>(second);
  __m128i a0, a1, c0, c1;
  loadEightWords16Twice(b0, b1, offsets, a0, c0);
  // offsets holds 16 entries: the first eight serve the low group of both results, these the high
  // group.
  loadEightWords16Twice(b0, b1, offsets + 8, a1, c1);
  a.raw = _mm256_inserti128_si256(_mm256_castsi128_si256(a0), a1, 1);
  b.raw = _mm256_inserti128_si256(_mm256_castsi128_si256(c0), c1, 1);
}

// store(p, v) for offsets that per-lane loads read back: kept in memory, so
// that the compiler reads p[i] with plain loads rather than moving each lane
// out of the vector (two operations a lane on x86).
VEXEL_INLINE void storeOffsets(int32_t* p, VecI32 v) {
  store(p, v);
  // The empty asm emits no instruction, but claims to read and change the array, so the compiler
  // cannot reuse the values it still has in the register. The operand is typed as the whole array
  // so that this covers every lane.
  __asm__("" : "+m"(*reinterpret_cast<int32_t(*)[VecI32::kLanes]>(p)));
}
// The low (high) 16-byte groups of a and b joined, a's first.
VEXEL_INLINE VecU8 joinLowHalves(VecU8 a, VecU8 b) { return {_mm256_permute2x128_si256(a.raw, b.raw, 0x20)}; }
VEXEL_INLINE VecU8 joinHighHalves(VecU8 a, VecU8 b) { return {_mm256_permute2x128_si256(a.raw, b.raw, 0x31)}; }

// The 4 bytes at base + each 16-bit byte offset: low for the lanes that
// widenLow takes, high for those widenHigh takes. Scalar loads inserted into
// vectors beat the gather instruction, which is slow on some processors.
VEXEL_INLINE void gatherU32AtU16(const void* base, VecU16 byteOffsets, VecU32& low, VecU32& high) {
  const auto* b = static_cast<const uint8_t*>(base);
  const __m128i lowGroup = _mm256_castsi256_si128(byteOffsets.raw),
                highGroup = _mm256_extracti128_si256(byteOffsets.raw, 1);
  // Each 64-bit word carries four offsets: o[0] has lanes 0 to 3, o[1] 4 to 7, o[2] 8 to 11 and
  // o[3] 12 to 15. Moving words rather than single lanes saves extractions.
  const uint64_t o[4] = {
      static_cast<uint64_t>(_mm_cvtsi128_si64(lowGroup)), static_cast<uint64_t>(_mm_extract_epi64(lowGroup, 1)),
      static_cast<uint64_t>(_mm_cvtsi128_si64(highGroup)), static_cast<uint64_t>(_mm_extract_epi64(highGroup, 1))};
  auto four = [b](uint64_t q) {
    int32_t w[4];
    // The cast keeps the 16 bits of one offset and drops those above it. Offsets are unsigned, so
    // they reach 0 to 65535 bytes past base, and 4 bytes are read from there.
    for (int i = 0; i < 4; ++i) std::memcpy(&w[i], b + static_cast<uint16_t>(q >> (16 * i)), 4);
    return _mm_insert_epi32(_mm_insert_epi32(_mm_insert_epi32(_mm_cvtsi32_si128(w[0]), w[1], 1), w[2], 2), w[3], 3);
  };
  // widenLow takes lanes 0 to 3 and 8 to 11, which are words 0 and 2; words 1 and 3 make up high.
  low.raw = _mm256_inserti128_si256(_mm256_castsi128_si256(four(o[0])), four(o[2]), 1);
  high.raw = _mm256_inserti128_si256(_mm256_castsi128_si256(four(o[1])), four(o[3]), 1);
}

// Lane l: table[indices[l]] (see simd_scalar.h): the indices read as general
// registers, each entry loaded straight into its lane (lookupFourF32).
VEXEL_INLINE VecF32 lookupF32(const float* table, const uint8_t* indices) {
  // Exactly 8 index bytes are read, with no alignment needed. x86 is little-endian, so index l
  // lies in bits 8l to 8l + 7, and the shift by 32 below brings indices 4 to 7 down.
  uint64_t q;
  std::memcpy(&q, indices, 8);
  return {_mm256_insertf128_ps(_mm256_castps128_ps256(lookupFourF32(table, q, 8, 255)),
                               lookupFourF32(table, q >> 32, 8, 255), 1)};
}
VEXEL_INLINE VecF32 lookupF32(const float* table, const uint16_t* indices) {
  // Eight 16-bit indices take two words; indices + 4 moves on by 8 bytes, to index 4.
  uint64_t q, r;
  std::memcpy(&q, indices, 8);
  std::memcpy(&r, indices + 4, 8);
  return {_mm256_insertf128_ps(_mm256_castps128_ps256(lookupFourF32(table, q, 16, 65535)),
                               lookupFourF32(table, r, 16, 65535), 1)};
}

// Lanes 2l and 2l + 1: the two floats at pairs + 2 indices[l] (see simd_scalar.h).
VEXEL_INLINE VecF32 lookupPairsF32(const float* pairs, const uint16_t* indices) {
  uint64_t q;
  std::memcpy(&q, indices, 8);
  // A pair of floats is moved as one 8-byte unit, so p + k is pairs + 2k: index 3 fetches pairs[6]
  // and pairs[7]. The loads copy bits and do no double arithmetic.
  const double* p = reinterpret_cast<const double*>(pairs);
  const __m128d low = _mm_loadh_pd(_mm_load_sd(p + (q & 65535)), p + ((q >> 16) & 65535));
  // The shift by 48 leaves just the last index, so it needs no mask.
  const __m128d high = _mm_loadh_pd(_mm_load_sd(p + ((q >> 32) & 65535)), p + (q >> 48));
  return {_mm256_castpd_ps(_mm256_insertf128_pd(_mm256_castpd128_pd256(low), high, 1))};
}

}  // namespace vexel::VEXEL_NS
