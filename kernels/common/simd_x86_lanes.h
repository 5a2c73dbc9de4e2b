// 128-bit helpers that both x86 forms (simd_sse41.h, simd_avx2.h) build
// their per-lane loads from.
#pragma once

#include <smmintrin.h>

#include <cstdint>
#include <cstring>

namespace vexel::VEXEL_NS {

VEXEL_INLINE __m128i loadTwoHalves(const uint8_t* low, const uint8_t* high) {
  __m128d v = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(low)));
  return _mm_castpd_si128(_mm_loadh_pd(v, reinterpret_cast<const double*>(high)));
}
VEXEL_INLINE int16_t loadWord16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
// Both bases at each offset in turn, so that each offset is read once.
VEXEL_INLINE void loadEightWords16Twice(const uint8_t* b0, const uint8_t* b1, const int32_t* o, __m128i& v0,
                                        __m128i& v1) {
  v0 = _mm_cvtsi32_si128(static_cast<uint16_t>(loadWord16(b0 + o[0])));
  v1 = _mm_cvtsi32_si128(static_cast<uint16_t>(loadWord16(b1 + o[0])));
  v0 = _mm_insert_epi16(v0, loadWord16(b0 + o[1]), 1), v1 = _mm_insert_epi16(v1, loadWord16(b1 + o[1]), 1);
  v0 = _mm_insert_epi16(v0, loadWord16(b0 + o[2]), 2), v1 = _mm_insert_epi16(v1, loadWord16(b1 + o[2]), 2);
  v0 = _mm_insert_epi16(v0, loadWord16(b0 + o[3]), 3), v1 = _mm_insert_epi16(v1, loadWord16(b1 + o[3]), 3);
  v0 = _mm_insert_epi16(v0, loadWord16(b0 + o[4]), 4), v1 = _mm_insert_epi16(v1, loadWord16(b1 + o[4]), 4);
  v0 = _mm_insert_epi16(v0, loadWord16(b0 + o[5]), 5), v1 = _mm_insert_epi16(v1, loadWord16(b1 + o[5]), 5);
  v0 = _mm_insert_epi16(v0, loadWord16(b0 + o[6]), 6), v1 = _mm_insert_epi16(v1, loadWord16(b1 + o[6]), 6);
  v0 = _mm_insert_epi16(v0, loadWord16(b0 + o[7]), 7), v1 = _mm_insert_epi16(v1, loadWord16(b1 + o[7]), 7);
}

// table[] at the four fields of q, `shift` bits apart and `mask` wide, each
// entry loaded straight into its lane.
VEXEL_INLINE __m128 lookupFourF32(const float* table, uint64_t q, int shift, uint64_t mask) {
  __m128 v = _mm_load_ss(table + (q & mask));
  v = _mm_insert_ps(v, _mm_load_ss(table + ((q >> shift) & mask)), 0x10);
  v = _mm_insert_ps(v, _mm_load_ss(table + ((q >> (2 * shift)) & mask)), 0x20);
  return _mm_insert_ps(v, _mm_load_ss(table + ((q >> (3 * shift)) & mask)), 0x30);
}

}  // namespace vexel::VEXEL_NS
