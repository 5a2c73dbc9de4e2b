/*
 * Picks a codec for a picture and moves its bytes between disk and memory. Reading goes by
 * content: ReadImage loads the file and Decode chooses by signature, while OpenRows streams a PNG
 * or JPEG where it can and otherwise serves bands from a wholly decoded image. Writing goes by
 * file name: WriteImage asks FormatForName, Encode checks the fit and flattens alpha if asked, and
 * WriteFileAtomically renames the finished file into place. RawImage is the shared pixel layout,
 * so allocate and the code that indexes samples must agree on it.
 */
#include "host/image/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vexel::host::image {

// The other layout fields follow from these four, so reshape an image through here and not by
// setting a field alone. No limit is checked: DecodeJpeg, for one, calls CheckSize before it.
void RawImage::allocate(int32_t w, int32_t h, int32_t c, int32_t d) {
  width = w;
  height = h;
  channels = c;
  depth = d;
  // At 8 bits gray takes 1 byte, gray+alpha 2, RGBA 4, and RGB also 4 because of its filler. At 16
  // bits there is no filler, so RGB takes 6. A 3-pixel row of 16-bit RGB needs 18 bytes and gets a
  // rowBytes of 20.
  pixelBytes = d == 16 ? 2 * c : (c == 3 ? 4 : c);
  // Rows start on 4-byte boundaries: the interleave routines address pixels as words.
  rowBytes = (size_t(w) * size_t(pixelBytes) + 3) & ~size_t(3);
  // Replaces old contents too, so filler bytes and row padding are zero even when an image is
  // reused.
  data.assign(rowBytes * size_t(h), 0);
}

// Returns the sample in the image's own range, 0..255 or 0..65535, without scaling. Coordinates
// are not checked.
uint16_t RawImage::sample16(int32_t x, int32_t y, int32_t c) const {
  const uint8_t* pixel = data.data() + size_t(y) * rowBytes + size_t(x) * size_t(pixelBytes);
  // Steps over the filler byte that 8-bit RGB keeps before R.
  if (depth == 8) return pixel[channels == 3 ? c + 1 : c];
  uint16_t v;
  std::memcpy(&v, pixel + 2 * c, 2);
  return v;
}

void CheckSize(int64_t width, int64_t height, const std::string& name) {
  if (width <= 0 || height <= 0)
    throw ImageError(name + ": empty image (" + std::to_string(width) + "x" + std::to_string(height) + ")");
  // The sides are tested before the product, which then cannot overflow. 65535x1525 passes with
  // 99,940,875 pixels; 65535x1526 is refused with 100,006,410.
  if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
    throw ImageError(name + ": image of " + std::to_string(width) + "x" + std::to_string(height) +
                     " is too large (the limit is " + std::to_string(kMaxSide) + " pixels a side and " +
                     std::to_string(kMaxPixels / 1000000) + " megapixels)");
}

void CheckDeclaredSize(double decodedBytes, double dataBytes, double maxRatio, const std::string& name,
                       double alwaysAllowed) {
  // The larger of the two allowances counts. At a ratio of 1024 and the default allowance of
  // 1,048,576, a 2,000-byte file may declare 2,048,000 bytes, while a 100-byte file is held to the
  // default.
  if (decodedBytes > alwaysAllowed && decodedBytes > dataBytes * maxRatio)
    throw ImageError(name + ": corrupt or truncated (the header declares " +
                     std::to_string(int64_t(decodedBytes / 1e6 + 0.5)) + " MB of pixels, more than its " +
                     std::to_string(int64_t(dataBytes)) + " bytes of image data can hold)");
}

