// libFuzzer target over the image readers (PNG, PGM/PPM, JPEG, TIFF, WebP).
// Whatever decodes must encode again into each lossless format and decode
// to the same samples.
#include <cstdint>
#include <cstdlib>

#include "host/image/image.h"

using namespace vexel::host::image;

namespace {

bool sameSamples(const RawImage& a, const RawImage& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels || a.depth != b.depth) return false;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      for (int32_t c = 0; c < a.channels; ++c)
        if (a.sample16(x, y, c) != b.sample16(x, y, c)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RawImage image;
  try {
    // The last byte picks whether a JPEG's EXIF orientation is applied.
    ReadOptions options;
    options.orient = size == 0 || (data[size - 1] & 1) == 0;
    image = Decode(data, size, "input", options);
  } catch (const ImageError&) {
    return 0;
  }
  if (image.width <= 0 || image.height <= 0 || image.data.size() < image.rowBytes * size_t(image.height)) std::abort();
  // Keep the round trip cheap on large decodes.
  if (int64_t(image.width) * image.height > 1 << 20) return 0;
  WriteOptions threads;
  threads.threads = 3;
  std::vector<uint8_t> png = EncodePng(image, "output", threads);
  if (!sameSamples(image, DecodePng(png.data(), png.size(), "output"))) std::abort();
  std::vector<uint8_t> tiff = EncodeTiff(image, "output");
  if (!sameSamples(image, DecodeTiff(tiff.data(), tiff.size(), "output"))) std::abort();
  if (image.channels == 1 || image.channels == 3) {
    std::vector<uint8_t> pnm = EncodePnm(image, "output");
    if (!sameSamples(image, DecodePnm(pnm.data(), pnm.size(), "output"))) std::abort();
  }
  return 0;
}
