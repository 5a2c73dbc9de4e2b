// The portable form of the vector layer: 16-byte vectors held as lane arrays,
// every operation a plain loop with the same lane semantics as the SSE4.1
// form (saturation, shift counts past the lane width, shuffle indices with
// the top bit set, float conversion of values out of range).
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace vexel::VEXEL_NS {

constexpr int kVectorBytes = 16;

template <class LaneType>
struct LaneVector {
  using Lane = LaneType;
  static constexpr int kLanes = 16 / sizeof(Lane);
  Lane lane[kLanes];
};
using VecU8 = LaneVector<uint8_t>;
using VecU16 = LaneVector<uint16_t>;
using VecI16 = LaneVector<int16_t>;
using VecU32 = LaneVector<uint32_t>;
using VecI32 = LaneVector<int32_t>;
using VecF32 = LaneVector<float>;

template <class V>
VEXEL_INLINE V load(const void* p) {
  V v;
  std::memcpy(v.lane, p, sizeof v.lane);
  return v;
}
template <class T>
VEXEL_INLINE void store(void* p, LaneVector<T> v) {
  std::memcpy(p, v.lane, sizeof v.lane);
}
template <class V>
VEXEL_INLINE V splat(typename V::Lane x) {
  V v;
  for (auto& l : v.lane) l = x;
  return v;
}
template <class V>
VEXEL_INLINE V zero() {
  return splat<V>(0);
}
template <class To, class From>
VEXEL_INLINE To bitCast(From v) {
  To t;
  std::memcpy(t.lane, v.lane, sizeof t.lane);
  return t;
}

template <class T, class F>
VEXEL_INLINE LaneVector<T> mapLanes(LaneVector<T> a, LaneVector<T> b, F f) {
  LaneVector<T> r;
  for (int i = 0; i < LaneVector<T>::kLanes; ++i) r.lane[i] = static_cast<T>(f(a.lane[i], b.lane[i]));
  return r;
}
template <class T>
using Wide = std::conditional_t<std::is_floating_point_v<T>, T, int64_t>;
template <class T>
constexpr bool kIntegerLanes = std::is_integral_v<T>;
template <class T>
using Unsigned = std::make_unsigned_t<T>;

// ---- bitwise, masks (integer lanes)
template <class T>
requires kIntegerLanes<T> VEXEL_INLINE LaneVector<T>
operator&(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return x & y; });
}
template <class T>
requires kIntegerLanes<T> VEXEL_INLINE LaneVector<T>
operator|(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return x | y; });
}
template <class T>
requires kIntegerLanes<T> VEXEL_INLINE LaneVector<T>
operator^(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return x ^ y; });
}
template <class T>
requires kIntegerLanes<T> VEXEL_INLINE LaneVector<T> andNot(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return x & ~y; });
}
// Byte-wise by the top bit of each mask byte, as the processor's blend does.
template <class T>
requires kIntegerLanes<T> VEXEL_INLINE LaneVector<T> select(LaneVector<T> mask, LaneVector<T> yes, LaneVector<T> no) {
  VecU8 m = bitCast<VecU8>(mask), y = bitCast<VecU8>(yes), n = bitCast<VecU8>(no), r;
  for (int i = 0; i < 16; ++i) r.lane[i] = (m.lane[i] & 0x80) ? y.lane[i] : n.lane[i];
  return bitCast<LaneVector<T>>(r);
}
template <class T>
VEXEL_INLINE int byteSignBits(LaneVector<T> v) {
  VecU8 b = bitCast<VecU8>(v);
  int bits = 0;
  for (int i = 0; i < 16; ++i) bits |= ((b.lane[i] >> 7) & 1) << i;
  return bits;
}
template <class T>
requires kIntegerLanes<T> VEXEL_INLINE bool allTrue(LaneVector<T> mask) { return byteSignBits(mask) == 0xFFFF; }
template <class T>
requires kIntegerLanes<T> VEXEL_INLINE bool anyTrue(LaneVector<T> mask) { return byteSignBits(mask) != 0; }
template <class T>
requires kIntegerLanes<T> VEXEL_INLINE int32_t firstTrue(LaneVector<T> mask) {
  const int bits = byteSignBits(mask);
  return bits == 0 ? LaneVector<T>::kLanes : __builtin_ctz(static_cast<unsigned>(bits)) / int32_t(sizeof(T));
}