// Writes `format` only when a signature matches. Sizes are compared before bytes are read, so
// short or empty input gives false.
bool FormatOfBytes(const uint8_t* bytes, size_t size, Format& format) {
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto starts = [&](const char* magic, size_t at = 0) {
    size_t n = std::strlen(magic);
    return size >= at + n && std::memcmp(bytes + at, magic, n) == 0;
  };
  if (size >= 8 && std::memcmp(bytes, kPngSignature, 8) == 0)
    format = Format::kPng;
  else if (size >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6'))
    format = Format::kPnm;
  else if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
    format = Format::kJpeg;
  else if (starts("II*") || starts("MM\0*") || starts("II+") || starts("MM\0+"))
    format = Format::kTiff;
  else if (starts("RIFF") && starts("WEBP", 8))
    format = Format::kWebp;
  else
    return false;
  return true;
}

RawImage Decode(const uint8_t* bytes, size_t size, const std::string& name, const ReadOptions& options) {
  Format format = Format::kPng;
  if (FormatOfBytes(bytes, size, format)) {
    switch (format) {
      case Format::kPng:
        return DecodePng(bytes, size, name);
      case Format::kJpeg:
        return DecodeJpeg(bytes, size, name, options);
      case Format::kTiff:
        return DecodeTiff(bytes, size, name, options);
      case Format::kWebp:
        return DecodeWebp(bytes, size, name);
      // Only kPnm arrives here: FormatOfBytes does not tell PGM from PPM.
      default:
        return DecodePnm(bytes, size, name);
    }
  }
  // P5 and P6 were matched above, so this catches P1 to P4 and P7.
  if (size >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7')
    throw ImageError(name + ": unsupported format (only binary PGM/PPM, P5 and P6, are read)");
  if (size == 0) throw ImageError(name + ": empty file");
  throw ImageError(name + ": unsupported format (not PNG, PGM, PPM, JPEG, TIFF or WebP)");
}

Format FormatForName(const std::string& path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of('/');
  // A dot inside a folder name does not count: in "out.d/picture" the last dot comes before the
  // last slash, so the extension is empty. It is empty for a name ending in a dot as well.
  std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot + 1);
  // Folds ASCII letters only, whatever the locale, so "A.PNG" and "a.png" choose the same format.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == "png") return Format::kPng;
  if (ext == "pnm") return Format::kPnm;
  if (ext == "pgm") return Format::kPgm;
  if (ext == "ppm") return Format::kPpm;
  if (ext == "jpg" || ext == "jpeg") return Format::kJpeg;
  if (ext == "tif" || ext == "tiff") return Format::kTiff;
  if (ext == "webp") return Format::kWebp;
  if (ext.empty())
    throw ImageError(path +
                     ": no extension to choose the output format by (use .png, .jpg, .tif, .webp, .pgm, .ppm or .pnm)");
  throw ImageError(path + ": unsupported output format '" + ext +
                   "' (use .png, .jpg, .tif, .webp, .pgm, .ppm or .pnm)");
}

namespace {

const char* formatName(Format format) {
  switch (format) {
    case Format::kPng:
      return "PNG";
    case Format::kPnm:
      return "PGM/PPM";
    case Format::kPgm:
      return "PGM";
    case Format::kPpm:
      return "PPM";
    case Format::kJpeg:
      return "JPEG";
    case Format::kTiff:
      return "TIFF";
    case Format::kWebp:
      return "WebP";
  }
  return "?";
}

bool holdsAlpha(Format format) { return format == Format::kPng || format == Format::kTiff || format == Format::kWebp; }

}  // namespace

void CheckFormatHolds(const RawImage& image, Format format, const std::string& name, const WriteOptions& options) {
  const bool alpha = image.channels == 2 || image.channels == 4;
  if (alpha && !holdsAlpha(format) && !options.flatten)
    throw ImageError(name + ": " + formatName(format) +
                     " cannot hold an alpha channel (flatten it onto white with --flatten, or write .png, .tif or "
                     ".webp)");
  // Counted without alpha, because Encode calls this before flattening: gray+alpha with
  // options.flatten set is judged as gray and fits a PGM.
  const int32_t colours = alpha ? image.channels - 1 : image.channels;
  if (format == Format::kPgm && colours != 1)
    throw ImageError(name +
                     ": a PGM holds gray only and this image is colour (write .ppm, or .pnm to choose by "
                     "the image)");
  // Only the lossless request is refused; a 16-bit image bound for lossy WebP passes this check.
  if (format == Format::kWebp && options.lossless && image.depth == 16)
    throw ImageError(name +
                     ": WebP holds 8 bits a sample; a 16-bit image cannot be written losslessly (add "
                     "--depth 8, or write .png or .tif)");
}

RawImage Flatten(const RawImage& image) {
  // Without alpha the result is a plain copy.
  if (image.channels != 2 && image.channels != 4) return image;
  RawImage out;
  out.allocate(image.width, image.height, image.channels - 1, image.depth);
  out.metadata = image.metadata;
  const int32_t colours = out.channels;
  // Samples and alpha share this full scale. With c = 100 and a = 128 at 8 bits the sum below is
  // 12800 + 32385 + 127 = 45312, and dividing by 255 gives 177.
  const uint64_t full = image.depth == 16 ? 65535 : 255;
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* row = out.row(y);
    for (int32_t x = 0; x < image.width; ++x) {
      // Alpha is the last channel, so its index equals the number of colours.
      const uint64_t alpha = image.sample16(x, y, colours);
      for (int32_t c = 0; c < colours; ++c) {
        // Over white, rounded to nearest: c*a + full*(full - a), divided by full.
        uint64_t v = (image.sample16(x, y, c) * alpha + full * (full - alpha) + full / 2) / full;
        // `out` has a layout of its own: 8-bit RGBA becomes RGB with a filler byte in front, so
        // colour c lands at c + 1.
        if (image.depth == 8)
          row[size_t(x) * size_t(out.pixelBytes) + (colours == 3 ? c + 1 : c)] = uint8_t(v);
        else {
          uint16_t s = uint16_t(v);
          std::memcpy(row + size_t(x) * size_t(out.pixelBytes) + 2 * c, &s, 2);
        }
      }
    }
  }
  return out;
}

