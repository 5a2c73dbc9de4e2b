// Image files for the `vexel` command: PNG (8 and 16 bit; gray, gray+alpha,
// RGB, RGBA) and binary PGM/PPM (P5/P6, 8 and 16 bit).
//
// Files are decoded into one interleaved buffer (`RawImage`); splitting it
// into the host's planes goes through the memory suite (host/ops). 16-bit
// samples are native-endian in the file's range 0..65535 here; the host's
// planes hold 0..32768 (see ToHostRange).
#pragma once

#include <cstddef>
#include <cstdint>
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

enum class Format { kPng, kPnm };

struct RawImage {
  int32_t width = 0, height = 0;
  int32_t channels = 0;  // 1 gray, 2 gray+alpha, 3 RGB, 4 RGBA
  int32_t depth = 8;     // bits per sample: 8 or 16
  // Bytes per pixel in `data`. 8-bit RGB keeps a zero filler byte before R
  // (4 bytes a pixel), the layout of the memory suite's 3-plane interleave.
  int32_t pixelBytes = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> data;

  // Sets the layout for the given shape and allocates zeroed rows.
  void allocate(int32_t width, int32_t height, int32_t channels, int32_t depth);
  uint16_t sample16(int32_t x, int32_t y, int32_t c) const;
};

// Refuses sizes above the limits; `name` is used in the message.
void CheckSize(int64_t width, int64_t height, const std::string& name);

// Decoding and encoding in memory; `name` is the file name used in messages.
RawImage Decode(const uint8_t* bytes, size_t size, const std::string& name);
RawImage DecodePng(const uint8_t* bytes, size_t size, const std::string& name);
RawImage DecodePnm(const uint8_t* bytes, size_t size, const std::string& name);
std::vector<uint8_t> EncodePng(const RawImage& image, const std::string& name);
std::vector<uint8_t> EncodePnm(const RawImage& image, const std::string& name);

// The format a file name asks for (.png, .pgm, .ppm, .pnm); throws for others.
Format FormatForName(const std::string& path);

// A synthetic test picture, the same bytes every time.
RawImage SampleImage(int32_t width, int32_t height, int32_t channels, int32_t depth);

RawImage ReadImage(const std::string& path);
// Throws unless a file can be created at `path` (its folder exists and is writable).
void CheckWritable(const std::string& path);
// Writes to a temporary file beside `path` and renames it into place, so a
// failure never leaves a partial file under `path`.
void WriteImage(const std::string& path, const RawImage& image);
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// 16-bit range mapping. File values 0..65535 map to the host's 0..32768 by
// rounding to nearest (h = (v * 32768 + 32767) / 65535); host values map back
// by v = (h * 65535 + 16384) / 32768. Host -> file -> host is the identity;
// file -> host -> file moves a value by at most 1.
inline uint16_t ToHostRange(uint16_t v) { return static_cast<uint16_t>((uint32_t(v) * 32768u + 32767u) / 65535u); }
inline uint16_t FromHostRange(uint16_t h) {
  uint32_t clamped = h > 32768 ? 32768u : h;
  return static_cast<uint16_t>((clamped * 65535u + 16384u) / 32768u);
}

}  // namespace vexel::host::image
