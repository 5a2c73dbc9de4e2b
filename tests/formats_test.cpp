// The file formats beyond PNG's and PNM's own cases: round trips through
// every format and depth, metadata carried and stripped, what each output
// format accepts, EXIF orientation, the PNG writer's strips and threads, and
// headers that claim far more pixels than their files hold, decoded under a
// limit on the address space.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>

#include "host/image/image.h"

namespace vexel::host::image {
namespace {

// Builds a repeatable test image: std::mt19937 gives the same sequence for a seed on every
// platform, so two calls with equal arguments produce equal samples. Random content makes a
// swapped channel, a shifted row or a lost low byte show up in a comparison, which a smooth
// picture could hide.
RawImage noise(int32_t width, int32_t height, int32_t channels, int32_t depth, uint32_t seed) {
  RawImage image;
  image.allocate(width, height, channels, depth);
  std::mt19937 random(seed);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t c = 0; c < channels; ++c) {
        uint8_t* pixel = image.row(y) + size_t(x) * size_t(image.pixelBytes);
        // An 8-bit three-channel pixel holds its samples in bytes 1 to 3, so they are written one
        // byte further on; byte 0 is not set here. Other channel counts start at byte 0.
        if (depth == 8)
          pixel[channels == 3 ? c + 1 : c] = uint8_t(random());
        else {
          // 16-bit samples are stored in the machine's own byte order. The copy goes through
          // memcpy because the row is addressed as bytes.
          uint16_t v = uint16_t(random());
          std::memcpy(pixel + 2 * c, &v, 2);
        }
      }
  return image;
}

// Channel `c` of b against channel `from(c)` of a, for every pixel.
void expectSamples(const RawImage& a, const RawImage& b, const std::string& what) {
  // A failed ASSERT returns from this helper only; the calling test goes on. Size and depth come
  // first because the loops below index both images by a's dimensions.
  ASSERT_EQ(a.width, b.width) << what;
  ASSERT_EQ(a.height, b.height) << what;
  ASSERT_EQ(a.depth, b.depth) << what;
  // Counts the channels of a without alpha: 1 for gray or gray+alpha, 3 for RGB or RGBA.
  const int32_t colours = a.channels == 2 || a.channels == 4 ? a.channels - 1 : a.channels;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      for (int32_t c = 0; c < b.channels; ++c) {
        // Gray read back as colour repeats; alpha stays last.
        int32_t from = b.channels > a.channels ? (c == b.channels - 1 && colours < a.channels ? colours : 0) : c;
        // Gray+alpha read back as RGBA has colours = 1, so b's channels 0, 1, 2 are compared with
        // a's channel 0 and b's channel 3 with a's channel 1. Gray read back as RGB has no alpha
        // to single out, so all three compare with channel 0. With equal counts the index is used
        // unchanged.
        ASSERT_EQ(a.sample16(x, y, from), b.sample16(x, y, c)) << what << " at " << x << "," << y << "," << c;
      }
}

// Peak signal-to-noise ratio in decibels over all samples, where higher means closer. For 8 bits,
// a mean squared error of about 65, or some 8 levels a sample, gives 30 dB. Both images must have
// the same size and depth, and b at least a's channels. Identical images divide by zero and give
// infinity, which still passes a "greater than" check.
double psnr(const RawImage& a, const RawImage& b) {
  double sum = 0;
  int64_t n = 0;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      for (int32_t c = 0; c < a.channels; ++c, ++n) {
        double d = double(a.sample16(x, y, c)) - b.sample16(x, y, c);
        sum += d * d;
      }
  double peak = a.depth == 16 ? 65535 : 255;
  return 10 * std::log10(peak * peak / (sum / double(n)));
}

// Finds out whether a format was compiled in by encoding a single pixel. Only an error saying
// "built without" counts as absent; any other ImageError returns true, so a broken encoder fails
// in the tests that use it instead of being skipped.
bool have(Format format) {
  RawImage tiny = noise(1, 1, 3, 8, 1);
  try {
    Encode(tiny, format, "probe");
    return true;
  } catch (const ImageError& e) {
    return std::string(e.what()).find("built without") == std::string::npos;
  }
}

TEST(Formats, LosslessFormatsGiveEverySampleBack) {
  struct Case {
    Format format;
    TiffCompression tiff;
    bool lossless;
    std::vector<int32_t> depths;
  } cases[] = {
      {Format::kPng, TiffCompression::kNone, false, {8, 16}},
      {Format::kTiff, TiffCompression::kNone, false, {8, 16}},
      {Format::kTiff, TiffCompression::kLzw, false, {8, 16}},
      {Format::kTiff, TiffCompression::kDeflate, false, {8, 16}},
      {Format::kWebp, TiffCompression::kNone, true, {8}},
  };
  for (const Case& k : cases) {
    if (!have(k.format)) continue;
    for (int32_t depth : k.depths)
      for (int32_t channels = 1; channels <= 4; ++channels) {
        // The seed differs for each pairing of depth and channels (15 for 8-bit gray, 23 for
        // 16-bit gray), while every format gets the same picture for a given pairing.
        RawImage image = noise(41, 17, channels, depth, uint32_t(channels * 7 + depth));
        WriteOptions options;
        options.tiffCompression = k.tiff;
        options.lossless = k.lossless;
        std::vector<uint8_t> bytes = Encode(image, k.format, "x", options);
        RawImage back = Decode(bytes.data(), bytes.size(), "x");
        // WebP holds colour: gray comes back as RGB, gray+alpha as RGBA.
        if (k.format == Format::kWebp) {
          // One channel becomes 3 and two become 4; expectSamples then maps the repeated gray and
          // the alpha back to the source channels.
          ASSERT_EQ(back.channels, channels <= 2 ? channels + 2 : channels);
        }
        expectSamples(image, back,
                      "format " + std::to_string(int(k.format)) + " tiff " + std::to_string(int(k.tiff)) + " depth " +
                          std::to_string(depth) + " channels " + std::to_string(channels));
      }
  }
}

TEST(Formats, LossyFormatsStayCloseAndQualityTradesSize) {
  for (Format format : {Format::kJpeg, Format::kWebp}) {
    if (!have(format)) continue;
    for (int32_t channels : {1, 3}) {
      RawImage image = SampleImage(160, 120, channels, 8);
      WriteOptions high, low;
      // Only the low setting is fixed. The size comparison below relies on the default quality,
      // used for `high`, being above 30.
      low.quality = 30;
      std::vector<uint8_t> good = Encode(image, format, "x", high), small = Encode(image, format, "x", low);
      RawImage back = Decode(good.data(), good.size(), "x");
      EXPECT_LT(small.size(), good.size());
      if (format == Format::kJpeg) {
        ASSERT_EQ(back.channels, channels);
        EXPECT_GT(psnr(image, back), 32.0) << "channels " << channels;
      } else {
        ASSERT_EQ(back.channels, 3);
        // Gray WebP comes back with three channels, so only its channel count is checked; the
        // distance is measured for colour alone.
        if (channels == 3) {
          EXPECT_GT(psnr(image, back), 30.0);
        }
      }
    }
    // 16-bit images are rounded to 8 bits for the lossy formats.
    RawImage deep = SampleImage(64, 48, 3, 16);
    std::vector<uint8_t> bytes = Encode(deep, format, "x");
    RawImage back = Decode(bytes.data(), bytes.size(), "x");
    EXPECT_EQ(back.depth, 8);
  }
}

// A made-up but well-formed ICC profile: a header and one tag of noise.
// (libpng drops profiles that compress to a few dozen bytes as too short.)
std::vector<uint8_t> iccProfile(const char* space) {
  // The offsets below depend on this size: the header's length field and the tag's length both
  // describe 1024 bytes, so changing it means changing them too.
  std::vector<uint8_t> p(1024, 0);
  // ICC numbers are big-endian, so a 4 in the third of the four size bytes means 4 * 256.
  p[2] = 4;  // 1024 bytes
  std::memcpy(&p[8], "\x02\x10\x00\x00", 4);
  std::memcpy(&p[12], "mntr", 4);
  // `space` must supply four characters, which is why RGB is passed with a trailing blank.
  std::memcpy(&p[16], space, 4);
  std::memcpy(&p[20], "XYZ ", 4);
  std::memcpy(&p[36], "acspAPPL", 8);
  std::memcpy(&p[68], "\x00\x00\xF6\xD6\x00\x01\x00\x00\x00\x00\xD3\x2D", 12);  // D50
  // The tag table follows the 128-byte header: a count of 1, then the tag's name, offset 0x90 =
  // 144 and length 0x370 = 880. As 144 + 880 = 1024, the tag runs exactly to the end of the
  // profile. The last four characters land at offset 144 and are the tag's own type.
  std::memcpy(&p[128], "\x00\x00\x00\x01wtpt\x00\x00\x00\x90\x00\x00\x03\x70XYZ ", 20);
  std::mt19937 random(7);
  // Noise starts at 152, after the tag's type and its four reserved bytes, which stay zero.
  for (size_t i = 152; i < p.size(); ++i) p[i] = uint8_t(random());
  return p;
}

TEST(Formats, ProfileAndResolutionTravelUnlessStripped) {
  struct Case {
    Format format;
    bool resolution;
  } cases[] = {{Format::kPng, true}, {Format::kJpeg, true}, {Format::kTiff, true}, {Format::kWebp, false}};
  for (const Case& k : cases) {
    if (!have(k.format)) continue;
    for (int32_t channels : {1, 3}) {
      if (channels == 1 && k.format == Format::kWebp) continue;  // written as colour
      RawImage image = SampleImage(40, 30, channels, 8);
      // The profile's colour space has to agree with the image's channels, as libpng checks one
      // against the other.
      image.metadata.iccProfile = iccProfile(channels == 1 ? "GRAY" : "RGB ");
      // The two resolutions differ so that exchanging the axes would be noticed.
      image.metadata.xDpi = 300;
      image.metadata.yDpi = 150;
      std::vector<uint8_t> bytes = Encode(image, k.format, "x");
      RawImage back = Decode(bytes.data(), bytes.size(), "x");
      const std::string what = "format " + std::to_string(int(k.format)) + " channels " + std::to_string(channels);
      EXPECT_EQ(back.metadata.iccProfile, image.metadata.iccProfile) << what;
      if (k.resolution) {
        // PNG keeps whole pixels a metre.
        EXPECT_NEAR(back.metadata.xDpi, 300, 0.02) << what;
        // 150 dpi is about 5905.5 pixels a metre; stored as 5906 it reads back as 150.012, inside
        // the tolerance but not equal.
        EXPECT_NEAR(back.metadata.yDpi, 150, 0.02) << what;
      }
      WriteOptions strip;
      strip.strip = true;
      bytes = Encode(image, k.format, "x", strip);
      back = Decode(bytes.data(), bytes.size(), "x");
      EXPECT_TRUE(back.metadata.iccProfile.empty()) << what;
      // A resolution of 0 stands for none recorded.
      EXPECT_EQ(back.metadata.xDpi, 0) << what;
    }
  }
}

TEST(Formats, OutputFormatMustHoldTheImage) {
  struct Case {
    const char* name;
    int32_t channels, depth;
    bool flatten, lossless;
    const char* error;  // null: written, and read back with `readChannels`
    int32_t readChannels;
  } cases[] = {
      {"x.pgm", 3, 8, false, false, "gray only", 0},
      {"x.pgm", 2, 8, false, false, "alpha", 0},
      {"x.pgm", 2, 8, true, false, nullptr, 1},
      {"x.ppm", 1, 8, false, false, nullptr, 3},
      {"x.ppm", 4, 16, false, false, "alpha", 0},
      {"x.pnm", 1, 16, false, false, nullptr, 1},
      {"x.jpg", 4, 8, false, false, "--flatten", 0},
      {"x.JPEG", 2, 8, true, false, nullptr, 1},
      {"x.webp", 3, 16, false, true, "16-bit", 0},
      {"x.tif", 2, 16, false, false, nullptr, 2},
      {"x.gif", 3, 8, false, false, "unsupported output format", 0},
      {"dir.d/x", 3, 8, false, false, "no extension to choose the output format", 0},
  };
  for (const Case& k : cases) {
    Format format;
    RawImage image = SampleImage(20, 10, k.channels, k.depth);
    WriteOptions options;
    options.flatten = k.flatten;
    options.lossless = k.lossless;
    try {
      // Choosing the format sits inside the try block because a bad name is itself one of the
      // expected errors. It comes before the `have` check, so those cases are tested whichever
      // codecs are built in.
      format = FormatForName(k.name);
      if (!have(format)) continue;
      std::vector<uint8_t> bytes = Encode(image, format, k.name, options);
      EXPECT_EQ(k.error, nullptr) << k.name << " was written";
      EXPECT_EQ(Decode(bytes.data(), bytes.size(), k.name).channels, k.readChannels) << k.name;
    } catch (const ImageError& e) {
      // This must be an ASSERT: when an error arrives that the table did not expect, k.error is
      // null and the search on the next line would read through it.
      ASSERT_NE(k.error, nullptr) << k.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(k.error), std::string::npos) << e.what();
      // The message has to name the file as well as the reason.
      EXPECT_NE(std::string(e.what()).find(k.name), std::string::npos) << e.what();
    }
  }
  // Flattening composites over white.
  RawImage pixel;
  pixel.allocate(2, 1, 2, 8);
  const uint8_t samples[4] = {100, 0, 100, 128};  // transparent, then half-covered
  // One copy fills both pixels, which relies on 8-bit gray+alpha being packed two bytes to a
  // pixel.
  std::memcpy(pixel.data.data(), samples, 4);
  RawImage flat = Flatten(pixel);
  ASSERT_EQ(flat.channels, 1);
  EXPECT_EQ(flat.sample16(0, 0, 0), 255);
  // Gray 100 at alpha 128 over white is (12800 + 32385) / 255 = 177.2. Adding 127 before the
  // integer division rounds to nearest, giving 177.
  EXPECT_EQ(flat.sample16(1, 0, 0), (100 * 128 + 255 * 127 + 127) / 255);
}