// Walks the output and looks up the stored pixel each position comes from. Expects an orientation
// of 1 to 8; exifOrientation in jpeg.cpp turns other values into 1.
RawImage Orient(const RawImage& in, int orientation) {
  // Orientations 5 to 8 exchange rows and columns, so the output's width is the input's height.
  const bool swap = orientation >= 5;
  RawImage out;
  out.allocate(swap ? in.height : in.width, swap ? in.width : in.height, in.channels, in.depth);
  out.metadata = in.metadata;
  // The horizontal resolution of the stored picture becomes the vertical one once the sides are
  // exchanged.
  if (swap) std::swap(out.metadata.xDpi, out.metadata.yDpi);
  const size_t bytes = size_t(in.pixelBytes);
  const int32_t w = in.width, h = in.height;
  for (int32_t y = 0; y < out.height; ++y) {
    uint8_t* row = out.row(y);
    for (int32_t x = 0; x < out.width; ++x) {
      int32_t sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y, sy = x;
          break;
        // For a stored 3x2 picture the output is 2x3, and its top left pixel (0, 0) comes from sx
        // = 0, sy = 1, the stored bottom left: a quarter turn clockwise.
        case 6:
          sx = y, sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y, sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y, sy = x;
          break;
        default:
          break;
      }
      // Copies whole pixels, filler included, so one loop serves all depths and channel counts.
      std::memcpy(row + size_t(x) * bytes, in.row(sy) + size_t(sx) * bytes, bytes);
    }
  }
  return out;
}

