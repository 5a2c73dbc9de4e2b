// Combining masks, and adding or removing a matte.
#include "kernels/blend/blend.h"

namespace vexel::VEXEL_NS {

using namespace blend;

namespace {

// Both planes are written: b becomes the union u = screen(a, b), a becomes
// DivTable(numerator(a, b, u), u). b is the plane the walk aligns; a may have
// any alignment, and each store covers only the block's bytes of a's row.
// Per sample b is stored before a, so that planes given as one plane end
// with the quotient, as they do one sample at a time.
template <class Numerator>
VEXEL_INLINE void crossRect(Numerator numerator, uint8_t* a, uint8_t* b, int32_t rows, int32_t cols, int32_t aRowBytes,
                            int32_t bRowBytes) {
  if (rows <= 0 || cols <= 0) return;
  for (int32_t y = 0; y < rows; ++y) {
    walkRow<32, 32>(
        b, cols,
        [&](int32_t begin, int32_t end) {
          for (int32_t x = begin; x < end; ++x) {
            uint32_t av = a[x], bv = b[x];
            uint32_t u = screen(av, bv);
            uint32_t q = quotient(numerator(av, bv, u), u);
            b[x] = static_cast<uint8_t>(u);
            a[x] = static_cast<uint8_t>(q);
          }
        },
        [&](int32_t i) {
          touch(a + i + kTouchFarBytes);
          touch(b + i + kTouchFarBytes);
          for (int32_t k = 0; k < 32; k += kVectorBytes) {
            VecU8 av = load<VecU8>(a + i + k), bv = load<VecU8>(b + i + k);
            VecU8 u = screen(av, bv);
            VecU8 q = quotient(numerator(av, bv, u), u);
            store(b + i + k, u);
            store(a + i + k, q);
          }
        });
    a += aRowBytes;
    b += bRowBytes;
  }
}

constexpr auto kDeBlack = [](auto, auto s, auto m) { return quotient(s, m); };

// Lerp255(lo, Mul255(a, b), hi - lo) with lo and hi the lesser and greater of a and b.
constexpr auto kOverlap = [](auto, auto a, auto b) {
  auto lo = least(a, b), hi = most(a, b);
  return lerp(lo, multiply(a, b), hi - lo);
};

}  // namespace

// The union, with a renormalised in front of b.
void NewCrossMasks(uint8_t* a, uint8_t* b, int32_t rows, int32_t cols, int32_t aRowBytes, int32_t bRowBytes) {
  crossRect([](auto a, auto, auto) { return a; }, a, b, rows, cols, aRowBytes, bRowBytes);
}

// The union, with a renormalised behind b: the numerator is what a adds on top of b.
void NewCrossMasksBehind(uint8_t* a, uint8_t* b, int32_t rows, int32_t cols, int32_t aRowBytes, int32_t bRowBytes) {
  crossRect([](auto, auto b, auto u) { return u - b; }, a, b, rows, cols, aRowBytes, bRowBytes);
}

// DivTable(s, m): 255 where s >= m (also where m is 0).
void NewDeBlackMat(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                   int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  walkRect<32, 32, Hints::touchFar>(dst, rows, cols, dstRowBytes, kDeBlack, Plane<uint8_t>{src, srcRowBytes},
                                    Plane<uint8_t>{mask, maskRowBytes});
}

// The wide-class form: the same bytes, and the same hints.
void NewDeBlackMat2(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                    int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  NewDeBlackMat(src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes);
}

void NewApplyBlackMat(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                      int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes, [](auto, auto s, auto m) { return multiply(s, m); },
      Plane<uint8_t>{src, srcRowBytes}, Plane<uint8_t>{mask, maskRowBytes});
}

// Lerp255(255, s, m), that is 255 - Mul255(255 - s, m).
void NewApplyWhiteMat(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                      int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes, [](auto, auto s, auto m) { return invert(multiply(invert(s), m)); },
      Plane<uint8_t>{src, srcRowBytes}, Plane<uint8_t>{mask, maskRowBytes});
}

void NewApplyGrayMat(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                     int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes, [](auto, auto s, auto m, auto gray) { return lerp(gray, s, m); },
      Plane<uint8_t>{src, srcRowBytes}, Plane<uint8_t>{mask, maskRowBytes}, Constant<uint8_t>(128));
}

// Mul255 of the two masks, each optionally inverted, the product optionally
// inverted; a nonzero flag inverts. Inverting a byte is xor with 255.
void NewCombineMasks(const uint8_t* a, const uint8_t* b, uint8_t* dst, int32_t rows, int32_t cols, int32_t aRowBytes,
                     int32_t bRowBytes, int32_t dstRowBytes, uint8_t invertA, uint8_t invertB, uint8_t invertResult) {
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes,
      [](auto, auto a, auto b, auto flipA, auto flipB, auto flipResult) {
        return multiply(a ^ flipA, b ^ flipB) ^ flipResult;
      },
      Plane<uint8_t>{a, aRowBytes}, Plane<uint8_t>{b, bRowBytes}, Constant<uint8_t>(invertA ? 255 : 0),
      Constant<uint8_t>(invertB ? 255 : 0), Constant<uint8_t>(invertResult ? 255 : 0));
}

void NewOverlapRect(const uint8_t* a, const uint8_t* b, uint8_t* dst, int32_t rows, int32_t cols, int32_t aRowBytes,
                    int32_t bRowBytes, int32_t dstRowBytes) {
  walkRect<32, 32>(dst, rows, cols, dstRowBytes, kOverlap, Plane<uint8_t>{a, aRowBytes}, Plane<uint8_t>{b, bRowBytes});
}

// The wide-class form: the same bytes; touches ahead of its planes instead of streams.
void NewOverlapRect2(const uint8_t* a, const uint8_t* b, uint8_t* dst, int32_t rows, int32_t cols, int32_t aRowBytes,
                     int32_t bRowBytes, int32_t dstRowBytes) {
  walkRect<32, 32, Hints::touchAhead>(dst, rows, cols, dstRowBytes, kOverlap, Plane<uint8_t>{a, aRowBytes},
                                      Plane<uint8_t>{b, bRowBytes});
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewCrossMasks), VEXEL_ROUTINE(NewCrossMasksBehind), VEXEL_ROUTINE(NewDeBlackMat),
                        VEXEL_ROUTINE(NewDeBlackMat2), VEXEL_ROUTINE(NewApplyBlackMat), VEXEL_ROUTINE(NewApplyWhiteMat),
                        VEXEL_ROUTINE(NewApplyGrayMat), VEXEL_ROUTINE(NewCombineMasks), VEXEL_ROUTINE(NewOverlapRect),
                        VEXEL_ROUTINE(NewOverlapRect2))

}  // namespace vexel::VEXEL_NS
