// TIFF through libtiff: 8 and 16 bit; gray, gray+alpha, RGB, RGBA; stripped
// or tiled, contiguous or separate planes, any compression libtiff decodes;
// turned upright by the orientation tag.
// Other 8-bit layouts (palettes, YCbCr, bilevel) are read through libtiff's
// RGBA reader. Written uncompressed, LZW or Deflate (with the horizontal
// predictor). The ICC profile and the resolution travel both ways. libtiff's
// messages go to the handle's own handler, never to stderr.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/image/image.h"

#ifdef VEXEL_HAVE_TIFF
#include <tiffio.h>
#endif

namespace vexel::host::image {

#ifdef VEXEL_HAVE_TIFF

namespace {

// LZW's strings are at most 4096 bytes, each coded in 9 bits or more;
// deflate is bounded tighter. Uncompressed data holds what it holds.
constexpr double kCompressedMaxRatio = 4096;

// The file libtiff sees, kept in memory. Decoding sets input and size, encoding sets output;
// whichever pointer is null tells the callbacks which direction is not available. message holds
// the first error libtiff reports and is empty as long as there is none.
struct MemoryFile {
  const uint8_t* input = nullptr;
  std::vector<uint8_t>* output = nullptr;
  size_t size = 0, at = 0;
  char message[256] = {};
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t count) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (file->input == nullptr || count < 0) return 0;
  // A seek may have left at beyond the end, where size - at would wrap to a huge count. Such a
  // read gives 0 bytes; one that crosses the end comes back short, which libtiff treats as an
  // error.
  size_t n = std::min(size_t(count), file->at < file->size ? file->size - file->at : 0);
  std::memcpy(buffer, file->input + file->at, n);
  file->at += n;
  return tmsize_t(n);
}

// Writes at the current position, overwriting bytes already there or growing the vector. libtiff
// goes back to patch offsets in what it wrote earlier, so plain appending would not do.
tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t count) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (file->output == nullptr || count < 0) return 0;
  try {
    if (file->at + size_t(count) > file->output->size()) file->output->resize(file->at + size_t(count));
  } catch (const std::bad_alloc&) {
    // The exception must not travel through libtiff's C code, so running out of memory is reported
    // as a write of 0 bytes instead.
    return 0;
  }
  std::memcpy(file->output->data() + file->at, buffer, size_t(count));
  file->at += size_t(count);
  // Keeps size in step with the vector, as seekProc and sizeProc answer from it.
  file->size = file->output->size();
  return count;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  size_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->size : 0;
  // The offset is unsigned, so a step back arrives as a huge number and the addition wraps to the
  // right place: from 100, an offset of -20 gives 80. Positions past the end are accepted;
  // readProc and writeProc deal with them.
  file->at = size_t(base + offset);
  return toff_t(file->at);
}

// The buffers belong to the caller of the codec, so closing has nothing to release.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return toff_t(static_cast<MemoryFile*>(handle)->size); }
int mapProc(thandle_t handle, void** base, toff_t* size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (file->input == nullptr) return 0;
  *base = const_cast<uint8_t*>(file->input);
  *size = toff_t(file->size);
  return 1;
}
void unmapProc(thandle_t, void*, toff_t) {}

// Stores the message rather than throwing, since an exception must not cross libtiff's frames; the
// C++ code looks at it once the libtiff call has returned. Returning 1 marks the message as
// handled, which keeps it from the global handler.
int onError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
  auto* file = static_cast<MemoryFile*>(user);
  // Only the first message is kept, as later ones tend to be consequences of it. Longer text is
  // cut to fit the buffer.
  if (file->message[0] == '\0') std::vsnprintf(file->message, sizeof file->message, format, arguments);
  return 1;
}
int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Returns null when libtiff refuses the file; the reason is then in file.message. The handle keeps
// a pointer to file, both for the callbacks and for the errors, so file must stay in place until
// the handle is closed.
TIFF* open(MemoryFile& file, const char* mode, const std::string& name) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) throw ImageError(name + ": out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &file);
  // No single allocation of libtiff's beyond what the largest image needs.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kMaxPixels) * 8);
  TIFF* tif = TIFFClientOpenExt(name.c_str(), mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                unmapProc, options);
  // The handle has copied the settings by now, so the options can go whether or not opening
  // succeeded.
  TIFFOpenOptionsFree(options);
  return tif;
}

// Closes the handle on every way out, including the throws. Code that closes it by hand must set
// tif to null, or it would be closed twice.
struct Closer {
  TIFF* tif;
  ~Closer() {
    if (tif != nullptr) TIFFClose(tif);
  }
};

