// PNG. Reading goes through libpng, which reports errors by longjmp, so every
// function that calls it keeps only trivial locals; buffers belong to the
// callers. Writing is ours over zlib: the rows are filtered and compressed in
// strips on several threads, each strip a raw deflate stream primed with the
// 32 KiB of filtered rows before it and ended on a byte boundary, so the
// strips join into one zlib stream (one IDAT chunk each) whose bytes do not
// depend on the thread count.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>

#include "host/image/image.h"

#ifdef VEXEL_HAVE_PNG
#include <png.h>
#endif

namespace vexel::host::image {

namespace {

constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// Deflate cannot expand its input more than this: a 258-byte match coded in
// two bits, and a little for block headers.
constexpr double kDeflateMaxRatio = 1032;

uint32_t bigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The bytes of all IDAT chunks, walked without decoding anything.
double idatBytes(const uint8_t* bytes, size_t size) {
  double total = 0;
  size_t at = 8;
  while (at + 12 <= size) {
    uint32_t length = bigEndian32(bytes + at);
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) total += std::min<double>(length, double(size - at - 12));
    if (std::memcmp(bytes + at + 4, "IEND", 4) == 0 || length > size - at - 12) break;
    at += size_t(length) + 12;
  }
  return total;
}

}  // namespace

#ifdef VEXEL_HAVE_PNG

namespace {

struct PngContext {
  const uint8_t* input = nullptr;
  size_t inputSize = 0;
  size_t inputAt = 0;
  std::FILE* file = nullptr;  // read from instead of `input` when set
  char message[256] = {};
};

// libpng requires an error handler not to return, so this one jumps to the setjmp of the wrapper
// that made the call. The text is copied first, cut to 255 characters if need be, because encoding
// reads it after the png structs are gone.
void onError(png_structp png, png_const_charp message) {
  auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
  std::snprintf(context->message, sizeof context->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void readBytes(png_structp png, png_bytep out, png_size_t count) {
  auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
  if (context->file != nullptr) {
    if (std::fread(out, 1, count, context->file) != count) png_error(png, "truncated file");
    return;
  }
  if (count > context->inputSize - context->inputAt) png_error(png, "truncated file");
  std::memcpy(out, context->input + context->inputAt, count);
  context->inputAt += count;
}

struct Header {
  png_uint_32 width, height;
  int channels, depth;
  int fileChannels, fileDepth;
};

// Reads the header chunks; false with context.message on error.
bool readHeader(png_structp png, png_infop info) {
  // Each wrapper sets its own jump target, since one set in a function that has returned is dead.
  // An error in the calls below comes back here as a nonzero setjmp.
  if (setjmp(png_jmpbuf(png))) return false;
  // Sizes are judged by CheckSize, so that an absurd one gets its own message.
  png_set_user_limits(png, 0x7fffffffu, 0x7fffffffu);
  png_set_chunk_malloc_max(png, 64u << 20);
  png_read_info(png, info);
  return true;
}

// The ICC profile and resolution of the header; false with context.message on error.
bool readMetadata(png_structp png, png_infop info, Metadata* metadata) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 length = 0;
  if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile != nullptr && length > 0)
    metadata->iccProfile.assign(profile, profile + length);
  png_uint_32 x = 0, y = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x, &y, &unit) && unit == PNG_RESOLUTION_METER && x > 0 && y > 0) {
    metadata->xDpi = x * 0.0254;
    metadata->yDpi = y * 0.0254;
  }
  return true;
}

// Sets the transforms once the size is judged; false with context.message on error.
bool readLayout(png_structp png, png_infop info, Header* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  int colorType = png_get_color_type(png, info);
  int bitDepth = png_get_bit_depth(png, info);
  header->fileChannels = png_get_channels(png, info);
  header->fileDepth = bitDepth;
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

bool readSomeRows(png_structp png, png_bytepp rows, png_uint_32 count) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_rows(png, rows, nullptr, count);
  return true;
}

bool isInterlaced(png_structp png, png_infop info) { return png_get_interlace_type(png, info) != PNG_INTERLACE_NONE; }

