// 128-bit vector layer for x86-64 with SSE4.1 (and SSSE3, SSE2).
#pragma once

#include <smmintrin.h>

#include <type_traits>

#include "kernels/common/simd_x86_lanes.h"

namespace vexel::VEXEL_NS {

// Supplies 16-byte vector types and inline operations on them, each built from a few SSE
// instructions and named after its counterpart in simd_scalar.h. Data enters through the load,
// gather and lookup functions, passes through operations that take and return vectors by value,
// and leaves through the store functions. Comparisons yield lanes of all ones or all zeros, which
// select, allTrue, anyTrue and maskedGather32 then read by their top bits. No state is kept
// between calls. The one ordering duty falls on streaming stores, which need streamFence after the
// last of them.
constexpr int kVectorBytes = 16;

// Each integer type is a separate struct around the same __m128i, so overload resolution can
// choose signed or unsigned instructions from the lane type alone. With a bare __m128i, operator>>
// could not tell a logical shift from an arithmetic one.
#define VEXEL_INTEGER_VECTOR(Name, LaneType)         \
  struct Name {                                      \
    using Lane = LaneType;                           \
    static constexpr int kLanes = 16 / sizeof(Lane); \
    __m128i raw;                                     \
  };
VEXEL_INTEGER_VECTOR(VecU8, uint8_t)
VEXEL_INTEGER_VECTOR(VecU16, uint16_t)
VEXEL_INTEGER_VECTOR(VecI16, int16_t)
VEXEL_INTEGER_VECTOR(VecU32, uint32_t)
VEXEL_INTEGER_VECTOR(VecI32, int32_t)
#undef VEXEL_INTEGER_VECTOR
struct VecF32 {
  using Lane = float;
  static constexpr int kLanes = 4;
  // Floats sit in __m128 rather than __m128i, which is why the generic functions below branch on
  // VecF32.
  __m128 raw;
};

// ---- memory, constants, casts
template <class V>
VEXEL_INLINE V load(const void* p) {
  // Both branches use unaligned loads, so p needs no alignment, but all 16 bytes from p must be
  // readable. The branch must be if constexpr because the untaken one would not convert to V's raw
  // type.
  if constexpr (std::is_same_v<V, VecF32>)
    return {_mm_loadu_ps(static_cast<const float*>(p))};
  else
    return {_mm_loadu_si128(static_cast<const __m128i*>(p))};
}
// This non-template overload wins over the template below for VecF32, whose raw member the integer
// store intrinsic does not accept.
VEXEL_INLINE void store(void* p, VecF32 v) { _mm_storeu_ps(static_cast<float*>(p), v.raw); }
template <class V>
VEXEL_INLINE void store(void* p, V v) {
  // Unaligned store of exactly 16 bytes; storeStream is the variant that demands alignment.
  _mm_storeu_si128(static_cast<__m128i*>(p), v.raw);
}

template <class V>
VEXEL_INLINE V splat(typename V::Lane x) {
  // The intrinsics take signed arguments, so unsigned lanes are cast first. Only the bit pattern
  // matters: a uint8_t of 200 becomes char -56 and still fills each byte with 0xC8.
  if constexpr (std::is_same_v<V, VecF32>)
    return {_mm_set1_ps(x)};
  else if constexpr (sizeof(typename V::Lane) == 1)
    return {_mm_set1_epi8(static_cast<char>(x))};
  else if constexpr (sizeof(typename V::Lane) == 2)
    return {_mm_set1_epi16(static_cast<short>(x))};
  else
    return {_mm_set1_epi32(static_cast<int>(x))};
}
template <class V>
VEXEL_INLINE V zero() {
  if constexpr (std::is_same_v<V, VecF32>)
    return {_mm_setzero_ps()};
  else
    return {_mm_setzero_si128()};
}
template <class To, class From>
VEXEL_INLINE To bitCast(From v) {
  // Only the register type changes; no bits move and no value is converted. The integer 0x3F800000
  // becomes the float 1.0 here, whereas toFloat would convert its numeric value.
  if constexpr (std::is_same_v<To, VecF32> && !std::is_same_v<From, VecF32>)
    return {_mm_castsi128_ps(v.raw)};
  else if constexpr (!std::is_same_v<To, VecF32> && std::is_same_v<From, VecF32>)
    return {_mm_castps_si128(v.raw)};
  else
    return {v.raw};
}

// ---- bitwise (every integer type)
#define VEXEL_BITWISE(V)                                                                              \
  VEXEL_INLINE V operator&(V a, V b) { return {_mm_and_si128(a.raw, b.raw)}; }                        \
  VEXEL_INLINE V operator|(V a, V b) { return {_mm_or_si128(a.raw, b.raw)}; }                         \
  VEXEL_INLINE V operator^(V a, V b) { return {_mm_xor_si128(a.raw, b.raw)}; }                        \
  VEXEL_INLINE V andNot(V a, V b) { return {_mm_andnot_si128(b.raw, a.raw)}; }                        \
  VEXEL_INLINE V select(V mask, V yes, V no) { return {_mm_blendv_epi8(no.raw, yes.raw, mask.raw)}; } \
  VEXEL_INLINE bool allTrue(V mask) { return _mm_movemask_epi8(mask.raw) == 0xFFFF; }                 \
  VEXEL_INLINE bool anyTrue(V mask) { return _mm_movemask_epi8(mask.raw) != 0; }
// Bitwise operations ignore lane width, so one macro serves the five integer types. The andnot
// instruction inverts its first operand, hence the swapped arguments that make andNot(a, b) mean a
// & ~b. The blend chooses byte by byte from each mask byte's top bit, so for wider lanes a mask
// should be all ones or all zeros per lane; a 32-bit mask of 0x80000000 would take just the top
// byte from yes.
VEXEL_BITWISE(VecU8)
VEXEL_BITWISE(VecU16)
VEXEL_BITWISE(VecI16)
VEXEL_BITWISE(VecU32)
VEXEL_BITWISE(VecI32)
#undef VEXEL_BITWISE
VEXEL_INLINE int32_t firstTrue(VecU8 mask) {
  // Bit i of the result is the top bit of byte i, so the lowest set bit belongs to the first true
  // lane in memory order.
  const int bits = _mm_movemask_epi8(mask.raw);
  // The zero test is required because __builtin_ctz(0) is undefined; an empty mask gives the lane
  // count, 16.
  return bits == 0 ? 16 : __builtin_ctz(static_cast<unsigned>(bits));
}
// Each 16-bit lane covers two mask bytes, so the byte index is halved: lane 3 true starts at byte
// 6 and gives 3. An empty mask gives 16 / 2 = 8, again the lane count.
VEXEL_INLINE int32_t firstTrue(VecU16 mask) { return firstTrue(VecU8{mask.raw}) / 2; }

// ---- 8-bit lanes
VEXEL_INLINE VecU8 operator+(VecU8 a, VecU8 b) { return {_mm_add_epi8(a.raw, b.raw)}; }
// Wraps modulo 256, so 3 - 5 gives 254; subSaturate gives 0 for the same input.
VEXEL_INLINE VecU8 operator-(VecU8 a, VecU8 b) { return {_mm_sub_epi8(a.raw, b.raw)}; }
// Clamps at 255, so 250 + 10 gives 255 instead of wrapping to 4.
VEXEL_INLINE VecU8 addSaturate(VecU8 a, VecU8 b) { return {_mm_adds_epu8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 subSaturate(VecU8 a, VecU8 b) { return {_mm_subs_epu8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 minimum(VecU8 a, VecU8 b) { return {_mm_min_epu8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 maximum(VecU8 a, VecU8 b) { return {_mm_max_epu8(a.raw, b.raw)}; }
// Rounds halves up, so 1 and 2 average to 2. The sum is formed with an extra bit, so 255 and 255
// give 255.
VEXEL_INLINE VecU8 average(VecU8 a, VecU8 b) { return {_mm_avg_epu8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 absoluteDifference(VecU8 a, VecU8 b) {
  // Unsigned saturating subtraction clamps negative results to 0, so at least one of the two
  // differences is 0 and the OR returns the other. For 3 and 10 the parts are 0 and 7, giving 7.
  return {_mm_or_si128(_mm_subs_epu8(a.raw, b.raw), _mm_subs_epu8(b.raw, a.raw))};
}
VEXEL_INLINE VecU8 equalMask(VecU8 a, VecU8 b) { return {_mm_cmpeq_epi8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 greaterMask(VecU8 a, VecU8 b) {
  // SSE compares bytes only as signed. Flipping the top bit of both sides maps 0..255 onto
  // -128..127 in the same order: 200 > 100 becomes 72 > -28, while unbiased it would be -56 > 100
  // and false.
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  return {_mm_cmpgt_epi8(_mm_xor_si128(a.raw, bias), _mm_xor_si128(b.raw, bias))};
}
// An index byte with its top bit set writes 0; otherwise its low four bits pick the table byte, so
// index 0x13 reads byte 3.
VEXEL_INLINE VecU8 shuffleBytes(VecU8 table, VecU8 indices) { return {_mm_shuffle_epi8(table.raw, indices.raw)}; }
VEXEL_INLINE VecU8 interleaveLow(VecU8 a, VecU8 b) { return {_mm_unpacklo_epi8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 interleaveHigh(VecU8 a, VecU8 b) { return {_mm_unpackhi_epi8(a.raw, b.raw)}; }
// Unsigned bytes of a times signed bytes of b, adjacent pairs summed with signed saturation.
VEXEL_INLINE VecI16 mulAddBytePairs(VecU8 a, VecU8 b) { return {_mm_maddubs_epi16(a.raw, b.raw)}; }

// ---- 16-bit lanes
#define VEXEL_LANES16(V)                                                                \
  VEXEL_INLINE V operator+(V a, V b) { return {_mm_add_epi16(a.raw, b.raw)}; }          \
  VEXEL_INLINE V operator-(V a, V b) { return {_mm_sub_epi16(a.raw, b.raw)}; }          \
  VEXEL_INLINE V operator*(V a, V b) { return {_mm_mullo_epi16(a.raw, b.raw)}; }        \
  VEXEL_INLINE V operator<<(V a, int n) { return {_mm_slli_epi16(a.raw, n)}; }          \
  VEXEL_INLINE V equalMask(V a, V b) { return {_mm_cmpeq_epi16(a.raw, b.raw)}; }        \
  VEXEL_INLINE V interleaveLow(V a, V b) { return {_mm_unpacklo_epi16(a.raw, b.raw)}; } \
  VEXEL_INLINE V interleaveHigh(V a, V b) { return {_mm_unpackhi_epi16(a.raw, b.raw)}; }
// These operations yield the same bits for signed and unsigned lanes, including the low half of a
// product, so both types share them. Operations where the sign matters, such as right shift,
// saturation and ordering, are written out separately below. A left shift by 16 or more gives 0.
VEXEL_LANES16(VecU16)
VEXEL_LANES16(VecI16)
#undef VEXEL_LANES16
VEXEL_INLINE VecU16 operator>>(VecU16 a, int n) { return {_mm_srli_epi16(a.raw, n)}; }
// Copies of the sign bit are shifted in, so the result rounds toward minus infinity: -5 >> 1 is
// -3. Counts above 15 leave 0 or -1.
VEXEL_INLINE VecI16 operator>>(VecI16 a, int n) { return {_mm_srai_epi16(a.raw, n)}; }
VEXEL_INLINE VecU16 addSaturate(VecU16 a, VecU16 b) { return {_mm_adds_epu16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 subSaturate(VecU16 a, VecU16 b) { return {_mm_subs_epu16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 addSaturate(VecI16 a, VecI16 b) { return {_mm_adds_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 subSaturate(VecI16 a, VecI16 b) { return {_mm_subs_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 minimum(VecU16 a, VecU16 b) { return {_mm_min_epu16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 maximum(VecU16 a, VecU16 b) { return {_mm_max_epu16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 minimum(VecI16 a, VecI16 b) { return {_mm_min_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 maximum(VecI16 a, VecI16 b) { return {_mm_max_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 average(VecU16 a, VecU16 b) { return {_mm_avg_epu16(a.raw, b.raw)}; }
// Same method as the 8-bit form: one of the two clamped differences is 0.
VEXEL_INLINE VecU16 absoluteDifference(VecU16 a, VecU16 b) {
  return {_mm_or_si128(_mm_subs_epu16(a.raw, b.raw), _mm_subs_epu16(b.raw, a.raw))};
}
VEXEL_INLINE VecU16 mulHigh(VecU16 a, VecU16 b) { return {_mm_mulhi_epu16(a.raw, b.raw)}; }
// Keeps the upper 16 bits of the signed product, which rounds down: -1 times 1 gives -1, not 0.
// The unsigned form above would read that -1 as 65535 and return 0.
VEXEL_INLINE VecI16 mulHigh(VecI16 a, VecI16 b) { return {_mm_mulhi_epi16(a.raw, b.raw)}; }
// Lane i is a[2i] * b[2i] + a[2i + 1] * b[2i + 1] in 32 bits. The sum overflows in one case, when
// all four inputs are -32768: it wraps to -2147483648.
VEXEL_INLINE VecI32 mulAddPairs(VecI16 a, VecI16 b) { return {_mm_madd_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 greaterMask(VecU16 a, VecU16 b) {
  // Same top-bit flip as the 8-bit comparison, since the 16-bit compare is signed too.
  const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
  return {_mm_cmpgt_epi16(_mm_xor_si128(a.raw, bias), _mm_xor_si128(b.raw, bias))};
}
VEXEL_INLINE VecI16 greaterMask(VecI16 a, VecI16 b) { return {_mm_cmpgt_epi16(a.raw, b.raw)}; }

// ---- 32-bit lanes
#define VEXEL_LANES32(V)                                                                \
  VEXEL_INLINE V operator+(V a, V b) { return {_mm_add_epi32(a.raw, b.raw)}; }          \
  VEXEL_INLINE V operator-(V a, V b) { return {_mm_sub_epi32(a.raw, b.raw)}; }          \
  VEXEL_INLINE V operator*(V a, V b) { return {_mm_mullo_epi32(a.raw, b.raw)}; }        \
  VEXEL_INLINE V operator<<(V a, int n) { return {_mm_slli_epi32(a.raw, n)}; }          \
  VEXEL_INLINE V equalMask(V a, V b) { return {_mm_cmpeq_epi32(a.raw, b.raw)}; }        \
  VEXEL_INLINE V interleaveLow(V a, V b) { return {_mm_unpacklo_epi32(a.raw, b.raw)}; } \
  VEXEL_INLINE V interleaveHigh(V a, V b) { return {_mm_unpackhi_epi32(a.raw, b.raw)}; }
// As with the 16-bit macro, these results do not depend on signedness. The product keeps its low
// 32 bits, and a left shift by 32 or more gives 0.
VEXEL_LANES32(VecU32)
VEXEL_LANES32(VecI32)
#undef VEXEL_LANES32
VEXEL_INLINE VecU32 operator>>(VecU32 a, int n) { return {_mm_srli_epi32(a.raw, n)}; }
VEXEL_INLINE VecI32 operator>>(VecI32 a, int n) { return {_mm_srai_epi32(a.raw, n)}; }
VEXEL_INLINE VecU32 minimum(VecU32 a, VecU32 b) { return {_mm_min_epu32(a.raw, b.raw)}; }
VEXEL_INLINE VecU32 maximum(VecU32 a, VecU32 b) { return {_mm_max_epu32(a.raw, b.raw)}; }
VEXEL_INLINE VecI32 minimum(VecI32 a, VecI32 b) { return {_mm_min_epi32(a.raw, b.raw)}; }
VEXEL_INLINE VecI32 maximum(VecI32 a, VecI32 b) { return {_mm_max_epi32(a.raw, b.raw)}; }
VEXEL_INLINE VecU32 greaterMask(VecU32 a, VecU32 b) {
  // The flip maps 0 to the smallest int32 and 0xFFFFFFFF to the largest, so the signed compare
  // gives unsigned order.
  const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
  return {_mm_cmpgt_epi32(_mm_xor_si128(a.raw, bias), _mm_xor_si128(b.raw, bias))};
}
VEXEL_INLINE VecI32 greaterMask(VecI32 a, VecI32 b) { return {_mm_cmpgt_epi32(a.raw, b.raw)}; }

// ---- float lanes
VEXEL_INLINE VecF32 operator+(VecF32 a, VecF32 b) { return {_mm_add_ps(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 operator-(VecF32 a, VecF32 b) { return {_mm_sub_ps(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 operator*(VecF32 a, VecF32 b) { return {_mm_mul_ps(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 operator/(VecF32 a, VecF32 b) { return {_mm_div_ps(a.raw, b.raw)}; }
// Operand order matters when NaN can occur, because the second operand is returned: minimum(x,
// limit) turns a NaN x into limit, while minimum(limit, x) passes the NaN on.
VEXEL_INLINE VecF32 minimum(VecF32 a, VecF32 b) { return {_mm_min_ps(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 maximum(VecF32 a, VecF32 b) { return {_mm_max_ps(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 squareRoot(VecF32 a) { return {_mm_sqrt_ps(a.raw)}; }
// Integers beyond 24 significant bits are rounded: under the default rounding mode 16777217
// becomes 16777216.
VEXEL_INLINE VecF32 toFloat(VecI32 a) { return {_mm_cvtepi32_ps(a.raw)}; }
// Rounds toward zero, so -2.7 gives -2. NaN and values outside the int32 range give -2147483648,
// so 3e9 becomes negative; clamp first if that matters.
VEXEL_INLINE VecI32 truncateToInt(VecF32 a) { return {_mm_cvttps_epi32(a.raw)}; }
VEXEL_INLINE VecI32 greaterMask(VecF32 a, VecF32 b) { return {_mm_castps_si128(_mm_cmpgt_ps(a.raw, b.raw))}; }
// Follows float equality, not bit equality: -0.0 equals 0.0, and NaN does not equal itself.
VEXEL_INLINE VecI32 equalMask(VecF32 a, VecF32 b) { return {_mm_castps_si128(_mm_cmpeq_ps(a.raw, b.raw))}; }
VEXEL_INLINE VecF32 select(VecI32 mask, VecF32 yes, VecF32 no) {
  // Only the top bit of each 32-bit mask lane is examined, so any negative integer selects yes for
  // the whole lane.
  return {_mm_blendv_ps(no.raw, yes.raw, _mm_castsi128_ps(mask.raw))};
}

// The return type is deduced because comparing VecF32 yields VecI32 while integer types yield
// themselves. Swapping the operands, rather than negating greaterMask, keeps equal lanes and NaN
// lanes false.
template <class V>
VEXEL_INLINE auto lessMask(V a, V b) {
  return greaterMask(b, a);
}

// ---- widening and narrowing
VEXEL_INLINE VecU16 widenLow(VecU8 a) { return {_mm_unpacklo_epi8(a.raw, _mm_setzero_si128())}; }
// Interleaving with zero places a zero byte above each source byte, which on a little-endian
// machine is zero extension.
VEXEL_INLINE VecU16 widenHigh(VecU8 a) { return {_mm_unpackhi_epi8(a.raw, _mm_setzero_si128())}; }
VEXEL_INLINE VecU32 widenLow(VecU16 a) { return {_mm_unpacklo_epi16(a.raw, _mm_setzero_si128())}; }
VEXEL_INLINE VecU32 widenHigh(VecU16 a) { return {_mm_unpackhi_epi16(a.raw, _mm_setzero_si128())}; }
// Interleaving a with itself puts each value in the upper half of a 32-bit lane, and the
// arithmetic shift brings it down with its sign: -2 is 0xFFFE, then 0xFFFEFFFE, then 0xFFFFFFFE.
VEXEL_INLINE VecI32 widenLow(VecI16 a) { return {_mm_srai_epi32(_mm_unpacklo_epi16(a.raw, a.raw), 16)}; }
VEXEL_INLINE VecI32 widenHigh(VecI16 a) { return {_mm_srai_epi32(_mm_unpackhi_epi16(a.raw, a.raw), 16)}; }
// The inputs are read as signed, so -5 becomes 0 and 300 becomes 255. The lanes of a fill the low
// eight bytes.
VEXEL_INLINE VecU8 packSaturateU8(VecI16 a, VecI16 b) { return {_mm_packus_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 packSaturateI16(VecI32 a, VecI32 b) { return {_mm_packs_epi32(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 packSaturateU16(VecI32 a, VecI32 b) { return {_mm_packus_epi32(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 packLowBytes(VecU16 a, VecU16 b) {
  // The pack instruction saturates, so the high bytes must be cleared first to get truncation.
  // 0x1234 masks to 0x34 and packs unchanged; unmasked it would become 0xFF.
  const __m128i low = _mm_set1_epi16(0x00FF);
  return {_mm_packus_epi16(_mm_and_si128(a.raw, low), _mm_and_si128(b.raw, low))};
}
VEXEL_INLINE VecU8 packHighBytes(VecU16 a, VecU16 b) {
  // The logical shift leaves values in 0..255, so the saturating pack cannot alter them and no
  // mask is needed.
  return {_mm_packus_epi16(_mm_srli_epi16(a.raw, 8), _mm_srli_epi16(b.raw, 8))};
}
VEXEL_INLINE VecU16 packLowHalves(VecU32 a, VecU32 b) {
  // Masking again turns saturation into truncation: 0x00012345 gives 0x2345 rather than 0xFFFF.
  const __m128i low = _mm_set1_epi32(0xFFFF);
  return {_mm_packus_epi32(_mm_and_si128(a.raw, low), _mm_and_si128(b.raw, low))};
}
VEXEL_INLINE VecU16 loadWidenU8(const void* p) {
  // Reads just 8 bytes, so it may be used where fewer than 16 remain.
  return {_mm_cvtepu8_epi16(_mm_loadl_epi64(static_cast<const __m128i*>(p)))};
}
VEXEL_INLINE void storeLowBytes(void* p, VecU16 v) {
  // Each lane is cut to its low byte without saturation, and only the 8 packed bytes are written;
  // the zero half is discarded.
  const __m128i bytes = _mm_packus_epi16(_mm_and_si128(v.raw, _mm_set1_epi16(0x00FF)), _mm_setzero_si128());
  _mm_storel_epi64(static_cast<__m128i*>(p), bytes);
}

// ---- whole-vector rearrangements, gathers and streaming stores (see simd_scalar.h)
VEXEL_INLINE VecU8 zipLow(VecU8 a, VecU8 b) { return {_mm_unpacklo_epi8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 zipHigh(VecU8 a, VecU8 b) { return {_mm_unpackhi_epi8(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 zipLow(VecU16 a, VecU16 b) { return {_mm_unpacklo_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 zipHigh(VecU16 a, VecU16 b) { return {_mm_unpackhi_epi16(a.raw, b.raw)}; }
VEXEL_INLINE __m128i evenThenOddBytes(__m128i a) {
  // Gathers the even bytes in the low 8 and the odd bytes in the high 8, so one shuffle per input
  // serves both unzip functions, which then join the matching halves.
  return _mm_shuffle_epi8(a, _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
}
VEXEL_INLINE VecU8 unzipEven(VecU8 a, VecU8 b) {
  return {_mm_unpacklo_epi64(evenThenOddBytes(a.raw), evenThenOddBytes(b.raw))};
}
VEXEL_INLINE VecU8 unzipOdd(VecU8 a, VecU8 b) {
  return {_mm_unpackhi_epi64(evenThenOddBytes(a.raw), evenThenOddBytes(b.raw))};
}
VEXEL_INLINE VecU8 reverseBytes(VecU8 a) {
  return {_mm_shuffle_epi8(a.raw, _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0))};
}
VEXEL_INLINE VecU32 maskedGather32(const void* base, VecI32 byteOffsets, VecI32 mask, VecU32 otherwise) {
  alignas(16) int32_t offsets[4];
  alignas(16) uint32_t lanes[4];
  // The offsets and fallback lanes are spilled to aligned arrays, the selected lanes are
  // overwritten from memory, and the result is reloaded. Starting from otherwise means skipped
  // lanes need no work, and their offsets may point anywhere because they are never read.
  _mm_store_si128(reinterpret_cast<__m128i*>(offsets), byteOffsets.raw);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), otherwise.raw);
  int bits = _mm_movemask_ps(_mm_castsi128_ps(mask.raw));
  for (int i = 0; i < 4; ++i)
    if (bits & (1 << i)) std::memcpy(&lanes[i], static_cast<const uint8_t*>(base) + offsets[i], 4);
  return {_mm_load_si128(reinterpret_cast<const __m128i*>(lanes))};
}
template <class V>
VEXEL_INLINE void storeStream(void* p, V v) {
  // Unlike store, p must be 16-byte aligned or the instruction faults. V must be an integer
  // vector, since raw is passed as __m128i.
  _mm_stream_si128(static_cast<__m128i*>(p), v.raw);
}
// Streaming stores are weakly ordered, so without this fence another thread could see a later
// ordinary store, such as a completion flag, before the streamed data.
VEXEL_INLINE void streamFence() { _mm_sfence(); }
// Memory-order widening and narrowing for 32-bit lanes, and prefix sums
// (running sums along a row: box filters).
VEXEL_INLINE VecU32 loadWidenU8ToU32(const void* p) {
  int32_t four;
  // The copy limits the read to 4 bytes and accepts any alignment.
  std::memcpy(&four, p, 4);
  return {_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four))};
}
VEXEL_INLINE VecU32 loadWidenU16ToU32(const void* p) {
  return {_mm_cvtepu16_epi32(_mm_loadl_epi64(static_cast<const __m128i*>(p)))};
}
VEXEL_INLINE VecU16 packInOrderU16(VecI32 a, VecI32 b) { return {_mm_packus_epi32(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 packInOrderU8(VecI16 a, VecI16 b) { return {_mm_packus_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecU32 prefixSum(VecU32 v) {
  // Two shift-and-add steps replace three sequential additions. For 1, 2, 3, 4, adding a copy
  // moved up one lane gives 1, 3, 5, 7; adding a copy of that moved up two lanes gives 1, 3, 6,
  // 10. Sums wrap at 32 bits.
  v.raw = _mm_add_epi32(v.raw, _mm_slli_si128(v.raw, 4));
  return {_mm_add_epi32(v.raw, _mm_slli_si128(v.raw, 8))};
}
VEXEL_INLINE VecU32 broadcastLast(VecU32 v) { return {_mm_shuffle_epi32(v.raw, 0xFF)}; }
// See simd_scalar.h.
VEXEL_INLINE VecU8 nextGroups(VecU8, VecU8 hi) { return hi; }
template <int K>
requires(K >= 0 && K <= 16) VEXEL_INLINE VecU8 alignGroups(VecU8 lo, VecU8 hi) {
  // The instruction treats its first argument as the upper half, so hi comes first. K = 4 gives
  // lo's bytes 4 to 15 then hi's 0 to 3; K = 0 returns lo and K = 16 returns hi. The count must be
  // an immediate, hence the template parameter.
  return {_mm_alignr_epi8(hi.raw, lo.raw, K)};
}

// ---- gathers and ordered narrowing (resampling, interpolation)
VEXEL_INLINE VecU32 gatherU32(const void* base, VecI32 byteOffsets) {
  const auto* b = static_cast<const uint8_t*>(base);
  int32_t w[4];
  uint32_t v[4];
  // Offsets are signed byte counts, not element indices, and may be negative. Each of the four
  // loads reads 4 bytes, so every offset must be valid.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w), byteOffsets.raw);
  for (int i = 0; i < 4; ++i) std::memcpy(&v[i], b + w[i], 4);
  return {_mm_setr_epi32(int(v[0]), int(v[1]), int(v[2]), int(v[3]))};
}
VEXEL_INLINE VecU32 gatherU16(const void* base, VecI32 byteOffsets) {
  const auto* b = static_cast<const uint8_t*>(base);
  int32_t w[4];
  uint16_t v[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w), byteOffsets.raw);
  for (int i = 0; i < 4; ++i) std::memcpy(&v[i], b + w[i], 2);
  // The uint16_t values promote to int without a sign, which supplies the zero extension. Only 2
  // bytes are read per lane.
  return {_mm_setr_epi32(v[0], v[1], v[2], v[3])};
}
VEXEL_INLINE VecU8 narrowSaturateU8(VecI32 a, VecI32 b, VecI32 c, VecI32 d) {
  // Clamping in two stages gives the same result as clamping straight to 0..255, because the int16
  // range contains it: 70000 goes to 32767 then 255, and -70000 to -32768 then 0.
  return {_mm_packus_epi16(_mm_packs_epi32(a.raw, b.raw), _mm_packs_epi32(c.raw, d.raw))};
}
VEXEL_INLINE VecU16 narrowSaturateU16(VecI32 a, VecI32 b) { return {_mm_packus_epi32(a.raw, b.raw)}; }
VEXEL_INLINE void deinterleavePairs(const int32_t* p, VecI32& even, VecI32& odd) {
  // The float types are there only to reach the two-source shuffle, which moves bits without
  // interpreting them. Reads 32 bytes from p: for values 0 to 7, even receives 0, 2, 4, 6 and odd
  // receives 1, 3, 5, 7.
  __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(p));
  __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(p + 4));
  even.raw = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  odd.raw = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// (a*b + 16384) >> 15 per signed 16-bit lane, the low 16 bits kept.
VEXEL_INLINE VecI16 mulHighRound(VecI16 a, VecI16 b) { return {_mm_mulhrs_epi16(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 loadGroups(const void* base, const int32_t* groupOffsets) {
  // A 16-byte vector holds one group, so only groupOffsets[0] is read.
  return load<VecU8>(static_cast<const uint8_t*>(base) + groupOffsets[0]);
}

VEXEL_INLINE VecU32 gatherU8(const void* base, VecI32 byteOffsets) {
  const auto* b = static_cast<const uint8_t*>(base);
  // Extracts each offset directly instead of spilling the vector; the bytes promote to
  // non-negative ints, so the lanes are zero-extended.
  return {_mm_setr_epi32(b[_mm_extract_epi32(byteOffsets.raw, 0)], b[_mm_extract_epi32(byteOffsets.raw, 1)],
                         b[_mm_extract_epi32(byteOffsets.raw, 2)], b[_mm_extract_epi32(byteOffsets.raw, 3)])};
}

VEXEL_INLINE void gatherPairsU32(const void* base, VecI32 byteOffsets, VecU32& first, VecU32& second) {
  const auto* b = static_cast<const uint8_t*>(base);
  // One 8-byte load per lane fetches both words together, so 8 bytes must be readable at every
  // offset. The pairs are then joined two by two, and the shuffles collect the even words into
  // first and the odd words into second.
  __m128i p0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + _mm_extract_epi32(byteOffsets.raw, 0)));
  __m128i p1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + _mm_extract_epi32(byteOffsets.raw, 1)));
  __m128i p2 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + _mm_extract_epi32(byteOffsets.raw, 2)));
  __m128i p3 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + _mm_extract_epi32(byteOffsets.raw, 3)));
  __m128 low = _mm_castsi128_ps(_mm_unpacklo_epi64(p0, p1)), high = _mm_castsi128_ps(_mm_unpacklo_epi64(p2, p3));
  first.raw = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
  second.raw = _mm_castps_si128(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
}

// ---- double-precision lanes (see simd_scalar.h)
struct VecF64 {
  using Lane = double;
  static constexpr int kLanes = 2;
  __m128d raw;
};
VEXEL_INLINE VecF64 zeroF64() { return {_mm_setzero_pd()}; }
VEXEL_INLINE VecF64 loadF64(const double* p) { return {_mm_loadu_pd(p)}; }
VEXEL_INLINE void storeF64(double* p, VecF64 v) { _mm_storeu_pd(p, v.raw); }
VEXEL_INLINE VecF64 operator+(VecF64 a, VecF64 b) { return {_mm_add_pd(a.raw, b.raw)}; }
VEXEL_INLINE VecF64 operator-(VecF64 a, VecF64 b) { return {_mm_sub_pd(a.raw, b.raw)}; }
VEXEL_INLINE VecF64 operator*(VecF64 a, VecF64 b) { return {_mm_mul_pd(a.raw, b.raw)}; }
VEXEL_INLINE VecF64 operator/(VecF64 a, VecF64 b) { return {_mm_div_pd(a.raw, b.raw)}; }
VEXEL_INLINE VecF64 widenLowF64(VecF32 a) { return {_mm_cvtps_pd(a.raw)}; }
// The conversion reads only the two low floats, so lanes 2 and 3 are moved down first.
VEXEL_INLINE VecF64 widenHighF64(VecF32 a) { return {_mm_cvtps_pd(_mm_movehl_ps(a.raw, a.raw))}; }
// Rounds toward minus infinity, so -1.5 gives -2, where truncation would give -1.
VEXEL_INLINE VecF64 floorF64(VecF64 a) { return {_mm_floor_pd(a.raw)}; }
// The movemask has one bit per lane, so 3 means both comparisons held.
VEXEL_INLINE bool allGreaterF64(VecF64 a, VecF64 b) { return _mm_movemask_pd(_mm_cmpgt_pd(a.raw, b.raw)) == 3; }
VEXEL_INLINE VecF32 narrowF32(VecF64 lo, VecF64 hi) {
  // Each conversion leaves its two floats in the low half, and the move places hi's pair above
  // lo's.
  return {_mm_movelh_ps(_mm_cvtpd_ps(lo.raw), _mm_cvtpd_ps(hi.raw))};
}
// Per-lane loads from an array of byte offsets (see simd_scalar.h).
VEXEL_INLINE VecU8 loadHalfGroups(const void* base, const int32_t* offsets) {
  const auto* b = static_cast<const uint8_t*>(base);
  // Only offsets[0] and offsets[1] are used, as there is a single group.
  return {loadTwoHalves(b + offsets[0], b + offsets[1])};
}
// One array of eight offsets serves both bases, so a and b receive values from matching positions
// in two buffers.
VEXEL_INLINE void loadLanesU16x2(const void* first, const void* second, const int32_t* offsets, VecU16& a, VecU16& b) {
  loadEightWords16Twice(static_cast<const uint8_t*>(first), static_cast<const uint8_t*>(second), offsets, a.raw, b.raw);
}

// store(p, v) for offsets that per-lane loads read back: kept in memory, so
// that the compiler reads p[i] with plain loads rather than moving each lane
// out of the vector (two operations a lane on x86).
VEXEL_INLINE void storeOffsets(int32_t* p, VecI32 v) {
  store(p, v);
  // Emits no instruction. The "+m" operand tells the compiler that these kLanes integers may be
  // read and changed here, so it must complete the store and cannot reuse values it still holds in
  // a register.
  __asm__("" : "+m"(*reinterpret_cast<int32_t(*)[VecI32::kLanes]>(p)));
}
VEXEL_INLINE VecU8 joinLowHalves(VecU8 a, VecU8 b) { return {_mm_unpacklo_epi64(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 joinHighHalves(VecU8 a, VecU8 b) { return {_mm_unpackhi_epi64(a.raw, b.raw)}; }

// The 4 bytes at base + each 16-bit byte offset: low for the lanes that
// widenLow takes, high for those widenHigh takes. The offsets leave in two
// 64-bit moves and the words are inserted from memory: no gather unit here.
VEXEL_INLINE void gatherU32AtU16(const void* base, VecU16 byteOffsets, VecU32& low, VecU32& high) {
  const auto* b = static_cast<const uint8_t*>(base);
  const uint64_t o0 = static_cast<uint64_t>(_mm_cvtsi128_si64(byteOffsets.raw));
  const uint64_t o1 = static_cast<uint64_t>(_mm_extract_epi64(byteOffsets.raw, 1));
  auto word = [b](uint64_t o, int i) {
    int32_t w;
    // Shifting by 16 * i and casting to uint16_t isolates offset i as an unsigned value in
    // 0..65535; for i = 2, bits 32 to 47 are used. A signed reading would send offsets from 32768
    // up before base.
    std::memcpy(&w, b + static_cast<uint16_t>(o >> (16 * i)), 4);
    return w;
  };
  low.raw = _mm_insert_epi32(
      _mm_insert_epi32(_mm_insert_epi32(_mm_cvtsi32_si128(word(o0, 0)), word(o0, 1), 1), word(o0, 2), 2), word(o0, 3),
      3);
  high.raw = _mm_insert_epi32(
      _mm_insert_epi32(_mm_insert_epi32(_mm_cvtsi32_si128(word(o1, 0)), word(o1, 1), 1), word(o1, 2), 2), word(o1, 3),
      3);
}

// Lane l: table[indices[l]] (see simd_scalar.h): the indices read as one
// general register, each entry loaded straight into its lane (lookupFourF32).
VEXEL_INLINE VecF32 lookupF32(const float* table, const uint8_t* indices) {
  // Four byte indices fit in 32 bits, with index l at bit 8l; the arguments 8 and 255 give that
  // spacing and mask. Exactly 4 bytes are read from indices.
  uint32_t q;
  std::memcpy(&q, indices, 4);
  return {lookupFourF32(table, q, 8, 255)};
}
VEXEL_INLINE VecF32 lookupF32(const float* table, const uint16_t* indices) {
  // The same scheme with four 16-bit indices in 64 bits, so 8 bytes are read.
  uint64_t q;
  std::memcpy(&q, indices, 8);
  return {lookupFourF32(table, q, 16, 65535)};
}

// Lanes 2l and 2l + 1: the two floats at pairs + 2 indices[l] (see simd_scalar.h).
VEXEL_INLINE VecF32 lookupPairsF32(const float* pairs, const uint16_t* indices) {
  uint32_t q;
  std::memcpy(&q, indices, 4);
  // A double is as wide as two floats, so indexing through this pointer steps pair by pair; the
  // loads only move bits. Indices 3 and 5 make q 0x00050003, which fetches floats 6 and 7 into the
  // low half and 10 and 11 into the high half. The second index needs no mask because the shift
  // clears everything else.
  const double* p = reinterpret_cast<const double*>(pairs);
  return {_mm_castpd_ps(_mm_loadh_pd(_mm_load_sd(p + (q & 65535)), p + (q >> 16)))};
}

}  // namespace vexel::VEXEL_NS
