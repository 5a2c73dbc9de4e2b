// Image files for the `vexel` command: PNG (8 and 16 bit; gray, gray+alpha,
// RGB, RGBA), binary PGM/PPM (P5/P6, 8 and 16 bit), JPEG (8 bit, gray and
// RGB), TIFF (8 and 16 bit; gray, gray+alpha, RGB, RGBA) and WebP (8 bit,
// RGB and RGBA). Each format lives in a file of its own and goes through the
// library made for it (libpng and zlib, libjpeg-turbo, libtiff, libwebp).
//
// Files are decoded into one interleaved buffer (`RawImage`); splitting it
// into the host's planes goes through the memory suite (host/ops). 16-bit
// samples are native-endian in the file's range 0..65535 here; the host's
// planes hold 0..32768 (see ToHostRange).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexel::host::image {

// Images larger than this are refused before anything is allocated.
constexpr int64_t kMaxSide = 65535;
constexpr int64_t kMaxPixels = 100'000'000;
// Files larger than this are refused before they are read.
constexpr int64_t kMaxFileBytes = int64_t(1) << 31;

// Errors carry a whole message that names the file.
struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What an output name asks for. kPnm (.pnm) takes gray as P5 and colour as
// P6; .pgm holds gray only; .ppm is always P6 (gray is written as colour).
enum class Format { kPng, kPnm, kPgm, kPpm, kJpeg, kTiff, kWebp };

// What travels with the pixels from input to output.
struct Metadata {
  std::vector<uint8_t> iccProfile;  // empty: none
  double xDpi = 0, yDpi = 0;        // pixels per inch; 0: not stated
};

struct RawImage {
  int32_t width = 0, height = 0;
  int32_t channels = 0;  // 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA
  int32_t depth = 8;     // bits per sample: 8 or 16
  // Bytes per pixel in `data`. 8-bit RGB keeps a filler byte before R
  // (4 bytes a pixel), the layout of the memory suite's 3-plane interleave.
  int32_t pixelBytes = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> data;
  Metadata metadata;

  // Sets the layout for the given shape and allocates zeroed rows.
  void allocate(int32_t width, int32_t height, int32_t channels, int32_t depth);
  uint8_t* row(int32_t y) { return data.data() + size_t(y) * rowBytes; }
  const uint8_t* row(int32_t y) const { return data.data() + size_t(y) * rowBytes; }
  uint16_t sample16(int32_t x, int32_t y, int32_t c) const;
};

struct ReadOptions {
  bool orient = true;  // JPEG and TIFF: turn the picture upright by its EXIF orientation or orientation tag
};

enum class TiffCompression { kNone, kLzw, kDeflate };

// PNG compression: 0 stores, 1 codes runs only (zlib's run-length strategy),
// 2 to 9 are zlib's levels. The default was measured on photographs (size
// against time, bench/README.md): there runs alone give files as small as
// level 6 in a fifth of the time.
constexpr int kDefaultPngCompression = 1;

// The PNG row filters, and the per-row choice among all five by the smallest
// sum of absolute differences.
enum class PngFilter { kNone, kSub, kUp, kAverage, kPaeth, kAdaptive };
constexpr PngFilter kDefaultPngFilter = PngFilter::kAdaptive;

struct WriteOptions {
  int quality = 90;       // JPEG and lossy WebP, 1..100
  bool lossless = false;  // WebP
  int compression = -1;   // PNG zlib level 0..9; -1: kDefaultPngCompression
  PngFilter pngFilter = kDefaultPngFilter;
  TiffCompression tiffCompression = TiffCompression::kLzw;
  bool strip = false;    // drop the ICC profile and the resolution (each encoder leaves them out)
  bool flatten = false;  // formats without alpha: composite over white instead of refusing
  int threads = 1;       // PNG compresses strips of rows on this many threads; the bytes do not depend on it
};

// Refuses sizes above the limits; `name` is used in the message.
void CheckSize(int64_t width, int64_t height, const std::string& name);
// Refuses a file whose header declares more decoded bytes than its data can
// hold at the format's greatest compression ratio, before anything that size
// is allocated: a tiny file must not cost hundreds of megabytes.
// Claims up to `alwaysAllowed` bytes pass whatever the data.
void CheckDeclaredSize(double decodedBytes, double dataBytes, double maxRatio, const std::string& name,
                       double alwaysAllowed = 1 << 20);

// Decoding and encoding in memory; `name` is the file name used in messages.
RawImage Decode(const uint8_t* bytes, size_t size, const std::string& name, const ReadOptions& options = {});
RawImage DecodePng(const uint8_t* bytes, size_t size, const std::string& name);
RawImage DecodePnm(const uint8_t* bytes, size_t size, const std::string& name);
RawImage DecodeJpeg(const uint8_t* bytes, size_t size, const std::string& name, const ReadOptions& options = {});
RawImage DecodeTiff(const uint8_t* bytes, size_t size, const std::string& name, const ReadOptions& options = {});
RawImage DecodeWebp(const uint8_t* bytes, size_t size, const std::string& name);

// An image handed to a writer in bands of rows, so that it never has to be
// whole in memory in the file's layout: fill(first, end, band) writes rows
// [first, end) into rows 0, 1, ... of `band`, which the writer allocates in
// RawImage's layout for this shape. Bands come in order, from the thread
// that called the writer; they may overlap.
struct RowSource {
  int32_t width = 0, height = 0, channels = 0, depth = 8;
  Metadata metadata;
  std::function<void(int32_t first, int32_t end, RawImage& band)> fill;
};