std::vector<uint8_t> Encode(const RawImage& image, Format format, const std::string& name,
                            const WriteOptions& options) {
  CheckFormatHolds(image, format, name, options);
  const bool flatten = (image.channels == 2 || image.channels == 4) && !holdsAlpha(format);
  if (flatten) {
    WriteOptions rest = options;
    rest.flatten = false;
    // The flattened copy has no alpha, so the second call takes the switch below and the recursion
    // stops there.
    return Encode(Flatten(image), format, name, rest);
  }
  switch (format) {
    case Format::kPng:
      return EncodePng(image, name, options);
    case Format::kPnm:
    // Colour was already refused for kPgm by CheckFormatHolds, so both names can share the
    // encoder's choice by channel count.
    case Format::kPgm:
      return EncodePnm(image, name);
    case Format::kPpm:
      return EncodePnm(image, name, true);
    case Format::kJpeg:
      return EncodeJpeg(image, name, options);
    case Format::kTiff:
      return EncodeTiff(image, name, options);
    case Format::kWebp:
      return EncodeWebp(image, name, options);
  }
  throw ImageError(name + ": unknown format");
}

RawImage ReadImage(const std::string& path, const ReadOptions& options) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ImageError(path + ": cannot open: " + std::strerror(errno));
  struct stat info {};
  // Looks at the opened descriptor and not the path, so the checks hold for the same file that is
  // read below.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw ImageError(path + ": not a regular file");
  }
  if (info.st_size > kMaxFileBytes) {
    ::close(fd);
    throw ImageError(path + ": file too large");
  }
  // The size is fixed here: bytes appended later are not read. An empty file skips the loop, and
  // Decode reports it.
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    // A signal may interrupt the read before it delivers anything; that is no failure, so it is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved before close, which may change errno.
      int error = errno;
      ::close(fd);
      throw ImageError(path + ": cannot read: " + (n == 0 ? "file shrank while reading" : std::strerror(error)));
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return Decode(bytes.data(), bytes.size(), path, options);
}

namespace {

// A file decoded whole, handed out a band at a time.
class WholeRows : public RowReader {
 public:
  // Copies the shape into the RowReader fields, which callers read to size their bands.
  explicit WholeRows(RawImage image) : image_(std::move(image)) {
    width = image_.width;
    height = image_.height;
    channels = image_.channels;
    depth = image_.depth;
    pixelBytes = image_.pixelBytes;
    metadata = image_.metadata;
  }
  void read(int32_t count, uint8_t* data, ptrdiff_t stride) override {
    // Checked before copying, so a refused request leaves the position unchanged.
    if (count > height - next_) throw ImageError("rows asked for beyond the picture");
    for (int32_t i = 0; i < count; ++i)
      std::memcpy(data + i * stride, image_.row(next_ + i), size_t(width) * size_t(pixelBytes));
    // Moves on, so that successive calls hand out consecutive rows.
    next_ += count;
  }

 private:
  RawImage image_;
  int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<RowReader> OpenRows(const std::string& path, const ReadOptions& options) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) throw ImageError(path + ": cannot open: " + std::strerror(errno));
  // Closes the file on each way out, including the throws below; a streaming reader takes a share
  // of it further down.
  std::shared_ptr<std::FILE> close(file, std::fclose);
  struct stat info {};
  if (::fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) throw ImageError(path + ": not a regular file");
  if (info.st_size > kMaxFileBytes) throw ImageError(path + ": file too large");
  uint8_t magic[8] = {};
  const size_t got = std::fread(magic, 1, sizeof magic, file);
  // The readers expect the file at its start. This also clears the end-of-file mark that a file
  // shorter than 8 bytes leaves.
  std::rewind(file);
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::unique_ptr<RowReader> rows;
  if (got == 8 && std::memcmp(magic, kPngSignature, 8) == 0)
    rows = OpenPngRows(file, size_t(info.st_size), path);
  else if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
    rows = OpenJpegRows(file, size_t(info.st_size), path, options);
  // Reached by the other formats and by a PNG or JPEG its opener declined. ReadImage opens the
  // path anew, so this handle is simply released.
  if (rows == nullptr) return std::make_unique<WholeRows>(ReadImage(path, options));
  // The reader reads from the file until it is destroyed.
  struct Owning : RowReader {
    // Members are destroyed in reverse order, so `inner` goes first and the file is still open
    // while the reader shuts down. Keep `close` declared before it.
    std::shared_ptr<std::FILE> close;
    std::unique_ptr<RowReader> inner;
    void read(int32_t count, uint8_t* data, ptrdiff_t stride) override { inner->read(count, data, stride); }
  };
  auto owning = std::make_unique<Owning>();
  // Copies only the RowReader part: shape, layout and metadata. It must come before the move
  // below, which leaves `rows` null.
  static_cast<RowReader&>(*owning) = *rows;
  owning->inner = std::move(rows);
  owning->close = close;
  return owning;
}