// A dark left half and a bright right half.
RawImage halves() {
  RawImage image;
  image.allocate(32, 16, 1, 8);
  // Only the right 16 bytes of each row are set, one byte to a pixel. The dark half is whatever
  // allocate leaves there, so it depends on new images starting at zero.
  for (int32_t y = 0; y < 16; ++y) std::memset(image.row(y) + 16, 255, 16);
  return image;
}

// The halves as a TIFF whose orientation tag says `orientation`.
std::vector<uint8_t> orientedTiff(int orientation) {
  std::vector<uint8_t> tiff = EncodeTiff(halves(), "x");
  // A TIFF starts with "II" for little-endian or "MM" for big-endian, and every later number
  // follows that order.
  const bool little = tiff[0] == 'I';
  auto u16 = [&](size_t at) { return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]; };
  // Bytes 4 to 7 hold the offset of the first directory, read here as two 16-bit halves in the
  // file's order.
  const size_t ifd = little ? size_t(u16(4)) | size_t(u16(6)) << 16 : size_t(u16(4)) << 16 | size_t(u16(6));
  for (int i = 0, n = u16(ifd); i < n; ++i) {
    // A directory is a 2-byte entry count followed by 12-byte entries: tag, type, count, then the
    // value at byte 8.
    size_t entry = ifd + 2 + 12 * size_t(i);
    // Tag 274 is the orientation, a 16-bit value whose low byte is at 8 in a little-endian file
    // and at 9 in a big-endian one. The tag is changed in place, never added, so the encoder has
    // to have written it.
    if (u16(entry) == 274) tiff[entry + (little ? 8 : 9)] = uint8_t(orientation);
  }
  return tiff;
}

