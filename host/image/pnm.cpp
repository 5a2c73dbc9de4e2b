// Binary PGM (P5) and PPM (P6), 8 and 16 bit. Any maxval from 1 to 65535 is
// read; samples are scaled to the full 8-bit (maxval below 256) or 16-bit range.
#include <cstring>

#include "host/image/image.h"

namespace vexel::host::image {

namespace {

// A reading position inside a header held in memory. It borrows the bytes and the name, so both
// must outlive it; at never moves past end.
struct Cursor {
  const uint8_t* at;
  const uint8_t* end;
  const std::string& name;

  bool space(uint8_t c) const { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

  // Skips whitespace and comments, then reads a decimal number.
  int64_t number(const char* what) {
    // A comment may be followed by more whitespace or another comment, so both are skipped in turn
    // until neither is left.
    for (;;) {
      while (at < end && space(*at)) ++at;
      if (at < end && *at == '#') {
        while (at < end && *at != '\n' && *at != '\r') ++at;
        continue;
      }
      break;
    }
    // Must precede the digit test, which reads *at. A minus sign fails that test, so the result is
    // never negative.
    if (at == end) throw ImageError(name + ": truncated header (no " + what + ")");
    if (*at < '0' || *at > '9') throw ImageError(name + ": corrupt header (bad " + what + ")");
    int64_t value = 0;
    while (at < end && *at >= '0' && *at <= '9') {
      value = value * 10 + (*at - '0');
      // Tested after every digit, so value is at most 2^40 before the next multiplication by ten
      // and cannot overflow, however long the run of digits.
      if (value > (int64_t(1) << 40)) throw ImageError(name + ": corrupt header (" + what + " out of range)");
      ++at;
    }
    return value;
  }
};

}  // namespace

// Checks the header and the amount of data before allocating the image, then converts sample by
// sample. Bytes after the last sample needed are ignored.
RawImage DecodePnm(const uint8_t* bytes, size_t size, const std::string& name) {
  if (size < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6'))
    throw ImageError(name + ": not a binary PGM or PPM file");
  int32_t channels = bytes[1] == '5' ? 1 : 3;
  Cursor cursor{bytes + 2, bytes + size, name};
  // Without this test "P512 ..." would be read as a P5 file of width 12. A file that ends here
  // goes on to number(), which reports it as truncated.
  if (cursor.at < cursor.end && !cursor.space(*cursor.at) && *cursor.at != '#')
    throw ImageError(name + ": corrupt header");
  int64_t width = cursor.number("width");
  int64_t height = cursor.number("height");
  int64_t maxval = cursor.number("maxval");
  if (maxval < 1 || maxval > 65535) throw ImageError(name + ": corrupt header (maxval " + std::to_string(maxval) + ")");
  // Exactly one whitespace byte separates the header from the samples.
  if (cursor.at == cursor.end) throw ImageError(name + ": truncated (no image data)");
  if (!cursor.space(*cursor.at)) throw ImageError(name + ": corrupt header");
  // Skipping more would eat samples whose value happens to equal a space or newline.
  ++cursor.at;
  // Has to run before the product below, since number() lets values up to 2^40 through.
  CheckSize(width, height, name);
  int32_t sampleBytes = maxval < 256 ? 1 : 2;
  size_t needed = size_t(width) * size_t(height) * size_t(channels) * size_t(sampleBytes);
  if (size_t(cursor.end - cursor.at) < needed)
    throw ImageError(name + ": truncated image data (" + std::to_string(cursor.end - cursor.at) + " of " +
                     std::to_string(needed) + " bytes)");

  RawImage image;
  image.allocate(int32_t(width), int32_t(height), channels, sampleBytes == 1 ? 8 : 16);
  const uint8_t* in = cursor.at;
  const uint32_t full = sampleBytes == 1 ? 255 : 65535;
  for (int32_t y = 0; y < image.height; ++y) {
    uint8_t* row = image.data.data() + size_t(y) * image.rowBytes;
    for (int32_t x = 0; x < image.width; ++x) {
      for (int32_t c = 0; c < channels; ++c) {
        // Two-byte samples are stored high byte first: 0x12 0x34 gives 0x1234.
        uint32_t v = sampleBytes == 1 ? in[0] : (uint32_t(in[0]) << 8 | in[1]);
        in += sampleBytes;
        if (v > uint32_t(maxval)) throw ImageError(name + ": corrupt image data (sample above maxval)");
        // Rounds to nearest: with maxval 15, a 7 becomes (7 * 255 + 7) / 15 = 119. As v is at most
        // maxval, even 65534 * 65535 plus the half fits 32 bits.
        if (uint32_t(maxval) != full) v = (v * full + uint32_t(maxval) / 2) / uint32_t(maxval);
        if (sampleBytes == 1) {
          // An 8-bit RGB pixel keeps its colours in bytes 1 to 3, so c moves up by one; gray sits
          // in byte 0.
          row[size_t(x) * size_t(image.pixelBytes) + (channels == 3 ? 1 + c : 0)] = uint8_t(v);
        } else {
          uint16_t s = uint16_t(v);
          std::memcpy(row + size_t(x) * size_t(image.pixelBytes) + 2 * c, &s, 2);
        }
      }
    }
  }
  return image;
}

std::vector<uint8_t> EncodePnm(const RawImage& image, const std::string& name, bool colour) {
  if (image.channels != 1 && image.channels != 3)
    throw ImageError(name + ": PGM/PPM cannot hold an alpha channel (write a .png)");
  // Gray written as colour repeats each sample three times.
  const int32_t channels = colour ? 3 : image.channels;
  const bool repeat = channels != image.channels;
  // The maxval written is the full range of the depth, so samples need no scaling here or when
  // DecodePnm reads them back.
  std::string header = std::string(channels == 1 ? "P5" : "P6") + "\n" + std::to_string(image.width) + " " +
                       std::to_string(image.height) + "\n" + (image.depth == 16 ? "65535" : "255") + "\n";
  int32_t sampleBytes = image.depth == 16 ? 2 : 1;
  std::vector<uint8_t> out(header.begin(), header.end());
  size_t start = out.size();
  // Sized in full beforehand, because the loop writes through a bare pointer.
  out.resize(start + size_t(image.width) * size_t(image.height) * size_t(channels) * size_t(sampleBytes));
  uint8_t* at = out.data() + start;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      for (int32_t c = 0; c < channels; ++c) {
        uint16_t v = image.sample16(x, y, repeat ? 0 : c);
        if (sampleBytes == 2) *at++ = uint8_t(v >> 8);
        *at++ = uint8_t(v);
      }
  return out;
}

}  // namespace vexel::host::image
