// Alpha by each operation's rule and 16-bit samples by each operation's
// range: premultiplication exact to its formulas, a premultiplied resize
// against a float reference, point operations and moves leaving alpha and
// 16-bit samples as they are, and --alpha as-channel giving the old bytes.
#include "host/ops/alpha.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/ops/operations.h"
#include "host/ops/split_join.h"

namespace vexel::host::ops {
namespace {

Session::Settings settings(int threads = 3) {
  Session::Settings s;
  s.bundlePath = DefaultBundlePath();
  s.threads = threads;
  s.operation = "test";
  return s;
}

int get(const Image& image, int c, int x, int y) {
  const Plane& p = image.planes[size_t(c)];
  if (image.depth == 8) return *p.at(x, y);
  uint16_t v;
  std::memcpy(&v, p.at(x, y), 2);
  return v;
}

void set(Image& image, int c, int x, int y, int v) {
  Plane& p = image.planes[size_t(c)];
  if (image.depth == 8)
    *p.at(x, y) = uint8_t(v);
  else {
    uint16_t s = uint16_t(v);
    std::memcpy(p.at(x, y), &s, 2);
  }
}

Image blank(int32_t width, int32_t height, int32_t channels, int32_t depth, bool fileRange = false) {
  Image image;
  image.width = width;
  image.height = height;
  image.depth = depth;
  image.fileRange = fileRange;
  for (int c = 0; c < channels; ++c) image.planes.push_back(Plane::Make(width, height, depth));
  return image;
}

// Colour with detail, and a soft alpha from clear to opaque with a hard edge.
Image softAlpha(int32_t width, int32_t height, int32_t channels, int32_t depth) {
  Image image = blank(width, height, channels, depth);
  const int top = depth == 8 ? 255 : 32768;
  uint32_t noise = 7;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c + 1 < channels; ++c) {
        noise = noise * 1664525u + 1013904223u;
        set(image, c, x, y, int((noise >> 8) % uint32_t(top + 1)));
      }
      double a = 0.5 + 0.5 * std::sin(x * 0.31) * std::cos(y * 0.23);
      if (x > width / 2 && y < height / 3) a = 0;
      set(image, channels - 1, x, y, int(std::lround(a * top)));
    }
  return image;
}

bool equal(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.channels() != b.channels() || a.depth != b.depth) return false;
  for (int c = 0; c < a.channels(); ++c)
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (get(a, c, x, y) != get(b, c, x, y)) {
          ADD_FAILURE() << "channel " << c << " (" << x << ", " << y << "): " << get(a, c, x, y) << " vs "
                        << get(b, c, x, y);
          return false;
        }
  return true;
}

int mul255(int a, int b) { return (a * b + 127) / 255; }

Image run(Session& session, const std::string& name, const Image& in, std::map<std::string, std::string> given = {},
          const std::string& positional = "") {
  const Operation& op = *FindOperation(name);
  OptionValues values;
  values.values = std::move(given);
  ApplyDefaults(op, values);
  return RunOperation(session, op, OperationInputs{in, nullptr, nullptr, positional}, values);
}

