// Decoded files into the operations' planes and back, for the command.
#pragma once

#include "host/image/image.h"
#include "host/ops/split_join.h"

namespace vexel::host::ops {

// The layout of a decoded file (8-bit RGB keeps its filler byte before R).
Interleaved ViewOf(const image::RawImage& raw);
Image Split(Session& session, const image::RawImage& raw, bool depth8);
image::RawImage Join(Session& session, const Image& image);
// The planes as rows for a writer: each band it asks for is joined through
// the memory suite then, so the whole image is never interleaved at once.
// `session` and `image` must outlive the source.
image::RowSource RowsOf(Session& session, const Image& image);

}  // namespace vexel::host::ops
