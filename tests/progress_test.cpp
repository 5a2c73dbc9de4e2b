// The passes an operation states up front (the progress line's "pass N of
// M") against the passes it makes, for every operation that states them:
// gray, colour and alpha, 8 and 16 bit in either range, alpha by the rule
// and as a channel.
#include "host/ops/progress.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/ops/operations.h"

namespace vexel::host::ops {
namespace {

Image picture(int32_t width, int32_t height, int32_t channels, int32_t depth, bool fileRange) {
  Image image;
  image.width = width;
  image.height = height;
  image.depth = depth;
  image.fileRange = fileRange;
  // 16-bit samples within the range the planes are in (the host's is 0..32768).
  const int32_t top = depth == 8 ? 255 : fileRange ? 65535 : 32768;
  for (int32_t c = 0; c < channels; ++c) {
    Plane plane = Plane::Make(width, height, depth);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const int32_t v = (x * 2477 + y * 911 + c * 5003) % (top + 1);
        if (depth == 8)
          plane.row(y)[x] = uint8_t(v);
        else
          reinterpret_cast<uint16_t*>(plane.row(y))[x] = uint16_t(v);
      }
    image.planes.push_back(plane);
  }
  return image;
}

TEST(Progress, StatedPassesAreThePassesMade) {
  // Options an operation needs, or that change its count.
  const std::map<std::string, std::map<std::string, std::string>> needed = {
      {"resize", {{"width", "17"}}},
      {"maximum", {{"radius", "3"}}},
      {"minimum", {{"radius", "2"}, {"round", "1"}}},
      {"crop", {{"x", "2"}, {"width", "9"}}}};
  struct Kind {
    int32_t channels, depth;
    bool fileRange;
  };
  const Kind kinds[] = {{1, 8, false}, {2, 8, false},  {3, 8, false}, {4, 8, false},
                        {1, 16, true}, {3, 16, false}, {4, 16, true}, {2, 16, false}};
  int stated = 0;
  for (const Operation& op : Operations()) {
    if (op.passes == nullptr) continue;
    ++stated;
    OptionValues values;
    if (auto found = needed.find(op.name); found != needed.end()) values.values = found->second;
    ApplyDefaults(op, values);
    for (const Kind& kind : kinds) {
      if (kind.depth == 16 && !op.sixteenBit) continue;
      for (bool asChannel : {false, true}) {
        SCOPED_TRACE(std::string(op.name) + " " + std::to_string(kind.channels) + "x" + std::to_string(kind.depth) +
                     (kind.fileRange ? " file range" : " host range") + (asChannel ? " alpha as channel" : ""));
        Progress progress;
        Session::Settings settings;
        settings.bundlePath = DefaultBundlePath();
        settings.threads = 2;
        settings.operation = op.name;
        settings.progress = &progress;
        settings.alphaAsChannel = asChannel;
        Session session(settings);
        const Image in = picture(23, 15, kind.channels, kind.depth, kind.fileRange);
        OperationInputs inputs{in, nullptr, nullptr, op.positional ? "90" : ""};
        RunOperation(session, op, inputs, values);
        EXPECT_GT(progress.passes.load(), 0);
        EXPECT_EQ(progress.pass.load(), progress.passes.load());
      }
    }
  }
  EXPECT_GE(stated, 20);
}

}  // namespace
}  // namespace vexel::host::ops
