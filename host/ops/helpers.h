// What several operations share: 8-bit checks, per-plane banded calls with a
// replicated border, and the filter parameters.
#pragma once

#include "host/ops/operations.h"

namespace vexel::host::ops {

using K = OptionSpec;

void RequireEightBit(const Session& session, const Image& image);

// Runs band(source plane, destination plane, first row, end row) over every
// plane, the source given a replicated border of `margin`.
template <class Band>
Image EachPlane(Session& session, const Image& in, int32_t margin, Band band) {
  Image out = Like(in, in.width, in.height, in.channels());
  for (int32_t c = 0; c < in.channels(); ++c) {
    Plane src = margin > 0 ? in.planes[size_t(c)].padded(margin) : in.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    session.parallel(in.height, [&](int32_t first, int32_t end) { band(src, dst, first, end); });
  }
  return out;
}

int32_t SetFilterParameters(Session& session, intptr_t p1, int32_t p2, intptr_t p3);

// A fixed 3x3 filter of `slot` over every plane, 8-bit only.
Image RunFixed(Session& session, const OperationInputs& inputs, int slot);

// A copy of every plane through the memory suite's move.
Image CopyOf(Session& session, const Image& in);

}  // namespace vexel::host::ops
