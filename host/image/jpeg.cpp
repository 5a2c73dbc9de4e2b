// JPEG through libjpeg-turbo: 8-bit gray and RGB (YCbCr in the file), the ICC
// profile in APP2 markers, the resolution in the JFIF header, and the EXIF
// orientation applied on reading. libjpeg reports errors by longjmp, so the
// functions that call it keep only trivial locals; buffers belong to callers.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/image/image.h"

#ifdef VEXEL_HAVE_JPEG
#include <jpeglib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jerror.h>
#endif

namespace vexel::host::image {

#ifdef VEXEL_HAVE_JPEG

namespace {

// Every block of the full-resolution component costs at least one bit in a
// Huffman-coded scan, so a file cannot hold more than 512 pixels a byte; this
// allows twice that. (Arithmetic-coded flat images could go further; they are
// refused as well.)
constexpr double kPixelsPerByte = 1024;

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// A file that ends early decodes as gray: that is damage, not a picture.
void onMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) {
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(errors->message, sizeof errors->message, "truncated file");
    std::longjmp(errors->jump, 1);
  }
}

struct JpegHeader {
  int width, height, components;
  int colorSpace;
};

bool readHeader(jpeg_decompress_struct* cinfo, const uint8_t* bytes, size_t size, JpegHeader* header) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(errors->jump)) return false;
  jpeg_mem_src(cinfo, bytes, (unsigned long)size);
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(cinfo, TRUE);
  header->width = int(cinfo->image_width);
  header->height = int(cinfo->image_height);
  header->components = cinfo->num_components;
  header->colorSpace = cinfo->jpeg_color_space;
  return true;
}

bool readMetadata(jpeg_decompress_struct* cinfo, Metadata* metadata, JOCTET** profile, unsigned* profileBytes) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(errors->jump)) return false;
  if (!jpeg_read_icc_profile(cinfo, profile, profileBytes)) *profile = nullptr;
  if (cinfo->saw_JFIF_marker && cinfo->X_density > 0 && cinfo->Y_density > 0 &&
      (cinfo->density_unit == 1 || cinfo->density_unit == 2)) {
    double scale = cinfo->density_unit == 2 ? 2.54 : 1.0;
    metadata->xDpi = cinfo->X_density * scale;
    metadata->yDpi = cinfo->Y_density * scale;
  }
  return true;
}