// ---- arithmetic (integer lanes wrap)
template <class T>
VEXEL_INLINE LaneVector<T> operator+(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return static_cast<T>(static_cast<Wide<T>>(x) + y); });
}
template <class T>
VEXEL_INLINE LaneVector<T> operator-(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return static_cast<T>(static_cast<Wide<T>>(x) - y); });
}
template <class T>
requires(sizeof(T) >= 2) VEXEL_INLINE LaneVector<T>
operator*(LaneVector<T> a, LaneVector<T> b) {
  if constexpr (std::is_floating_point_v<T>)
    return mapLanes(a, b, [](T x, T y) { return x * y; });
  else
    return mapLanes(a, b, [](T x, T y) {
      return static_cast<T>(static_cast<Unsigned<T>>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y)));
    });
}
VEXEL_INLINE VecF32 operator/(VecF32 a, VecF32 b) {
  return mapLanes(a, b, [](float x, float y) { return x / y; });
}
template <class T>
requires kIntegerLanes<T> VEXEL_INLINE LaneVector<T>
operator<<(LaneVector<T> a, int n) {
  LaneVector<T> r;
  for (int i = 0; i < a.kLanes; ++i)
    r.lane[i] = n >= int(8 * sizeof(T)) ? T(0) : static_cast<T>(static_cast<Unsigned<T>>(a.lane[i]) << n);
  return r;
}
template <class T>
requires kIntegerLanes<T> VEXEL_INLINE LaneVector<T>
operator>>(LaneVector<T> a, int n) {
  LaneVector<T> r;
  constexpr int bits = 8 * sizeof(T);
  for (int i = 0; i < a.kLanes; ++i) {
    if constexpr (std::is_signed_v<T>)
      r.lane[i] = static_cast<T>(a.lane[i] >> (n >= bits ? bits - 1 : n));
    else
      r.lane[i] = n >= bits ? T(0) : static_cast<T>(a.lane[i] >> n);
  }
  return r;
}
template <class T>
VEXEL_INLINE T saturateTo(int64_t x) {
  if (x < std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (x > std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return static_cast<T>(x);
}
template <class T>
requires(kIntegerLanes<T> && sizeof(T) <= 2) VEXEL_INLINE LaneVector<T> addSaturate(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return saturateTo<T>(int64_t(x) + y); });
}
template <class T>
requires(kIntegerLanes<T> && sizeof(T) <= 2) VEXEL_INLINE LaneVector<T> subSaturate(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return saturateTo<T>(int64_t(x) - y); });
}
// Float minimum and maximum return the second operand when either is NaN, as the processor does.
template <class T>
VEXEL_INLINE LaneVector<T> minimum(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return x < y ? x : y; });
}
template <class T>
VEXEL_INLINE LaneVector<T> maximum(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return x > y ? x : y; });
}
template <class T>
requires(std::is_unsigned_v<T> && sizeof(T) <= 2) VEXEL_INLINE LaneVector<T> average(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return (uint32_t(x) + y + 1) >> 1; });
}
template <class T>
requires(std::is_unsigned_v<T> && sizeof(T) <= 2) VEXEL_INLINE LaneVector<T> absoluteDifference(LaneVector<T> a,
                                                                                                LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return x > y ? x - y : y - x; });
}
template <class T>
requires(kIntegerLanes<T> && sizeof(T) == 2) VEXEL_INLINE LaneVector<T> mulHigh(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return static_cast<T>((int64_t(x) * int64_t(y)) >> 16); });
}
VEXEL_INLINE VecI32 mulAddPairs(VecI16 a, VecI16 b) {
  VecI32 r;
  for (int i = 0; i < 4; ++i) {
    int64_t s = int64_t(a.lane[2 * i]) * b.lane[2 * i] + int64_t(a.lane[2 * i + 1]) * b.lane[2 * i + 1];
    r.lane[i] = static_cast<int32_t>(static_cast<uint32_t>(s));
  }
  return r;
}
// Unsigned bytes of a times signed bytes of b, adjacent pairs summed with signed saturation.
VEXEL_INLINE VecI16 mulAddBytePairs(VecU8 a, VecU8 b) {
  VecI16 r;
  for (int i = 0; i < 8; ++i) {
    int32_t s = int32_t(a.lane[2 * i]) * int8_t(b.lane[2 * i]) + int32_t(a.lane[2 * i + 1]) * int8_t(b.lane[2 * i + 1]);
    r.lane[i] = saturateTo<int16_t>(s);
  }
  return r;
}

