// JPEG through libjpeg-turbo: 8-bit gray and RGB (YCbCr in the file), the ICC
// profile in APP2 markers, the resolution in the JFIF header, and the EXIF
// orientation applied on reading. libjpeg reports errors by longjmp, so the
// functions that call it keep only trivial locals; buffers belong to callers.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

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

// `base` must stay the first member: the library hands back a pointer to it, which the handlers
// cast to the whole struct. `message` outlives the jump, so callers can put it into an ImageError.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The library requires that an error handler does not return. The jump lands in the setjmp of
// whichever function last called the library through this manager.
void onError(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, errors->message);
  // A jmp_buf is valid only while the function that filled it is running, which is why each
  // function that can fail calls setjmp anew.
  std::longjmp(errors->jump, 1);
}

// A file that ends early decodes as gray: that is damage, not a picture.
void onMessage(j_common_ptr info, int level) {
  // Negative levels are warnings. Only the premature end of data stops the decoding; other
  // warnings and trace messages are dropped without being printed.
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

// Returns false on a library error, with the reason in errors->message. The caller must already
// have set cinfo->err and created the decompressor.
bool readHeader(jpeg_decompress_struct* cinfo, const uint8_t* bytes, size_t size, JpegHeader* header) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  // Gives 0 when called directly; an error in one of the calls below comes back here with 1.
  if (setjmp(errors->jump)) return false;
  // The library reads from `bytes` without copying, so the buffer must live until decoding ends.
  jpeg_mem_src(cinfo, bytes, (unsigned long)size);
  // Markers must be asked for before the header is read, or the library skips them. APP1 carries
  // EXIF and APP2 the ICC profile; 0xFFFF keeps a marker of any length whole.
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  // TRUE makes a stream that holds tables but no image an error.
  jpeg_read_header(cinfo, TRUE);
  header->width = int(cinfo->image_width);
  header->height = int(cinfo->image_height);
  header->components = cinfo->num_components;
  header->colorSpace = cinfo->jpeg_color_space;
  return true;
}

// Needs the markers saved by readHeader or readFileHeader. A profile comes back in memory the
// caller must free.
bool readMetadata(jpeg_decompress_struct* cinfo, Metadata* metadata, JOCTET** profile, unsigned* profileBytes) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(errors->jump)) return false;
  if (!jpeg_read_icc_profile(cinfo, profile, profileBytes)) *profile = nullptr;
  // Density unit 0 states only the pixel's aspect ratio, so the resolution then stays 0, meaning
  // not stated.
  if (cinfo->saw_JFIF_marker && cinfo->X_density > 0 && cinfo->Y_density > 0 &&
      (cinfo->density_unit == 1 || cinfo->density_unit == 2)) {
    // Unit 2 counts dots per centimetre: 118 becomes 118 * 2.54 = 299.72 per inch.
    double scale = cinfo->density_unit == 2 ? 2.54 : 1.0;
    metadata->xDpi = cinfo->X_density * scale;
    metadata->yDpi = cinfo->Y_density * scale;
  }
  return true;
}

