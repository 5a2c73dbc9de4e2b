// The processor query. Answers come from the processor itself unless a host
// or a test has replaced them (ReplaceGestaltValue, DeleteGestaltValue).
#pragma once

#include <cstdint>

namespace vexel {

constexpr int16_t kGestaltUndefinedSelector = -5551;

// 0 when answered (and *response written); nonzero otherwise, response untouched.
int16_t Gestalt(uint32_t selector, int32_t* response);

// The widest kernel form this build holds (0 scalar, 1 128-bit, 2 256-bit).
int CompiledKernelForm();

}  // namespace vexel

extern "C" {
__attribute__((visibility("default"))) int16_t ReplaceGestaltValue(uint32_t selector, int32_t value);
__attribute__((visibility("default"))) int16_t DeleteGestaltValue(uint32_t selector);
}
