// WebP through libwebp: lossy (quality) or lossless, RGB and RGBA, 8 bit;
// the ICC profile in the ICCP chunk (through libwebp's mux and demux).
// Gray images are written as RGB; animations are not read.
#include <algorithm>
#include <cstring>

#include "host/image/image.h"

#ifdef VEXEL_HAVE_WEBP
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>
#endif

namespace vexel::host::image {

#ifdef VEXEL_HAVE_WEBP

namespace {

// Neither VP8 nor VP8L bounds its ratio (a flat picture costs almost no
// bits), so claims are allowed up to a fixed size and beyond that a ratio no
// photograph comes near.
constexpr double kAlwaysAllowed = 64 << 20;
constexpr double kMaxRatio = 4096;

}  // namespace

// The header is read first so that every refusal on size or animation comes before the pixel
// buffer is allocated. Pixels then decode straight into the image's own storage, and the ICC
// profile is fetched last.
RawImage DecodeWebp(const uint8_t* bytes, size_t size, const std::string& name) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes, size, &features) != VP8_STATUS_OK) throw ImageError(name + ": corrupt or truncated WebP");
  if (features.has_animation) throw ImageError(name + ": animated WebP is not read");
  CheckSize(features.width, features.height, name);
  // A file without alpha reports 3 channels, although its decoded pixels still take 4 bytes each.
  const int32_t channels = features.has_alpha ? 4 : 3;
  // Starting from a double keeps the product from overflowing int. The claim counts 4 bytes a
  // pixel, so a 4096 x 4096 picture comes to exactly the 64 MiB in kAlwaysAllowed.
  CheckDeclaredSize(double(features.width) * features.height * 4, double(size), kMaxRatio, name, kAlwaysAllowed);
  RawImage image;
  try {
    image.allocate(features.width, features.height, channels, 8);
  } catch (const std::bad_alloc&) {
    throw ImageError(name + ": out of memory");
  }
  // RGB decodes with its filler (libwebp's alpha, 255) before R: the 3-plane interleave layout.
  uint8_t* done = channels == 4
                      ? WebPDecodeRGBAInto(bytes, size, image.data.data(), image.data.size(), int(image.rowBytes))
                      : WebPDecodeARGBInto(bytes, size, image.data.data(), image.data.size(), int(image.rowBytes));
  // A good header does not prove a good body: data cut off after it shows up only here, as a null
  // return.
  if (done == nullptr) throw ImageError(name + ": corrupt or truncated WebP");
  WebPData data{bytes, size};
  // The profile is optional. If no demuxer can be made or no ICCP chunk exists, the image is
  // returned with an empty profile.
  if (WebPDemuxer* demux = WebPDemux(&data)) {
    WebPChunkIterator chunk;
    if (WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
      // The chunk points into the caller's bytes, so it is copied to outlive them.
      image.metadata.iccProfile.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
      WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
  }
  return image;
}