// ---- comparisons: all-ones lanes where true
template <class T>
requires kIntegerLanes<T> VEXEL_INLINE LaneVector<T> equalMask(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return x == y ? T(~T(0)) : T(0); });
}
template <class T>
requires kIntegerLanes<T> VEXEL_INLINE LaneVector<T> greaterMask(LaneVector<T> a, LaneVector<T> b) {
  return mapLanes(a, b, [](T x, T y) { return x > y ? T(~T(0)) : T(0); });
}
VEXEL_INLINE VecI32 greaterMask(VecF32 a, VecF32 b) {
  VecI32 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = a.lane[i] > b.lane[i] ? -1 : 0;
  return r;
}
VEXEL_INLINE VecI32 equalMask(VecF32 a, VecF32 b) {
  VecI32 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = a.lane[i] == b.lane[i] ? -1 : 0;
  return r;
}
template <class V>
VEXEL_INLINE auto lessMask(V a, V b) {
  return greaterMask(b, a);
}
VEXEL_INLINE VecF32 select(VecI32 mask, VecF32 yes, VecF32 no) {
  VecF32 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = mask.lane[i] < 0 ? yes.lane[i] : no.lane[i];
  return r;
}

// ---- float
VEXEL_INLINE VecF32 squareRoot(VecF32 a) {
  for (auto& l : a.lane) l = std::sqrt(l);
  return a;
}
VEXEL_INLINE VecF32 toFloat(VecI32 a) {
  VecF32 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = static_cast<float>(a.lane[i]);
  return r;
}
VEXEL_INLINE VecI32 truncateToInt(VecF32 a) {
  VecI32 r;
  for (int i = 0; i < 4; ++i) {
    float x = a.lane[i];
    r.lane[i] =
        (x >= -2147483648.0f && x < 2147483648.0f) ? static_cast<int32_t>(x) : std::numeric_limits<int32_t>::min();
  }
  return r;
}

// ---- shuffles and interleaving
VEXEL_INLINE VecU8 shuffleBytes(VecU8 table, VecU8 indices) {
  VecU8 r;
  for (int i = 0; i < 16; ++i) r.lane[i] = (indices.lane[i] & 0x80) ? 0 : table.lane[indices.lane[i] & 15];
  return r;
}
template <class T>
VEXEL_INLINE LaneVector<T> interleaveLow(LaneVector<T> a, LaneVector<T> b) {
  LaneVector<T> r;
  for (int i = 0; i < a.kLanes / 2; ++i) r.lane[2 * i] = a.lane[i], r.lane[2 * i + 1] = b.lane[i];
  return r;
}
template <class T>
VEXEL_INLINE LaneVector<T> interleaveHigh(LaneVector<T> a, LaneVector<T> b) {
  LaneVector<T> r;
  constexpr int half = LaneVector<T>::kLanes / 2;
  for (int i = 0; i < half; ++i) r.lane[2 * i] = a.lane[half + i], r.lane[2 * i + 1] = b.lane[half + i];
  return r;
}