// Samples of one file row (native-endian, contiguous) into the image's layout.
void storeRow(RawImage& image, int32_t y, const uint8_t* in, int32_t fileChannels, bool invert) {
  uint8_t* row = image.row(y);
  const int32_t channels = image.channels;
  for (int32_t x = 0; x < image.width; ++x)
    for (int32_t c = 0; c < channels; ++c) {
      // Only the gray sample is inverted; an alpha in c == 1 keeps its meaning.
      const bool gray = invert && c == 0;
      if (image.depth == 8) {
        uint8_t v = in[size_t(x) * size_t(fileChannels) + size_t(c)];
        // 8-bit RGB is held in 4-byte pixels with the colours in bytes 1 to 3; the other layouts
        // start at byte 0.
        row[size_t(x) * size_t(image.pixelBytes) + size_t(channels == 3 ? c + 1 : c)] = gray ? uint8_t(255 - v) : v;
      } else {
        uint16_t v;
        std::memcpy(&v, in + 2 * (size_t(x) * size_t(fileChannels) + size_t(c)), 2);
        if (gray) v = uint16_t(65535 - v);
        std::memcpy(row + size_t(x) * size_t(image.pixelBytes) + 2 * size_t(c), &v, 2);
      }
    }
}

// Adds up the compressed bytes the file's strips or tiles claim to have. The counts come from the
// file, so each one and the sum are capped at the file's size: two strips claiming 900 bytes each
// in a 1000-byte file give 1000. Returns 0 when there are no counts.
double storedBytes(TIFF* tif, size_t fileSize) {
  uint64_t* counts = nullptr;
  const bool tiled = TIFFIsTiled(tif);
  if (!TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) || counts == nullptr)
    return 0;
  const uint32_t n = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  double total = 0;
  for (uint32_t i = 0; i < n; ++i) total += double(std::min<uint64_t>(counts[i], fileSize));
  return std::min(total, double(fileSize));
}

void readMetadata(TIFF* tif, Metadata& metadata) {
  uint32_t profileBytes = 0;
  void* profile = nullptr;
  // The profile memory belongs to libtiff and goes away with the handle, so it is copied.
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileBytes, &profile) && profile != nullptr && profileBytes > 0)
    metadata.iccProfile.assign(static_cast<uint8_t*>(profile), static_cast<uint8_t*>(profile) + profileBytes);
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  // Both directions must be present and positive. A file without an absolute unit gives only an
  // aspect ratio, so the metadata stays untouched.
  if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y) && x > 0 && y > 0 &&
      (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
    // Converts dots per centimetre to dots per inch: 100 becomes 254.
    const double scale = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    metadata.xDpi = x * scale;
    metadata.yDpi = y * scale;
  }
}

}  // namespace