// Rows straight from the file: libpng inflates and unfilters each into the
// caller's band.
class FilePngRows : public RowReader {
 public:
  FilePngRows(std::FILE* file, const std::string& name) : name_(name) { context_.file = file; }
  ~FilePngRows() override {
    if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
  }
  // False when the file must be decoded whole; throws for a bad file.
  bool open(size_t fileBytes) {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &context_, onError, onWarning);
    if (png_ == nullptr || (info_ = png_create_info_struct(png_)) == nullptr)
      throw ImageError(name_ + ": out of memory");
    png_set_read_fn(png_, &context_, readBytes);
    if (!readHeader(png_, info_)) throw fail("corrupt or truncated PNG");
    if (isInterlaced(png_, info_)) return false;
    if (!readMetadata(png_, info_, &metadata)) throw fail("corrupt PNG");
    Header header{};
    if (!readLayout(png_, info_, &header)) throw fail("corrupt PNG");
    CheckSize(header.width, header.height, name_);
    // The file's size bounds its image data.
    double filtered =
        double(header.height) * (1 + std::ceil(double(header.width) * header.fileChannels * header.fileDepth / 8.0));
    CheckDeclaredSize(filtered, double(fileBytes), kDeflateMaxRatio, name_);
    if ((header.depth != 8 && header.depth != 16) || header.channels < 1 || header.channels > 4)
      throw ImageError(name_ + ": unsupported PNG layout");
    RawImage shape;
    shape.allocate(0, 0, header.channels, header.depth);
    width = int32_t(header.width);
    height = int32_t(header.height);
    channels = header.channels;
    depth = header.depth;
    pixelBytes = shape.pixelBytes;
    if (png_get_rowbytes(png_, info_) != size_t(width) * size_t(pixelBytes))
      throw ImageError(name_ + ": unsupported PNG layout");
    return true;
  }
  void read(int32_t count, uint8_t* data, ptrdiff_t stride) override {
    if (count > height - next_) throw ImageError(name_ + ": rows asked for beyond the picture");
    rows_.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) rows_[size_t(i)] = data + i * stride;
    if (!readSomeRows(png_, rows_.data(), png_uint_32(count))) throw fail("corrupt or truncated PNG");
    next_ += count;
  }

 private:
  ImageError fail(const std::string& what) const {
    return ImageError(name_ + ": " + what + " (" + context_.message + ")");
  }
  std::string name_;
  PngContext context_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  std::vector<png_bytep> rows_;
  int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<RowReader> OpenPngRows(std::FILE* file, size_t fileBytes, const std::string& name) {
  auto rows = std::make_unique<FilePngRows>(file, name);
  if (rows->open(fileBytes)) return rows;
  std::rewind(file);
  return nullptr;
}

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
  RawImage image;
  if (!readMetadata(png, info, &image.metadata)) throw fail(std::string("corrupt PNG (") + context.message + ")");
  if (!readLayout(png, info, &header)) throw fail(std::string("corrupt PNG (") + context.message + ")");
  try {
    CheckSize(header.width, header.height, name);
    // The filtered rows the IDAT chunks must inflate to, against what they can hold.
    double filtered =
        double(header.height) * (1 + std::ceil(double(header.width) * header.fileChannels * header.fileDepth / 8.0));
    CheckDeclaredSize(filtered, idatBytes(bytes, size), kDeflateMaxRatio, name);
  } catch (const ImageError&) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  if ((header.depth != 8 && header.depth != 16) || header.channels < 1 || header.channels > 4)
    throw fail("unsupported PNG layout");
  std::vector<png_bytep> rows;
  try {
    image.allocate(int32_t(header.width), int32_t(header.height), header.channels, header.depth);
    rows.resize(size_t(header.height));
  } catch (const std::bad_alloc&) {
    throw fail("out of memory");
  }
  if (png_get_rowbytes(png, info) != size_t(image.width) * size_t(image.pixelBytes))
    throw fail("unsupported PNG layout");
  for (int32_t y = 0; y < image.height; ++y) rows[size_t(y)] = image.row(y);
  if (!readRows(png, info, rows.data())) throw fail(std::string("corrupt or truncated PNG (") + context.message + ")");
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

#else

std::unique_ptr<RowReader> OpenPngRows(std::FILE*, size_t, const std::string&) { return nullptr; }

RawImage DecodePng(const uint8_t*, size_t, const std::string& name) {
  throw ImageError(name + ": this vexel was built without PNG support (libpng)");
}

#endif

// ---- writing

namespace {

// Filtered bytes a strip aims at: large enough that deflate works at full
// speed, small enough that even a small image is cut into parts for threads.
constexpr size_t kStripBytes = 256 * 1024;
constexpr size_t kWindow = 32 * 1024;

// The rows a band of strips reads: row y of the image is row y - first of `image`.
struct PngRows {
  const RawImage& image;
  int32_t first;
  size_t lineBytes;       // a packed file row, without its filter byte
  int32_t bytesPerPixel;  // the filters' distance

