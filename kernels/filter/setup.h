// The filter settings the host records before it runs a filter. Written by
// the set-up routines (filter slots 0, 4, 25), read by the filter and rank
// kernels. Defined once (setup_state.cpp), whatever the kernel form.
#pragma once

#include <cstdint>

namespace vexel {

extern intptr_t gFilterParameter1;  // for the Sobel filter, the address of a 256-byte table
extern int32_t gFilterParameter2;
extern intptr_t gFilterParameter3;  // for the bilateral filter and the sampled blur, a table or record address
extern uint8_t* gFilterWorkBuffer[2];

constexpr int kMaxGaussianWeights = 102;
extern int32_t gGaussianSampleRadius;
extern uint16_t gGaussianWeights[kMaxGaussianWeights];
extern int32_t gGaussianSymmetric;
constexpr int32_t kMaxGaussianRadius = 50;

// Which kernel a weighted pass runs for the cached weights; the dispatch of
// filter slots 27 and 28, kept here so that it is decided in one place.
enum class WeightedKernel { copy, general, symmetricColumn, taps };
WeightedKernel ChooseWeightedRowKernel(int32_t radius, int32_t symmetric);
WeightedKernel ChooseWeightedColKernel(int32_t radius, int32_t symmetric);

}  // namespace vexel
