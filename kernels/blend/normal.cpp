// Normal (opacity-weighted) compositing of 8-bit planes.
#include "kernels/blend/blend.h"

namespace vexel::VEXEL_NS {

using namespace blend;

namespace {

// Lerp255(d, s, Mul255(opacity, m)): normal blending through a mask scaled by an opacity.
constexpr auto kMergeNormal = [](auto d, auto s, auto m, auto k) { return lerp(d, s, multiply(k, m)); };

}  // namespace

void NewBlendRect(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                  int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes) {
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes, [](auto d, auto s, auto m) { return lerp(d, s, m); },
      Plane<uint8_t>{src, srcRowBytes}, Plane<uint8_t>{mask, maskRowBytes});
}

// Only the low byte of the value counts.
void NewBlendConst(int16_t value, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols, int32_t dstRowBytes,
                   int32_t maskRowBytes) {
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes, [](auto d, auto s, auto m) { return lerp(d, s, m); },
      Constant<uint8_t>(static_cast<uint8_t>(value)), Plane<uint8_t>{mask, maskRowBytes});
}

// The factor is the weight the destination keeps: 0 gives the source.
void NewBlendFactor(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes,
                    int32_t dstRowBytes, uint8_t factor) {
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes, [](auto d, auto s, auto f) { return lerp(s, d, f); },
      Plane<uint8_t>{src, srcRowBytes}, Constant<uint8_t>(factor));
}

void NewMergeNormal(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols,
                    int32_t srcRowBytes, int32_t dstRowBytes, int32_t maskRowBytes, uint8_t opacity) {
  walkRect<32, 32>(dst, rows, cols, dstRowBytes, kMergeNormal, Plane<uint8_t>{src, srcRowBytes},
                   Plane<uint8_t>{mask, maskRowBytes}, Constant<uint8_t>(opacity));
}

// Not a slot of its own: the constant-source, full-mask case of NewStandardBlend8Normal.
void NewBlendFactorConst(uint8_t value, uint8_t* dst, int32_t rows, int32_t cols, int32_t dstRowBytes,
                         uint8_t opacity) {
  walkRect<32, 32>(
      dst, rows, cols, dstRowBytes, [](auto d, auto v, auto k) { return lerp(d, v, k); }, Constant<uint8_t>(value),
      Constant<uint8_t>(opacity));
}

// The host's general normal blend: operands in a record, with column steps
// so that a plane may be one channel of an interleaved image. A null source
// is the constant srcValue, a null mask is 255 everywhere.
void NewStandardBlend8Normal(const Blend8Parameters* params) {
  const int32_t rows = params->rows, cols = params->cols;
  const uint8_t* src = params->src;
  const uint8_t* mask = params->mask;
  uint8_t* dst = params->dst;
  const uint8_t opacity = params->opacity;
  if (rows <= 0 || cols <= 0) return;
  if (mask == nullptr && src == nullptr && params->dstColBytes == 1) {
    NewBlendFactorConst(params->srcValue, dst, rows, cols, params->dstRowBytes, opacity);
    return;
  }
  // Contiguous rows take the vector walk; it computes the same formula as
  // the element loop below.
  const bool contiguous = params->dstColBytes == 1 && (src == nullptr || params->srcColBytes == 1) &&
                          (mask == nullptr || params->maskColBytes == 1);
  if (contiguous) {
    const Constant<uint8_t> k(opacity);
    if (src != nullptr && mask != nullptr)
      walkRect<32, 32>(dst, rows, cols, params->dstRowBytes, kMergeNormal, Plane<uint8_t>{src, params->srcRowBytes},
                       Plane<uint8_t>{mask, params->maskRowBytes}, k);
    else if (src != nullptr)
      walkRect<32, 32>(dst, rows, cols, params->dstRowBytes, kMergeNormal, Plane<uint8_t>{src, params->srcRowBytes},
                       Constant<uint8_t>(255), k);
    else
      walkRect<32, 32>(dst, rows, cols, params->dstRowBytes, kMergeNormal, Constant<uint8_t>(params->srcValue),
                       Plane<uint8_t>{mask, params->maskRowBytes}, k);
    return;
  }
  const uint8_t full = 255;
  if (src == nullptr) src = &params->srcValue;
  if (mask == nullptr) mask = &full;
  const intptr_t srcRow = params->src ? params->srcRowBytes : 0, srcStep = params->src ? params->srcColBytes : 0;
  const intptr_t maskRow = params->mask ? params->maskRowBytes : 0, maskStep = params->mask ? params->maskColBytes : 0;
  const intptr_t dstRow = params->dstRowBytes, dstStep = params->dstColBytes;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = src + y * srcRow;
    const uint8_t* m = mask + y * maskRow;
    uint8_t* d = dst + y * dstRow;
    for (int32_t x = 0; x < cols; ++x, s += srcStep, m += maskStep, d += dstStep)
      *d = static_cast<uint8_t>(kMergeNormal(uint32_t(*d), uint32_t(*s), uint32_t(*m), uint32_t(opacity)));
  }
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewBlendRect), VEXEL_ROUTINE(NewBlendConst), VEXEL_ROUTINE(NewBlendFactor),
                        VEXEL_ROUTINE(NewMergeNormal), VEXEL_ROUTINE(NewStandardBlend8Normal))

}  // namespace vexel::VEXEL_NS