// The halves as a JPEG with an EXIF orientation.
std::vector<uint8_t> orientedJpeg(int orientation) {
  std::vector<uint8_t> bytes = EncodeJpeg(halves(), "x");
  // An APP1 segment holding a tiny big-endian TIFF with one entry, tag 0x0112, the orientation.
  // The length 34 counts its own two bytes but not the FF E1 marker, so it must be the array's 36
  // bytes less 2.
  const uint8_t exif[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i',  'f', 0, 0, 'M', 'M', 0, 42, 0,
                          0,    0,    8, 0,  1,   1,   0x12, 0,   3, 0, 0,   0,   1, 0,  uint8_t(orientation),
                          0,    0,    0, 0,  0,   0};
  // Goes in straight after the two-byte start-of-image marker, ahead of every other segment.
  bytes.insert(bytes.begin() + 2, exif, exif + sizeof exif);
  return bytes;
}

TEST(Formats, OrientationIsAppliedUnlessAskedNot) {
  struct Case {
    int orientation;
    int32_t width;
    int32_t darkX, darkY;  // a pixel that must be dark after turning
  } cases[] = {{1, 32, 2, 8}, {3, 32, 29, 8}, {6, 16, 8, 2}, {8, 16, 8, 29}, {2, 32, 29, 8}, {5, 16, 8, 2}};
  for (const Case& k : cases)
    for (Format format : {Format::kJpeg, Format::kTiff}) {
      if (!have(format)) continue;
      std::vector<uint8_t> bytes = format == Format::kJpeg ? orientedJpeg(k.orientation) : orientedTiff(k.orientation);
      RawImage upright = Decode(bytes.data(), bytes.size(), "x");
      const std::string what = (format == Format::kJpeg ? "JPEG " : "TIFF ") + std::to_string(k.orientation);
      EXPECT_EQ(upright.width, k.width) << what;
      // The margins of 40 here and 215 below allow for JPEG loss, and the sampled points lie away
      // from the edge between the halves.
      EXPECT_LT(upright.sample16(k.darkX, k.darkY, 0), 40) << what;
      // The point mirrored through the centre must be bright, so an image that is dark all over
      // cannot pass.
      EXPECT_GT(upright.sample16(upright.width - 1 - k.darkX, upright.height - 1 - k.darkY, 0), 215) << what;
      ReadOptions asStored;
      asStored.orient = false;
      // With orientation ignored, the stored width of 32 must come back for every case.
      EXPECT_EQ(Decode(bytes.data(), bytes.size(), "x", asStored).width, 32);
    }
}