bool readRows(jpeg_decompress_struct* cinfo, RawImage* image) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(errors->jump)) return false;
  cinfo->out_color_space = image->channels == 1 ? JCS_GRAYSCALE : JCS_EXT_XRGB;
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = image->row(int32_t(cinfo->output_scanline));
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// The orientation tag (0x0112) of an EXIF block, 1 when there is none.
int exifOrientation(const uint8_t* data, size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = data + 6;
  size_t n = size - 6;
  bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  auto u16 = [&](size_t at) {
    return little ? uint32_t(tiff[at] | tiff[at + 1] << 8) : uint32_t(tiff[at] << 8 | tiff[at + 1]);
  };
  auto u32 = [&](size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
  size_t ifd = u32(4);
  if (ifd + 2 > n) return 1;
  uint32_t entries = u16(ifd);
  for (uint32_t i = 0; i < entries; ++i) {
    size_t at = ifd + 2 + 12 * size_t(i);
    if (at + 12 > n) break;
    if (u16(at) == 0x0112 && u16(at + 2) == 3) {
      uint32_t value = u16(at + 8);
      return value >= 1 && value <= 8 ? int(value) : 1;
    }
  }
  return 1;
}

struct Compressor {
  jpeg_compress_struct cinfo{};
  ErrorManager errors{};
  unsigned char* buffer = nullptr;
  unsigned long bytes = 0;
  ~Compressor() {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
  }
};

bool writeAll(Compressor* c, const RawImage* image, const WriteOptions* options, uint8_t* scratch) {
  jpeg_compress_struct* cinfo = &c->cinfo;
  if (setjmp(c->errors.jump)) return false;
  jpeg_mem_dest(cinfo, &c->buffer, &c->bytes);
  cinfo->image_width = JDIMENSION(image->width);
  cinfo->image_height = JDIMENSION(image->height);
  cinfo->input_components = image->channels == 1 ? 1 : 4;
  cinfo->in_color_space = image->channels == 1 ? JCS_GRAYSCALE : JCS_EXT_XRGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, options->quality, TRUE);
  if (!options->strip && image->metadata.xDpi > 0 && image->metadata.yDpi > 0) {
    cinfo->density_unit = 1;
    cinfo->X_density = UINT16(image->metadata.xDpi > 65535 ? 65535 : image->metadata.xDpi + 0.5);
    cinfo->Y_density = UINT16(image->metadata.yDpi > 65535 ? 65535 : image->metadata.yDpi + 0.5);
  }
  jpeg_start_compress(cinfo, TRUE);
  if (!options->strip && !image->metadata.iccProfile.empty())
    jpeg_write_icc_profile(cinfo, image->metadata.iccProfile.data(), unsigned(image->metadata.iccProfile.size()));
  while (cinfo->next_scanline < cinfo->image_height) {
    const int32_t y = int32_t(cinfo->next_scanline);
    JSAMPROW row;
    if (image->depth == 8) {
      row = const_cast<JSAMPROW>(image->row(y));
    } else {
      // 16-bit samples rounded to 8 bits, in the 8-bit layout.
      const int32_t stride = image->channels == 1 ? 1 : 4, skip = image->channels == 1 ? 0 : 1;
      for (int32_t x = 0; x < image->width; ++x)
        for (int32_t c = 0; c < image->channels; ++c)
          scratch[size_t(x) * size_t(stride) + size_t(skip + c)] = To8Bits(image->sample16(x, y, c));
      row = scratch;
    }
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

RawImage DecodeJpeg(const uint8_t* bytes, size_t size, const std::string& name, const ReadOptions& options) {
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  errors.base.emit_message = onMessage;
  jpeg_create_decompress(&cinfo);
  struct Release {
    jpeg_decompress_struct* cinfo;
    ~Release() { jpeg_destroy_decompress(cinfo); }
  } release{&cinfo};
  JpegHeader header{};
  if (!readHeader(&cinfo, bytes, size, &header))
    throw ImageError(name + ": corrupt or truncated JPEG (" + errors.message + ")");
  if (header.components != 1 && header.components != 3)
    throw ImageError(name + ": unsupported JPEG (" + std::to_string(header.components) +
                     " components; CMYK is not read)");
  CheckSize(header.width, header.height, name);
  CheckDeclaredSize(double(header.width) * header.height, double(size), kPixelsPerByte, name);
  RawImage image;
  JOCTET* profile = nullptr;
  unsigned profileBytes = 0;
  if (!readMetadata(&cinfo, &image.metadata, &profile, &profileBytes))
    throw ImageError(name + ": corrupt JPEG (" + errors.message + ")");
  if (profile != nullptr) {
    image.metadata.iccProfile.assign(profile, profile + profileBytes);
    std::free(profile);
  }
  int orientation = 1;
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && orientation == 1) orientation = exifOrientation(m->data, m->data_length);
  try {
    image.allocate(header.width, header.height, header.components == 1 ? 1 : 3, 8);
  } catch (const std::bad_alloc&) {
    throw ImageError(name + ": out of memory");
  }
  if (!readRows(&cinfo, &image)) throw ImageError(name + ": corrupt or truncated JPEG (" + errors.message + ")");
  if (options.orient && orientation != 1) return Orient(image, orientation);
  return image;
}

std::vector<uint8_t> EncodeJpeg(const RawImage& image, const std::string& name, const WriteOptions& options) {
  if ((image.channels != 1 && image.channels != 3) || (image.depth != 8 && image.depth != 16))
    throw ImageError(name + ": JPEG holds gray or RGB only");
  if (options.quality < 1 || options.quality > 100)
    throw ImageError(name + ": JPEG quality " + std::to_string(options.quality) + " is out of range (1 to 100)");
  Compressor c;
  c.cinfo.err = jpeg_std_error(&c.errors.base);
  c.errors.base.error_exit = onError;
  jpeg_create_compress(&c.cinfo);
  std::vector<uint8_t> scratch(image.depth == 16 ? size_t(image.width) * 4 : 0);
  if (!writeAll(&c, &image, &options, scratch.data()))
    throw ImageError(name + ": cannot encode JPEG (" + c.errors.message + ")");
  return std::vector<uint8_t>(c.buffer, c.buffer + c.bytes);
}

#else

RawImage DecodeJpeg(const uint8_t*, size_t, const std::string& name, const ReadOptions&) {
  throw ImageError(name + ": this vexel was built without JPEG support (libjpeg-turbo)");
}
std::vector<uint8_t> EncodeJpeg(const RawImage&, const std::string& name, const WriteOptions&) {
  throw ImageError(name + ": this vexel was built without JPEG support (libjpeg-turbo)");
}

#endif

}  // namespace vexel::host::image
