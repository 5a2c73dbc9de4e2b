// Interleaved pixels into the host's planes and back, through the memory
// suite's interleave and stepped move routines.
#pragma once

#include <cstdint>

#include "host/image/image.h"
#include "host/ops/planes.h"
#include "host/ops/session.h"

namespace vexel::host::ops {

// Interleaved samples: pixel x of row y starts at
// data + y * stride + x * pixelBytes + offset, its channels one after another.
// 16-bit samples are native-endian in the file's range 0..65535.
struct Interleaved {
  uint8_t* data = nullptr;
  int32_t width = 0, height = 0;
  int32_t channels = 0;  // 1 to 4
  int32_t depth = 8;
  int32_t pixelBytes = 0;  // at least channels * depth / 8
  int32_t offset = 0;      // bytes before a pixel's first sample (the filler of 4-byte RGB)
  int32_t stride = 0;      // bytes, positive
};

// With `depth8`, 16-bit samples are reduced to 8 bits; otherwise they are
// moved as they are (Image::fileRange).
Image Split(Session& session, const Interleaved& in, bool depth8);
// Into `out`'s planes (the input's shape, one stride for all; fileRange set
// as Split sets it), which may be views of rows of larger planes.
void SplitInto(Session& session, const Interleaved& in, bool depth8, const Image& out);
// Into `out`, whose shape must be the image's; host-range planes are mapped
// to the file's range.
void Join(Session& session, const Image& image, const Interleaved& out);
// A 16-bit image in the host's range (fileRange false) or the file's; 8-bit
// images and images already in that range come back as they are.
Image InRange(Session& session, const Image& image, bool fileRange);

// The 16-bit range mapping is the files' own (image::ToHostRange, FromHostRange).
using image::FromHostRange;
using image::ToHostRange;

}  // namespace vexel::host::ops