// `image` must already be allocated at the header's size, with 1 or 3 channels at depth 8.
bool readRows(jpeg_decompress_struct* cinfo, RawImage* image) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(errors->jump)) return false;
  // JCS_EXT_XRGB writes a filler byte and then R, G, B, which is RawImage's 8-bit RGB layout, so
  // rows need no conversion. It has to be set after the header is read, which resets it, and
  // before decompression starts.
  cinfo->out_color_space = image->channels == 1 ? JCS_GRAYSCALE : JCS_EXT_XRGB;
  jpeg_start_decompress(cinfo);
  // jpeg_read_scanlines advances output_scanline itself, and that ends the loop.
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = image->row(int32_t(cinfo->output_scanline));
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// The orientation tag (0x0112) of an EXIF block, 1 when there is none.
int exifOrientation(const uint8_t* data, size_t size) {
  // 14 bytes are the 6 of the "Exif" prefix and the 8 of a TIFF header, enough for the byte order
  // and the first directory's offset.
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = data + 6;
  size_t n = size - 6;
  bool little = tiff[0] == 'I' && tiff[1] == 'I';
  if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
  auto u16 = [&](size_t at) {
    return little ? uint32_t(tiff[at] | tiff[at + 1] << 8) : uint32_t(tiff[at] << 8 | tiff[at + 1]);
  };
  auto u32 = [&](size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
  // Offsets count from the TIFF header, not from the marker's start. The value comes from the
  // file, so it is checked against n before use.
  size_t ifd = u32(4);
  if (ifd + 2 > n) return 1;
  uint32_t entries = u16(ifd);
  for (uint32_t i = 0; i < entries; ++i) {
    // A directory is a 2-byte count followed by 12-byte entries. With ifd = 8 the entries start at
    // 10, 22, 34 and so on.
    size_t at = ifd + 2 + 12 * size_t(i);
    // The count may claim more entries than the block holds; the search ends at the last complete
    // one.
    if (at + 12 > n) break;
    // Type 3 is a 16-bit number. It sits in the first two bytes of the 4-byte value field, at
    // offset 8 of the entry, in both byte orders.
    if (u16(at) == 0x0112 && u16(at + 2) == 3) {
      uint32_t value = u16(at + 8);
      // Values outside 1 to 8 count as upright, which keeps Orient within the range it expects.
      return value >= 1 && value <= 8 ? int(value) : 1;
    }
  }
  return 1;
}

// Lives in compress and not in writeRows, so its destructor releases the library's memory whether
// the encoding succeeds, fails by a jump or throws.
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

// A destination that hands each full buffer to a sink. A sink's exception
// cannot pass through the library: it is kept and the library stopped.
struct SinkDestination {
  // Must stay first: cinfo->dest points at it and the callbacks cast that pointer back to the
  // whole struct.
  jpeg_destination_mgr base;
  const ByteSink* sink;
  ErrorManager* errors;
  // Set only when the sink threw; compress rethrows it once the library is out of the way.
  std::exception_ptr failure;
  JOCTET buffer[64 << 10];
};

// Called by the library from jpeg_start_compress, before the first byte is written.
void startSink(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<SinkDestination*>(cinfo->dest);
  d->base.next_output_byte = d->buffer;
  d->base.free_in_buffer = sizeof d->buffer;
}

// Reports failure as a result so that the handler is finished before the caller jumps; a longjmp
// out of a catch block would skip the end of the exception's handling.
bool putSink(SinkDestination* d, size_t bytes) {
  try {
    (*d->sink)(d->buffer, bytes);
    return true;
  } catch (...) {
    d->failure = std::current_exception();
    return false;
  }
}

boolean emptySink(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<SinkDestination*>(cinfo->dest);
  // The library calls this when the buffer is full, and its contract is to write all of it,
  // whatever free_in_buffer says.
  if (!putSink(d, sizeof d->buffer)) std::longjmp(d->errors->jump, 1);
  d->base.next_output_byte = d->buffer;
  d->base.free_in_buffer = sizeof d->buffer;
  // TRUE says the buffer was emptied; FALSE would ask the library to suspend.
  return TRUE;
}

void finishSink(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<SinkDestination*>(cinfo->dest);
  // Only the used part is left to hand over: with 65,000 of the 65,536 bytes free, that is 536.
  if (!putSink(d, sizeof d->buffer - d->base.free_in_buffer)) std::longjmp(d->errors->jump, 1);
}

// Rows [first, end) of the source into `band`, and the row pointers for the
// library (16-bit samples rounded to 8 bits into `scratch`, in the 8-bit layout).
void fetchRows(const RowSource& source, int32_t first, int32_t end, RawImage& band, RawImage& scratch, JSAMPROW* rows) {
  // Row `first` lands in band row 0, hence the indexing from 0 below.
  source.fill(first, end, band);
  for (int32_t i = 0; i < end - first; ++i) {
    if (band.depth == 8) {
      // No copy: the pointers lead into `band` and hold only until the next fill.
      rows[i] = band.row(i);
      continue;
    }
    // Gray is packed one byte a pixel; RGB takes four with the filler first, so R, G and B go to
    // offsets 1, 2 and 3.
    const int32_t stride = band.channels == 1 ? 1 : 4, skip = band.channels == 1 ? 0 : 1;
    uint8_t* out = scratch.row(i);
    for (int32_t x = 0; x < band.width; ++x)
      for (int32_t c = 0; c < band.channels; ++c)
        out[size_t(x) * size_t(stride) + size_t(skip + c)] = To8Bits(band.sample16(x, i, c));
    rows[i] = out;
  }
}

// Sizes the row pointer array and the two buffers alike, so a band must not hold more rows than
// this.
constexpr int32_t kBandRows = 64;

// The whole image (`image`) or bands of `source` into the compressor's
// destination, set by the caller.
bool writeRows(Compressor* c, const RowSource* source, const RawImage* image, const WriteOptions* options,
               RawImage* band, RawImage* scratch) {
  jpeg_compress_struct* cinfo = &c->cinfo;
  // The source's own exceptions do not use this path: fill runs outside the library, so they
  // unwind normally to compress.
  if (setjmp(c->errors.jump)) return false;
  cinfo->image_width = JDIMENSION(source->width);
  cinfo->image_height = JDIMENSION(source->height);
  // Four components for RGB count the filler byte, matching JCS_EXT_XRGB.
  cinfo->input_components = source->channels == 1 ? 1 : 4;
  cinfo->in_color_space = source->channels == 1 ? JCS_GRAYSCALE : JCS_EXT_XRGB;
  // Depends on in_color_space, so it follows that, and it resets the other parameters, so quality
  // and density are set after it.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, options->quality, TRUE);
  const Metadata& metadata = source->metadata;
  if (!options->strip && metadata.xDpi > 0 && metadata.yDpi > 0) {
    cinfo->density_unit = 1;
    // Rounds to nearest and caps at what the 16-bit field holds: 71.6 becomes 72 and 70000 becomes
    // 65535.
    cinfo->X_density = UINT16(metadata.xDpi > 65535 ? 65535 : metadata.xDpi + 0.5);
    cinfo->Y_density = UINT16(metadata.yDpi > 65535 ? 65535 : metadata.yDpi + 0.5);
  }
  jpeg_start_compress(cinfo, TRUE);
  // The profile's markers must come after jpeg_start_compress and before the first scanline.
  if (!options->strip && !metadata.iccProfile.empty())
    jpeg_write_icc_profile(cinfo, metadata.iccProfile.data(), unsigned(metadata.iccProfile.size()));
  JSAMPROW rows[kBandRows];
  while (cinfo->next_scanline < cinfo->image_height) {
    const int32_t first = int32_t(cinfo->next_scanline);
    // The last band may be shorter: a height of 150 gives rows 0 to 63, 64 to 127 and 128 to 149.
    const int32_t end = std::min(source->height, first + kBandRows);
    if (image != nullptr) {
      for (int32_t y = first; y < end; ++y) {
        if (image->depth == 8) {
          // 8-bit rows are passed in place. The library's type is not const, but it only reads its
          // input.
          rows[y - first] = const_cast<JSAMPROW>(image->row(y));
        } else {
          const int32_t stride = image->channels == 1 ? 1 : 4, skip = image->channels == 1 ? 0 : 1;
          uint8_t* out = scratch->row(y - first);
          for (int32_t x = 0; x < image->width; ++x)
            for (int32_t ch = 0; ch < image->channels; ++ch)
              out[size_t(x) * size_t(stride) + size_t(skip + ch)] = To8Bits(image->sample16(x, y, ch));
          rows[y - first] = out;
        }
      }
    } else {
      fetchRows(*source, first, end, *band, *scratch, rows);
    }
    // The library may accept fewer rows than offered, so the rest is offered again.
    for (int32_t done = 0; done < end - first;)
      done += int32_t(jpeg_write_scanlines(cinfo, rows + done, JDIMENSION(end - first - done)));
  }
  // Writes the end of the file and, through finishSink, the bytes still in the buffer.
  jpeg_finish_compress(cinfo);
  return true;
}

void checkWritable(const std::string& name, int32_t channels, int32_t depth, const WriteOptions& options) {
  // Alpha must be gone by now; Encode flattens it before it calls EncodeJpeg.
  if ((channels != 1 && channels != 3) || (depth != 8 && depth != 16))
    throw ImageError(name + ": JPEG holds gray or RGB only");
  if (options.quality < 1 || options.quality > 100)
    throw ImageError(name + ": JPEG quality " + std::to_string(options.quality) + " is out of range (1 to 100)");
}

// Compresses `image` or `source` into `sink`.
void compress(const RowSource& shape, const RawImage* image, const std::string& name, const WriteOptions& options,
              const ByteSink& sink) {
  checkWritable(name, shape.channels, shape.depth, options);
  Compressor c;
  // Fills in the default handlers, so error_exit is replaced after it. Both come before
  // jpeg_create_compress, which may already report an error.
  c.cinfo.err = jpeg_std_error(&c.errors.base);
  c.errors.base.error_exit = onError;
  jpeg_create_compress(&c.cinfo);
  // On the heap because it contains the 64 KiB buffer.
  auto destination = std::make_unique<SinkDestination>();
  destination->base.init_destination = startSink;
  destination->base.empty_output_buffer = emptySink;
  destination->base.term_destination = finishSink;
  destination->sink = &sink;
  destination->errors = &c.errors;
  c.cinfo.dest = &destination->base;
  RawImage band, scratch;
  // Bands are needed only when there is no whole image to point into.
  if (image == nullptr) band.allocate(shape.width, kBandRows, shape.channels, shape.depth);
  // Three channels give four bytes a pixel, room enough for gray as well; 8-bit input needs no
  // scratch rows.
  if (shape.depth == 16) scratch.allocate(shape.width, kBandRows, 3, 8);
  const bool ok = writeRows(&c, &shape, image, &options, &band, &scratch);
  // `destination` is destroyed before `c`, so the library is not left with a pointer to it.
  c.cinfo.dest = nullptr;
  // Checked before `ok`, so that a sink's failure reaches the caller as the exception it threw and
  // not as a JPEG error without a message.
  if (destination->failure) std::rethrow_exception(destination->failure);
  if (!ok) throw ImageError(name + ": cannot encode JPEG (" + c.errors.message + ")");
}

bool readFileHeader(jpeg_decompress_struct* cinfo, std::FILE* file, JpegHeader* header) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(errors->jump)) return false;
  // Reads from the file's current position and buffers ahead, so afterwards the position says
  // nothing about how much was decoded.
  jpeg_stdio_src(cinfo, file);
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(cinfo, TRUE);
  header->width = int(cinfo->image_width);
  header->height = int(cinfo->image_height);
  header->components = cinfo->num_components;
  header->colorSpace = cinfo->jpeg_color_space;
  return true;
}

