// The everyday verbs: resize by percent and into a box, crop and its
// refusals, gray by its formula and back to colour.
#include <gtest/gtest.h>

#include <cstring>

#include "host/ops/operations.h"

namespace vexel::host::ops {
namespace {

Session::Settings settings() {
  Session::Settings s;
  s.bundlePath = DefaultBundlePath();
  s.threads = 2;
  s.operation = "test";
  return s;
}

Image picture(int32_t width, int32_t height, int32_t channels, int32_t depth) {
  Image image;
  image.width = width;
  image.height = height;
  image.depth = depth;
  for (int c = 0; c < channels; ++c) {
    Plane p = Plane::Make(width, height, depth);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t v = uint32_t(x * 37 + y * 101 + c * 71) % 256;
        if (depth == 8)
          *p.at(x, y) = uint8_t(v);
        else {
          const uint16_t h = uint16_t(v * 128);
          std::memcpy(p.at(x, y), &h, 2);
        }
      }
    image.planes.push_back(p);
  }
  return image;
}

int get(const Image& image, int c, int x, int y) {
  if (image.depth == 8) return *image.planes[size_t(c)].at(x, y);
  uint16_t v;
  std::memcpy(&v, image.planes[size_t(c)].at(x, y), 2);
  return v;
}

Image run(Session& session, const std::string& name, const Image& in, std::map<std::string, std::string> given) {
  const Operation& op = *FindOperation(name);
  OptionValues values;
  for (auto& [key, value] : given) values.values[key] = CheckValue(op, *FindOption(op, key), value);
  ApplyDefaults(op, values);
  return RunOperation(session, op, OperationInputs{in, nullptr, nullptr, ""}, values);
}

TEST(Verbs, ResizeByPercentAndIntoABox) {
  Session session(settings());
  struct Case {
    int32_t width, height;
    std::map<std::string, std::string> options;
    int32_t outWidth, outHeight;
  };
  const Case cases[] = {
      {200, 100, {{"scale", "50"}}, 100, 50},   {201, 99, {{"scale", "33.3"}}, 67, 33},
      {3, 2, {{"scale", "1"}}, 1, 1},           {200, 100, {{"fit", "50x50"}}, 50, 25},
      {100, 200, {{"fit", "50x50"}}, 25, 50},   {200, 100, {{"fit", "1000x60"}}, 120, 60},
      {64, 48, {{"fit", "640x480"}}, 640, 480}, {200, 100, {{"width", "30"}}, 30, 15},
  };
  for (const Case& c : cases) {
    Image out = run(session, "resize", picture(c.width, c.height, 1, 8), c.options);
    EXPECT_EQ(out.width, c.outWidth) << c.options.begin()->second;
    EXPECT_EQ(out.height, c.outHeight) << c.options.begin()->second;
  }
  const std::map<std::string, std::string> bad[] = {
      {{"fit", "50"}}, {{"fit", "0x10"}}, {{"fit", "10x10x"}}, {{"scale", "50"}, {"width", "10"}}, {}};
  for (const auto& options : bad) EXPECT_THROW(run(session, "resize", picture(20, 10, 1, 8), options), Error);
}

TEST(Verbs, CropTakesTheRectangleAndRefusesOneOutside) {
  Session session(settings());
  Image in = picture(30, 20, 3, 8);
  Image out = run(session, "crop", in, {{"x", "4"}, {"y", "5"}, {"width", "10"}, {"height", "6"}});
  ASSERT_EQ(out.width, 10);
  ASSERT_EQ(out.height, 6);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) ASSERT_EQ(get(out, c, x, y), get(in, c, x + 4, y + 5));
  Image rest = run(session, "crop", in, {{"x", "29"}});
  EXPECT_EQ(rest.width, 1);
  EXPECT_EQ(rest.height, 20);
  const std::map<std::string, std::string> bad[] = {
      {{"x", "30"}}, {{"y", "20"}}, {{"x", "25"}, {"width", "6"}}, {{"y", "1"}, {"height", "20"}}};
  for (const auto& options : bad) EXPECT_THROW(run(session, "crop", in, options), Error);
}

TEST(Verbs, GrayByItsFormulaAndBackToColour) {
  Session session(settings());
  for (int depth : {8, 16}) {
    Image in = picture(19, 7, 4, depth);
    Image gray = run(session, "gray", in, {});
    ASSERT_EQ(gray.channels(), 2);
    Image colour = run(session, "gray", gray, {{"to", "colour"}});
    ASSERT_EQ(colour.channels(), 4);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 19; ++x) {
        const int y8 = (77 * get(in, 0, x, y) + 150 * get(in, 1, x, y) + 29 * get(in, 2, x, y) + 128) >> 8;
        ASSERT_EQ(get(gray, 0, x, y), y8);
        ASSERT_EQ(get(gray, 1, x, y), get(in, 3, x, y));  // alpha kept
        for (int c = 0; c < 3; ++c) ASSERT_EQ(get(colour, c, x, y), y8);
        ASSERT_EQ(get(colour, 3, x, y), get(in, 3, x, y));
      }
  }
}

}  // namespace
}  // namespace vexel::host::ops