// The IDAT chunks of a PNG joined: one zlib stream.
std::vector<uint8_t> idat(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> out;
  // Starts after the 8-byte signature. Each chunk has 12 bytes besides its data: length, type and
  // CRC. The length is not compared with the end of the buffer, so this is meant for complete
  // files from the encoder.
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t n = uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::memcmp(&png[at + 4], "IDAT", 4) == 0) out.insert(out.end(), &png[at + 8], &png[at + 8] + n);
    at += n + 12;
  }
  return out;
}

TEST(PngWriter, StripsJoinIntoOneStreamWhateverTheThreads) {
  // Tall enough for several strips, in every layout, with every filter and some levels.
  for (int32_t depth : {8, 16})
    for (int32_t channels : {1, 3, 4}) {
      // Noise for RGBA and a sample picture for the other layouts put both hard and easily
      // compressed rows through the writer.
      RawImage image = channels == 4 ? noise(301, 700, 4, depth, 9) : SampleImage(301, 700, channels, depth);
      for (PngFilter filter : {PngFilter::kNone, PngFilter::kSub, PngFilter::kUp, PngFilter::kAverage,
                               PngFilter::kPaeth, PngFilter::kAdaptive})
        for (int level : {0, 1, 6, 9}) {
          // Levels other than 6 are tried with the adaptive filter only, which keeps it to nine
          // combinations per layout instead of 24.
          if (filter != PngFilter::kAdaptive && level != 6) continue;
          WriteOptions options;
          options.pngFilter = filter;
          options.compression = level;
          std::vector<uint8_t> one = EncodePng(image, "x", options);
          const std::string what = "depth " + std::to_string(depth) + " channels " + std::to_string(channels) +
                                   " filter " + std::to_string(int(filter)) + " level " + std::to_string(level);
          for (int threads : {2, 5}) {
            options.threads = threads;
            // The bytes must match exactly, so neither the strip boundaries nor the compressor's
            // state may depend on the thread count.
            ASSERT_EQ(EncodePng(image, "x", options), one) << what << " threads " << threads;
          }
          // zlib itself checks the joined stream and its combined Adler-32.
          std::vector<uint8_t> stream = idat(one);
          // Each row is one filter byte plus its packed samples. For 16-bit RGB that is 1 + 301 *
          // 3 * 2 = 1807 bytes, times 700 rows.
          const size_t filtered = size_t(image.height) * (1 + size_t(image.width) * channels * depth / 8);
          // With one spare byte, a stream that is a single byte too long shows up as a wrong count
          // below rather than as a failed uncompress.
          std::vector<uint8_t> inflated(filtered + 1);
          uLongf inflatedBytes = uLongf(inflated.size());
          ASSERT_EQ(uncompress(inflated.data(), &inflatedBytes, stream.data(), uLong(stream.size())), Z_OK) << what;
          EXPECT_EQ(inflatedBytes, filtered) << what;
          expectSamples(image, DecodePng(one.data(), one.size(), "x"), what);
        }
    }
  // From a row source in bands: the same bytes, without the whole image at once.
  for (int32_t depth : {8, 16}) {
    RawImage image = SampleImage(257, 6000, 3, depth);
    // The resolution is set before the metadata is copied to the source, so both encodings have
    // the same metadata to write.
    image.metadata.xDpi = image.metadata.yDpi = 72;
    RowSource source;
    source.width = image.width, source.height = image.height, source.channels = 3, source.depth = depth;
    source.metadata = image.metadata;
    int32_t next = 0, largest = 0;
    source.fill = [&](int32_t first, int32_t end, RawImage& band) {
      // `next` is the end of the previous request. A band may start earlier and repeat rows, but
      // not later: after rows 0 to 99, a start of 90 or 100 is accepted and 101 is a gap.
      EXPECT_LE(first, next) << "rows skipped";
      next = end;
      largest = std::max(largest, end - first);
      ASSERT_GE(band.height, end - first);
      // Band rows count from the start of the request, so image row `first` goes to band row 0.
      for (int32_t y = first; y < end; ++y) std::memcpy(band.row(y - first), image.row(y), image.rowBytes);
    };
    for (int threads : {1, 3}) {
      WriteOptions options;
      options.threads = threads;
      // Both counters are shared with the callback and must be cleared for each run, or the second
      // run would start with `next` already at the last row.
      next = largest = 0;
      EXPECT_EQ(EncodePng(source, "x", options), EncodePng(image, "x", options)) << depth << " " << threads;
      // Shows that the source was read to its last row.
      EXPECT_EQ(next, image.height);
      EXPECT_LT(largest, image.height / 2) << "the source was asked for most of the image at once";
    }
  }
  // The level reaches zlib: level 0 stores.
  RawImage photo = SampleImage(400, 300, 3, 8);
  WriteOptions stored;
  stored.compression = 0;
  // Stored data cannot be smaller than the 360000 bytes of samples, since filter bytes and chunk
  // headers come on top.
  EXPECT_GT(EncodePng(photo, "x", stored).size(), 400u * 300 * 3);
  EXPECT_LT(EncodePng(photo, "x").size(), 400u * 300 * 2);
}