// Starts decoding only; the rows are then drawn by readSomeRows, which needs this to have
// succeeded.
bool startRows(jpeg_decompress_struct* cinfo, int channels) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(errors->jump)) return false;
  cinfo->out_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_EXT_XRGB;
  jpeg_start_decompress(cinfo);
  return true;
}

bool readSomeRows(jpeg_decompress_struct* cinfo, uint8_t* data, ptrdiff_t stride, int32_t count) {
  ErrorManager* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (setjmp(errors->jump)) return false;
  JSAMPROW rows[16];
  // Offers up to 16 rows at a time and counts those delivered, as the library may return fewer.
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min<int32_t>(16, count - done);
    for (int32_t i = 0; i < n; ++i) rows[i] = data + (done + i) * stride;
    done += int32_t(jpeg_read_scanlines(cinfo, rows, JDIMENSION(n)));
  }
  return true;
}

// Scanlines straight from the file into the caller's band, in the 4-byte
// layout the colour converter writes directly.
class FileJpegRows : public RowReader {
 public:
  FileJpegRows(std::FILE* file, const std::string& name) : file_(file), name_(name) {
    cinfo_.err = jpeg_std_error(&errors_.base);
    errors_.base.error_exit = onError;
    errors_.base.emit_message = onMessage;
    jpeg_create_decompress(&cinfo_);
  }
  ~FileJpegRows() override { jpeg_destroy_decompress(&cinfo_); }
  // False when the picture must be turned upright, which needs it whole.
  bool open(size_t fileBytes, const ReadOptions& options) {
    JpegHeader header{};
    // `message` was filled by the handler before the jump, so it holds the library's reason.
    if (!readFileHeader(&cinfo_, file_, &header))
      throw ImageError(name_ + ": corrupt or truncated JPEG (" + errors_.message + ")");
    if (header.components != 1 && header.components != 3)
      throw ImageError(name_ + ": unsupported JPEG (" + std::to_string(header.components) +
                       " components; CMYK is not read)");
    CheckSize(header.width, header.height, name_);
    // Counts pixels and not bytes, in line with kPixelsPerByte. A 2,000-byte file may declare
    // 2,048,000 pixels; 1024x1024 passes at any file size through the default allowance. The
    // product is taken in double, so it cannot overflow an int.
    CheckDeclaredSize(double(header.width) * header.height, double(fileBytes), kPixelsPerByte, name_);
    int orientation = 1;
    // APP1 also carries other data, such as XMP, for which exifOrientation gives 1; the search
    // goes on until a block asks for a turn.
    for (jpeg_saved_marker_ptr m = cinfo_.marker_list; m != nullptr; m = m->next)
      if (m->marker == JPEG_APP0 + 1 && orientation == 1) orientation = exifOrientation(m->data, m->data_length);
    // Leaves before decompression starts. The object is then of no further use, and OpenJpegRows
    // discards it.
    if (options.orient && orientation != 1) return false;
    JOCTET* profile = nullptr;
    unsigned profileBytes = 0;
    if (!readMetadata(&cinfo_, &metadata, &profile, &profileBytes))
      throw ImageError(name_ + ": corrupt JPEG (" + errors_.message + ")");
    if (profile != nullptr) {
      metadata.iccProfile.assign(profile, profile + profileBytes);
      // The library allocates the profile with malloc and leaves it to the caller.
      std::free(profile);
    }
    width = header.width;
    height = header.height;
    channels = header.components == 1 ? 1 : 3;
    depth = 8;
    // Must equal what RawImage::allocate computes for 8-bit gray and RGB, since callers size their
    // rows by it.
    pixelBytes = channels == 1 ? 1 : 4;
    if (!startRows(&cinfo_, channels))
      throw ImageError(name_ + ": corrupt or truncated JPEG (" + errors_.message + ")");
    return true;
  }
  // `data` must have room for width * pixelBytes in each row; `stride` may be larger.
  void read(int32_t count, uint8_t* data, ptrdiff_t stride) override {
    if (count > height - next_) throw ImageError(name_ + ": rows asked for beyond the picture");
    if (!readSomeRows(&cinfo_, data, stride, count))
      throw ImageError(name_ + ": corrupt or truncated JPEG (" + errors_.message + ")");
    // Counts rows only after they were all delivered.
    next_ += count;
  }

