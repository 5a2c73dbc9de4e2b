#include "host/command/file_planes.h"

namespace vexel::host::ops {

Interleaved ViewOf(const image::RawImage& raw) {
  Interleaved view;
  view.data = const_cast<uint8_t*>(raw.data.data());
  view.width = raw.width;
  view.height = raw.height;
  view.channels = raw.channels;
  view.depth = raw.depth;
  view.pixelBytes = raw.pixelBytes;
  view.offset = raw.depth == 8 && raw.channels == 3 ? 1 : 0;
  view.stride = int32_t(raw.rowBytes);
  return view;
}

Image Split(Session& session, const image::RawImage& raw, bool depth8) {
  if (raw.channels < 1 || raw.channels > 4) throw Error("unsupported channel count");
  return Split(session, ViewOf(raw), depth8);
}

image::RawImage Join(Session& session, const Image& image) {
  if (image.channels() < 1 || image.channels() > 4) throw Error("unsupported channel count");
  image::RawImage raw;
  raw.allocate(image.width, image.height, image.channels(), image.depth);
  Join(session, image, ViewOf(raw));
  return raw;
}

}  // namespace vexel::host::ops
