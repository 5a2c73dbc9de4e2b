// The host's plain loops for the four argument shapes of the 8-bit modes.
#pragma once

#include "host/blend/formulas.h"
#include "host/host.h"

namespace vexel::host::blend {

// d moves towards mode(s, d) by m/255, through a source plane or a constant.
template <uint32_t (*Mode)(uint32_t, uint32_t)>
void Masked(const uint8_t* src, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols, int32_t srcRowBytes,
            int32_t dstRowBytes, int32_t maskRowBytes) {
  ForEachSample(src, dst, mask, rows, cols, srcRowBytes, dstRowBytes, maskRowBytes,
                [](uint32_t s, uint32_t d, uint32_t m) { return Lerp255(d, Mode(s, d), m); });
}
template <uint32_t (*Mode)(uint32_t, uint32_t)>
void MaskedConst(int16_t value, uint8_t* dst, const uint8_t* mask, int32_t rows, int32_t cols, int32_t dstRowBytes,
                 int32_t maskRowBytes) {
  const uint32_t s = uint8_t(value);
  ForEachSample(mask, dst, rows, cols, maskRowBytes, dstRowBytes,
                [&](uint32_t m, uint32_t d) { return Lerp255(d, Mode(s, d), m); });
}
template <uint32_t (*Mode)(uint32_t, uint32_t)>
void Merge(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes,
           uint8_t opacity) {
  ForEachSample(src, dst, rows, cols, srcRowBytes, dstRowBytes,
                [&](uint32_t s, uint32_t d) { return Lerp255(d, Mode(s, d), opacity); });
}
template <uint32_t (*Mode)(uint32_t, uint32_t)>
void Whole(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t cols, int32_t srcRowBytes, int32_t dstRowBytes) {
  ForEachSample(src, dst, rows, cols, srcRowBytes, dstRowBytes, [](uint32_t s, uint32_t d) { return Mode(s, d); });
}

}  // namespace vexel::host::blend

// Registers a template instance; VEXEL_HOST_ROUTINE wants a plain function name.
#define VEXEL_HOST_BLEND(slot, name, routine)                                                                \
  static ::vexel::host::HostRoutineRegistrar sHostBlend##slot(::vexel::host::FourChars("blnd"), slot, #name, \
                                                              reinterpret_cast<void*>(&routine))