// Limits are checked first, then samples are packed to 8 bits, encoded into memory and, if a
// profile is to be kept, wrapped with it in a new container. The libwebp objects have no
// destructors, so each throw after encoding starts must free them by hand.
std::vector<uint8_t> EncodeWebp(const RawImage& image, const std::string& name, const WriteOptions& options) {
  if (image.width > WEBP_MAX_DIMENSION || image.height > WEBP_MAX_DIMENSION)
    throw ImageError(name + ": WebP holds at most " + std::to_string(WEBP_MAX_DIMENSION) +
                     " pixels a side (write .png, .jpg or .tif)");
  // This applies to lossless writes too, even though they replace the quality below.
  if (options.quality < 1 || options.quality > 100)
    throw ImageError(name + ": WebP quality " + std::to_string(options.quality) + " is out of range (1 to 100)");
  if (options.lossless && image.depth == 16)
    throw ImageError(name + ": WebP holds 8 bits a sample; a 16-bit image cannot be written losslessly");
  // libwebp imports packed RGB or RGBA: gray repeats, 16-bit rounds to 8.
  const bool alpha = image.channels == 2 || image.channels == 4;
  // Samples before alpha: 2 channels give 1, 4 give 3, and without alpha it is the channel count
  // itself.
  const int32_t colours = alpha ? image.channels - 1 : image.channels;
  const size_t outBytes = alpha ? 4 : 3;
  std::vector<uint8_t> packed(size_t(image.width) * size_t(image.height) * outBytes);
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* out = packed.data() + size_t(y) * size_t(image.width) * outBytes;
    for (int32_t x = 0; x < image.width; ++x, out += outBytes)
      for (size_t c = 0; c < outBytes; ++c) {
        // For gray with alpha, colours is 1, so the four output bytes read samples 0, 0, 0, 1. For
        // RGBA they read 0, 1, 2, 3.
        int32_t from = c == 3 ? colours : colours == 1 ? 0 : int32_t(c);
        uint16_t v = image.sample16(x, y, from);
        out[c] = image.depth == 16 ? To8Bits(v) : uint8_t(v);
      }
  }
  WebPConfig config;
  WebPPicture picture;
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) throw ImageError(name + ": cannot encode WebP");
  config.quality = float(options.quality);
  if (options.lossless) {
    config.lossless = 1;
    config.quality = 75;  // the effort, libwebp's default
    config.exact = 1;     // colour under transparent pixels is kept too
  }
  // This must be set before the import, which converts the pixels to ARGB for lossless or to YUV
  // for lossy according to this flag.
  picture.use_argb = options.lossless ? 1 : 0;
  picture.width = image.width;
  picture.height = image.height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const int stride = int(size_t(image.width) * outBytes);
  bool ok = alpha ? WebPPictureImportRGBA(&picture, packed.data(), stride)
                  : WebPPictureImportRGB(&picture, packed.data(), stride);
  // The picture now has its own copy. Swapping with an empty vector really frees the memory before
  // the encoder needs its own, where clear() would keep the capacity.
  std::vector<uint8_t>().swap(packed);
  ok = ok && WebPEncode(&config, &picture);
  // Saved before the picture is freed, for the message below.
  const int error = picture.error_code;
  WebPPictureFree(&picture);
  if (!ok) {
    WebPMemoryWriterClear(&writer);
    throw ImageError(name + ": cannot encode WebP (libwebp error " + std::to_string(error) + ")");
  }
  std::vector<uint8_t> out;
  if (options.strip || image.metadata.iccProfile.empty()) {
    out.assign(writer.mem, writer.mem + writer.size);
  } else {
    WebPMux* mux = WebPMuxNew();
    WebPData bitstream{writer.mem, writer.size};
    WebPData profile{image.metadata.iccProfile.data(), image.metadata.iccProfile.size()};
    // Starts empty, so clearing it frees nothing when a step before assembly fails.
    WebPData assembled{nullptr, 0};
    // The chain stops at the first failure, so a null mux is never passed on. The 1 arguments make
    // the mux copy its inputs.
    ok = mux != nullptr && WebPMuxSetImage(mux, &bitstream, 1) == WEBP_MUX_OK &&
         WebPMuxSetChunk(mux, "ICCP", &profile, 1) == WEBP_MUX_OK && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    if (ok) out.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    if (!ok) {
      WebPMemoryWriterClear(&writer);
      throw ImageError(name + ": cannot encode WebP (ICC profile)");
    }
  }
  WebPMemoryWriterClear(&writer);
  return out;
}

#else

// Without libwebp both functions keep their signatures and throw, so callers need no conditional
// code.
RawImage DecodeWebp(const uint8_t*, size_t, const std::string& name) {
  throw ImageError(name + ": this vexel was built without WebP support (libwebp)");
}
std::vector<uint8_t> EncodeWebp(const RawImage&, const std::string& name, const WriteOptions&) {
  throw ImageError(name + ": this vexel was built without WebP support (libwebp)");
}

#endif

}  // namespace vexel::host::image
