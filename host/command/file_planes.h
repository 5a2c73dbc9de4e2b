// Decoded files into the operations' planes and back, for the command.
#pragma once

#include "host/image/image.h"
#include "host/ops/split_join.h"
#include "host/ops/strips.h"

namespace vexel::host::ops {

// The layout of a decoded file (8-bit RGB keeps its filler byte before R).
Interleaved ViewOf(const image::RawImage& raw);
Image Split(Session& session, const image::RawImage& raw, bool depth8);
image::RawImage Join(Session& session, const Image& image);
// The planes as rows for a writer: each band it asks for is joined through
// the memory suite then, so the whole image is never interleaved at once.
// `session` and `image` must outlive the source.
image::RowSource RowsOf(Session& session, const Image& image);
// A file's rows as the runner's input (the reader must outlive the runner).
RowInput InputOf(image::RowReader& reader);
// Read and run ahead of the writer, the result's rows in RawImage's layout.
StripRunner::Settings FileStripSettings(const image::RowReader& reader, bool depth8, const std::string& positional);
// The runner's result as rows for a writer (the runner must outlive the source).
image::RowSource RowsOf(StripRunner& runner);

}  // namespace vexel::host::ops