// Every colour and alpha pair, through the slots, against the stated formulas.
TEST(Alpha, PremultiplyAndBackFollowTheirFormulas) {
  Session session(settings());
  Image eight = blank(256, 256, 2, 8);
  for (int c = 0; c < 256; ++c)
    for (int a = 0; a < 256; ++a) set(eight, 0, c, a, c), set(eight, 1, c, a, a);
  Image premultiplied = Premultiply(session, eight);
  for (int c = 0; c < 256; ++c)
    for (int a = 0; a < 256; ++a) ASSERT_EQ(get(premultiplied, 0, c, a), (c * a + 127) / 255) << c << " " << a;
  // Back from any pair, colour above alpha included (a sharpened edge).
  Unpremultiply(session, eight);
  for (int c = 0; c < 256; ++c)
    for (int a = 0; a < 256; ++a) {
      const int expected = a == 0 ? 0 : c >= a ? 255 : (255 * c + a / 2) / a;
      ASSERT_EQ(get(eight, 0, c, a), expected) << c << " " << a;
    }

  Image deep = blank(129, 129, 2, 16);
  for (int i = 0; i < 129; ++i)
    for (int j = 0; j < 129; ++j) set(deep, 0, i, j, i * 256), set(deep, 1, i, j, j * 256);
  Image deepPremultiplied = Premultiply(session, deep);
  for (int i = 0; i < 129; ++i)
    for (int j = 0; j < 129; ++j) {
      const uint32_t c = uint32_t(i) * 256, a = uint32_t(j) * 256, p = (c * a + 16384) >> 15;
      ASSERT_EQ(uint32_t(get(deepPremultiplied, 0, i, j)), p);
    }
  Unpremultiply(session, deepPremultiplied);
  for (int i = 0; i < 129; ++i)
    for (int j = 0; j < 129; ++j) {
      const uint32_t c = uint32_t(i) * 256, a = uint32_t(j) * 256, p = (c * a + 16384) >> 15;
      const uint32_t back = a == 0 ? 0 : std::min<uint32_t>(32768, (p * 32768 + a / 2) / a);
      ASSERT_EQ(uint32_t(get(deepPremultiplied, 0, i, j)), back);
    }
}

// A linear resize of a picture with soft alpha: colour over black
// (Mul255(c, a), the premultiplied colour) and alpha within 1 of the same
// resize in floating point on the premultiplied picture; filtered as a
// channel, the colour is far off where alpha is small.
TEST(Alpha, PremultipliedResizeMatchesAFloatReference) {
  Session session(settings());
  const int width = 97, height = 61, outWidth = 41, outHeight = 150;
  Image in = softAlpha(width, height, 4, 8);
  const std::map<std::string, std::string> options = {
      {"width", std::to_string(outWidth)}, {"height", std::to_string(outHeight)}, {"filter", "linear"}};
  Image out = run(session, "resize", in, options);
  session.setAlphaAsChannel(true);
  Image asChannel = run(session, "resize", in, options);
  session.setAlphaAsChannel(false);

  ResamplePlan across = PlanResample(width, outWidth, "linear"), down = PlanResample(height, outHeight, "linear");
  // Tap k of output i reads source position + 1 - width/2 + k, clamped at the edges.
  auto taps = [](const ResamplePlan& plan, int i, int size) {
    std::vector<std::pair<int, double>> list;
    const int16_t* set = plan.weights.data() + size_t(plan.phases[size_t(i)]) * size_t(plan.width);
    for (int k = 0; k < plan.width; ++k)
      list.push_back({std::clamp(plan.positions[size_t(i)] + 1 - plan.width / 2 + k, 0, size - 1), set[k] / 16384.0});
    return list;
  };
  double worst = 0, worstAsChannel = 0;
  for (int y = 0; y < outHeight; ++y)
    for (int x = 0; x < outWidth; ++x) {
      double colour[3] = {0, 0, 0}, alpha = 0;
      for (auto [sy, wy] : taps(down, y, height))
        for (auto [sx, wx] : taps(across, x, width)) {
          const int a = get(in, 3, sx, sy);
          alpha += wx * wy * a;
          for (int c = 0; c < 3; ++c) colour[c] += wx * wy * mul255(get(in, c, sx, sy), a);
        }
      worst = std::max(worst, std::fabs(get(out, 3, x, y) - alpha));
      for (int c = 0; c < 3; ++c) {
        const double over = mul255(get(out, c, x, y), get(out, 3, x, y));
        const double overAsChannel = mul255(get(asChannel, c, x, y), get(asChannel, 3, x, y));
        worst = std::max(worst, std::fabs(over - colour[c]));
        worstAsChannel = std::max(worstAsChannel, std::fabs(overAsChannel - colour[c]));
      }
    }
  EXPECT_LE(worst, 1.0);
  EXPECT_GT(worstAsChannel, 4.0);  // the reference tells the two apart
}