// Reads the tags, checks the size, then takes one of four routes: libtiff's RGBA reader, tiles,
// whole scanlines or separate planes. The last three keep the file's channels and depth and meet
// again at the orientation step.
RawImage DecodeTiff(const uint8_t* bytes, size_t size, const std::string& name, const ReadOptions& options) {
  MemoryFile file;
  file.input = bytes;
  file.size = size;
  // The m turns memory mapping off, so libtiff gets the bytes through readProc and seekProc.
  TIFF* tif = open(file, "rm", name);
  // Builds the error without throwing it. It reads file.message when called, so it picks up what
  // libtiff has reported up to that moment.
  auto fail = [&](const std::string& what) {
    return ImageError(name + ": " + what + (file.message[0] ? std::string(" (") + file.message + ")" : ""));
  };
  if (tif == nullptr) throw fail("corrupt or truncated TIFF");
  Closer closer{tif};
  // TIFFGetField is variadic and writes through these pointers unchecked, so the widths of the
  // types must match the tags: 32 bits for the dimensions, 16 for the others.
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
  uint16_t format = SAMPLEFORMAT_UINT, compression = COMPRESSION_NONE;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  // libtiff supplies no default for this tag, so a file without it is taken as gray with 0 as
  // black.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) photometric = PHOTOMETRIC_MINISBLACK;
  CheckSize(width, height, name);
  const double stored = storedBytes(tif, size);
  // Every sample counted as a byte at least, so that bilevel files are judged too.
  const double decoded = double(width) * height * samples * std::max<int>(bits, 8) / 8;
  CheckDeclaredSize(decoded, stored, compression == COMPRESSION_NONE ? 1.0 : kCompressedMaxRatio, name);

  const bool gray = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  // True for layouts whose samples can be copied as they are. Tiles with separate planes are left
  // out, because the tile loop below expects whole pixels in each tile.
  const bool direct =
      format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16) &&
      ((gray && samples >= 1 && samples <= 2) || (photometric == PHOTOMETRIC_RGB && samples >= 3 && samples <= 4)) &&
      !(TIFFIsTiled(tif) && planar == PLANARCONFIG_SEPARATE);
  RawImage image;
  readMetadata(tif, image.metadata);
  if (!direct) {
    // Whatever else libtiff can turn into 8-bit RGBA (upright, whatever the orientation tag says).
    char why[1024] = {};
    // The RGBA reader delivers 8 bits a sample, so deeper files are refused rather than silently
    // losing precision.
    if (bits > 8 || !TIFFRGBAImageOK(tif, why))
      throw ImageError(name + ": unsupported TIFF layout (" + std::to_string(samples) + " samples of " +
                       std::to_string(bits) + " bits, photometric " + std::to_string(photometric) + ")");
    std::vector<uint32_t> raster(size_t(width) * height);
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
      throw fail("corrupt or truncated TIFF");
    // This route always yields four 8-bit channels, even for a bilevel file.
    image.allocate(int32_t(width), int32_t(height), 4, 8);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t p = raster[size_t(y) * width + x];
        uint8_t* out = image.row(int32_t(y)) + 4 * size_t(x);
        out[0] = uint8_t(TIFFGetR(p)), out[1] = uint8_t(TIFFGetG(p)), out[2] = uint8_t(TIFFGetB(p)),
        out[3] = uint8_t(TIFFGetA(p));
      }
    return image;
  }
  const int32_t channels = samples;
  // In such files 0 is white, so gray is flipped: an 8-bit 0 becomes 255, a 16-bit 1000 becomes
  // 64535.
  const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
  image.allocate(int32_t(width), int32_t(height), channels, bits);
  const size_t sampleBytes = bits / 8;
  if (TIFFIsTiled(tif)) {
    uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    // Tiles may overhang the image, but not by more than a tile's own size.
    if (tileWidth == 0 || tileHeight == 0 || TIFFTileSize64(tif) == 0 ||
        double(tileWidth) * tileHeight > 4 * double(width) * height + (1 << 20))
      throw fail("corrupt TIFF tiles");
    std::vector<uint8_t> tile(size_t(TIFFTileSize64(tif)));
    std::vector<uint8_t> line(size_t(width) * channels * sampleBytes);
    // Holding one band at a time limits the extra memory to a single row of tiles, yet lets
    // storeRow work on full image rows.
    for (uint32_t ty = 0; ty < height; ty += tileHeight) {
      // One band of tiles, then its rows.
      std::vector<uint8_t> band(size_t(tileHeight) * line.size());
      for (uint32_t tx = 0; tx < width; tx += tileWidth) {
        if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) throw fail("corrupt or truncated TIFF");
        // The last tile of a row may stick out: with width 300 and tiles of 256, the tile at tx =
        // 256 supplies 44 pixels. The tests on ty + r do the same for rows.
        const uint32_t w = std::min(tileWidth, width - tx);
        // Rows inside a tile are a full tile width apart, even where only w pixels of them are
        // used.
        const size_t tileRow = size_t(tileWidth) * channels * sampleBytes;
        for (uint32_t r = 0; r < tileHeight && ty + r < height; ++r)
          std::memcpy(band.data() + r * line.size() + size_t(tx) * channels * sampleBytes, tile.data() + r * tileRow,
                      size_t(w) * channels * sampleBytes);
      }
      for (uint32_t r = 0; r < tileHeight && ty + r < height; ++r)
        storeRow(image, int32_t(ty + r), band.data() + r * line.size(), channels, invert);
    }
  } else if (planar == PLANARCONFIG_CONTIG) {
    // libtiff fills a scanline of its own computed size, while storeRow reads width * channels
    // samples. Taking the larger of the two keeps both within the buffer.
    std::vector<uint8_t> line(
        std::max<size_t>(size_t(TIFFScanlineSize64(tif)), size_t(width) * channels * sampleBytes));
    // Rows are asked for from top to bottom, because compressed strips can only be decoded in
    // sequence.
    for (uint32_t y = 0; y < height; ++y) {
      if (TIFFReadScanline(tif, line.data(), y, 0) < 0) throw fail("corrupt or truncated TIFF");
      storeRow(image, int32_t(y), line.data(), channels, invert);
    }
  } else {
    // Separate planes: each sample's rows into its place in the pixels.
    std::vector<uint8_t> line(std::max<size_t>(size_t(TIFFScanlineSize64(tif)), size_t(width) * sampleBytes));
    // The planes are the outer loop since each is stored as a run of its own; every pass fills one
    // sample of each pixel, and the picture is complete after the last.
    for (uint16_t s = 0; s < samples; ++s)
      for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, s) < 0) throw fail("corrupt or truncated TIFF");
        uint8_t* row = image.row(int32_t(y));
        for (uint32_t x = 0; x < width; ++x) {
          const uint8_t* in = line.data() + x * sampleBytes;
          uint8_t* out = row + size_t(x) * size_t(image.pixelBytes) +
                         (bits == 8 ? size_t(channels == 3 ? s + 1 : s) : 2 * size_t(s));
          std::memcpy(out, in, sampleBytes);
          // The same inversion as in storeRow, again for the gray sample only.
          if (invert && s == 0) {
            if (bits == 8)
              out[0] = uint8_t(255 - out[0]);
            else {
              uint16_t v;
              std::memcpy(&v, out, 2);
              v = uint16_t(65535 - v);
              std::memcpy(out, &v, 2);
            }
          }
        }
      }
  }
  uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
  // 1 means already upright, and values outside 1 to 8 are ignored. Without options.orient the
  // rows stay as stored.
  if (options.orient && orientation > 1 && orientation <= 8) return Orient(image, orientation);
  return image;
}