void CheckWritable(const std::string& path) {
  size_t slash = path.find_last_of('/');
  // "out.png" gives ".", "/out.png" gives "/" and "a/b.png" gives "a".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    throw ImageError(path + ": cannot write: no folder " + folder);
  // The folder's permission matters and not that of an existing file, since writing creates a new
  // file there and renames it.
  if (::access(folder.c_str(), W_OK) != 0) throw ImageError(path + ": cannot write: " + std::strerror(errno));
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw ImageError(path + ": is a folder");
}

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFileAtomically(path, [&bytes](const ByteSink& sink) { sink(bytes.data(), bytes.size()); });
}

void WriteFileAtomically(const std::string& path, const std::function<void(const ByteSink& sink)>& produce) {
  std::string temporary = path + ".vexel-XXXXXX";
  // mkstemp replaces the X characters in place, so it needs a writable, zero-terminated copy. The
  // name stays in the target's folder because a rename cannot cross file systems.
  std::vector<char> name(temporary.begin(), temporary.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) throw ImageError(path + ": cannot create: " + std::strerror(errno));
  int error = 0;
  auto sink = [&](const uint8_t* bytes, size_t size) {
    // One write may take only part of the data, so the loop goes on from what was accepted.
    for (size_t done = 0; done < size;) {
      ssize_t n = ::write(fd, bytes + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        throw ImageError(path + ": cannot write: " + std::strerror(error));
      }
      done += static_cast<size_t>(n);
    }
  };
  try {
    // Exceptions from the sink or from the producer both end in the handler below, which removes
    // the temporary file and passes them on.
    produce(sink);
  } catch (...) {
    ::close(fd);
    ::unlink(name.data());
    throw;
  }
  // Created files get the usual permissions (mkstemp makes them private).
  mode_t mask = ::umask(0);
  ::umask(mask);
  // With a mask of 022 the file gets 0644.
  if (error == 0 && ::fchmod(fd, 0666 & ~mask) != 0) error = errno;
  // Runs even after an earlier error, so the descriptor is released, and can itself report a
  // delayed write failure. The first error is the one kept.
  if (::close(fd) != 0 && error == 0) error = errno;
  // Happens only when all the steps before succeeded; until then an existing file at `path` is
  // untouched.
  if (error == 0 && ::rename(name.data(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(name.data());
    throw ImageError(path + ": cannot write: " + std::strerror(error));
  }
}

void WriteImage(const std::string& path, const RowSource& source, const WriteOptions& options) {
  // Throws for an unknown extension before any file is created or any row is asked for.
  const Format format = FormatForName(path);
  if (format == Format::kPng) {
    WriteFileAtomically(path, [&](const ByteSink& sink) { EncodePng(source, path, options, sink); });
    return;
  }
  // A source with alpha goes on to the whole-image path, where Encode flattens or refuses it.
  if (format == Format::kJpeg && (source.channels == 1 || source.channels == 3)) {
    WriteFileAtomically(path, [&](const ByteSink& sink) { EncodeJpeg(source, path, options, sink); });
    return;
  }
  RawImage image;
  image.allocate(source.width, source.height, source.channels, source.depth);
  image.metadata = source.metadata;
  source.fill(0, source.height, image);
  WriteImage(path, image, options);
}

void WriteImage(const std::string& path, const RawImage& image, const WriteOptions& options) {
  // Encoding finishes before the temporary file is created, so an encoder's error touches nothing
  // on disk.
  WriteFileAtomically(path, Encode(image, FormatForName(path), path, options));
}

}  // namespace vexel::host::image
