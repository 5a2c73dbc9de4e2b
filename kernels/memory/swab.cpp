// Byte order reversal in place: 16-bit values, 3-byte pixels, 32-bit values.
#include "kernels/common/target.h"
#include "kernels/memory/bytes.h"

namespace vexel::VEXEL_NS {

namespace {

constexpr intptr_t V = kVectorBytes;

struct Swap16 {
  VEXEL_INLINE VecU8 vector(VecU8 v) const {
    const VecU16 x = bitCast<VecU16>(v);
    return bitCast<VecU8>((x << 8) | (x >> 8));
  }
  VEXEL_INLINE void scalar(const uint8_t* s, uint8_t* d, intptr_t i) const {
    uint8_t a = s[2 * i], b = s[2 * i + 1];
    d[2 * i] = b, d[2 * i + 1] = a;
  }
};

alignas(32) constexpr uint8_t kReverseWords[32] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
                                                   3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
struct Swap32 {
  VecU8 order = load<VecU8>(kReverseWords);
  VEXEL_INLINE VecU8 vector(VecU8 v) const { return shuffleBytes(v, order); }
  VEXEL_INLINE void scalar(const uint8_t* s, uint8_t* d, intptr_t i) const {
    uint8_t a = s[4 * i], b = s[4 * i + 1], c = s[4 * i + 2], e = s[4 * i + 3];
    d[4 * i] = e, d[4 * i + 1] = c, d[4 * i + 2] = b, d[4 * i + 3] = a;
  }
};

// Over a run that starts on a pixel, byte j of the result is byte j + 2
// (first byte of a pixel), j (middle) or j - 2 (last) of the source: three
// loads at offsets +2, 0 and -2, merged by the pixel position of each byte.
// Period 3 bytes; 3 * 32 bytes hold every vector of a block in both widths.
struct Swap24Masks {
  uint8_t fromAhead[96];
  uint8_t fromBehind[96];
};
constexpr Swap24Masks makeSwap24Masks() {
  Swap24Masks m{};
  for (int j = 0; j < 96; ++j) {
    m.fromAhead[j] = j % 3 == 0 ? 0xFF : 0;
    m.fromBehind[j] = j % 3 == 2 ? 0xFF : 0;
  }
  return m;
}
alignas(32) constexpr Swap24Masks kSwap24 = makeSwap24Masks();

VEXEL_INLINE void swapPixel24(uint8_t* p) {
  uint8_t a = p[0];
  p[0] = p[2], p[2] = a;
}

// Pixel by pixel, as scalar code: the compiler's own vector form of this loop
// stores a byte at a time from vector lanes and is slower for the few pixels
// of a head or a short call. Its loop starts on a 32-byte boundary: one that
// straddles a boundary costs a few cycles a call.
#if defined(__clang__)
#define VEXEL_SWAP24_ENTRY [[gnu::noinline]]
#else
#define VEXEL_SWAP24_ENTRY [[gnu::noinline, gnu::optimize("no-tree-vectorize", "align-loops=32")]]
#endif
VEXEL_SWAP24_ENTRY void swapPixels24(uint8_t* p, intptr_t n) {
  // Two pixels a step with three stores: the last byte of the first and the
  // first of the second are adjacent and are written as one 16-bit word.
  intptr_t i = 0;
  VEXEL_SCALAR_LOOP
  for (; i + 2 <= n; i += 2) {
    uint8_t* q = p + 3 * i;
    const uint8_t first = q[0], last = q[5];
    uint16_t middle;
    std::memcpy(&middle, q + 2, 2);
    const auto swapped = static_cast<uint16_t>(first | last << 8);
    q[0] = static_cast<uint8_t>(middle), q[5] = static_cast<uint8_t>(middle >> 8);
    std::memcpy(q + 2, &swapped, 2);
  }
  if (i < n) swapPixel24(p + 3 * i);
}
#undef VEXEL_SWAP24_ENTRY

// Out of line, so a short call does not pay its prologue.
[[gnu::noinline]] void swab24(uint8_t* p, intptr_t n) {
  // The body starts on a pixel at a vector boundary, at least one pixel in,
  // and ends at least one pixel before the end, so the loads at -2 and +2
  // stay inside the data.
  // 3 * 11 = 1 modulo 16 and 32: 11 * (bytes to the boundary) pixels reach it.
  intptr_t head = bytesToAlignment(p, V) * 11 % V;
  if (head == 0) head = V;
  if (head > n) head = n;
  // Blocks of V pixels while one more pixel follows; the tail goes first,
  // so the call ends in the vector code (whose exit clears the upper
  // register halves) rather than in a jump to the scalar loop. Every byte a
  // block selects lies in its own pixels, so the order does not matter.
  const intptr_t end = n - head > V ? head + (n - head - 1) / V * V : head;
  swapPixels24(p, head);
  swapPixels24(p + 3 * end, n - end);
  if (end == head) return;
  VecU8 ahead[3], behind[3];
  for (int k = 0; k < 3; ++k) {
    ahead[k] = load<VecU8>(kSwap24.fromAhead + k * V);
    behind[k] = load<VecU8>(kSwap24.fromBehind + k * V);
  }
  for (intptr_t i = head; i < end; i += V) {
    uint8_t* b = p + 3 * i;
    VecU8 out[3];
    for (int k = 0; k < 3; ++k) {
      const VecU8 here = load<VecU8>(b + k * V);
      // The first vector's bytes from two behind come from its own bytes
      // moved up two places: a load at b - 2 would overlap the previous
      // block's last store and wait for it (lanes 0 and 1 are not used).
      const VecU8 back = k == 0 ? alignGroups<14>(nextGroups(zero<VecU8>(), here), here) : load<VecU8>(b + k * V - 2);
      out[k] = select(ahead[k], load<VecU8>(b + k * V + 2), select(behind[k], back, here));
    }
    for (int k = 0; k < 3; ++k) store(b + k * V, out[k]);
  }
}

}  // namespace

void NewSwab16(void* data, uint32_t count) {
  auto* p = static_cast<uint8_t*>(data);
  mapRun<2, false>(p, p, intptr_t{count} * 2, Swap16{});
}

void NewSwab24(void* data, uint32_t count) {
  auto* p = static_cast<uint8_t*>(data);
  // The head takes at least one pixel and a block needs V + 1 more.
  if (count < V + 2) return swapPixels24(p, count);
  swab24(p, count);
}

void NewSwab32(void* data, uint32_t count) {
  auto* p = static_cast<uint8_t*>(data);
  mapRun<4, false>(p, p, intptr_t{count} * 4, Swap32{});
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewSwab16), VEXEL_ROUTINE(NewSwab24), VEXEL_ROUTINE(NewSwab32))

}  // namespace vexel::VEXEL_NS