  // Row y as the file stores it: no filler, 16-bit samples big-endian.
  void pack(int32_t y, uint8_t* out) const {
    const uint8_t* in = image.row(y - first);
    if (image.depth == 16) {
      for (size_t i = 0; i < lineBytes; i += 2) {
        out[i] = kLittleEndian ? in[i + 1] : in[i];
        out[i + 1] = kLittleEndian ? in[i] : in[i + 1];
      }
    } else if (image.channels == 3) {
      for (int32_t x = 0; x < image.width; ++x) std::memcpy(out + 3 * size_t(x), in + 4 * size_t(x) + 1, 3);
    } else {
      std::memcpy(out, in, lineBytes);
    }
  }
};

// The predictor nearest to a + b - c, ties to a, then b.
inline uint8_t paeth(int a, int b, int c) {
  int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One filter over a row into out (without the filter byte). The first pixel
// has no left neighbour; its loops stand apart so that the rest vectorise.
void filterRow(int type, const uint8_t* row, const uint8_t* above, size_t n, int32_t bpp, uint8_t* out) {
  const size_t d = std::min(size_t(bpp), n);
  switch (type) {
    case 0:
      std::memcpy(out, row, n);
      break;
    case 1:
      std::memcpy(out, row, d);
      for (size_t i = d; i < n; ++i) out[i] = uint8_t(row[i] - row[i - d]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) out[i] = uint8_t(row[i] - above[i]);
      break;
    case 3:
      for (size_t i = 0; i < d; ++i) out[i] = uint8_t(row[i] - above[i] / 2);
      for (size_t i = d; i < n; ++i) out[i] = uint8_t(row[i] - (row[i - d] + above[i]) / 2);
      break;
    default:
      for (size_t i = 0; i < d; ++i) out[i] = uint8_t(row[i] - above[i]);
      for (size_t i = d; i < n; ++i) out[i] = uint8_t(row[i] - paeth(row[i - d], above[i], above[i - d]));
      break;
  }
}

// The sum of the filtered bytes taken as signed: the usual guess at which
// filter deflate will like best.
uint64_t cost(const uint8_t* filtered, size_t n) {
  uint64_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    int v = filtered[i];
    sum += uint32_t(v < 128 ? v : 256 - v);
  }
  return sum;
}

// Filters rows [first, end) into out, one filter byte and lineBytes a row.
void filterRows(const PngRows& rows, PngFilter filter, int32_t first, int32_t end, std::vector<uint8_t>& out,
                std::vector<uint8_t>& scratch) {
  const size_t n = rows.lineBytes;
  out.resize(size_t(end - first) * (n + 1));
  scratch.resize(7 * n);
  uint8_t* above = scratch.data();
  uint8_t* current = above + n;
  uint8_t* trial = current + n;
  if (first > 0)
    rows.pack(first - 1, above);
  else
    std::memset(above, 0, n);
  for (int32_t y = first; y < end; ++y) {
    rows.pack(y, current);
    uint8_t* line = out.data() + size_t(y - first) * (n + 1);
    if (filter != PngFilter::kAdaptive) {
      line[0] = uint8_t(filter);
      filterRow(int(filter), current, above, n, rows.bytesPerPixel, line + 1);
    } else {
      int best = 0;
      uint64_t bestCost = UINT64_MAX;
      for (int type = 0; type < 5; ++type) {
        filterRow(type, current, above, n, rows.bytesPerPixel, trial + size_t(type) * n);
        uint64_t c = cost(trial + size_t(type) * n, n);
        if (c < bestCost) bestCost = c, best = type;
      }
      line[0] = uint8_t(best);
      std::memcpy(line + 1, trial + size_t(best) * n, n);
    }
    std::swap(above, current);
  }
}

struct Strip {
  std::vector<uint8_t> compressed;
  uint32_t adler = 1;
  size_t filteredBytes = 0;
};

// Filters and compresses one strip, primed with the window of filtered rows before it.
void compressStrip(const PngRows& rows, const WriteOptions& options, int level, int32_t first, int32_t end, bool last,
                   Strip& strip) {
  const size_t line = rows.lineBytes + 1;
  const int32_t windowRows = first == 0 ? 0 : std::min<int32_t>(first, int32_t((kWindow + line - 1) / line));
  std::vector<uint8_t> filtered, scratch;
  filterRows(rows, options.pngFilter, first - windowRows, end, filtered, scratch);
  const uint8_t* own = filtered.data() + size_t(windowRows) * line;
  const size_t ownBytes = size_t(end - first) * line;
  z_stream z{};
  // Level 1 codes runs only: on filtered photographs as small as level 6 at a
  // fifth of the time (bench/README.md). The others are zlib's own levels.
  const int strategy = level == 1 ? Z_RLE : options.pngFilter == PngFilter::kNone ? Z_DEFAULT_STRATEGY : Z_FILTERED;
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) throw std::bad_alloc();
  if (windowRows > 0) {
    size_t have = size_t(windowRows) * line, use = std::min(have, kWindow);
    deflateSetDictionary(&z, filtered.data() + (have - use), uInt(use));
  }
  strip.compressed.resize(deflateBound(&z, uLong(ownBytes)) + 64);
  z.next_in = const_cast<Bytef*>(own);
  z.avail_in = uInt(ownBytes);
  z.next_out = strip.compressed.data();
  z.avail_out = uInt(strip.compressed.size());
  int result;
  for (;;) {
    result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (result != Z_OK || z.avail_out != 0) break;
    size_t done = strip.compressed.size();
    strip.compressed.resize(done * 2);
    z.next_out = strip.compressed.data() + done;
    z.avail_out = uInt(strip.compressed.size() - done);
  }
  strip.compressed.resize(strip.compressed.size() - z.avail_out);
  deflateEnd(&z);
  // A flush that found nothing left to write after filling the buffer exactly is no error.
  const bool ok = last ? result == Z_STREAM_END : (result == Z_OK || result == Z_BUF_ERROR);
  if (!ok) throw std::runtime_error("deflate failed");
  strip.adler = uint32_t(adler32(1, own, uInt(ownBytes)));
  strip.filteredBytes = ownBytes;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  out.insert(out.end(), b, b + 4);
}

void putChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* head, size_t headBytes,
              const uint8_t* data = nullptr, size_t bytes = 0, const uint8_t* tail = nullptr, size_t tailBytes = 0) {
  put32(out, uint32_t(headBytes + bytes + tailBytes));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  if (headBytes) out.insert(out.end(), head, head + headBytes);
  if (bytes) out.insert(out.end(), data, data + bytes);
  if (tailBytes) out.insert(out.end(), tail, tail + tailBytes);
  put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

}  // namespace

namespace {

// The whole image in memory (`whole`), or fetched from `source` in bands of
// strips on the calling thread, each band's strips compressed on the threads
// and handed to `sink` as IDAT chunks before the next band is fetched.
void encode(const RowSource& shape, const RawImage* whole, const std::string& name, const WriteOptions& options,
            const ByteSink& sink) {
  if (shape.channels < 1 || shape.channels > 4 || (shape.depth != 8 && shape.depth != 16))
    throw ImageError(name + ": cannot encode PNG (unsupported layout)");
  const int level = options.compression < 0 ? kDefaultPngCompression : std::min(options.compression, 9);
  const size_t lineBytes = size_t(shape.width) * size_t(shape.channels) * size_t(shape.depth / 8);
  const int32_t bytesPerPixel = shape.channels * shape.depth / 8;
  const size_t line = lineBytes + 1;
  const int32_t stripRows = int32_t(std::max<size_t>(1, kStripBytes / line));
  const int32_t strips = (shape.height + stripRows - 1) / stripRows;
  const int threads = std::max(1, std::min(options.threads, strips));
  const int32_t windowRows = int32_t((kWindow + line - 1) / line);
  const int32_t bandStrips = whole != nullptr ? strips : 2 * threads;
  RawImage band;
  try {
    if (whole == nullptr)
      band.allocate(shape.width, std::min(shape.height, bandStrips * stripRows + windowRows + 1), shape.channels,
                    shape.depth);
  } catch (const std::bad_alloc&) {
    throw ImageError(name + ": cannot encode PNG (out of memory)");
  }

  const Metadata& metadata = shape.metadata;
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static const uint8_t kColorTypes[5] = {0, 0, 4, 2, 6};
  uint8_t header[13];
  for (int i = 0; i < 4; ++i) {
    header[i] = uint8_t(uint32_t(shape.width) >> (24 - 8 * i));
    header[4 + i] = uint8_t(uint32_t(shape.height) >> (24 - 8 * i));
  }
  header[8] = uint8_t(shape.depth);
  header[9] = kColorTypes[shape.channels];
  header[10] = header[11] = header[12] = 0;
  putChunk(out, "IHDR", header, 13);
  if (!options.strip && !metadata.iccProfile.empty()) {
    const std::vector<uint8_t>& profile = metadata.iccProfile;
    std::vector<uint8_t> packed(compressBound(uLong(profile.size())));
    uLongf packedBytes = uLongf(packed.size());
    if (compress2(packed.data(), &packedBytes, profile.data(), uLong(profile.size()), 9) != Z_OK)
      throw ImageError(name + ": cannot encode PNG (ICC profile)");
    static const uint8_t kProfileName[] = "ICC Profile\0";  // name, its end, compression method 0
    putChunk(out, "iCCP", kProfileName, sizeof kProfileName, packed.data(), packedBytes);
  }
  if (!options.strip && metadata.xDpi > 0 && metadata.yDpi > 0) {
    std::vector<uint8_t> phys;
    put32(phys, uint32_t(std::lround(metadata.xDpi / 0.0254)));
    put32(phys, uint32_t(std::lround(metadata.yDpi / 0.0254)));
    phys.push_back(1);  // per metre
    putChunk(out, "pHYs", phys.data(), phys.size());
  }
  sink(out.data(), out.size());
  // The zlib header: deflate with a 32 KiB window, the level's class, no dictionary.
  const int levelClass = level <= 1 ? 0 : level <= 5 ? 1 : level == 6 ? 2 : 3;
  uint8_t zlibHeader[2] = {0x78, uint8_t(levelClass << 6)};
  zlibHeader[1] = uint8_t(zlibHeader[1] + 31 - (zlibHeader[0] * 256 + zlibHeader[1]) % 31);
  uLong adler = 1;

  std::vector<Strip> parts(static_cast<size_t>(std::min(strips, bandStrips)));
  for (int32_t s0 = 0; s0 < strips; s0 += bandStrips) {
    const int32_t s1 = std::min(strips, s0 + bandStrips);
    int32_t bandFirst = 0;
    if (whole == nullptr) {
      // The band starts with the window of rows its first strip is primed
      // with, and the row above that, which the filters read.
      bandFirst = std::max(0, s0 * stripRows - windowRows - 1);
      shape.fill(bandFirst, std::min(shape.height, s1 * stripRows), band);
    }
    const PngRows rows{whole != nullptr ? *whole : band, bandFirst, lineBytes, bytesPerPixel};
    std::atomic<int32_t> next{s0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto work = [&] {
      for (int32_t s; !failed && (s = next++) < s1;) {
        try {
          int32_t first = s * stripRows, end = std::min(shape.height, first + stripRows);
          compressStrip(rows, options, level, first, end, s == strips - 1, parts[size_t(s - s0)]);
        } catch (...) {
          if (!failed.exchange(true)) failure = std::current_exception();
        }
      }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < std::min(threads, s1 - s0); ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::bad_alloc&) {
        throw ImageError(name + ": cannot encode PNG (out of memory)");
      } catch (const std::exception& e) {
        throw ImageError(name + ": cannot encode PNG (" + e.what() + ")");
      }
    }
    for (int32_t s = s0; s < s1; ++s) {
      Strip& strip = parts[size_t(s - s0)];
      adler = adler32_combine(adler, strip.adler, z_off_t(strip.filteredBytes));
      uint8_t trailer[4];
      for (int i = 0; i < 4; ++i) trailer[i] = uint8_t(uint32_t(adler) >> (24 - 8 * i));
      out.clear();
      putChunk(out, "IDAT", zlibHeader, s == 0 ? 2 : 0, strip.compressed.data(), strip.compressed.size(), trailer,
               s == strips - 1 ? 4 : 0);
      sink(out.data(), out.size());
    }
  }
  out.clear();
  putChunk(out, "IEND", nullptr, 0);
  sink(out.data(), out.size());
}

}  // namespace

std::vector<uint8_t> EncodePng(const RawImage& image, const std::string& name, const WriteOptions& options) {
  const RowSource shape = ShapeOf(image);
  std::vector<uint8_t> out;
  encode(shape, &image, name, options,
         [&out](const uint8_t* bytes, size_t size) { out.insert(out.end(), bytes, bytes + size); });
  return out;
}

std::vector<uint8_t> EncodePng(const RowSource& source, const std::string& name, const WriteOptions& options) {
  std::vector<uint8_t> out;
  encode(source, nullptr, name, options,
         [&out](const uint8_t* bytes, size_t size) { out.insert(out.end(), bytes, bytes + size); });
  return out;
}

void EncodePng(const RowSource& source, const std::string& name, const WriteOptions& options, const ByteSink& sink) {
  encode(source, nullptr, name, options, sink);
}

}  // namespace vexel::host::image