// Point operations change colour only; moves take alpha with them; with
// --alpha as-channel every operation gives the bytes of running it on every
// plane, as before the rules.
TEST(Alpha, EachRuleAndAsChannelGivesTheOldBytes) {
  Session session(settings());
  for (int depth : {8, 16})
    for (int channels : {2, 4}) {
      Image in = softAlpha(37, 23, channels, depth);
      for (const char* name : {"invert", "levels", "curve", "noise", "gray", "edges"}) {
        if (depth == 16 && !FindOperation(name)->sixteenBit) continue;
        Image out = InRange(session, run(session, name, in), false);  // invert gives the file's range
        SCOPED_TRACE(name);
        Image alpha = blank(37, 23, 1, depth), outAlpha = alpha;
        alpha.planes[0] = in.planes.back();
        outAlpha.planes[0] = out.planes.back();
        EXPECT_TRUE(equal(alpha, outAlpha));
      }
      Image flipped = run(session, "flip-h", in);
      for (int c = 0; c < channels; ++c) ASSERT_EQ(get(flipped, c, 0, 5), get(in, c, 36, 5));

      session.setAlphaAsChannel(true);
      // (16-bit invert is 65535 - v on the file's samples now, by design.)
      const std::vector<std::pair<std::string, std::map<std::string, std::string>>> cases = {
          {"invert", {}},
          {"levels", {{"gamma", "1.7"}}},
          {"resize", {{"width", "20"}}},
          {"gaussian", {}},
          {"median", {}},
          {"blur", {}},
          {"half", {}}};
      for (const auto& [name, options] : cases) {
        const Operation& op = *FindOperation(name);
        if (depth == 16 && (!op.sixteenBit || name == "invert")) continue;
        SCOPED_TRACE(name);
        OptionValues values;
        values.values = options;
        ApplyDefaults(op, values);
        Image direct = op.run(session, OperationInputs{in, nullptr, nullptr, ""}, values);
        EXPECT_TRUE(equal(run(session, name, in, options), direct));
      }
      session.setAlphaAsChannel(false);
    }
}

// 16-bit samples as the file has them: moves keep every sample (flip-h twice
// is the identity, four quarter turns too), invert is 65535 - v, and
// computing operations see the host's range.
TEST(SixteenBit, MovesKeepEverySampleAndInvertIsTheFilesNegative) {
  Session session(settings());
  Image in = blank(41, 29, 3, 16, true);
  uint32_t noise = 3;
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 41; ++x) set(in, c, x, y, int((noise = noise * 1664525u + 1013904223u) >> 16));
  EXPECT_TRUE(equal(run(session, "flip-h", run(session, "flip-h", in)), in));
  EXPECT_TRUE(equal(run(session, "flip-v", run(session, "flip-v", in)), in));
  Image turned = in;
  for (int i = 0; i < 4; ++i) turned = run(session, "rotate", turned, {}, "90");
  EXPECT_TRUE(equal(turned, in));
  EXPECT_TRUE(equal(run(session, "convert", in), in));
  Image crop = run(session, "crop", in, {{"x", "5"}, {"y", "3"}, {"width", "7"}});
  ASSERT_EQ(crop.width, 7);
  ASSERT_EQ(crop.height, 26);
  EXPECT_EQ(get(crop, 2, 6, 25), get(in, 2, 11, 28));

  Image inverted = run(session, "invert", in);
  EXPECT_TRUE(inverted.fileRange);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 41; ++x) ASSERT_EQ(get(inverted, c, x, y), 65535 - get(in, c, x, y));
  // From the host's range, invert maps to the file's first (as a file between two steps would).
  Image host = InRange(session, in, false);
  Image invertedHost = run(session, "invert", host);
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 29; ++y)
      for (int x = 0; x < 41; ++x) ASSERT_EQ(get(invertedHost, c, x, y), 65535 - FromHostRange(get(host, c, x, y)));

  Image levels = run(session, "levels", in);  // the identity levels, through the host's range
  EXPECT_FALSE(levels.fileRange);
  EXPECT_TRUE(equal(levels, host));
}

}  // namespace
}  // namespace vexel::host::ops
