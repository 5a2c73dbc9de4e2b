// Array forms of the shared vector arithmetic, one per instruction-set form,
// so that tests can hold every form against the scalar definitions.
#include "kernels/common/arithmetic.h"

namespace vexel::VEXEL_NS {

namespace {

void ProbeDivQuotient(const uint16_t* n, const uint16_t* d, uint16_t* q, int32_t count) {
  constexpr int32_t lanes = kLanes<VecU16>;
  for (int32_t i = 0; i + lanes <= count; i += lanes)
    store(q + i, divQuotient(load<VecU16>(n + i), load<VecU16>(d + i)));
}

void ProbeLerp255(const uint8_t* a, const uint8_t* b, const uint8_t* w, uint8_t* out, int32_t count) {
  constexpr int32_t lanes = kLanes<VecU8>;
  for (int32_t i = 0; i + lanes <= count; i += lanes)
    store(out + i, lerp255(load<VecU8>(a + i), load<VecU8>(b + i), load<VecU8>(w + i)));
}

void ProbeMul255(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t count) {
  constexpr int32_t lanes = kLanes<VecU8>;
  for (int32_t i = 0; i + lanes <= count; i += lanes) store(out + i, mul255(load<VecU8>(a + i), load<VecU8>(b + i)));
}

}  // namespace

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(ProbeDivQuotient), VEXEL_ROUTINE(ProbeLerp255), VEXEL_ROUTINE(ProbeMul255))

}  // namespace vexel::VEXEL_NS