// ---- widening and narrowing
template <class Wider, class T>
VEXEL_INLINE LaneVector<Wider> widenHalf(LaneVector<T> a, int first) {
  LaneVector<Wider> r;
  for (int i = 0; i < r.kLanes; ++i) r.lane[i] = static_cast<Wider>(a.lane[first + i]);
  return r;
}
VEXEL_INLINE VecU16 widenLow(VecU8 a) { return widenHalf<uint16_t>(a, 0); }
VEXEL_INLINE VecU16 widenHigh(VecU8 a) { return widenHalf<uint16_t>(a, 8); }
VEXEL_INLINE VecU32 widenLow(VecU16 a) { return widenHalf<uint32_t>(a, 0); }
VEXEL_INLINE VecU32 widenHigh(VecU16 a) { return widenHalf<uint32_t>(a, 4); }
VEXEL_INLINE VecI32 widenLow(VecI16 a) { return widenHalf<int32_t>(a, 0); }
VEXEL_INLINE VecI32 widenHigh(VecI16 a) { return widenHalf<int32_t>(a, 4); }
template <class Narrow, class T, class F>
VEXEL_INLINE LaneVector<Narrow> packPair(LaneVector<T> a, LaneVector<T> b, F f) {
  LaneVector<Narrow> r;
  constexpr int n = LaneVector<T>::kLanes;
  for (int i = 0; i < n; ++i) r.lane[i] = f(a.lane[i]), r.lane[n + i] = f(b.lane[i]);
  return r;
}
VEXEL_INLINE VecU8 packSaturateU8(VecI16 a, VecI16 b) {
  return packPair<uint8_t>(a, b, [](int16_t x) { return saturateTo<uint8_t>(x); });
}
VEXEL_INLINE VecI16 packSaturateI16(VecI32 a, VecI32 b) {
  return packPair<int16_t>(a, b, [](int32_t x) { return saturateTo<int16_t>(x); });
}
VEXEL_INLINE VecU16 packSaturateU16(VecI32 a, VecI32 b) {
  return packPair<uint16_t>(a, b, [](int32_t x) { return saturateTo<uint16_t>(x); });
}
VEXEL_INLINE VecU8 packLowBytes(VecU16 a, VecU16 b) {
  return packPair<uint8_t>(a, b, [](uint16_t x) { return uint8_t(x); });
}
VEXEL_INLINE VecU8 packHighBytes(VecU16 a, VecU16 b) {
  return packPair<uint8_t>(a, b, [](uint16_t x) { return uint8_t(x >> 8); });
}
VEXEL_INLINE VecU16 packLowHalves(VecU32 a, VecU32 b) {
  return packPair<uint16_t>(a, b, [](uint32_t x) { return uint16_t(x); });
}
VEXEL_INLINE VecU16 loadWidenU8(const void* p) {
  VecU16 r;
  for (int i = 0; i < 8; ++i) r.lane[i] = static_cast<const uint8_t*>(p)[i];
  return r;
}
VEXEL_INLINE void storeLowBytes(void* p, VecU16 v) {
  for (int i = 0; i < 8; ++i) static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(v.lane[i]);
}