// Decodes in a child process whose address space is capped `headroom` above
// what it uses now; the child's status says what happened.
enum Outcome { kRefusedByHeader = 0, kDecoded = 1, kOutOfMemory = 2, kOtherError = 3, kCrashed = 4 };
// The work is done in a forked child because the lowered limit would otherwise stay in force for
// the remaining tests, and running out of memory could end the whole test program. The exit status
// carries the Outcome and the pipe carries the error text, which ends up in `message`, empty when
// there was none.
Outcome decodeCapped(const std::vector<uint8_t>& bytes, size_t headroom, std::string* message) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return kCrashed;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    long pages = 0;
    // The first number in statm is the process's total virtual size in pages, the quantity
    // RLIMIT_AS limits. If it cannot be read, pages stays 0 and the cap is the headroom alone.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
      std::fclose(f);
    }
    rlimit limit{};
    // With 50000 pages of 4096 bytes and 64 MB of headroom, the cap is 204800000 + 67108864 =
    // 271908864 bytes.
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + headroom;
    ::setrlimit(RLIMIT_AS, &limit);
    int status = kDecoded;
    std::string text;
    try {
      Decode(bytes.data(), bytes.size(), "bomb");
    } catch (const ImageError& e) {
      text = e.what();
      // "declares" is looked for first, so a refusal whose text also mentions memory still counts
      // as a refusal by header.
      status = text.find("declares") != std::string::npos ? kRefusedByHeader
               : text.find("memory") != std::string::npos ? kOutOfMemory
                                                          : kOtherError;
    } catch (const std::bad_alloc&) {
      status = kOutOfMemory;
    }
    // The text is sent before _exit, which ends the child without flushing stdio buffers inherited
    // from the parent; a normal exit could print the test output twice.
    if (!text.empty() && ::write(pipeEnds[1], text.data(), text.size()) < 0) status = kCrashed;
    ::_exit(status);
  }
  ::close(pipeEnds[1]);
  char text[512];
  // The parent has closed its own writing end, so a child that sends nothing gives end of file
  // here instead of a wait without end. One read is made, so text beyond 512 bytes is cut off.
  ssize_t n = ::read(pipeEnds[0], text, sizeof text);
  ::close(pipeEnds[0]);
  *message = n > 0 ? std::string(text, size_t(n)) : "";
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal has no exit code and is reported as crashed.
  return WIFEXITED(status) ? Outcome(WEXITSTATUS(status)) : kCrashed;
}

