// Premultiplied colour for the operations that mix neighbouring pixels.
#pragma once

#include "host/ops/planes.h"
#include "host/ops/session.h"

namespace vexel::host::ops {

// Gray+alpha or RGBA: the last plane is alpha.
bool HasAlpha(const Image& image);
// A copy whose colour planes are multiplied by alpha (the alpha plane is shared).
Image Premultiply(Session& session, const Image& in);
// Divides the colour planes by alpha in place (the planes must not be shared).
void Unpremultiply(Session& session, Image& image);

}  // namespace vexel::host::ops