// A row source's size, layout and metadata as `image` has them, without rows.
inline RowSource ShapeOf(const RawImage& image) {
  RowSource shape;
  shape.width = image.width;
  shape.height = image.height;
  shape.channels = image.channels;
  shape.depth = image.depth;
  shape.metadata = image.metadata;
  return shape;
}

// Where an encoder puts a file's bytes as it makes them; throws to stop it.
using ByteSink = std::function<void(const uint8_t* bytes, size_t size)>;

// The encoders take an image the format can hold (see Encode for the checks).
std::vector<uint8_t> EncodePng(const RawImage& image, const std::string& name, const WriteOptions& options = {});
// The same bytes from a row source, a few strips a thread at a time.
std::vector<uint8_t> EncodePng(const RowSource& source, const std::string& name, const WriteOptions& options = {});
// The same bytes into `sink` a band at a time: the file is never whole in memory.
void EncodePng(const RowSource& source, const std::string& name, const WriteOptions& options, const ByteSink& sink);
// `colour`: write gray as P6.
std::vector<uint8_t> EncodePnm(const RawImage& image, const std::string& name, bool colour = false);
std::vector<uint8_t> EncodeJpeg(const RawImage& image, const std::string& name, const WriteOptions& options = {});
// The same bytes from a row source, a band of rows at a time, into `sink`.
void EncodeJpeg(const RowSource& source, const std::string& name, const WriteOptions& options, const ByteSink& sink);
std::vector<uint8_t> EncodeTiff(const RawImage& image, const std::string& name, const WriteOptions& options = {});
std::vector<uint8_t> EncodeWebp(const RawImage& image, const std::string& name, const WriteOptions& options = {});

// Checks that `format` can hold the image (flattening alpha when asked),
// drops the metadata with options.strip, and encodes.
std::vector<uint8_t> Encode(const RawImage& image, Format format, const std::string& name,
                            const WriteOptions& options = {});

// The format a file name asks for; throws for others.
Format FormatForName(const std::string& path);
// The format encoded bytes are in, by their signature (PGM and PPM as kPnm);
// false when no format read here has it.
bool FormatOfBytes(const uint8_t* bytes, size_t size, Format& format);
// Throws unless `format` can hold the image as it is, or after flattening when
// options.flatten is set; the message says what to do instead.
void CheckFormatHolds(const RawImage& image, Format format, const std::string& name, const WriteOptions& options = {});
// The picture turned upright for an EXIF or TIFF orientation (1 to 8: 1 as
// stored, 2 mirrored, 3 half a turn, 4 flipped, 5 transposed, 6 a quarter
// turn clockwise, 7 transversed, 8 a quarter turn anticlockwise).
RawImage Orient(const RawImage& image, int orientation);
// The image composited over white, without its alpha channel.
RawImage Flatten(const RawImage& image);

// A synthetic test picture, the same bytes every time.
RawImage SampleImage(int32_t width, int32_t height, int32_t channels, int32_t depth);

RawImage ReadImage(const std::string& path, const ReadOptions& options = {});

// A file decoded in order a band of rows at a time, so that the whole picture
// need not be in memory at once. PNG (not interlaced) and JPEG (upright, or
// read without turning) decode from the file as rows are asked for; the
// others are decoded whole when opened. The rows are those of ReadImage.
class RowReader {
 public:
  virtual ~RowReader() = default;
  int32_t width = 0, height = 0, channels = 0, depth = 8;
  int32_t pixelBytes = 0;  // RawImage's layout for this shape
  Metadata metadata;
  // Decodes the next `count` rows, row i at data + i * stride; throws
  // ImageError for a damaged file.
  virtual void read(int32_t count, uint8_t* data, ptrdiff_t stride) = 0;
};
std::unique_ptr<RowReader> OpenRows(const std::string& path, const ReadOptions& options = {});
// The streaming readers, null when the file needs to be decoded whole
// (interlaced PNG, JPEG to be turned upright); `file` is left open to the
// caller either way, at its start when null is returned.
std::unique_ptr<RowReader> OpenPngRows(std::FILE* file, size_t fileBytes, const std::string& name);
std::unique_ptr<RowReader> OpenJpegRows(std::FILE* file, size_t fileBytes, const std::string& name,
                                        const ReadOptions& options);
// Throws unless a file can be created at `path` (its folder exists and is writable).
void CheckWritable(const std::string& path);
// Writes to a temporary file beside `path` and renames it into place, so a
// failure never leaves a partial file under `path`.
void WriteImage(const std::string& path, const RawImage& image, const WriteOptions& options = {});
// PNG and JPEG straight from the source into the file; other formats fill
// the whole image first.
void WriteImage(const std::string& path, const RowSource& source, const WriteOptions& options = {});
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);
// The same for bytes made as `produce` hands them to its sink; nothing is
// left under `path` (or beside it) when it throws.
void WriteFileAtomically(const std::string& path, const std::function<void(const ByteSink& sink)>& produce);

// 16-bit range mapping. File values 0..65535 map to the host's 0..32768 by
// rounding to nearest (h = (v * 32768 + 32767) / 65535); host values map back
// by v = (h * 65535 + 16384) / 32768. Host -> file -> host is the identity;
// file -> host -> file moves a value by at most 1.
inline uint16_t ToHostRange(uint16_t v) { return static_cast<uint16_t>((uint32_t(v) * 32768u + 32767u) / 65535u); }
inline uint16_t FromHostRange(uint16_t h) {
  uint32_t clamped = h > 32768 ? 32768u : h;
  return static_cast<uint16_t>((clamped * 65535u + 16384u) / 32768u);
}
// 16 to 8 bits, rounded to nearest.
inline uint8_t To8Bits(uint16_t v) { return static_cast<uint8_t>((uint32_t(v) * 255u + 32767u) / 65535u); }

}  // namespace vexel::host::image
