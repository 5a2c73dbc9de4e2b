// Image files: PNG and PGM/PPM in every layout, the 16-bit range mapping,
// the layouts libpng expands, and the errors of damaged or absurd files.
#include "host/image/image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

namespace vexel::host::image {
namespace {

// Pixel values come from the seed alone, so a failing case repeats exactly. Only the channel
// samples are written; row padding, and the spare byte of an 8-bit RGB pixel, stay as allocate
// left them.
RawImage randomImage(int32_t width, int32_t height, int32_t channels, int32_t depth, uint32_t seed) {
  RawImage image;
  image.allocate(width, height, channels, depth);
  std::mt19937 random(seed);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t c = 0; c < channels; ++c) {
        // Rows step by rowBytes, which may exceed width times pixelBytes. The size_t casts come
        // before the products so that these are not computed in 32 bits.
        uint8_t* pixel = image.data.data() + size_t(y) * image.rowBytes + size_t(x) * size_t(image.pixelBytes);
        // An 8-bit RGB pixel keeps its samples in bytes 1 to 3, hence c + 1. The other layouts,
        // 16-bit RGB included, start at byte 0.
        if (depth == 8)
          pixel[channels == 3 ? c + 1 : c] = uint8_t(random());
        else {
          uint16_t v = uint16_t(random());
          std::memcpy(pixel + 2 * c, &v, 2);
        }
      }
  return image;
}

// Compares through sample16, so differing strides and unused bytes do not count as differences.
// The size checks come first because the loops index b with a's dimensions. A failed ASSERT leaves
// this helper only; the calling test goes on.
void expectSame(const RawImage& a, const RawImage& b) {
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  ASSERT_EQ(a.channels, b.channels);
  ASSERT_EQ(a.depth, b.depth);
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x)
      for (int32_t c = 0; c < a.channels; ++c) ASSERT_EQ(a.sample16(x, y, c), b.sample16(x, y, c)) << x << "," << y;
}

TEST(ImageFiles, EveryLayoutSurvivesARoundTrip) {
  for (int32_t depth : {8, 16}) {
    for (int32_t channels : {1, 2, 3, 4}) {
      RawImage image = randomImage(37, 13, channels, depth, uint32_t(channels * 100 + depth));
      std::vector<uint8_t> png = EncodePng(image, "x.png");
      expectSame(image, Decode(png.data(), png.size(), "x.png"));
      // PNM stores gray or RGB and has no place for alpha, so 2 and 4 channels must be refused by
      // the encoder instead of losing a channel.
      if (channels == 1 || channels == 3) {
        std::vector<uint8_t> pnm = EncodePnm(image, "x.pnm");
        expectSame(image, Decode(pnm.data(), pnm.size(), "x.pnm"));
      } else {
        EXPECT_THROW(EncodePnm(image, "x.pnm"), ImageError);
      }
    }
  }
}

// File samples run 0 to 65535 and host samples 0 to 32768. Host to file and back must be exact,
// while 65536 file values share 32769 host values and so may come back one off. The counters are
// 32-bit because a uint16_t could never pass 65535 and end the second loop.
TEST(ImageFiles, SixteenBitRangeMapsExactly) {
  for (uint32_t h = 0; h <= 32768; ++h) ASSERT_EQ(ToHostRange(FromHostRange(uint16_t(h))), h);
  for (uint32_t v = 0; v <= 65535; ++v) {
    int back = FromHostRange(ToHostRange(uint16_t(v)));
    ASSERT_LE(std::abs(back - int(v)), 1) << v;
    // Neighbouring inputs must not swap order. Zero is skipped since it has no predecessor.
    if (v > 0) {
      ASSERT_GE(ToHostRange(uint16_t(v)), ToHostRange(uint16_t(v - 1)));
    }
  }
  // The ends and the middle are pinned with both rounding directions: 32768 * 32768 / 65535 is
  // 16384.25 and gives 16384, while 16384 * 65535 / 32768 is 32767.5 and gives 32768.
  EXPECT_EQ(ToHostRange(65535), 32768);
  EXPECT_EQ(ToHostRange(32768), 16384);
  EXPECT_EQ(FromHostRange(32768), 65535);
  EXPECT_EQ(FromHostRange(16384), 32768);
}