// ---- whole-vector rearrangements, gathers and streaming stores
// zipLow/zipHigh interleave the first (second) halves of a and b in memory
// order across the whole vector; unzipEven/unzipOdd take the even (odd) lanes
// of a then b, in memory order; reverseBytes reverses all kVectorBytes bytes.
template <class T>
requires(kIntegerLanes<T> && sizeof(T) <= 2) VEXEL_INLINE LaneVector<T> zipLow(LaneVector<T> a, LaneVector<T> b) {
  LaneVector<T> r;
  for (int i = 0; i < a.kLanes / 2; ++i) r.lane[2 * i] = a.lane[i], r.lane[2 * i + 1] = b.lane[i];
  return r;
}
template <class T>
requires(kIntegerLanes<T> && sizeof(T) <= 2) VEXEL_INLINE LaneVector<T> zipHigh(LaneVector<T> a, LaneVector<T> b) {
  LaneVector<T> r;
  constexpr int half = LaneVector<T>::kLanes / 2;
  for (int i = 0; i < half; ++i) r.lane[2 * i] = a.lane[half + i], r.lane[2 * i + 1] = b.lane[half + i];
  return r;
}
VEXEL_INLINE VecU8 unzipEven(VecU8 a, VecU8 b) {
  VecU8 r;
  for (int i = 0; i < 8; ++i) r.lane[i] = a.lane[2 * i], r.lane[8 + i] = b.lane[2 * i];
  return r;
}
VEXEL_INLINE VecU8 unzipOdd(VecU8 a, VecU8 b) {
  VecU8 r;
  for (int i = 0; i < 8; ++i) r.lane[i] = a.lane[2 * i + 1], r.lane[8 + i] = b.lane[2 * i + 1];
  return r;
}
VEXEL_INLINE VecU8 reverseBytes(VecU8 a) {
  VecU8 r;
  for (int i = 0; i < 16; ++i) r.lane[i] = a.lane[15 - i];
  return r;
}
// Lane i: the 32-bit word at base + byteOffsets[i] where the top bit of
// mask[i] is set, otherwise otherwise[i]; lanes left out read nothing.
VEXEL_INLINE VecU32 maskedGather32(const void* base, VecI32 byteOffsets, VecI32 mask, VecU32 otherwise) {
  VecU32 r = otherwise;
  for (int i = 0; i < 4; ++i)
    if (mask.lane[i] < 0) std::memcpy(&r.lane[i], static_cast<const uint8_t*>(base) + byteOffsets.lane[i], 4);
  return r;
}
// A store to a kVectorBytes-aligned address that need not stay in the cache
// (written without reading the line first); streamFence orders such stores
// before the routine returns.
template <class T>
VEXEL_INLINE void storeStream(void* p, LaneVector<T> v) {
  std::memcpy(p, v.lane, sizeof v.lane);
}
VEXEL_INLINE void streamFence() {}
// Memory-order widening and narrowing for 32-bit lanes, and prefix sums
// (running sums along a row: box filters).
VEXEL_INLINE VecU32 loadWidenU8ToU32(const void* p) {
  VecU32 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = static_cast<const uint8_t*>(p)[i];
  return r;
}
VEXEL_INLINE VecU32 loadWidenU16ToU32(const void* p) {
  VecU32 r;
  for (int i = 0; i < 4; ++i) {
    uint16_t x;
    std::memcpy(&x, static_cast<const uint8_t*>(p) + 2 * i, 2);
    r.lane[i] = x;
  }
  return r;
}
VEXEL_INLINE VecU16 packInOrderU16(VecI32 a, VecI32 b) { return packSaturateU16(a, b); }
VEXEL_INLINE VecU8 packInOrderU8(VecI16 a, VecI16 b) { return packSaturateU8(a, b); }
VEXEL_INLINE VecU32 prefixSum(VecU32 v) {
  for (int i = 1; i < 4; ++i) v.lane[i] += v.lane[i - 1];
  return v;
}
VEXEL_INLINE VecU32 broadcastLast(VecU32 v) { return splat<VecU32>(v.lane[3]); }
// nextGroups(lo, hi): 16-byte group g of the result is group g + 1 of the
// concatenation lo:hi (this form has one group: hi). alignGroups<K>(lo, hi),
// 0 <= K <= 16: in each 16-byte group, bytes K to 15 of lo's group followed
// by bytes 0 to K - 1 of hi's, so alignGroups<K>(lo, nextGroups(lo, hi)) is
// the kVectorBytes bytes from byte K of lo:hi.
VEXEL_INLINE VecU8 nextGroups(VecU8, VecU8 hi) { return hi; }
template <int K>
requires(K >= 0 && K <= 16) VEXEL_INLINE VecU8 alignGroups(VecU8 lo, VecU8 hi) {
  VecU8 r;
  for (int i = 0; i < 16; ++i) r.lane[i] = i + K < 16 ? lo.lane[i + K] : hi.lane[i + K - 16];
  return r;
}

// ---- gathers and ordered narrowing (resampling, interpolation)
// Lane i: the 4 (or 2, zero-extended) bytes at base + byteOffsets[i], any alignment.
VEXEL_INLINE VecU32 gatherU32(const void* base, VecI32 byteOffsets) {
  VecU32 r;
  for (int i = 0; i < 4; ++i) std::memcpy(&r.lane[i], static_cast<const uint8_t*>(base) + byteOffsets.lane[i], 4);
  return r;
}
VEXEL_INLINE VecU32 gatherU16(const void* base, VecI32 byteOffsets) {
  VecU32 r;
  for (int i = 0; i < 4; ++i) {
    uint16_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + byteOffsets.lane[i], 2);
    r.lane[i] = v;
  }
  return r;
}
// The lanes of a, b, c, d in that order, each saturated to 0..255, in memory order.
VEXEL_INLINE VecU8 narrowSaturateU8(VecI32 a, VecI32 b, VecI32 c, VecI32 d) {
  VecU8 r;
  const VecI32* parts[4] = {&a, &b, &c, &d};
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 4; ++i) r.lane[p * 4 + i] = saturateTo<uint8_t>(parts[p]->lane[i]);
  return r;
}
// The lanes of a then b, each saturated to 0..65535, in memory order.
VEXEL_INLINE VecU16 narrowSaturateU16(VecI32 a, VecI32 b) {
  VecU16 r;
  for (int i = 0; i < 4; ++i)
    r.lane[i] = saturateTo<uint16_t>(a.lane[i]), r.lane[4 + i] = saturateTo<uint16_t>(b.lane[i]);
  return r;
}
// Splits 2 * kLanes int32 values at p into the even-indexed and odd-indexed ones, in order.
VEXEL_INLINE void deinterleavePairs(const int32_t* p, VecI32& even, VecI32& odd) {
  for (int i = 0; i < 4; ++i) even.lane[i] = p[2 * i], odd.lane[i] = p[2 * i + 1];
}

