/*
 * Moves samples between one interleaved pixel buffer and separate planes, and maps 16-bit planes
 * between the file's range and the host's. Splitting and joining mirror each other: each picks a
 * path from sample depth, range and pixel layout, then runs it over bands of rows through the
 * session. Bands cover different rows, so they share the buffers without locking. A suite routine
 * is looked up before its bands start, so an empty slot throws on the calling thread before any
 * sample is moved.
 */
#include "host/ops/split_join.h"

#include <cstring>

namespace vexel::host::ops {

namespace {

// An aligned base with a stride that is a multiple of 4 puts every row on a word boundary,
// whichever row a band starts at. The base is tested without the offset, so callers must pass the
// routines the word's own address.
bool wordPixels(const Interleaved& image) {
  // The 4-byte interleave routines address pixels as words.
  return image.pixelBytes == 4 && image.depth == 8 && image.stride % 4 == 0 &&
         reinterpret_cast<uintptr_t>(image.data) % 4 == 0;
}

}  // namespace

Image Split(Session& session, const Interleaved& raw, bool depth8) {
  Image out;
  out.width = raw.width;
  out.height = raw.height;
  out.depth = raw.depth == 16 && !depth8 ? 16 : 8;
  // 16-bit samples are moved as the file has them.
  out.fileRange = out.depth == 16;
  // Every plane is made with the same size and depth because SplitInto applies the first plane's
  // stride to all of them.
  for (int32_t c = 0; c < raw.channels; ++c) out.planes.push_back(Plane::Make(raw.width, raw.height, out.depth));
  SplitInto(session, raw, depth8, out);
  return out;
}

// The path follows from `raw` and `depth8` alone, so `out` must already have the matching depth
// and at least raw.channels planes.
void SplitInto(Session& session, const Interleaved& raw, bool depth8, const Image& out) {
  const int32_t stride = out.planes[0].stride;
  auto p = [&](int c, int32_t y) { return out.planes[size_t(c)].row(y); };
  // Widened before multiplying: row 40000 at a stride of 60000 is 2.4 billion bytes in, past what
  // int32_t holds.
  auto source = [&](int32_t y) { return raw.data + intptr_t(y) * raw.stride + raw.offset; };

  if (raw.depth == 16 && depth8) {
    // No memory-suite routine maps the range; this is the host's own loop.
    session.parallel(raw.height, [&](int32_t first, int32_t end) {
      for (int32_t y = first; y < end; ++y) {
        const uint8_t* row = source(y);
        for (int32_t c = 0; c < raw.channels; ++c)
          for (int32_t x = 0; x < raw.width; ++x) {
            uint16_t v;
            // Copied bytewise because the offset and stride may leave a sample at an odd address.
            std::memcpy(&v, row + intptr_t(x) * raw.pixelBytes + 2 * c, 2);
            // Scales by 255/32768, with 16384 added to round to nearest: a host value of 16384
            // gives 128 and 32768 gives 255.
            p(c, y)[x] = uint8_t((uint32_t(ToHostRange(v)) * 255 + 16384) >> 15);
          }
      }
    });
    return;
  }
  if (raw.depth == 16) {
    // The file's samples as they are (out.fileRange), each byte of a sample a stepped move.
    auto step = session.routine<VexelStepMoveRectRoutine>(kMemory, kVexelMemorySlotStepMoveRect);
    // Source and plane use the same `part`, so byte order is kept. With 6-byte pixels and no
    // offset, channel 1's first part reads bytes 2, 8, 14 and writes plane bytes 0, 2, 4.
    session.parallel(raw.height, [&](int32_t first, int32_t end) {
      for (int c = 0; c < raw.channels; ++c)
        for (int part = 0; part < 2; ++part)
          step(source(first) + 2 * c + part, p(c, first) + part, end - first, raw.width, raw.stride, stride,
               raw.pixelBytes, 2);
    });
    return;
  }
  if (raw.channels == 1 && raw.pixelBytes == 1) {
    auto move = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotMoveRect);
    session.parallel(raw.height, [&](int32_t first, int32_t end) {
      move(source(first), p(0, first), end - first, raw.width, raw.stride, stride);
    });
  } else if (raw.channels == 3 && wordPixels(raw) && raw.offset == 1) {
    // source() has already added the offset of 1, so the call takes 1 off to get back to the word
    // boundary.
    auto split = session.routine<VexelDeInterleave4to3Routine>(kMemory, kVexelMemorySlotDeInterleave4to3);
    session.parallel(raw.height, [&](int32_t first, int32_t end) {
      split(source(first) - 1, p(0, first), p(1, first), p(2, first), uint32_t(end - first), uint32_t(raw.width),
            uint32_t(raw.stride), uint32_t(stride));
    });
  } else if (raw.channels == 4 && wordPixels(raw) && raw.offset == 0) {
    auto split = session.routine<VexelDeInterleave4to4Routine>(kMemory, kVexelMemorySlotDeInterleave4to4);
    session.parallel(raw.height, [&](int32_t first, int32_t end) {
      split(source(first), p(0, first), p(1, first), p(2, first), p(3, first), uint32_t(end - first),
            uint32_t(raw.width), uint32_t(raw.stride), uint32_t(stride));
    });
  } else {
    // Any other layout: one stepped move a channel.
    auto step = session.routine<VexelStepMoveRectRoutine>(kMemory, kVexelMemorySlotStepMoveRect);
    // Takes two-channel pixels, packed 3-byte RGB and 4-byte pixels that fail the alignment or
    // offset test.
    session.parallel(raw.height, [&](int32_t first, int32_t end) {
      for (int c = 0; c < raw.channels; ++c)
        step(source(first) + c, p(c, first), end - first, raw.width, raw.stride, stride, raw.pixelBytes, 1);
    });
  }
  return;
}