// Overwrites four bytes with v, most significant first, the order PNG uses: 10000 becomes 00 00 27
// 10. The vector must already reach at + 4.
void patch32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(DecodingBombs, TinyFilesClaimingHugeImagesAreRefusedBeforeAllocation) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve address space of their own";
  std::vector<std::pair<std::string, std::vector<uint8_t>>> bombs;
  // PNG: 10000 x 10000 16-bit RGBA (800 MB) from a few bytes of data, checksums valid.
  {
    RawImage small = noise(4, 4, 4, 16, 1);
    std::vector<uint8_t> png = EncodePng(small, "x");
    // Width and height are at 16 and 20, after the 8-byte signature and the header chunk's length
    // and type.
    patch32(png, 16, 10000);
    patch32(png, 20, 10000);
    // The CRC covers the 4-byte type and 13 data bytes from offset 12, and is stored at 29. It
    // must be computed after both patches, or the file would be rejected for its checksum and not
    // its size.
    patch32(png, 29, uint32_t(crc32(0, &png[12], 17)));
    bombs.emplace_back("png", png);
  }
  if (have(Format::kJpeg)) {
    // JPEG: a 16 x 16 picture whose frame header claims 10000 x 10000.
    std::vector<uint8_t> jpeg = EncodeJpeg(SampleImage(16, 16, 3, 8), "x");
    for (size_t at = 2; at + 9 < jpeg.size(); ++at)
      if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
        // After the FF C0 marker come two length bytes and the precision, then height and width,
        // big-endian; 0x2710 is 10000. The loop's bound keeps at + 8 inside the file.
        jpeg[at + 5] = 0x27, jpeg[at + 6] = 0x10, jpeg[at + 7] = 0x27, jpeg[at + 8] = 0x10;
        break;
      }
    bombs.emplace_back("jpeg", jpeg);
  }
  if (have(Format::kTiff)) {
    // TIFF: one LZW strip of a small image, its directory claiming 10000 x 10000.
    WriteOptions lzw;
    std::vector<uint8_t> tiff = EncodeTiff(noise(8, 8, 4, 16, 2), "x", lzw);
    const bool little = tiff[0] == 'I';
    auto u16 = [&](size_t at) { return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1]; };
    auto u32 = [&](size_t at) { return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2); };
    size_t ifd = size_t(u32(4));
    for (int i = 0, n = u16(ifd); i < n; ++i) {
      size_t entry = ifd + 2 + 12 * size_t(i);
      int tag = u16(entry), type = u16(entry + 2);
      // Rows per strip is raised along with the length so that the single strip still covers the
      // whole claimed image.
      if (tag == 256 || tag == 257 || tag == 278) {  // width, length, rows per strip
        size_t at = entry + 8;
        uint32_t v = 10000;
        // Type 3 is a 16-bit value, which fills only the first two bytes of the value field;
        // otherwise all four are written. 10000 fits either.
        if (type == 3)
          tiff[at] = uint8_t(little ? v : v >> 8), tiff[at + 1] = uint8_t(little ? v >> 8 : v);
        else
          for (int b = 0; b < 4; ++b) tiff[at + size_t(b)] = uint8_t(little ? v >> (8 * b) : v >> (24 - 8 * b));
      }
    }
    bombs.emplace_back("tiff", tiff);
  }
  if (have(Format::kWebp)) {
    // WebP: a lossless header claiming 10000 x 10000 RGBA, then a few bytes.
    std::vector<uint8_t> webp = {'R', 'I', 'F', 'F', 30,  0,  0, 0, 'W', 'E', 'B',
                                 'P', 'V', 'P', '8', 'L', 17, 0, 0, 0,   0x2f};
    // The header packs width - 1 and height - 1 into 14 bits each, then one bit for alpha, lowest
    // bits first.
    const uint32_t bits = 9999u | 9999u << 14 | 1u << 28;
    for (int i = 0; i < 4; ++i) webp.push_back(uint8_t(bits >> (8 * i)));
    // The padding makes the declared sizes true: 21 + 4 + 13 = 38 bytes, which is the RIFF size 30
    // plus 8. The chunk's 17 bytes start at offset 20, and one more pads it to an even length.
    webp.resize(webp.size() + 13, 0x55);
    bombs.emplace_back("webp", webp);
  }
  for (const auto& [what, bytes] : bombs) {
    // Confirms that the files really are tiny, so that the size claimed in the header is the only
    // large thing about them.
    ASSERT_LT(bytes.size(), 2000u) << what;
    std::string message;
    // 64 MB above what the test already holds: a tenth of what the header asks for.
    EXPECT_EQ(decodeCapped(bytes, 64u << 20, &message), kRefusedByHeader) << what << ": " << message;
  }
  // The same cap leaves room for an honest picture.
  std::vector<uint8_t> honest = EncodePng(SampleImage(1000, 1000, 4, 16), "x");
  std::string message;
  EXPECT_EQ(decodeCapped(honest, 64u << 20, &message), kDecoded) << message;
}

}  // namespace
}  // namespace vexel::host::image