// (a*b + 16384) >> 15 per signed 16-bit lane, the low 16 bits kept (so
// -32768 * -32768 gives -32768, as the processors' rounding multiply does).
VEXEL_INLINE VecI16 mulHighRound(VecI16 a, VecI16 b) {
  VecI16 r;
  for (int i = 0; i < 8; ++i)
    r.lane[i] = static_cast<int16_t>(static_cast<uint16_t>((int32_t(a.lane[i]) * b.lane[i] + 16384) >> 15));
  return r;
}
// Each 16-byte group g of the result: the 16 bytes at base + groupOffsets[g].
VEXEL_INLINE VecU8 loadGroups(const void* base, const int32_t* groupOffsets) {
  return load<VecU8>(static_cast<const uint8_t*>(base) + groupOffsets[0]);
}

// Lane i: the byte at base + byteOffsets[i], zero-extended.
VEXEL_INLINE VecU32 gatherU8(const void* base, VecI32 byteOffsets) {
  VecU32 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = static_cast<const uint8_t*>(base)[byteOffsets.lane[i]];
  return r;
}

// Lane i of first and second: the 4 bytes at base + byteOffsets[i] and the 4 after them.
VEXEL_INLINE void gatherPairsU32(const void* base, VecI32 byteOffsets, VecU32& first, VecU32& second) {
  for (int i = 0; i < 4; ++i) {
    const uint8_t* p = static_cast<const uint8_t*>(base) + byteOffsets.lane[i];
    std::memcpy(&first.lane[i], p, 4);
    std::memcpy(&second.lane[i], p + 4, 4);
  }
}

// ---- double-precision lanes (sums that single precision cannot hold: bilateral filters)
struct VecF64 {
  using Lane = double;
  static constexpr int kLanes = 2;
  double lane[2];
};
VEXEL_INLINE VecF64 zeroF64() { return {{0.0, 0.0}}; }
VEXEL_INLINE VecF64 loadF64(const double* p) { return {{p[0], p[1]}}; }
VEXEL_INLINE void storeF64(double* p, VecF64 v) { p[0] = v.lane[0], p[1] = v.lane[1]; }
VEXEL_INLINE VecF64 operator+(VecF64 a, VecF64 b) { return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}}; }
VEXEL_INLINE VecF64 operator-(VecF64 a, VecF64 b) { return {{a.lane[0] - b.lane[0], a.lane[1] - b.lane[1]}}; }
VEXEL_INLINE VecF64 operator*(VecF64 a, VecF64 b) { return {{a.lane[0] * b.lane[0], a.lane[1] * b.lane[1]}}; }
VEXEL_INLINE VecF64 operator/(VecF64 a, VecF64 b) { return {{a.lane[0] / b.lane[0], a.lane[1] / b.lane[1]}}; }
// The low and the high half of a VecF32's lanes, in memory order, as doubles.
VEXEL_INLINE VecF64 widenLowF64(VecF32 a) { return {{static_cast<double>(a.lane[0]), static_cast<double>(a.lane[1])}}; }
VEXEL_INLINE VecF64 widenHighF64(VecF32 a) {
  return {{static_cast<double>(a.lane[2]), static_cast<double>(a.lane[3])}};
}
// Each lane rounded down to an integer.
VEXEL_INLINE VecF64 floorF64(VecF64 a) { return {{std::floor(a.lane[0]), std::floor(a.lane[1])}}; }
// True when a > b in every lane (false where either is NaN).
VEXEL_INLINE bool allGreaterF64(VecF64 a, VecF64 b) { return a.lane[0] > b.lane[0] && a.lane[1] > b.lane[1]; }
// The lanes of lo, then those of hi, rounded to single precision: a VecF32 in memory order.
VEXEL_INLINE VecF32 narrowF32(VecF64 lo, VecF64 hi) {
  return {{static_cast<float>(lo.lane[0]), static_cast<float>(lo.lane[1]), static_cast<float>(hi.lane[0]),
           static_cast<float>(hi.lane[1])}};
}
// Per-lane loads from an array of byte offsets (no vector gather: on some
// processors single loads are several times faster).
// Group g: the 8 bytes at base + offsets[4g], then the 8 at base + offsets[4g + 1].
VEXEL_INLINE VecU8 loadHalfGroups(const void* base, const int32_t* offsets) {
  VecU8 r;
  std::memcpy(r.lane, static_cast<const uint8_t*>(base) + offsets[0], 8);
  std::memcpy(r.lane + 8, static_cast<const uint8_t*>(base) + offsets[1], 8);
  return r;
}
// Lane i of a and b: the 2 bytes at first + offsets[i] and second + offsets[i].
VEXEL_INLINE void loadLanesU16x2(const void* first, const void* second, const int32_t* offsets, VecU16& a, VecU16& b) {
  for (int i = 0; i < 8; ++i) {
    std::memcpy(&a.lane[i], static_cast<const uint8_t*>(first) + offsets[i], 2);
    std::memcpy(&b.lane[i], static_cast<const uint8_t*>(second) + offsets[i], 2);
  }
}

