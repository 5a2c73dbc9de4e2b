// The C types of the memory suite's routines, as the bench command and the
// tests call them through a suite table.
#pragma once

#include <cstdint>

#include "vexel/vexel.h"

namespace vexel::host::memory {

using SetBytesFn = void(uint8_t*, int32_t, uint8_t);
using SetRectFn = void(uint8_t*, int32_t, int32_t, int32_t, uint8_t);
using SetLongsFn = void(uint8_t*, int32_t, uint8_t, uint8_t, uint8_t, uint8_t);
using SetShortsFn = void(uint16_t*, int32_t, uint16_t);
using Set32BitFn = void(void*, int32_t, uint32_t);
using TestRectFn = uint8_t(const uint8_t*, int32_t, int32_t, int32_t, uint8_t);
using ConstRectFn = int32_t(const uint8_t*, int32_t, int32_t, int32_t);
using TestRectDeepFn = uint8_t(const uint16_t*, int32_t, int32_t, int32_t, uint16_t);
using ConstRect16Fn = int32_t(const uint16_t*, int32_t, int32_t, int32_t);
using RectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using DeepRectFn = void(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t);
using InvertBytesFn = void(const uint8_t*, uint8_t*, int32_t);
using MapRectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, const uint8_t*);
using MapRect16Fn = void(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t, const uint16_t*);
using Interleave3Fn = void(const uint8_t*, const uint8_t*, const uint8_t*, void*, uint32_t, uint32_t, uint32_t,
                           uint32_t);
using Interleave4Fn = void(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, void*, uint32_t, uint32_t,
                           uint32_t, uint32_t);
using DeInterleave3Fn = void(const void*, uint8_t*, uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t);
using DeInterleave4Fn = void(const void*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t,
                             uint32_t);
using SwabFn = void(void*, uint32_t);
using StepMoveFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using DownSampleFn = void(const Pixel8DataDesc*, const Pixel8DataDesc*, int32_t, int32_t);

}  // namespace vexel::host::memory
