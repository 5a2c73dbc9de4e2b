// 128-bit vector layer for AArch64 with NEON. Lane semantics are those of the
// SSE4.1 form, which NEON does not always share: selects and the all/any tests
// look at the top bit of each byte, shifts by a run-time count saturate at the
// lane width, shuffle indices with the top bit set give zero, float minimum
// and maximum pass the second operand through on NaN, and float-to-int
// conversion gives INT32_MIN for NaN and values out of range.
#pragma once

#include <arm_neon.h>

#include <type_traits>

namespace vexel::VEXEL_NS {

constexpr int kVectorBytes = 16;

#define VEXEL_VECTOR(Name, LaneType, RawType)        \
  struct Name {                                      \
    using Lane = LaneType;                           \
    static constexpr int kLanes = 16 / sizeof(Lane); \
    RawType raw;                                     \
  };
VEXEL_VECTOR(VecU8, uint8_t, uint8x16_t)
VEXEL_VECTOR(VecU16, uint16_t, uint16x8_t)
VEXEL_VECTOR(VecI16, int16_t, int16x8_t)
VEXEL_VECTOR(VecU32, uint32_t, uint32x4_t)
VEXEL_VECTOR(VecI32, int32_t, int32x4_t)
VEXEL_VECTOR(VecF32, float, float32x4_t)
#undef VEXEL_VECTOR

// ---- memory, constants, casts
// Byte loads and stores: they assume no alignment and keep memory order.
template <class V>
VEXEL_INLINE V load(const void* p) {
  return {__builtin_bit_cast(decltype(V::raw), vld1q_u8(static_cast<const uint8_t*>(p)))};
}
template <class V>
VEXEL_INLINE void store(void* p, V v) {
  vst1q_u8(static_cast<uint8_t*>(p), __builtin_bit_cast(uint8x16_t, v.raw));
}

template <class V>
VEXEL_INLINE V splat(typename V::Lane x) {
  if constexpr (std::is_same_v<V, VecU8>)
    return {vdupq_n_u8(x)};
  else if constexpr (std::is_same_v<V, VecU16>)
    return {vdupq_n_u16(x)};
  else if constexpr (std::is_same_v<V, VecI16>)
    return {vdupq_n_s16(x)};
  else if constexpr (std::is_same_v<V, VecU32>)
    return {vdupq_n_u32(x)};
  else if constexpr (std::is_same_v<V, VecI32>)
    return {vdupq_n_s32(x)};
  else
    return {vdupq_n_f32(x)};
}
template <class V>
VEXEL_INLINE V zero() {
  return splat<V>(0);
}
template <class To, class From>
VEXEL_INLINE To bitCast(From v) {
  return {__builtin_bit_cast(decltype(To::raw), v.raw)};
}

// Bytes of all ones where the top bit of the byte is set, else zero.
VEXEL_INLINE uint8x16_t byteTopBits(uint8x16_t v) { return vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(v), 7)); }

