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

image::RowSource RowsOf(Session& session, const Image& image) {
  if (image.channels() < 1 || image.channels() > 4) throw Error("unsupported channel count");
  image::RowSource source;
  source.width = image.width;
  source.height = image.height;
  source.channels = image.channels();
  source.depth = image.depth;
  source.fill = [&session, &image](int32_t first, int32_t end, image::RawImage& band) {
    // Rows [first, end) of every plane, as an image of their own.
    Image rows = image;
    rows.height = end - first;
    for (Plane& plane : rows.planes) {
      plane.height = end - first;
      plane.base += intptr_t(first) * plane.stride;
    }
    Interleaved view = ViewOf(band);
    view.height = end - first;
    Join(session, rows, view);
  };
  return source;
}

RowInput InputOf(image::RowReader& reader) {
  if (reader.channels < 1 || reader.channels > 4) throw Error("unsupported channel count");
  RowInput input;
  input.layout.width = reader.width;
  input.layout.height = reader.height;
  input.layout.channels = reader.channels;
  input.layout.depth = reader.depth;
  input.layout.pixelBytes = reader.pixelBytes;
  input.layout.offset = reader.depth == 8 && reader.channels == 3 ? 1 : 0;
  input.read = [&reader](int32_t count, const Interleaved& into) { reader.read(count, into.data, into.stride); };
  return input;
}

StripRunner::Settings FileStripSettings(const image::RowReader& reader, bool depth8, const std::string& positional) {
  StripRunner::Settings settings;
  settings.depth8 = depth8;
  settings.positional = positional;
  settings.ahead = true;
  image::RawImage shape;
  shape.allocate(0, 0, reader.channels, depth8 ? 8 : reader.depth);
  settings.pixelBytes = shape.pixelBytes;
  settings.offset = shape.depth == 8 && shape.channels == 3 ? 1 : 0;
  return settings;
}

image::RowSource RowsOf(StripRunner& runner) {
  image::RowSource source;
  source.width = runner.width();
  source.height = runner.height();
  source.channels = runner.channels();
  source.depth = runner.depth();
  source.fill = [&runner](int32_t first, int32_t end, image::RawImage& band) {
    Interleaved view = ViewOf(band);
    view.height = end - first;
    runner.rows(first, end, view);
  };
  return source;
}

}  // namespace vexel::host::ops
