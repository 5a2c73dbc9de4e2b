// PNG through libpng. libpng reports errors by longjmp, so every function
// that calls it keeps only trivial locals; buffers belong to the callers.
#include <cstring>

#include "host/image/image.h"

#ifdef VEXEL_HAVE_PNG
#include <png.h>
#endif

namespace vexel::host::image {

#ifdef VEXEL_HAVE_PNG

namespace {

struct PngContext {
  const uint8_t* input = nullptr;
  size_t inputSize = 0;
  size_t inputAt = 0;
  std::vector<uint8_t>* output = nullptr;
  char message[256] = {};
};

void onError(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (count > context->inputSize - context->inputAt) png_error(png, "truncated file");
  std::memcpy(out, context->input + context->inputAt, count);
  context->inputAt += count;
}

void writeBytes(png_structp png, png_bytep data, png_size_t count) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  try {
    context->output->insert(context->output->end(), data, data + count);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

void flushBytes(png_structp) {}

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

struct Header {
  png_uint_32 width, height;
  int channels, depth;
};

// Reads the header chunks; false with context.message on error.
bool readHeader(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Sizes are judged by CheckSize, so that an absurd one gets its own message.
  png_set_user_limits(png, 0x7fffffffu, 0x7fffffffu);
  png_set_chunk_malloc_max(png, 64u << 20);
  png_read_info(png, info);
  return true;
}

// Sets the transforms once the size is judged; false with context.message on error.
bool readLayout(png_structp png, png_infop info, Header* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  int colorType = png_get_color_type(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16 && kLittleEndian) png_set_swap(png);
  // 8-bit RGB gets a zero filler byte before R: the 3-plane interleave layout.
  if ((colorType == PNG_COLOR_TYPE_RGB || colorType == PNG_COLOR_TYPE_PALETTE) && bitDepth <= 8 &&
      !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  header->channels = png_get_channels(png, info);
  // The filler counts as a channel of its own.
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && header->channels == 4) header->channels = 3;
  header->depth = png_get_bit_depth(png, info);
  return true;
}

bool readRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

bool writeAll(png_structp png, png_infop info, const RawImage* image, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  static const int kColorTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                     PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(png, info, png_uint_32(image->width), png_uint_32(image->height), image->depth,
               kColorTypes[image->channels], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  png_write_info(png, info);
  if (image->depth == 16 && kLittleEndian) png_set_swap(png);
  if (image->depth == 8 && image->channels == 3) png_set_filler(png, 0, PNG_FILLER_BEFORE);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

RawImage DecodePng(const uint8_t* bytes, size_t size, const std::string& name) {
  PngContext context;
  context.input = bytes;
  context.inputSize = size;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
  if (png == nullptr) throw ImageError(name + ": out of memory");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw ImageError(name + ": out of memory");
  }
  png_set_read_fn(png, &context, readBytes);
  auto fail = [&](const std::string& what) -> ImageError {
    png_destroy_read_struct(&png, &info, nullptr);
    return ImageError(name + ": " + what);
  };
  Header header{};
  if (!readHeader(png, info)) throw fail(std::string("corrupt or truncated PNG (") + context.message + ")");
  try {
    CheckSize(png_get_image_width(png, info), png_get_image_height(png, info), name);
  } catch (const ImageError&) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  if (!readLayout(png, info, &header)) throw fail(std::string("corrupt PNG (") + context.message + ")");
  if ((header.depth != 8 && header.depth != 16) || header.channels < 1 || header.channels > 4)
    throw fail("unsupported PNG layout");
  RawImage image;
  std::vector<png_bytep> rows;
  try {
    image.allocate(int32_t(header.width), int32_t(header.height), header.channels, header.depth);
    rows.resize(size_t(header.height));
  } catch (const std::bad_alloc&) {
    throw fail("out of memory");
  }
  if (png_get_rowbytes(png, info) != size_t(image.width) * size_t(image.pixelBytes))
    throw fail("unsupported PNG layout");
  for (int32_t y = 0; y < image.height; ++y) rows[size_t(y)] = image.data.data() + size_t(y) * image.rowBytes;
  if (!readRows(png, info, rows.data())) throw fail(std::string("corrupt or truncated PNG (") + context.message + ")");
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

std::vector<uint8_t> EncodePng(const RawImage& image, const std::string& name) {
  std::vector<uint8_t> out;
  PngContext context;
  context.output = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, onError, onWarning);
  if (png == nullptr) throw ImageError(name + ": out of memory");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw ImageError(name + ": out of memory");
  }
  png_set_write_fn(png, &context, writeBytes, flushBytes);
  std::vector<png_bytep> rows(size_t(image.height));
  for (int32_t y = 0; y < image.height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(image.data.data() + size_t(y) * image.rowBytes);
  bool ok = writeAll(png, info, &image, rows.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) throw ImageError(name + ": cannot encode PNG (" + context.message + ")");
  return out;
}

#else

RawImage DecodePng(const uint8_t*, size_t, const std::string& name) {
  throw ImageError(name + ": this vexel was built without PNG support (libpng)");
}
std::vector<uint8_t> EncodePng(const RawImage&, const std::string& name) {
  throw ImageError(name + ": this vexel was built without PNG support (libpng)");
}

#endif

}  // namespace vexel::host::image
