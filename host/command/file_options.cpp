#include "host/command/file_options.h"

#include <cstdlib>
#include <stdexcept>

namespace vexel::host {

namespace {

int wholeNumber(const std::string& option, const std::string& text, int low, int high) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < low || v > high)
    throw std::invalid_argument("--" + option + ": '" + text + "' is not a whole number from " + std::to_string(low) +
                                " to " + std::to_string(high));
  return int(v);
}

}  // namespace

bool TakeFileOption(const std::string& name, const std::function<std::string()>& value, FileOptions& options) {
  if (name == "quality")
    options.write.quality = wholeNumber(name, value(), 1, 100);
  else if (name == "compression")
    options.write.compression = wholeNumber(name, value(), 0, 9);
  else if (name == "tiff-compression") {
    std::string v = value();
    if (v == "none")
      options.write.tiffCompression = image::TiffCompression::kNone;
    else if (v == "lzw")
      options.write.tiffCompression = image::TiffCompression::kLzw;
    else if (v == "deflate")
      options.write.tiffCompression = image::TiffCompression::kDeflate;
    else
      throw std::invalid_argument("--tiff-compression: '" + v + "' is not one of none|lzw|deflate");
  } else if (name == "lossless")
    options.write.lossless = true;
  else if (name == "strip")
    options.write.strip = true;
  else if (name == "flatten")
    options.write.flatten = true;
  else if (name == "no-orient")
    options.read.orient = false;
  else
    return false;
  return true;
}

const char* const kFileOptionsHelp =
    "  --quality N                  JPEG and WebP quality, 1 to 100 (default 90)\n"
    "  --lossless                   lossless WebP\n"
    "  --compression N              PNG: 0 stores, 1 codes runs only (fastest, and on photographs as small\n"
    "                               as 6), 2 to 9 zlib's levels, 9 the smallest (default 1)\n"
    "  --tiff-compression none|lzw|deflate   TIFF compression (default lzw)\n"
    "  --strip                      leave the ICC profile and the resolution out of OUT\n"
    "  --flatten                    composite alpha over white for formats without alpha (JPEG, PGM/PPM)\n"
    "  --no-orient                  keep a JPEG or TIFF as stored, ignoring its EXIF orientation or tag\n";

}  // namespace vexel::host