// Width, height and channel count come from the image, so `raw` must have room for them; its own
// height is not consulted.
void Join(Session& session, const Image& image, const Interleaved& raw) {
  // The interleave routines take one stride for all planes.
  Image uniform;
  bool same = true;
  for (const Plane& plane : image.planes) same = same && plane.stride == image.planes[0].stride;
  if (!same) {
    // Copying an Image copies plane descriptors that still refer to the same samples. Replacing
    // each plane below therefore leaves the caller's image as it was.
    uniform = image;
    for (Plane& plane : uniform.planes) {
      Plane copy = Plane::Make(image.width, image.height, image.depth);
      // Goes row by row, copying only the visible samples, since source and copy may have
      // different strides.
      for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(copy.row(y), plane.row(y), size_t(image.width) * size_t(plane.sampleBytes()));
      plane = copy;
    }
  }
  const Image& in = same ? image : uniform;
  const int32_t stride = in.planes[0].stride;
  auto p = [&](int c, int32_t y) { return in.planes[size_t(c)].row(y); };
  auto target = [&](int32_t y) { return raw.data + intptr_t(y) * raw.stride + raw.offset; };
  if (in.depth == 16 && in.fileRange) {
    auto step = session.routine<VexelStepMoveRectRoutine>(kMemory, kVexelMemorySlotStepMoveRect);
    // The reverse of the split: the source step is 2 and the target step is a whole pixel, so
    // bytes between the samples are left untouched.
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      for (int c = 0; c < in.channels(); ++c)
        for (int part = 0; part < 2; ++part)
          step(p(c, first) + part, target(first) + 2 * c + part, end - first, in.width, stride, raw.stride, 2,
               raw.pixelBytes);
    });
    return;
  }
  if (in.depth == 16) {
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      for (int32_t y = first; y < end; ++y) {
        uint8_t* row = target(y);
        for (int32_t c = 0; c < in.channels(); ++c)
          for (int32_t x = 0; x < in.width; ++x) {
            uint16_t h;
            std::memcpy(&h, p(c, y) + 2 * x, 2);
            uint16_t v = FromHostRange(h);
            // The target sample may be unaligned, so it too is written bytewise.
            std::memcpy(row + intptr_t(x) * raw.pixelBytes + 2 * c, &v, 2);
          }
      }
    });
    return;
  }
  if (in.channels() == 1 && raw.pixelBytes == 1) {
    auto move = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotMoveRect);
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      move(p(0, first), target(first), end - first, in.width, stride, raw.stride);
    });
  } else if (in.channels() == 3 && wordPixels(raw) && raw.offset == 1) {
    // As in the split, the routine gets the start of the 4-byte word, one byte before the first
    // sample.
    auto join = session.routine<VexelInterleave3to4Routine>(kMemory, kVexelMemorySlotInterleave3to4);
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      join(p(0, first), p(1, first), p(2, first), target(first) - 1, uint32_t(end - first), uint32_t(in.width),
           uint32_t(stride), uint32_t(raw.stride));
    });
  } else if (in.channels() == 4 && wordPixels(raw) && raw.offset == 0) {
    auto join = session.routine<VexelInterleave4to4Routine>(kMemory, kVexelMemorySlotInterleave4to4);
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      join(p(0, first), p(1, first), p(2, first), p(3, first), target(first), uint32_t(end - first), uint32_t(in.width),
           uint32_t(stride), uint32_t(raw.stride));
    });
  } else {
    auto step = session.routine<VexelStepMoveRectRoutine>(kMemory, kVexelMemorySlotStepMoveRect);
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      for (int c = 0; c < in.channels(); ++c)
        step(p(c, first), target(first) + c, end - first, in.width, stride, raw.stride, 1, raw.pixelBytes);
    });
  }
}

// When nothing needs mapping, the result shares its samples with `image`, so writing to one
// changes the other. Otherwise the result has planes of its own.
Image InRange(Session& session, const Image& image, bool fileRange) {
  if (image.depth != 16 || image.fileRange == fileRange) return image;
  Image out = Like(image, image.width, image.height, image.channels());
  // Set explicitly because the result's range is the requested one, the opposite of the input's at
  // this point.
  out.fileRange = fileRange;
  // No memory-suite routine maps the range; this is the host's own loop.
  for (int32_t c = 0; c < image.channels(); ++c) {
    const Plane& src = image.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    session.parallel(image.height, [&](int32_t first, int32_t end) {
      for (int32_t y = first; y < end; ++y) {
        const uint16_t* from = reinterpret_cast<const uint16_t*>(src.row(y));
        uint16_t* to = reinterpret_cast<uint16_t*>(dst.row(y));
        for (int32_t x = 0; x < image.width; ++x) to[x] = fileRange ? FromHostRange(from[x]) : ToHostRange(from[x]);
      }
    });
  }
  return out;
}

}  // namespace vexel::host::ops
