// The resampling set-up globals and the cross-call state of the interpolators.
// Defined once (resample_state.cpp), whatever the kernel form.
#pragma once

#include <cstdint>

namespace vexel {

// Written only by NewSetResample: the number of weights in a set and the
// host's table of sets (set p at element p * gResWidth, 14 fractional bits).
extern int16_t gResWidth;
extern const int16_t* gResWeights;

// The whole-pixel shortcut of the single-channel interpolators: which layout
// was computed in full and which later channel calls to skip. One set per
// dimension, and per thread, so that callers on different threads cannot
// make each other skip work.
struct InterpolationState {
  int32_t lastChannels;
  const uint8_t* lastSrc;
  const uint8_t* lastDst;
};
extern thread_local InterpolationState gInterpolation1DState;
extern thread_local InterpolationState gInterpolation2DState;

}  // namespace vexel