// ---- bitwise (every integer type)
#define VEXEL_BITWISE(V, suffix)                                                            \
  VEXEL_INLINE V operator&(V a, V b) { return {vandq_##suffix(a.raw, b.raw)}; }             \
  VEXEL_INLINE V operator|(V a, V b) { return {vorrq_##suffix(a.raw, b.raw)}; }             \
  VEXEL_INLINE V operator^(V a, V b) { return {veorq_##suffix(a.raw, b.raw)}; }             \
  VEXEL_INLINE V andNot(V a, V b) { return {vbicq_##suffix(a.raw, b.raw)}; }                \
  VEXEL_INLINE V select(V mask, V yes, V no) {                                              \
    uint8x16_t m = byteTopBits(bitCast<VecU8>(mask).raw);                                   \
    return bitCast<V>(VecU8{vbslq_u8(m, bitCast<VecU8>(yes).raw, bitCast<VecU8>(no).raw)}); \
  }                                                                                         \
  VEXEL_INLINE bool allTrue(V mask) { return vminvq_u8(bitCast<VecU8>(mask).raw) >= 0x80; } \
  VEXEL_INLINE bool anyTrue(V mask) { return vmaxvq_u8(bitCast<VecU8>(mask).raw) >= 0x80; }
VEXEL_BITWISE(VecU8, u8)
VEXEL_BITWISE(VecU16, u16)
VEXEL_BITWISE(VecI16, s16)
VEXEL_BITWISE(VecU32, u32)
VEXEL_BITWISE(VecI32, s32)
#undef VEXEL_BITWISE
// Four bits a byte (set where the byte's top bit is) in memory order.
VEXEL_INLINE uint64_t byteTopNibbles(VecU8 v) {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(byteTopBits(v.raw)), 4)), 0);
}
VEXEL_INLINE int32_t firstTrue(VecU8 mask) {
  const uint64_t bits = byteTopNibbles(mask);
  return bits == 0 ? 16 : __builtin_ctzll(bits) / 4;
}
VEXEL_INLINE int32_t firstTrue(VecU16 mask) { return firstTrue(bitCast<VecU8>(mask)) / 2; }

// ---- lane arithmetic shared by several widths
#define VEXEL_ADD_SUB(V, suffix)                                                \
  VEXEL_INLINE V operator+(V a, V b) { return {vaddq_##suffix(a.raw, b.raw)}; } \
  VEXEL_INLINE V operator-(V a, V b) { return {vsubq_##suffix(a.raw, b.raw)}; }
#define VEXEL_MIN_MAX(V, suffix)                                              \
  VEXEL_INLINE V minimum(V a, V b) { return {vminq_##suffix(a.raw, b.raw)}; } \
  VEXEL_INLINE V maximum(V a, V b) { return {vmaxq_##suffix(a.raw, b.raw)}; }
// The comparisons give unsigned masks; the lanes keep the vector's own type.
#define VEXEL_COMPARE(V, suffix)                                                                                      \
  VEXEL_INLINE V equalMask(V a, V b) { return {__builtin_bit_cast(decltype(V::raw), vceqq_##suffix(a.raw, b.raw))}; } \
  VEXEL_INLINE V greaterMask(V a, V b) { return {__builtin_bit_cast(decltype(V::raw), vcgtq_##suffix(a.raw, b.raw))}; }
#define VEXEL_INTERLEAVE(V, suffix)                                                  \
  VEXEL_INLINE V interleaveLow(V a, V b) { return {vzip1q_##suffix(a.raw, b.raw)}; } \
  VEXEL_INLINE V interleaveHigh(V a, V b) { return {vzip2q_##suffix(a.raw, b.raw)}; }
// Shifts by a run-time count: the register form shifts right for negative
// counts and reads only the count's low byte, so the count is first held to
// the lane width, where it gives zero (logical) or the sign (arithmetic).
VEXEL_INLINE int shiftCount(int n, int bits) {
  return static_cast<unsigned>(n) > static_cast<unsigned>(bits) ? bits : n;
}
#define VEXEL_SHIFTS(V, suffix, countSuffix, CountLane, bits)                                            \
  VEXEL_INLINE V operator<<(V a, int n) {                                                                \
    return {vshlq_##suffix(a.raw, vdupq_n_##countSuffix(static_cast<CountLane>(shiftCount(n, bits))))};  \
  }                                                                                                      \
  VEXEL_INLINE V operator>>(V a, int n) {                                                                \
    return {vshlq_##suffix(a.raw, vdupq_n_##countSuffix(static_cast<CountLane>(-shiftCount(n, bits))))}; \
  }

// ---- 8-bit lanes
VEXEL_ADD_SUB(VecU8, u8)
VEXEL_MIN_MAX(VecU8, u8)
VEXEL_COMPARE(VecU8, u8)
VEXEL_INTERLEAVE(VecU8, u8)
VEXEL_INLINE VecU8 addSaturate(VecU8 a, VecU8 b) { return {vqaddq_u8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 subSaturate(VecU8 a, VecU8 b) { return {vqsubq_u8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 average(VecU8 a, VecU8 b) { return {vrhaddq_u8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 absoluteDifference(VecU8 a, VecU8 b) { return {vabdq_u8(a.raw, b.raw)}; }
// The table lookup gives zero for any index past 15; keeping bit 7 and the
// low four bits sends indices with the top bit set there.
VEXEL_INLINE VecU8 shuffleBytes(VecU8 table, VecU8 indices) {
  return {vqtbl1q_u8(table.raw, vandq_u8(indices.raw, vdupq_n_u8(0x8F)))};
}
// Unsigned bytes of a times signed bytes of b, adjacent pairs summed with
// signed saturation. Each product fits 16 bits; only the pair sum saturates.
VEXEL_INLINE VecI16 mulAddBytePairs(VecU8 a, VecU8 b) {
  int8x16_t sb = vreinterpretq_s8_u8(b.raw);
  int16x8_t low = vmulq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(a.raw))), vmovl_s8(vget_low_s8(sb)));
  int16x8_t high = vmulq_s16(vreinterpretq_s16_u16(vmovl_high_u8(a.raw)), vmovl_high_s8(sb));
  return {vqaddq_s16(vuzp1q_s16(low, high), vuzp2q_s16(low, high))};
}

// ---- 16-bit lanes
VEXEL_ADD_SUB(VecU16, u16)
VEXEL_ADD_SUB(VecI16, s16)
VEXEL_MIN_MAX(VecU16, u16)
VEXEL_MIN_MAX(VecI16, s16)
VEXEL_COMPARE(VecU16, u16)
VEXEL_COMPARE(VecI16, s16)
VEXEL_INTERLEAVE(VecU16, u16)
VEXEL_INTERLEAVE(VecI16, s16)
VEXEL_SHIFTS(VecU16, u16, s16, int16_t, 16)
VEXEL_SHIFTS(VecI16, s16, s16, int16_t, 16)
VEXEL_INLINE VecU16 operator*(VecU16 a, VecU16 b) { return {vmulq_u16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 operator*(VecI16 a, VecI16 b) { return {vmulq_s16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 addSaturate(VecU16 a, VecU16 b) { return {vqaddq_u16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 subSaturate(VecU16 a, VecU16 b) { return {vqsubq_u16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 addSaturate(VecI16 a, VecI16 b) { return {vqaddq_s16(a.raw, b.raw)}; }
VEXEL_INLINE VecI16 subSaturate(VecI16 a, VecI16 b) { return {vqsubq_s16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 average(VecU16 a, VecU16 b) { return {vrhaddq_u16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 absoluteDifference(VecU16 a, VecU16 b) { return {vabdq_u16(a.raw, b.raw)}; }
// Full products, then the high halves of the odd (upper) 16-bit parts.
VEXEL_INLINE VecU16 mulHigh(VecU16 a, VecU16 b) {
  uint32x4_t low = vmull_u16(vget_low_u16(a.raw), vget_low_u16(b.raw));
  uint32x4_t high = vmull_high_u16(a.raw, b.raw);
  return {vuzp2q_u16(vreinterpretq_u16_u32(low), vreinterpretq_u16_u32(high))};
}
VEXEL_INLINE VecI16 mulHigh(VecI16 a, VecI16 b) {
  int32x4_t low = vmull_s16(vget_low_s16(a.raw), vget_low_s16(b.raw));
  int32x4_t high = vmull_high_s16(a.raw, b.raw);
  return {vuzp2q_s16(vreinterpretq_s16_s32(low), vreinterpretq_s16_s32(high))};
}
// Each product fits 32 bits; only the sum of the pair -32768 * -32768 twice
// overflows, and the wrapping pairwise add gives INT32_MIN as pmaddwd does.
VEXEL_INLINE VecI32 mulAddPairs(VecI16 a, VecI16 b) {
  int32x4_t low = vmull_s16(vget_low_s16(a.raw), vget_low_s16(b.raw));
  int32x4_t high = vmull_high_s16(a.raw, b.raw);
  return {vpaddq_s32(low, high)};
}

// ---- 32-bit lanes
VEXEL_ADD_SUB(VecU32, u32)
VEXEL_ADD_SUB(VecI32, s32)
VEXEL_MIN_MAX(VecU32, u32)
VEXEL_MIN_MAX(VecI32, s32)
VEXEL_COMPARE(VecU32, u32)
VEXEL_COMPARE(VecI32, s32)
VEXEL_INTERLEAVE(VecU32, u32)
VEXEL_INTERLEAVE(VecI32, s32)
VEXEL_SHIFTS(VecU32, u32, s32, int32_t, 32)
VEXEL_SHIFTS(VecI32, s32, s32, int32_t, 32)
VEXEL_INLINE VecU32 operator*(VecU32 a, VecU32 b) { return {vmulq_u32(a.raw, b.raw)}; }
VEXEL_INLINE VecI32 operator*(VecI32 a, VecI32 b) { return {vmulq_s32(a.raw, b.raw)}; }

#undef VEXEL_ADD_SUB
#undef VEXEL_MIN_MAX
#undef VEXEL_COMPARE
#undef VEXEL_INTERLEAVE
#undef VEXEL_SHIFTS

// ---- float lanes
VEXEL_INLINE VecF32 operator+(VecF32 a, VecF32 b) { return {vaddq_f32(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 operator-(VecF32 a, VecF32 b) { return {vsubq_f32(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 operator*(VecF32 a, VecF32 b) { return {vmulq_f32(a.raw, b.raw)}; }
VEXEL_INLINE VecF32 operator/(VecF32 a, VecF32 b) { return {vdivq_f32(a.raw, b.raw)}; }
// The processor's own minimum and maximum give NaN on NaN; a compare and
// select gives the second operand instead (and the second of two zeros).
VEXEL_INLINE VecF32 minimum(VecF32 a, VecF32 b) { return {vbslq_f32(vcltq_f32(a.raw, b.raw), a.raw, b.raw)}; }
VEXEL_INLINE VecF32 maximum(VecF32 a, VecF32 b) { return {vbslq_f32(vcgtq_f32(a.raw, b.raw), a.raw, b.raw)}; }
VEXEL_INLINE VecF32 squareRoot(VecF32 a) { return {vsqrtq_f32(a.raw)}; }
VEXEL_INLINE VecF32 toFloat(VecI32 a) { return {vcvtq_f32_s32(a.raw)}; }
// The conversion saturates and gives zero for NaN; out of range and NaN
// lanes take INT32_MIN instead.
VEXEL_INLINE VecI32 truncateToInt(VecF32 a) {
  uint32x4_t inRange =
      vandq_u32(vcgeq_f32(a.raw, vdupq_n_f32(-2147483648.0f)), vcltq_f32(a.raw, vdupq_n_f32(2147483648.0f)));
  return {vbslq_s32(inRange, vcvtq_s32_f32(a.raw), vdupq_n_s32(INT32_MIN))};
}
VEXEL_INLINE VecI32 greaterMask(VecF32 a, VecF32 b) { return {vreinterpretq_s32_u32(vcgtq_f32(a.raw, b.raw))}; }
VEXEL_INLINE VecI32 equalMask(VecF32 a, VecF32 b) { return {vreinterpretq_s32_u32(vceqq_f32(a.raw, b.raw))}; }
// By the top bit of each 32-bit mask lane, as the float blend does.
VEXEL_INLINE VecF32 select(VecI32 mask, VecF32 yes, VecF32 no) {
  return {vbslq_f32(vreinterpretq_u32_s32(vshrq_n_s32(mask.raw, 31)), yes.raw, no.raw)};
}

template <class V>
VEXEL_INLINE auto lessMask(V a, V b) {
  return greaterMask(b, a);
}

// ---- widening and narrowing
VEXEL_INLINE VecU16 widenLow(VecU8 a) { return {vmovl_u8(vget_low_u8(a.raw))}; }
VEXEL_INLINE VecU16 widenHigh(VecU8 a) { return {vmovl_high_u8(a.raw)}; }
VEXEL_INLINE VecU32 widenLow(VecU16 a) { return {vmovl_u16(vget_low_u16(a.raw))}; }
VEXEL_INLINE VecU32 widenHigh(VecU16 a) { return {vmovl_high_u16(a.raw)}; }
VEXEL_INLINE VecI32 widenLow(VecI16 a) { return {vmovl_s16(vget_low_s16(a.raw))}; }
VEXEL_INLINE VecI32 widenHigh(VecI16 a) { return {vmovl_high_s16(a.raw)}; }
VEXEL_INLINE VecU8 packSaturateU8(VecI16 a, VecI16 b) { return {vqmovun_high_s16(vqmovun_s16(a.raw), b.raw)}; }
VEXEL_INLINE VecI16 packSaturateI16(VecI32 a, VecI32 b) { return {vqmovn_high_s32(vqmovn_s32(a.raw), b.raw)}; }
VEXEL_INLINE VecU16 packSaturateU16(VecI32 a, VecI32 b) { return {vqmovun_high_s32(vqmovun_s32(a.raw), b.raw)}; }
// Little-endian lanes: the low byte (half) of each lane is the even one.
VEXEL_INLINE VecU8 packLowBytes(VecU16 a, VecU16 b) {
  return {vuzp1q_u8(vreinterpretq_u8_u16(a.raw), vreinterpretq_u8_u16(b.raw))};
}
VEXEL_INLINE VecU8 packHighBytes(VecU16 a, VecU16 b) {
  return {vuzp2q_u8(vreinterpretq_u8_u16(a.raw), vreinterpretq_u8_u16(b.raw))};
}
VEXEL_INLINE VecU16 packLowHalves(VecU32 a, VecU32 b) {
  return {vuzp1q_u16(vreinterpretq_u16_u32(a.raw), vreinterpretq_u16_u32(b.raw))};
}
VEXEL_INLINE VecU16 loadWidenU8(const void* p) { return {vmovl_u8(vld1_u8(static_cast<const uint8_t*>(p)))}; }
VEXEL_INLINE void storeLowBytes(void* p, VecU16 v) { vst1_u8(static_cast<uint8_t*>(p), vmovn_u16(v.raw)); }

// ---- whole-vector rearrangements, gathers and streaming stores (see simd_scalar.h)
VEXEL_INLINE VecU8 zipLow(VecU8 a, VecU8 b) { return {vzip1q_u8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 zipHigh(VecU8 a, VecU8 b) { return {vzip2q_u8(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 zipLow(VecU16 a, VecU16 b) { return {vzip1q_u16(a.raw, b.raw)}; }
VEXEL_INLINE VecU16 zipHigh(VecU16 a, VecU16 b) { return {vzip2q_u16(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 unzipEven(VecU8 a, VecU8 b) { return {vuzp1q_u8(a.raw, b.raw)}; }
VEXEL_INLINE VecU8 unzipOdd(VecU8 a, VecU8 b) { return {vuzp2q_u8(a.raw, b.raw)}; }
// Reverse each 8-byte half, then swap the halves.
VEXEL_INLINE VecU8 reverseBytes(VecU8 a) {
  uint8x16_t halves = vrev64q_u8(a.raw);
  return {vextq_u8(halves, halves, 8)};
}
// No gather instruction: lane by lane, reading only the lanes the mask selects.
VEXEL_INLINE VecU32 maskedGather32(const void* base, VecI32 byteOffsets, VecI32 mask, VecU32 otherwise) {
  int32_t offsets[4], selected[4];
  uint32_t lanes[4];
  vst1q_s32(offsets, byteOffsets.raw);
  vst1q_s32(selected, mask.raw);
  vst1q_u32(lanes, otherwise.raw);
  for (int i = 0; i < 4; ++i)
    if (selected[i] < 0) std::memcpy(&lanes[i], static_cast<const uint8_t*>(base) + offsets[i], 4);
  return {vld1q_u32(lanes)};
}
// Ordinary stores: nothing to order afterwards.
template <class V>
VEXEL_INLINE void storeStream(void* p, V v) {
  store(p, v);
}
VEXEL_INLINE void streamFence() {}
// Memory-order widening and narrowing for 32-bit lanes, and prefix sums.
VEXEL_INLINE VecU32 loadWidenU8ToU32(const void* p) {
  uint32_t four;
  std::memcpy(&four, p, 4);
  return {vmovl_u16(vget_low_u16(vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(four)))))};
}
VEXEL_INLINE VecU32 loadWidenU16ToU32(const void* p) {
  return {vmovl_u16(vreinterpret_u16_u8(vld1_u8(static_cast<const uint8_t*>(p))))};
}
VEXEL_INLINE VecU16 packInOrderU16(VecI32 a, VecI32 b) { return packSaturateU16(a, b); }
VEXEL_INLINE VecU8 packInOrderU8(VecI16 a, VecI16 b) { return packSaturateU8(a, b); }
// Add the vector moved up one lane, then two lanes, zeros coming in.
VEXEL_INLINE VecU32 prefixSum(VecU32 v) {
  uint32x4_t zeros = vdupq_n_u32(0);
  uint32x4_t sum = vaddq_u32(v.raw, vextq_u32(zeros, v.raw, 3));
  return {vaddq_u32(sum, vextq_u32(zeros, sum, 2))};
}
VEXEL_INLINE VecU32 broadcastLast(VecU32 v) { return {vdupq_laneq_u32(v.raw, 3)}; }
// See simd_scalar.h.
VEXEL_INLINE VecU8 nextGroups(VecU8, VecU8 hi) { return hi; }
template <int K>
requires(K >= 0 && K <= 16) VEXEL_INLINE VecU8 alignGroups(VecU8 lo, VecU8 hi) {
  if constexpr (K == 16)
    return hi;
  else
    return {vextq_u8(lo.raw, hi.raw, K)};
}

// ---- gathers and ordered narrowing (resampling, interpolation)
VEXEL_INLINE VecU32 gatherU32(const void* base, VecI32 byteOffsets) {
  int32_t offsets[4];
  uint32_t lanes[4];
  vst1q_s32(offsets, byteOffsets.raw);
  for (int i = 0; i < 4; ++i) std::memcpy(&lanes[i], static_cast<const uint8_t*>(base) + offsets[i], 4);
  return {vld1q_u32(lanes)};
}
VEXEL_INLINE VecU32 gatherU16(const void* base, VecI32 byteOffsets) {
  int32_t offsets[4];
  uint16_t lanes[4];
  vst1q_s32(offsets, byteOffsets.raw);
  for (int i = 0; i < 4; ++i) std::memcpy(&lanes[i], static_cast<const uint8_t*>(base) + offsets[i], 2);
  return {vmovl_u16(vld1_u16(lanes))};
}
// Saturating to 0..65535 first and then to 0..255 saturates to 0..255.
VEXEL_INLINE VecU8 narrowSaturateU8(VecI32 a, VecI32 b, VecI32 c, VecI32 d) {
  uint16x8_t low = vqmovun_high_s32(vqmovun_s32(a.raw), b.raw);
  uint16x8_t high = vqmovun_high_s32(vqmovun_s32(c.raw), d.raw);
  return {vqmovn_high_u16(vqmovn_u16(low), high)};
}
VEXEL_INLINE VecU16 narrowSaturateU16(VecI32 a, VecI32 b) { return packSaturateU16(a, b); }
VEXEL_INLINE void deinterleavePairs(const int32_t* p, VecI32& even, VecI32& odd) {
  int32x4x2_t pairs = vld2q_s32(p);
  even.raw = pairs.val[0];
  odd.raw = pairs.val[1];
}

// The rounding doubling multiply saturates -32768 * -32768; a rounding
// narrowing shift of the full product keeps its low 16 bits instead.
VEXEL_INLINE VecI16 mulHighRound(VecI16 a, VecI16 b) {
  int16x4_t low = vrshrn_n_s32(vmull_s16(vget_low_s16(a.raw), vget_low_s16(b.raw)), 15);
  return {vrshrn_high_n_s32(low, vmull_high_s16(a.raw, b.raw), 15)};
}
// One 16-byte group on this form.
VEXEL_INLINE VecU8 loadGroups(const void* base, const int32_t* groupOffsets) {
  return load<VecU8>(static_cast<const uint8_t*>(base) + groupOffsets[0]);
}
VEXEL_INLINE VecU32 gatherU8(const void* base, VecI32 byteOffsets) {
  int32_t offsets[4];
  uint32_t lanes[4];
  vst1q_s32(offsets, byteOffsets.raw);
  for (int i = 0; i < 4; ++i) lanes[i] = static_cast<const uint8_t*>(base)[offsets[i]];
  return {vld1q_u32(lanes)};
}

// Eight bytes at each offset; the first and second words of the four, split.
VEXEL_INLINE void gatherPairsU32(const void* base, VecI32 byteOffsets, VecU32& first, VecU32& second) {
  int32_t offsets[4];
  vst1q_s32(offsets, byteOffsets.raw);
  const uint8_t* b = static_cast<const uint8_t*>(base);
  uint32x4_t low = vreinterpretq_u32_u8(vcombine_u8(vld1_u8(b + offsets[0]), vld1_u8(b + offsets[1])));
  uint32x4_t high = vreinterpretq_u32_u8(vcombine_u8(vld1_u8(b + offsets[2]), vld1_u8(b + offsets[3])));
  first.raw = vuzp1q_u32(low, high);
  second.raw = vuzp2q_u32(low, high);
}

// ---- double-precision lanes (see simd_scalar.h)
struct VecF64 {
  using Lane = double;
  static constexpr int kLanes = 2;
  float64x2_t raw;
};
VEXEL_INLINE VecF64 zeroF64() { return {vdupq_n_f64(0.0)}; }
VEXEL_INLINE VecF64 loadF64(const double* p) { return {vld1q_f64(p)}; }
VEXEL_INLINE void storeF64(double* p, VecF64 v) { vst1q_f64(p, v.raw); }
VEXEL_INLINE VecF64 operator+(VecF64 a, VecF64 b) { return {vaddq_f64(a.raw, b.raw)}; }
VEXEL_INLINE VecF64 operator-(VecF64 a, VecF64 b) { return {vsubq_f64(a.raw, b.raw)}; }
VEXEL_INLINE VecF64 operator*(VecF64 a, VecF64 b) { return {vmulq_f64(a.raw, b.raw)}; }
VEXEL_INLINE VecF64 operator/(VecF64 a, VecF64 b) { return {vdivq_f64(a.raw, b.raw)}; }
VEXEL_INLINE VecF64 widenLowF64(VecF32 a) { return {vcvt_f64_f32(vget_low_f32(a.raw))}; }
VEXEL_INLINE VecF64 widenHighF64(VecF32 a) { return {vcvt_high_f64_f32(a.raw)}; }
VEXEL_INLINE VecF64 floorF64(VecF64 a) { return {vrndmq_f64(a.raw)}; }
VEXEL_INLINE bool allGreaterF64(VecF64 a, VecF64 b) {
  const uint64x2_t m = vcgtq_f64(a.raw, b.raw);
  return (vgetq_lane_u64(m, 0) & vgetq_lane_u64(m, 1)) != 0;
}
VEXEL_INLINE VecF32 narrowF32(VecF64 lo, VecF64 hi) { return {vcvt_high_f32_f64(vcvt_f32_f64(lo.raw), hi.raw)}; }
// Per-lane loads from an array of byte offsets (see simd_scalar.h).
VEXEL_INLINE VecU8 loadHalfGroups(const void* base, const int32_t* offsets) {
  const uint8_t* b = static_cast<const uint8_t*>(base);
  return {vcombine_u8(vld1_u8(b + offsets[0]), vld1_u8(b + offsets[1]))};
}
VEXEL_INLINE void loadLanesU16x2(const void* first, const void* second, const int32_t* offsets, VecU16& a, VecU16& b) {
  uint16_t lanes[2][8];
  for (int i = 0; i < 8; ++i) {
    std::memcpy(&lanes[0][i], static_cast<const uint8_t*>(first) + offsets[i], 2);
    std::memcpy(&lanes[1][i], static_cast<const uint8_t*>(second) + offsets[i], 2);
  }
  a.raw = vld1q_u16(lanes[0]);
  b.raw = vld1q_u16(lanes[1]);
}

// store(p, v) for offsets that per-lane loads read back.
VEXEL_INLINE void storeOffsets(int32_t* p, VecI32 v) { store(p, v); }
VEXEL_INLINE VecU8 joinLowHalves(VecU8 a, VecU8 b) { return {vcombine_u8(vget_low_u8(a.raw), vget_low_u8(b.raw))}; }
VEXEL_INLINE VecU8 joinHighHalves(VecU8 a, VecU8 b) { return {vcombine_u8(vget_high_u8(a.raw), vget_high_u8(b.raw))}; }

// The 4 bytes at base + each 16-bit byte offset: low for the lanes that
// widenLow takes, high for those widenHigh takes.
VEXEL_INLINE void gatherU32AtU16(const void* base, VecU16 byteOffsets, VecU32& low, VecU32& high) {
  uint16_t offsets[8];
  vst1q_u16(offsets, byteOffsets.raw);
  const uint8_t* b = static_cast<const uint8_t*>(base);
  uint32_t w[8];
  for (int i = 0; i < 8; ++i) std::memcpy(&w[i], b + offsets[i], 4);
  low.raw = vld1q_u32(w);
  high.raw = vld1q_u32(w + 4);
}

// Lane l: table[indices[l]] (see simd_scalar.h), each entry loaded into its lane.
VEXEL_INLINE VecF32 lookupF32(const float* table, const uint8_t* indices) {
  float32x4_t v = vld1q_dup_f32(table + indices[0]);
  v = vld1q_lane_f32(table + indices[1], v, 1);
  v = vld1q_lane_f32(table + indices[2], v, 2);
  return {vld1q_lane_f32(table + indices[3], v, 3)};
}
VEXEL_INLINE VecF32 lookupF32(const float* table, const uint16_t* indices) {
  float32x4_t v = vld1q_dup_f32(table + indices[0]);
  v = vld1q_lane_f32(table + indices[1], v, 1);
  v = vld1q_lane_f32(table + indices[2], v, 2);
  return {vld1q_lane_f32(table + indices[3], v, 3)};
}

// Lanes 2l and 2l + 1: the two floats at pairs + 2 indices[l] (see simd_scalar.h).
VEXEL_INLINE VecF32 lookupPairsF32(const float* pairs, const uint16_t* indices) {
  return {vcombine_f32(vld1_f32(pairs + 2 * indices[0]), vld1_f32(pairs + 2 * indices[1]))};
}

}  // namespace vexel::VEXEL_NS