// store(p, v) for offsets that per-lane loads read back (the x86 forms keep
// them in memory, away from lane moves).
VEXEL_INLINE void storeOffsets(int32_t* p, VecI32 v) { store(p, v); }

// The low (high) halves of a and b joined, a's first: on 16-byte vectors
// their first (last) 8 bytes each.
VEXEL_INLINE VecU8 joinLowHalves(VecU8 a, VecU8 b) {
  VecU8 r;
  for (int i = 0; i < 8; ++i) r.lane[i] = a.lane[i], r.lane[8 + i] = b.lane[i];
  return r;
}
VEXEL_INLINE VecU8 joinHighHalves(VecU8 a, VecU8 b) {
  VecU8 r;
  for (int i = 0; i < 8; ++i) r.lane[i] = a.lane[8 + i], r.lane[8 + i] = b.lane[8 + i];
  return r;
}

// The 4 bytes at base + each 16-bit byte offset: low for the lanes that
// widenLow takes, high for those widenHigh takes.
VEXEL_INLINE void gatherU32AtU16(const void* base, VecU16 byteOffsets, VecU32& low, VecU32& high) {
  for (int i = 0; i < 4; ++i) {
    std::memcpy(&low.lane[i], static_cast<const uint8_t*>(base) + byteOffsets.lane[i], 4);
    std::memcpy(&high.lane[i], static_cast<const uint8_t*>(base) + byteOffsets.lane[i + 4], 4);
  }
}

// Lane l: table[indices[l]], one float per lane from kLanes<VecF32> byte or
// 16-bit indices at `indices`, by single loads (a gather is slower on some
// processors, and the x86 forms keep the indices out of the vector unit).
VEXEL_INLINE VecF32 lookupF32(const float* table, const uint8_t* indices) {
  VecF32 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = table[indices[i]];
  return r;
}
VEXEL_INLINE VecF32 lookupF32(const float* table, const uint16_t* indices) {
  VecF32 r;
  for (int i = 0; i < 4; ++i) r.lane[i] = table[indices[i]];
  return r;
}

// Lanes 2l and 2l + 1: the two floats at pairs + 2 indices[l], for the
// kLanes<VecF32> / 2 16-bit indices at `indices` (single 8-byte loads).
VEXEL_INLINE VecF32 lookupPairsF32(const float* pairs, const uint16_t* indices) {
  VecF32 r;
  for (int i = 0; i < 2; ++i) std::memcpy(r.lane + 2 * i, pairs + 2 * indices[i], 8);
  return r;
}

}  // namespace vexel::VEXEL_NS