// Sets the tags, writes the rows from top to bottom, then the directory. The finished bytes are in
// out only after TIFFClose.
std::vector<uint8_t> EncodeTiff(const RawImage& image, const std::string& name, const WriteOptions& options) {
  if (image.channels < 1 || image.channels > 4 || (image.depth != 8 && image.depth != 16))
    throw ImageError(name + ": cannot encode TIFF (unsupported layout)");
  // Declared before file and closer so that it is destroyed after them: when an exception unwinds,
  // TIFFClose may still flush data into it through writeProc.
  std::vector<uint8_t> out;
  MemoryFile file;
  file.output = &out;
  TIFF* tif = open(file, "w", name);
  if (tif == nullptr) throw ImageError(name + ": cannot encode TIFF (" + file.message + ")");
  Closer closer{tif};
  const uint16_t compression = options.tiffCompression == TiffCompression::kLzw       ? COMPRESSION_LZW
                               : options.tiffCompression == TiffCompression::kDeflate ? COMPRESSION_ADOBE_DEFLATE
                                                                                      : COMPRESSION_NONE;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(image.depth));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(image.channels));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, image.channels <= 2 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  // Names the last sample as alpha not multiplied into the colours; otherwise readers would find
  // an extra sample of unknown meaning.
  if (image.channels == 2 || image.channels == 4) {
    const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
  }
  TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
  // The predictor tag belongs to the codec, so libtiff knows it only once the compression has been
  // set.
  if (compression != COMPRESSION_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  // The default is worked out from the size of a scanline, so width, depth and channels have to be
  // set by now.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  if (!options.strip && !image.metadata.iccProfile.empty())
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(image.metadata.iccProfile.size()), image.metadata.iccProfile.data());
  // Resolution is held per inch, so a file read at 100 dots per centimetre is written as 254 per
  // inch.
  if (!options.strip && image.metadata.xDpi > 0 && image.metadata.yDpi > 0) {
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(image.metadata.xDpi));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(image.metadata.yDpi));
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
  }
  const size_t lineBytes = size_t(image.width) * size_t(image.channels) * size_t(image.depth / 8);
  // Rows go through a buffer of their own because the predictor replaces samples with differences
  // in place, and image is const. It is filled afresh for each row.
  std::vector<uint8_t> line(lineBytes);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.row(y);
    if (image.depth == 8 && image.channels == 3) {
      // Drops byte 0 of each 4-byte pixel, so 3 tightly packed bytes are written.
      for (int32_t x = 0; x < image.width; ++x) std::memcpy(line.data() + 3 * size_t(x), row + 4 * size_t(x) + 1, 3);
    } else {
      std::memcpy(line.data(), row, lineBytes);
    }
    if (TIFFWriteScanline(tif, line.data(), uint32_t(y), 0) < 0)
      throw ImageError(name + ": cannot encode TIFF (" + file.message + ")");
  }
  if (!TIFFWriteDirectory(tif)) throw ImageError(name + ": cannot encode TIFF (" + file.message + ")");
  TIFFClose(tif);
  // Keeps Closer from closing the handle again.
  closer.tif = nullptr;
  // TIFFClose returns nothing, so a failure in its last writes shows only in the message. Any
  // error recorded earlier also ends here instead of returning a damaged file.
  if (file.message[0]) throw ImageError(name + ": cannot encode TIFF (" + file.message + ")");
  return out;
}

#else

// Same signatures as the real codec, so callers build and link either way and learn of the missing
// support through ImageError at run time.
RawImage DecodeTiff(const uint8_t*, size_t, const std::string& name, const ReadOptions&) {
  throw ImageError(name + ": this vexel was built without TIFF support (libtiff)");
}
std::vector<uint8_t> EncodeTiff(const RawImage&, const std::string& name, const WriteOptions&) {
  throw ImageError(name + ": this vexel was built without TIFF support (libtiff)");
}

#endif

}  // namespace vexel::host::image