 private:
  // Borrowed: OpenRows keeps the file open for as long as the reader exists.
  std::FILE* file_;
  std::string name_;
  // Holds a pointer to errors_, so the object must stay where it was built; OpenJpegRows keeps it
  // behind a unique_ptr.
  jpeg_decompress_struct cinfo_{};
  ErrorManager errors_{};
  int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<RowReader> OpenJpegRows(std::FILE* file, size_t fileBytes, const std::string& name,
                                        const ReadOptions& options) {
  auto rows = std::make_unique<FileJpegRows>(file, name);
  if (rows->open(fileBytes, options)) return rows;
  rows.reset();
  // Reading the header moved the file, and a null result promises it at its start.
  std::rewind(file);
  return nullptr;
}

// Owns what needs a destructor (the image, the release guard), while the helpers that may be left
// by a jump hold only plain values.
RawImage DecodeJpeg(const uint8_t* bytes, size_t size, const std::string& name, const ReadOptions& options) {
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = onError;
  errors.base.emit_message = onMessage;
  jpeg_create_decompress(&cinfo);
  struct Release {
    jpeg_decompress_struct* cinfo;
    // Runs on the throws below too, so each failure frees the decompressor.
    ~Release() { jpeg_destroy_decompress(cinfo); }
  } release{&cinfo};
  JpegHeader header{};
  if (!readHeader(&cinfo, bytes, size, &header))
    throw ImageError(name + ": corrupt or truncated JPEG (" + errors.message + ")");
  if (header.components != 1 && header.components != 3)
    throw ImageError(name + ": unsupported JPEG (" + std::to_string(header.components) +
                     " components; CMYK is not read)");
  // Both checks come before allocate, so a false header costs no pixel memory.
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
    // Turns the allocation failure into an error that names the file.
    throw ImageError(name + ": out of memory");
  }
  if (!readRows(&cinfo, &image)) throw ImageError(name + ": corrupt or truncated JPEG (" + errors.message + ")");
  // Turning needs a second whole image, which is why OpenJpegRows declines such files.
  if (options.orient && orientation != 1) return Orient(image, orientation);
  return image;
}