// Writes a PNG with libpng directly, in layouts our encoder never makes.
struct PngSpec {
  // The tests fill this struct by position, so the field order matters. transparentColour is used
  // only when hasTransparentColour is set.
  int width, height, bitDepth, colorType, interlace;
  std::vector<png_color> palette;
  std::vector<uint8_t> transparency;
  png_color_16 transparentColour;
  bool hasTransparentColour;
};
// libpng reports errors by jumping back to the setjmp, which then returns false. This function
// therefore holds no C++ objects with destructors for the jump to skip; writePng owns the vectors
// and passes pointers.
bool writeRaw(png_structp png, png_infop info, const PngSpec* spec, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, png_uint_32(spec->width), png_uint_32(spec->height), spec->bitDepth, spec->colorType,
               spec->interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec->palette.empty()) png_set_PLTE(png, info, spec->palette.data(), int(spec->palette.size()));
  if (!spec->transparency.empty())
    png_set_tRNS(png, info, spec->transparency.data(), int(spec->transparency.size()), nullptr);
  // Gray and RGB images name one transparent colour, whereas a palette image carries one alpha
  // byte per entry, as in the call above.
  if (spec->hasTransparentColour) png_set_tRNS(png, info, nullptr, 0, &spec->transparentColour);
  png_write_info(png, info);
  // PNG stores 16-bit samples high byte first, while the rows hold them in the order of a
  // little-endian machine. The swap has to be set before any row is written.
  if (spec->bitDepth == 16) png_set_swap(png);
  // This call takes complete rows and runs the Adam7 passes itself, so interlaced specs need no
  // special rows.
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}
void appendBytes(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Takes the rows by value because libpng wants non-const row pointers; the copy also keeps them
// alive while pointers refers to them. A libpng error comes back as ok == false, so the structs
// are destroyed on both outcomes.
std::vector<uint8_t> writePng(const PngSpec& spec, std::vector<std::vector<uint8_t>> rows) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, appendBytes, nullptr);
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  bool ok = writeRaw(png, info, &spec, pointers.data());
  png_destroy_write_struct(&png, &info);
  EXPECT_TRUE(ok);
  return out;
}

TEST(ImageFiles, PaletteLowDepthTransparencyAndInterlaceExpand) {
  // A 4-bit palette with transparency becomes RGBA.
  PngSpec palette{
      3,          2,  4,    PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, {{255, 0, 0}, {0, 255, 0}, {1, 2, 3}},
      {255, 128}, {}, false};
  // Two pixels share a byte, the high half first: 0x01 0x20 holds indices 0, 1, 2 and a padding
  // half, and 0x21 0x00 holds 2, 1, 0.
  std::vector<uint8_t> bytes = writePng(palette, {{0x01, 0x20}, {0x21, 0x00}});
  RawImage p = Decode(bytes.data(), bytes.size(), "palette.png");
  ASSERT_EQ(p.channels, 4);
  ASSERT_EQ(p.depth, 8);
  const int index[2][3] = {{0, 1, 2}, {2, 1, 0}};
  // The third palette entry has no transparency byte, so it must come out opaque.
  const int rgba[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {1, 2, 3, 255}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 4; ++c) EXPECT_EQ(p.sample16(x, y, c), rgba[index[y][x]][c]);

  // 1-bit gray becomes 0 and 255.
  PngSpec bits{10, 1, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {}, {}, {}, false};
  bytes = writePng(bits, {{0xA5, 0xC0}});
  RawImage g = Decode(bytes.data(), bytes.size(), "bits.png");
  ASSERT_EQ(g.channels, 1);
  // The leftmost pixel is the top bit: 0xA5 is 10100101, and 0xC0 supplies the last two ones.
  const int expect[10] = {255, 0, 255, 0, 0, 255, 0, 255, 255, 255};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(g.sample16(x, 0, 0), expect[x]);

  // A transparent gray colour becomes gray and alpha.
  PngSpec keyed{2, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, {}, {}, {0, 0, 0, 0, 7}, true};
  // The key is gray level 7, the last field of png_color_16. The pixel of value 7 must get alpha 0
  // and the one of value 9 alpha 255.
  bytes = writePng(keyed, {{7, 9}});
  RawImage k = Decode(bytes.data(), bytes.size(), "keyed.png");
  ASSERT_EQ(k.channels, 2);
  EXPECT_EQ(k.sample16(0, 0, 1), 0);
  EXPECT_EQ(k.sample16(1, 0, 1), 255);

  // Interlaced 16-bit RGB reads as the same samples as our plain encoding.
  RawImage image = randomImage(19, 11, 3, 16, 5);
  std::vector<std::vector<uint8_t>> rows;
  // A 16-bit RGB pixel takes 6 bytes, so each row copies 19 * 6 = 114 bytes and leaves out any
  // padding up to rowBytes.
  for (int y = 0; y < 11; ++y)
    rows.emplace_back(image.data.begin() + ptrdiff_t(y * image.rowBytes),
                      image.data.begin() + ptrdiff_t(y * image.rowBytes + 19 * 6));
  bytes = writePng({19, 11, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, {}, {}, {}, false}, rows);
  expectSame(image, Decode(bytes.data(), bytes.size(), "adam7.png"));
}

