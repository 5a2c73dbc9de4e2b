// `vexel sample OUT [--width W] [--height H] [--channels C] [--depth D]`:
// writes a synthetic test picture (gradients, discs, stripes, fine noise),
// the same bytes every time, so demonstrations and tests need no shipped files.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/command.h"
#include "host/image/image.h"

namespace vexel::host::image {

// Each value follows from the pixel's position, except the grain, which also depends on how many
// pixels came before. Changing the loop order or drawing extra noise numbers would change the
// output bytes. At most 4 channels, the size of value.
RawImage SampleImage(int32_t width, int32_t height, int32_t channels, int32_t depth) {
  RawImage image;
  image.allocate(width, height, channels, depth);
  uint32_t noise = 12345;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // Pixel centres as fractions of the picture: at width 640, x = 0 gives 0.5 / 640. The shapes
      // are laid out in these fractions, so discs become ellipses when the picture is not square.
      double u = (x + 0.5) / width, v = (y + 0.5) / height;
      double value[4];
      double disc = std::hypot(u - 0.35, v - 0.45) < 0.22 ? 1.0 : 0.0;
      // A band 0.06 wide around radius 0.18, that is from 0.15 to 0.21.
      double ring = std::fabs(std::hypot(u - 0.7, v - 0.6) - 0.18) < 0.03 ? 1.0 : 0.0;
      // Stripes are width / 32 pixels wide, 20 at width 640, and show only in the bottom 15
      // percent. The max keeps the divisor above zero for pictures narrower than 32 pixels.
      double stripes = (int(x / std::max(1, width / 32)) % 2) * (v > 0.85 ? 1.0 : 0.0);
      // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on every
      // platform.
      noise = noise * 1664525u + 1013904223u;
      // The top byte, 0 to 255, becomes an offset from -0.04 to 0.04.
      double grain = ((noise >> 24) / 255.0 - 0.5) * 0.08;
      value[0] = 0.15 + 0.6 * u + 0.25 * disc + grain;
      value[1] = 0.2 + 0.5 * v + 0.3 * ring - 0.2 * disc + grain;
      value[2] = 0.8 - 0.5 * u * v + 0.2 * stripes + grain;
      value[3] = 0.5 + 0.5 * std::cos(6 * u) * std::sin(4 * v);
      if (channels <= 2) value[1] = value[3], value[0] = 0.3 * value[0] + 0.4 * value[1] + 0.3 * value[2];
      uint8_t* pixel = image.data.data() + size_t(y) * image.rowBytes + size_t(x) * size_t(image.pixelBytes);
      for (int32_t c = 0; c < channels; ++c) {
        // Sums can leave the range: at width 640, x = 20 near v = 0.85, blue reaches about 1.026
        // with full grain. Unclamped, that would round to 262 and wrap to 6 in a byte.
        double s = std::min(1.0, std::max(0.0, value[c]));
        if (depth == 8)
          pixel[channels == 3 ? c + 1 : c] = uint8_t(std::lround(s * 255));
        else {
          uint16_t w = uint16_t(std::lround(s * 65535));
          std::memcpy(pixel + 2 * c, &w, 2);
        }
      }
    }
  return image;
}

namespace {

int runSample(const CommandArguments& arguments) {
  int32_t width = 640, height = 480, channels = 0, depth = 8;
  std::string out;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // Takes the argument after the option and moves i onto it, so the outer loop does not see the
    // value again. An empty value parses as 0, which every caller's lower bound rejects.
    auto number = [&](int32_t low, int32_t high) {
      if (i + 1 >= arguments.size()) throw std::invalid_argument(a + " needs a value");
      char* end = nullptr;
      long v = std::strtol(arguments[++i].c_str(), &end, 10);
      if (*end != '\0' || v < low || v > high)
        throw std::invalid_argument(a + ": '" + arguments[i] + "' is out of range (" + std::to_string(low) + " to " +
                                    std::to_string(high) + ")");
      return int32_t(v);
    };
    if (a == "--help" || a == "-h") {
      std::printf(
          "usage: vexel sample OUT [--width W] [--height H] [--channels 1-4] [--depth 8|16]\n\n"
          "Writes a synthetic test picture, the same bytes every time: smooth gradients, sharp edges\n"
          "and grain; with 2 or 4 channels a soft alpha in smooth waves from clear to opaque.\n"
          "OUT's extension picks the format (.png .jpg .tif .webp .pgm .ppm).\n\n"
          "  --width W       width in pixels (default 640)\n"
          "  --height H      height in pixels (default 480)\n"
          "  --channels N    1 gray, 2 gray+alpha, 3 RGB, 4 RGBA (default 3; 1 for .pgm)\n"
          "  --depth 8|16    bits a sample (default 8)\n");
      return 0;
    }
    try {
      if (a == "--width")
        width = number(1, int32_t(kMaxSide));
      else if (a == "--height")
        height = number(1, int32_t(kMaxSide));
      else if (a == "--channels")
        channels = number(1, 4);
      else if (a == "--depth") {
        // The range test lets 9 to 15 through, hence the second check.
        depth = number(8, 16);
        if (depth != 8 && depth != 16) throw std::invalid_argument("--depth: 8 or 16");
      } else if (a.size() > 1 && a[0] == '-')
        throw std::invalid_argument("unknown option '" + a + "'");
      else if (out.empty())
        out = a;
      else
        throw std::invalid_argument("one output file only");
    } catch (const std::invalid_argument& e) {
      return Fail(std::string("sample: ") + e.what());
    }
  }
  if (out.empty())
    return Fail("sample: usage: vexel sample OUT [--width W] [--height H] [--channels 1-4] [--depth 8|16]");
  try {
    // Gray unless asked otherwise where the name asks for a gray format.
    if (channels == 0) channels = FormatForName(out) == Format::kPgm ? 1 : 3;
    // Comes before SampleImage, which has no size test of its own.
    CheckSize(width, height, out);
    WriteImage(out, SampleImage(width, height, channels, depth));
  } catch (const ImageError& e) {
    Fail(e.what());
    return 1;
  }
  return 0;
}

// A namespace-scope object, so runSample is handed over during static initialisation, before main
// runs.
CommandRegistrar sSample("sample", "", "write a synthetic test picture (vexel sample OUT [--width W] ...)", runSample);

}  // namespace

}  // namespace vexel::host::image