std::vector<uint8_t> EncodeJpeg(const RawImage& image, const std::string& name, const WriteOptions& options) {
  const RowSource shape = ShapeOf(image);
  std::vector<uint8_t> out;
  // The shape supplies size and metadata while the rows come from `image`; the sink appends each
  // full buffer to `out`.
  compress(shape, &image, name, options,
           [&out](const uint8_t* bytes, size_t size) { out.insert(out.end(), bytes, bytes + size); });
  return out;
}

void EncodeJpeg(const RowSource& source, const std::string& name, const WriteOptions& options, const ByteSink& sink) {
  // A null image makes writeRows draw bands from the source.
  compress(source, nullptr, name, options, sink);
}

#else

// Null sends OpenRows on to ReadImage, and DecodeJpeg below then reports the missing support.
std::unique_ptr<RowReader> OpenJpegRows(std::FILE*, size_t, const std::string&, const ReadOptions&) { return nullptr; }

RawImage DecodeJpeg(const uint8_t*, size_t, const std::string& name, const ReadOptions&) {
  throw ImageError(name + ": this vexel was built without JPEG support (libjpeg-turbo)");
}
std::vector<uint8_t> EncodeJpeg(const RawImage&, const std::string& name, const WriteOptions&) {
  throw ImageError(name + ": this vexel was built without JPEG support (libjpeg-turbo)");
}
void EncodeJpeg(const RowSource&, const std::string& name, const WriteOptions&, const ByteSink&) {
  // Thrown inside WriteFileAtomically's producer when called from WriteImage, so the temporary
  // file is removed.
  throw ImageError(name + ": this vexel was built without JPEG support (libjpeg-turbo)");
}

#endif

}  // namespace vexel::host::image