TEST(ImageFiles, PnmHeadersCommentsAndOtherMaxvals) {
  std::string pgm = "P5\n# made by hand\n3 # width\n1\n1000\n";
  // The explicit length keeps the zero bytes, at which a plain literal would end. A maxval above
  // 255 means two bytes per sample, high byte first: 01 F4 is 500.
  pgm += std::string("\x00\x00\x01\xF4\x03\xE8", 6);  // 0, 500, 1000
  RawImage a = Decode(reinterpret_cast<const uint8_t*>(pgm.data()), pgm.size(), "a.pgm");
  ASSERT_EQ(a.depth, 16);
  EXPECT_EQ(a.sample16(0, 0, 0), 0);
  EXPECT_EQ(a.sample16(1, 0, 0), 32768);  // 500 * 65535 / 1000, rounded
  EXPECT_EQ(a.sample16(2, 0, 0), 65535);
  std::string ppm = "P6 1 1 15 ";
  ppm += std::string("\x00\x07\x0F", 3);
  RawImage b = Decode(reinterpret_cast<const uint8_t*>(ppm.data()), ppm.size(), "b.ppm");
  ASSERT_EQ(b.channels, 3);
  EXPECT_EQ(b.depth, 8);
  EXPECT_EQ(b.sample16(0, 0, 0), 0);
  // 7 * 255 / 15 = 119. An 8-bit image returns its samples from sample16 unscaled.
  EXPECT_EQ(b.sample16(0, 0, 1), 119);
  EXPECT_EQ(b.sample16(0, 0, 2), 255);
}

// The message must name the file as well as the reason. An exception of another type is not caught
// here and fails the test.
void expectError(const std::string& bytes, const std::string& what) {
  try {
    Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "bad.file");
    ADD_FAILURE() << "decoded: " << what;
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.file"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(what), std::string::npos) << e.what();
  }
}

std::vector<uint8_t> sampleFile() { return EncodePng(randomImage(40, 30, 4, 8, 3), "x"); }

TEST(ImageFiles, DamagedAndAbsurdFilesAreRefused) {
  expectError("", "empty");
  expectError("GIF89a", "unsupported format");
  expectError("P2\n1 1\n255\n0\n", "only binary");
  expectError("P5\n1 1\n0\n\x01", "maxval");
  expectError("P5\n1 1\n70000\n\x01", "maxval");
  expectError("P5 x 1 255 ", "width");
  expectError("P5 2 2 255 ", "truncated");
  expectError("P5 2 2", "truncated");
  // The tenth character is the sample itself, value 10 against a maxval of 9. It looks like a line
  // break, but the single separator after the maxval has already been taken.
  expectError(std::string("P5 1 1 9 \x0A", 10), "above maxval");
  expectError("P5\n70000 70000\n255\n", "too large");
  // No samples follow the header, yet the answer must be the size and not truncation, so the size
  // check has to come first.
  expectError("P6\n20000 20000\n255\n", "too large");
  expectError("P5 0 5 255 ", "empty image");

  const std::vector<uint8_t> good = sampleFile();
  // The cuts below begin at 8 bytes, which keeps the PNG signature whole, so the file is still
  // taken for a PNG.
  const std::string text(good.begin(), good.end());
  // Every cut of a valid file is refused cleanly.
  for (size_t length = 8; length < text.size(); length += 7) expectError(text.substr(0, length), "PNG");
  // A changed byte in the image data fails its checksum.
  std::string flipped = text;
  // The closing IEND chunk takes 12 bytes and the checksum before it 4, so with the image data
  // just ahead of them, 20 bytes from the end falls inside that data.
  flipped[text.size() - 20] = char(flipped[text.size() - 20] ^ 0x40);
  expectError(flipped, "PNG");
  // A header claiming 70000 columns (with a valid checksum) is refused before any allocation.
  std::string wide = text;
  // 0x00011170 is 70000. The width sits at offset 16, after the 8-byte signature and the length
  // and type of the header chunk.
  const uint8_t width[4] = {0x00, 0x01, 0x11, 0x70};
  std::memcpy(&wide[16], width, 4);
  // A chunk checksum covers type and data, here 4 + 13 = 17 bytes from offset 12. It is stored at
  // offset 29, high byte first.
  uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const uint8_t*>(&wide[12]), 17));
  for (int i = 0; i < 4; ++i) wide[29 + i] = char(crc >> (24 - 8 * i));
  expectError(wide, "too large");
}

// Each test works in a folder named after the process id, created before the test and removed
// after it.
class ImageWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "vexel-image-" + std::to_string(::getpid());
    ::mkdir(dir_.c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  // Answers 0 for an empty folder and 1 otherwise, not a count. ls -A lists dot files too, so a
  // hidden temporary file is noticed.
  int files() const { return std::system(("test -z \"$(ls -A " + dir_ + ")\"").c_str()) == 0 ? 0 : 1; }
  std::string dir_;
};

TEST_F(ImageWrites, WritesReplaceWholeFilesAndFailuresLeaveNothing) {
  RawImage image = randomImage(9, 7, 3, 8, 1);
  WriteImage(dir_ + "/a.ppm", image);
  expectSame(image, ReadImage(dir_ + "/a.ppm"));
  // The second image differs in size and depth and is shorter, 96 bytes of samples against 189, so
  // remains of the first would not pass for it.
  RawImage other = randomImage(4, 4, 3, 16, 2);
  WriteImage(dir_ + "/a.ppm", other);  // replaced in one piece
  expectSame(other, ReadImage(dir_ + "/a.ppm"));
  ::unlink((dir_ + "/a.ppm").c_str());

  EXPECT_THROW(WriteImage(dir_ + "/alpha.pgm", randomImage(3, 3, 2, 8, 1)), ImageError);
  EXPECT_THROW(WriteImage(dir_ + "/a.gif", image), ImageError);
  EXPECT_THROW(WriteImage(dir_ + "/missing/a.png", image), ImageError);
  // The first file was unlinked above, so whatever is found here came from one of the failed
  // writes.
  EXPECT_EQ(files(), 0) << "a partial or temporary file was left";
  try {
    ReadImage(dir_ + "/none.png");
    ADD_FAILURE();
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find("none.png"), std::string::npos);
  }
  EXPECT_THROW(ReadImage(dir_), ImageError);  // a folder
}

}  // namespace
}  // namespace vexel::host::image
