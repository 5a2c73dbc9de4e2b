// The `vexel run` operations through a loaded bundle: the same bytes for
// every thread count, the bundle's routines against the host's plain ones,
// the command's own geometry (rotation, flips, resampling plans, weights),
// and the command line's errors.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/command/file_planes.h"
#include "host/image/image.h"
#include "host/ops/operations.h"

namespace vexel::host::ops {
namespace {

// Builds a planar test image by copying each channel of a generated sample picture into its own
// plane. At 8 bits a pseudo-random sequence, started from `seed` and running on from channel to
// channel, disturbs the low three bits; 16-bit samples are converted without that noise.
Image makeImage(int32_t width, int32_t height, int32_t channels, int32_t depth, uint32_t seed = 1) {
  image::RawImage raw = image::SampleImage(width, height, channels, depth);
  Image out;
  out.width = width;
  out.height = height;
  out.depth = depth;
  uint32_t noise = seed;
  for (int32_t c = 0; c < channels; ++c) {
    Plane p = Plane::Make(width, height, depth);
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        // Unsigned overflow wraps modulo 2^32, which this generator relies on. Bits 28 to 30 of
        // the state become a number from 0 to 7, so the XOR below moves an 8-bit sample by at most
        // 7: 200 with noise 5 becomes 205.
        noise = noise * 1664525u + 1013904223u;
        uint16_t v = raw.sample16(x, y, c);
        // Fine detail on top of the picture, so filters see edges everywhere.
        if (depth == 8)
          *p.at(x, y) = uint8_t(v ^ ((noise >> 28) & 7));
        else {
          // The file scale ends at 65535 and the host's 16-bit scale at 32768, so the value is
          // converted before it is stored. The copy goes through memcpy because the plane hands
          // out byte addresses.
          uint16_t h = image::ToHostRange(v);
          std::memcpy(p.at(x, y), &h, 2);
        }
      }
    out.planes.push_back(p);
  }
  return out;
}

// Compares the shape first, because the loops use a's bounds to index b. A differing shape returns
// false without a message; a differing sample reports its place and both values, then returns at
// once, so one bad image does not print thousands of failures.
bool samePixels(const Image& a, const Image& b, int tolerance = 0) {
  if (a.width != b.width || a.height != b.height || a.channels() != b.channels() || a.depth != b.depth) return false;
  for (int32_t c = 0; c < a.channels(); ++c)
    for (int32_t y = 0; y < a.height; ++y)
      for (int32_t x = 0; x < a.width; ++x) {
        int va, vb;
        if (a.depth == 8)
          va = *a.planes[size_t(c)].at(x, y), vb = *b.planes[size_t(c)].at(x, y);
        else {
          uint16_t ua, ub;
          std::memcpy(&ua, a.planes[size_t(c)].at(x, y), 2);
          std::memcpy(&ub, b.planes[size_t(c)].at(x, y), 2);
          va = ua, vb = ub;
        }
        if (std::abs(va - vb) > tolerance) {
          ADD_FAILURE() << "channel " << c << " (" << x << ", " << y << "): " << va << " vs " << vb;
          return false;
        }
      }
  return true;
}

// Starts from the given options and adds a fallback for each name not yet present, so a given
// value wins: radius 7 stays 7. Flags are left out unless given, and an option whose fallback is
// null stays absent.
OptionValues defaults(const Operation& op, std::map<std::string, std::string> given = {}) {
  OptionValues v;
  v.values = std::move(given);
  for (const OptionSpec& o : op.options)
    if (!v.has(o.name) && o.fallback && o.kind != OptionSpec::kFlag) v.values[o.name] = o.fallback;
  return v;
}

Session::Settings settings(int threads) {
  Session::Settings s;
  s.bundlePath = DefaultBundlePath();
  s.threads = threads;
  s.operation = "test";
  return s;
}

// The tests tell an unfilled slot from a real failure by this message text alone, so rewording the
// error would turn skipped tests into failing ones.
bool missingSlot(const Error& e) { return std::strstr(e.what(), "has no routine yet") != nullptr; }

// Options worth running besides the defaults, per operation.
std::vector<std::map<std::string, std::string>> variants(const std::string& name) {
  if (name == "gaussian") return {{}, {{"radius", "7"}}};
  if (name == "maximum" || name == "minimum") return {{{"radius", "3"}}, {{"radius", "3"}, {"round", "1"}}};
  if (name == "median") return {{{"radius", "2"}}};
  if (name == "resize")
    return {{{"width", "91"}, {"height", "203"}},
            {{"width", "31"}, {"filter", "lanczos"}},
            {{"width", "300"}, {"filter", "nearest"}}};
  if (name == "blend")
    return {{{"mode", "multiply"}},
            {{"mode", "overlay"}, {"opacity", "40"}},
            {{"mode", "difference"}, {"opacity", "70"}},
            {{"mode", "normal"}, {"opacity", "50"}},
            {{"mode", "darken"}, {"opacity", "30"}}};
  if (name == "curve") return {{{"points", "0:20,100:60,255:240"}}};
  if (name == "levels") return {{{"black", "20"}, {"white", "230"}, {"gamma", "1.6"}}};
  // One empty map means a single run with the defaults. An empty outer list would make the
  // callers' loops skip the operation altogether.
  return {{}};
}

// `result` holds an image only when `ran` is true, and `error` holds text only when it is false,
// so callers must look at `ran` first.
struct Outcome {
  std::string label;
  bool ran = false;
  Image result;
  std::string error;
};

// Turns a thrown Error into text, so a sweep can go on and the missing-slot test can put its table
// entry back. The second image is passed on just to operations that take one, and operations with
// a positional argument get 90.
Outcome runOperation(Session& session, const Operation& op, const Image& in,
                     const std::map<std::string, std::string>& given, const Image* other, const Image* mask = nullptr) {
  Outcome r;
  r.label = op.name;
  for (auto& [k, v] : given) r.label += " --" + k + " " + v;
  OperationInputs inputs{in, op.takesOther ? other : nullptr, mask, op.positional ? "90" : ""};
  try {
    r.result = op.run(session, inputs, defaults(op, given));
    r.ran = true;
  } catch (const Error& e) {
    r.error = e.what();
  }
  return r;
}

// Every operation, every variant, on 8 bits (and 16 where the operation has
// 16-bit routines): 1, 2, 3 and 8 threads give the same bytes.
TEST(Operations, SameBytesForEveryThreadCount) {
  Session session(settings(1));
  std::vector<std::string> skipped;
  for (int depth : {8, 16}) {
    Image in = makeImage(203, 157, 3, depth);
    Image other = makeImage(203, 157, 3, depth, 99);
    for (const Operation& op : Operations()) {
      if (depth == 16 && !op.sixteenBit) continue;
      for (const auto& given : variants(op.name)) {
        session.setThreads(1);
        Outcome one = runOperation(session, op, in, given, &other);
        if (!one.ran) {
          ASSERT_TRUE(one.error.find('\n') == std::string::npos) << one.error;
          // missingSlot takes an Error, so the saved text is wrapped in one again. An unfilled
          // slot or a message mentioning 16-bit puts the variant on the skipped list; other errors
          // are failures.
          if (missingSlot(Error(one.error)) || one.error.find("16-bit") != std::string::npos) {
            skipped.push_back(one.label + " (" + std::to_string(depth) + "-bit): " + one.error);
            continue;
          }
          FAIL() << one.label << ": " << one.error;
        }
        for (int threads : {2, 3, 8}) {
          session.setThreads(threads);
          Outcome many = runOperation(session, op, in, given, &other);
          ASSERT_TRUE(many.ran) << many.label << ": " << many.error;
          EXPECT_TRUE(samePixels(one.result, many.result))
              << one.label << " with " << threads << " threads, " << depth << "-bit";
        }
      }
    }
  }
  for (const std::string& s : skipped) std::printf("  not run yet: %s\n", s.c_str());
}

// The whole operation through the bundle's routines equals it through the
// host's plain routines (the bilateral filter sums floats in another order).
TEST(Operations, BundleEqualsHostPlainRoutines) {
  Session session(settings(4));
  Image in = makeImage(131, 67, 2, 8);
  Image other = makeImage(131, 67, 2, 8, 7);
  for (const Operation& op : Operations())
    for (const auto& given : variants(op.name)) {
      // The switch is a state of the session, so both settings are made explicitly in each round.
      // Otherwise the plain setting left by one variant would also apply to the bundle's run of
      // the next.
      session.usePlain(false);
      Outcome ours = runOperation(session, op, in, given, &other);
      session.usePlain(true);
      Outcome plain = runOperation(session, op, in, given, &other);
      if (!ours.ran || !plain.ran) continue;
      EXPECT_TRUE(samePixels(ours.result, plain.result, std::string(op.name) == "bilateral" ? 1 : 0)) << ours.label;
    }
}

// A missing routine is a clean error that names the slot, before any work.
TEST(Operations, MissingRoutineNamesTheSlot) {
  Session session(settings(2));
  // The test edits the live blend table: it saves the entry, installs the missing-routine marker,
  // runs multiply, and restores the entry before the first expectation. runOperation catches the
  // expected Error, so the restoring line is reached.
  void** blend = session.host().table(kBlend);
  void* saved = blend[kVexelBlendSlotMultiplyRect];
  blend[kVexelBlendSlotMultiplyRect] = MissingRoutine();
  Image in = makeImage(20, 10, 1, 8);
  Outcome r = runOperation(session, *FindOperation("blend"), in, {{"mode", "multiply"}}, &in);
  blend[kVexelBlendSlotMultiplyRect] = saved;
  EXPECT_FALSE(r.ran);
  EXPECT_NE(r.error.find("blend slot 24 (NewMultiplyRect) has no routine yet"), std::string::npos) << r.error;
}

// Returns an image without planes when a slot is unfilled. Callers test `planes.empty()` and skip
// themselves, since GTEST_SKIP returns from the function it stands in and cannot be used in one
// that returns an image. Other errors are rethrown and fail the test.
Image runOrSkip(const char* name, const Image& in, std::map<std::string, std::string> given = {},
                const std::string& positional = "", const Image* other = nullptr) {
  Session session(settings(3));
  const Operation* op = FindOperation(name);
  OperationInputs inputs{in, other, nullptr, positional};
  try {
    return op->run(session, inputs, defaults(*op, given));
  } catch (const Error& e) {
    if (missingSlot(e)) return Image();
    throw;
  }
}

// Reads one sample of either depth as a signed int, so expectations can subtract without wrapping.
// A 16-bit value comes back on whatever scale the plane holds, with no conversion.
int32_t sample(const Image& image, int c, int x, int y) {
  if (image.depth == 8) return *image.planes[size_t(c)].at(x, y);
  uint16_t v;
  std::memcpy(&v, image.planes[size_t(c)].at(x, y), 2);
  return v;
}

TEST(Geometry, RotationsAndFlipsMoveEverySample) {
  for (int depth : {8, 16}) {
    Image in = makeImage(37, 21, 1, depth);
    Image r90 = runOrSkip("rotate", in, {}, "90");
    if (r90.planes.empty()) GTEST_SKIP() << "memory slot 11 has no routine yet";
    Image r180 = runOrSkip("rotate", in, {}, "180");
    Image r270 = runOrSkip("rotate", in, {}, "270");
    Image fh = runOrSkip("flip-h", in);
    Image fv = runOrSkip("flip-v", in);
    const int W = in.width, H = in.height;
    ASSERT_EQ(r90.width, H);
    ASSERT_EQ(r90.height, W);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // Follows each source sample to its new place. The top left sample (0, 0) goes to (20, 0)
        // after 90 degrees, which makes the turn clockwise, to (36, 20) after 180 and to (0, 36)
        // after 270; the flips send it to (36, 0) and (0, 20).
        int v = sample(in, 0, x, y);
        ASSERT_EQ(sample(r90, 0, H - 1 - y, x), v);
        ASSERT_EQ(sample(r180, 0, W - 1 - x, H - 1 - y), v);
        ASSERT_EQ(sample(r270, 0, y, W - 1 - x), v);
        ASSERT_EQ(sample(fh, 0, W - 1 - x, y), v);
        ASSERT_EQ(sample(fv, 0, x, H - 1 - y), v);
      }
  }
}

// A plan is a table of 128 phases with `width` weights each, plus a source position and a phase
// for each output. The size pairs include a source of one sample and an output of one sample.
TEST(Geometry, ResamplePlansHaveUnitGainAndStayInTheBorder) {
  for (const char* filter : {"nearest", "linear", "cubic", "lanczos"})
    for (auto [from, to] : {std::pair{100, 100}, {100, 37}, {37, 100}, {1000, 9}, {1, 50}, {50, 1}}) {
      ResamplePlan plan = PlanResample(from, to, filter);
      ASSERT_EQ(plan.weights.size(), size_t(128) * size_t(plan.width)) << filter;
      for (int p = 0; p < 128; ++p) {
        int sum = 0;
        for (int k = 0; k < plan.width; ++k) sum += plan.weights[size_t(p * plan.width + k)];
        // Each phase must add up to exactly 16384, that is 2^14, or a flat area would change its
        // level depending on the phase an output falls on.
        ASSERT_EQ(sum, 16384) << filter << " phase " << p;
      }
      // h is the offset of the first tap from the stored position. With four taps h is -1, so
      // position p reads p - 1 to p + 2; the checks below keep both ends within `margin` samples
      // of the source.
      const int h = 1 - plan.width / 2;
      for (int i = 0; i < to; ++i) {
        ASSERT_LT(plan.phases[size_t(i)], 128);
        ASSERT_GE(plan.positions[size_t(i)] + h, -plan.margin) << filter << " " << from << "->" << to;
        ASSERT_LE(plan.positions[size_t(i)] + h + std::max<int>(plan.width, 1) - 1, from - 1 + plan.margin);
      }
    }
  // The same size is a copy: phase 0 puts all the weight on one tap.
  ResamplePlan same = PlanResample(64, 64, "cubic");
  for (int i = 0; i < 64; ++i) ASSERT_EQ(same.phases[size_t(i)], 0);
}

TEST(Geometry, GaussianWeightsAreSymmetricWithExactGain) {
  for (int r : {1, 2, 5, 50}) {
    std::vector<int32_t> w = GaussianWeights(r, (r + 1) / 3.0, 256);
    int sum = 0;
    for (size_t i = 0; i < w.size(); ++i) {
      sum += w[i];
      EXPECT_EQ(w[i], w[w.size() - 1 - i]);
      // Comparing up to the centre is enough because symmetry covers the other half. Neighbours
      // may be equal: at radius 50, weights rising strictly from 0 to the centre would already
      // total 1275, far above 256.
      if (i > 0 && i <= size_t(r)) {
        EXPECT_GE(w[i], w[i - 1]);
      }
    }
    EXPECT_EQ(sum, 256);
  }
}

TEST(Operations, ResizeKeepsAFlatImageFlatAndSameSizeIsACopy) {
  Image flat = makeImage(50, 40, 1, 8);
  for (int32_t y = 0; y < 40; ++y) std::memset(flat.planes[0].row(y), 77, 50);
  for (const char* filter : {"nearest", "linear", "cubic", "lanczos"}) {
    Image out = runOrSkip("resize", flat, {{"width", "23"}, {"height", "91"}, {"filter", filter}});
    if (out.planes.empty()) {
      GTEST_SKIP() << "resample slots have no routines yet";
    }
    for (int y = 0; y < 91; ++y)
      for (int x = 0; x < 23; ++x) ASSERT_EQ(sample(out, 0, x, y), 77) << filter;
  }
  Image in = makeImage(50, 40, 1, 8);
  EXPECT_TRUE(samePixels(runOrSkip("resize", in, {{"width", "50"}, {"height", "40"}}), in));
}

TEST(Operations, MaximumGrowsASquareOrAnOctagon) {
  Image dot = makeImage(15, 15, 1, 8);
  for (int32_t y = 0; y < 15; ++y) std::memset(dot.planes[0].row(y), 10, 15);
  *dot.planes[0].at(7, 7) = 200;
  Image square = runOrSkip("maximum", dot, {{"radius", "2"}});
  if (square.planes.empty()) GTEST_SKIP() << "filter slot 20 has no routine yet";
  Image round = runOrSkip("maximum", dot, {{"radius", "2"}, {"round", "1"}});
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x) {
      int dx = std::abs(x - 7), dy = std::abs(y - 7);
      EXPECT_EQ(sample(square, 0, x, y), dx <= 2 && dy <= 2 ? 200 : 10) << x << "," << y;
      // The square of radius 2 covers 25 samples. The round form loses the four corners where both
      // distances are 2, leaving 21, while points 2 away on one axis and 1 on the other stay in.
      EXPECT_EQ(sample(round, 0, x, y), dx <= 2 && dy <= 2 && !(dx == 2 && dy == 2) ? 200 : 10) << x << "," << y;
    }
}

TEST(Operations, BlendFollowsItsModeOnEveryChannel) {
  Image base = makeImage(33, 9, 3, 8, 5), layer = makeImage(33, 9, 3, 8, 6);
  // Mixes a towards b by w / 255 and rounds to nearest without a division: adding 128 and then t
  // >> 8 stands in for dividing by 255. For a = 100, b = 200, w = 102, t is 35828, 139 is added,
  // and 35967 >> 8 gives 140.
  auto lerp = [](int a, int b, int w) {
    int t = a * (255 - w) + b * w + 128;
    return (t + (t >> 8)) >> 8;
  };
  Image normal = runOrSkip("blend", base, {{"opacity", "40"}}, "", &layer);
  Image multiply = runOrSkip("blend", base, {{"mode", "multiply"}, {"opacity", "40"}}, "", &layer);
  if (normal.planes.empty() || multiply.planes.empty()) GTEST_SKIP() << "blend slots have no routines yet";
  const int w = 102;  // 40% of 255
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 33; ++x) {
        int d = sample(base, c, x, y), s = sample(layer, c, x, y);
        ASSERT_EQ(sample(normal, c, x, y), lerp(d, s, w));
        // The inner lerp from 0 computes s * d / 255, the multiply result, and the outer one
        // applies the opacity against the base.
        ASSERT_EQ(sample(multiply, c, x, y), lerp(d, lerp(0, s, d), w));
      }
}

// Files split into planes through the memory suite and joined back exactly,
// 16-bit samples as the file has them; mapped to the host's range, a 16-bit
// image comes back within one level of the file.
TEST(Planes, SplitAndJoinEveryLayout) {
  Session session(settings(3));
  for (int32_t depth : {8, 16})
    for (int32_t channels : {1, 2, 3, 4}) {
      image::RawImage raw = image::SampleImage(45, 17, channels, depth);
      Image planes;
      try {
        // Passing false keeps the file's own values. For 16 bits the planes are then marked by
        // fileRange, which tells them apart from planes already on the host's scale; Join below is
        // given both kinds.
        planes = Split(session, raw, false);
      } catch (const Error& e) {
        if (missingSlot(e)) continue;
        throw;
      }
      ASSERT_EQ(planes.channels(), channels);
      ASSERT_EQ(planes.depth, depth);
      ASSERT_EQ(planes.fileRange, depth == 16);
      image::RawImage back = Join(session, planes);
      Image host = InRange(session, planes, false);
      image::RawImage mapped = Join(session, host);
      for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 45; ++x)
          for (int32_t c = 0; c < channels; ++c) {
            int v = raw.sample16(x, y, c);
            ASSERT_EQ(sample(planes, c, x, y), v);
            ASSERT_EQ(back.sample16(x, y, c), v);
            ASSERT_EQ(sample(host, c, x, y), depth == 8 ? v : image::ToHostRange(uint16_t(v)));
            // 65536 file levels share 32769 host levels, so neighbouring file values can meet in
            // one host value and the way back may be off by one. At 8 bits nothing is mapped and
            // the match must be exact.
            ASSERT_LE(std::abs(int(mapped.sample16(x, y, c)) - v), depth == 8 ? 0 : 1);
          }
      if (depth == 16) {
        Image reduced = Split(session, raw, true);
        ASSERT_EQ(reduced.depth, 8);
        // The last sample of the 45 by 17 image checks the reduction from host range to 8 bits
        // with rounding: 16384 gives (16384 * 255 + 16384) >> 15 = 128, and 32768 gives 255.
        EXPECT_EQ(sample(reduced, 0, 44, 16), (image::ToHostRange(raw.sample16(44, 16, 0)) * 255 + 16384) >> 15);
      }
    }
}

TEST(Operations, SixteenBitBlendFollowsItsMode) {
  Image base = makeImage(29, 7, 2, 16, 5), layer = makeImage(29, 7, 2, 16, 6);
  Image normal = runOrSkip("blend", base, {{"opacity", "50"}}, "", &layer);
  Image multiply = runOrSkip("blend", base, {{"mode", "multiply"}, {"opacity", "50"}}, "", &layer);
  if (normal.planes.empty() || multiply.planes.empty()) GTEST_SKIP() << "blend slots have no routines yet";
  const uint32_t m = (128 * 32768 + 127) / 255;  // 50% of 255, in the host's 16-bit range
  // The two weights add up to 32768, so with samples up to 32768 the sum stays near 2^30 and fits
  // in 32 unsigned bits. Adding 16384 before the shift rounds to nearest.
  auto blend = [&](uint32_t d, uint32_t s) { return (s * m + d * (32768 - m) + 16384) >> 15; };
  for (int c = 0; c < 2; ++c)
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 29; ++x) {
        uint32_t d = uint32_t(sample(base, c, x, y)), s = uint32_t(sample(layer, c, x, y));
        ASSERT_EQ(uint32_t(sample(normal, c, x, y)), blend(d, s));
        ASSERT_EQ(uint32_t(sample(multiply, c, x, y)), blend(d, (s * d + 16384) >> 15));
      }
}

// ---- the command line

struct Result {
  int status;
  std::string out, err;
};

std::string vexelPath() {
  std::string bundle = DefaultBundlePath();
  return bundle.substr(0, bundle.size() - 3);  // build/vexel beside build/vexel.so
}

// Runs the command through the shell and returns its exit status and captured output. The
// arguments are pasted in unquoted, so paths must contain no spaces or shell characters. Input
// comes from /dev/null, so the command cannot wait on the terminal.
Result vexel(const std::string& arguments) {
  std::string dir = ::testing::TempDir();
  // Test processes run side by side: each its own capture files.
  static int calls = 0;
  std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++calls);
  std::string out = dir + "vexel-stdout-" + tag, err = dir + "vexel-stderr-" + tag;
  std::string command = vexelPath() + " " + arguments + " >" + out + " 2>" + err + " </dev/null";
  int status = std::system(command.c_str());
  auto slurp = [](const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  };
  // std::system returns a wait status, not an exit code. Anything but a normal exit becomes -1,
  // which counts as failure in the status checks. Both files are read here, before they are
  // deleted.
  Result result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  ::unlink(out.c_str());
  ::unlink(err.c_str());
  return result;
}

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Each test starts with a directory named after its process, holding a one-channel PGM and a
// four-channel PNG, both 64 by 48, and removes it afterwards. `dir_` ends in a slash, so tests
// append file names directly.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "vexel-command-" + std::to_string(::getpid()) + "/";
    ::mkdir(dir_.c_str(), 0755);
    image::WriteImage(dir_ + "gray.pgm", image::SampleImage(64, 48, 1, 8));
    image::WriteImage(dir_ + "rgba.png", image::SampleImage(64, 48, 4, 8));
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  // Exactly one line on stderr, containing `what`, a nonzero status and no output file.
  void expectFailure(const std::string& arguments, const std::string& what, const std::string& output) {
    Result r = vexel(arguments);
    EXPECT_NE(r.status, 0) << arguments;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(what), std::string::npos) << arguments << " -> " << r.err;
    if (!output.empty()) {
      EXPECT_FALSE(exists(output)) << output;
    }
    std::string leftovers = dir_ + "*.vexel-*";
    // ls fails when the pattern matches nothing, so a nonzero status means that no temporary file
    // is left in the directory.
    EXPECT_NE(std::system(("ls " + leftovers + " >/dev/null 2>&1").c_str()), 0) << "temporary file left behind";
  }
  std::string dir_;
};

TEST_F(CommandLine, ErrorsAreOneLineNameTheCulpritAndLeaveNoFile) {
  const std::string out = dir_ + "out.png";
  expectFailure("run blur " + dir_ + "missing.png " + out, "missing.png", out);
  expectFailure("run gaussian --radius 0 " + dir_ + "gray.pgm " + out, "--radius", out);
  expectFailure("run gaussian --radius two " + dir_ + "gray.pgm " + out, "--radius", out);
  expectFailure("run gaussian --wobble 3 " + dir_ + "gray.pgm " + out, "--wobble", out);
  expectFailure("run resize --filter bicubic " + dir_ + "gray.pgm " + out, "--filter", out);
  expectFailure("run frobnicate " + dir_ + "gray.pgm " + out, "frobnicate", out);
  expectFailure("run blur " + dir_ + "gray.pgm", "expected IN OUT", "");
  expectFailure("run rotate 45 " + dir_ + "gray.pgm " + out, "45", out);
  expectFailure("run blur " + dir_ + "gray.pgm " + dir_ + "out.gif", "out.gif", dir_ + "out.gif");
  expectFailure("run levels " + dir_ + "gray.pgm " + dir_ + "no/such/dir/out.png", "no/such/dir/out.png", "");
  expectFailure("run invert --threads 0 " + dir_ + "gray.pgm " + out, "--threads", out);

  // Truncated, corrupt and absurd files.
  std::ifstream f(dir_ + "rgba.png", std::ios::binary);
  std::string png((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the command reads it. Half of a real PNG keeps a valid beginning but loses its
  // end.
  std::ofstream(dir_ + "cut.png", std::ios::binary) << png.substr(0, png.size() / 2);
  expectFailure("run invert " + dir_ + "cut.png " + out, "cut.png", out);
  // The header announces 70000 x 70000, or 4.9 billion samples, with no data behind it. The
  // expected message is about the size, not about the absent data.
  std::ofstream(dir_ + "huge.pgm", std::ios::binary) << "P5\n70000 70000\n255\n";
  expectFailure("run invert " + dir_ + "huge.pgm " + out, "too large", out);
  std::ofstream(dir_ + "text.txt") << "hello";
  expectFailure("run invert " + dir_ + "text.txt " + out, "unsupported format", out);
}

TEST_F(CommandLine, AnExistingOutputSurvivesAFailedRun) {
  const std::string out = dir_ + "keep.pgm";
  std::ofstream(out) << "precious";
  // An alpha channel cannot go into a PGM: the old file stays as it was.
  Result r = vexel("run levels --quiet " + dir_ + "rgba.png " + out);
  EXPECT_NE(r.status, 0);
  std::ifstream f(out);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "precious");
}

TEST_F(CommandLine, LevelsOnAGrayFileThroughTheSlots) {
  const std::string out = dir_ + "levels.png";
  Result r = vexel("run levels --black 16 --white 240 --time --threads 3 " + dir_ + "gray.pgm " + out);
  if (r.status != 0 && r.err.find("has no routine yet") != std::string::npos) GTEST_SKIP() << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("host plain routines"), std::string::npos) << r.out;
  image::RawImage in = image::ReadImage(dir_ + "gray.pgm"), got = image::ReadImage(out);
  ASSERT_EQ(got.width, 64);
  ASSERT_EQ(got.channels, 1);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      // Levels maps 16 to 0 and 240 to 255 over a span of 224, and clamps outside it. A sample of
      // 72 gives 56 / 224 = 0.25, so 63.75, rounded to 64.
      double t = std::clamp((in.sample16(x, y, 0) / 255.0 - 16 / 255.0) / (224 / 255.0), 0.0, 1.0);
      ASSERT_EQ(got.sample16(x, y, 0), std::lround(255 * t));
    }
}

TEST_F(CommandLine, SixteenBitFilesKeepTheirDepth) {
  image::WriteImage(dir_ + "deep.png", image::SampleImage(30, 20, 3, 16));
  Result r = vexel("run invert --quiet " + dir_ + "deep.png " + dir_ + "inverted.png");
  if (r.status != 0 && r.err.find("has no routine yet") != std::string::npos) GTEST_SKIP() << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  image::RawImage in = image::ReadImage(dir_ + "deep.png"), out = image::ReadImage(dir_ + "inverted.png");
  ASSERT_EQ(out.depth, 16);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_LE(std::abs(int(out.sample16(x, y, c)) - (65535 - in.sample16(x, y, c))), 1);
  // An operation without 16-bit routines says so, and --depth 8 gives it 8 bits.
  Result refused = vexel("run half " + dir_ + "deep.png " + dir_ + "half.png");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("--depth 8"), std::string::npos) << refused.err;
  Result reduced = vexel("run half --quiet --depth 8 " + dir_ + "deep.png " + dir_ + "half.png");
  if (reduced.status == 0) {
    EXPECT_EQ(image::ReadImage(dir_ + "half.png").depth, 8);
    EXPECT_EQ(image::ReadImage(dir_ + "half.png").width, 15);
  }
}

std::string fileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST_F(CommandLine, FileOptionsReachTheWriterAndMetadataTravels) {
  image::RawImage in = image::SampleImage(64, 48, 3, 8);
  in.metadata.iccProfile.assign(3000, 0);
  // The bytes vary with i * 7 plus a slow drift of i / 13, so the pattern does not repeat every
  // 256 bytes and a shifted or shortened profile would differ. Byte 100 is 707 modulo 256, which
  // is 195.
  for (size_t i = 0; i < 3000; ++i) in.metadata.iccProfile[i] = uint8_t(i * 7 + i / 13);
  in.metadata.xDpi = 240;
  in.metadata.yDpi = 120;
  image::WriteImage(dir_ + "tagged.tif", in);
  const std::string input = " " + dir_ + "tagged.tif " + dir_;
  Result r = vexel("run invert --quiet --threads 1" + input + "one.png");
  if (r.status != 0 && r.err.find("has no routine yet") != std::string::npos) GTEST_SKIP() << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(vexel("run invert --quiet --threads 4" + input + "four.png").status, 0);
  EXPECT_EQ(fileBytes(dir_ + "one.png"), fileBytes(dir_ + "four.png"));
  ASSERT_EQ(vexel("run invert --quiet --compression 0" + input + "stored.png").status, 0);
  EXPECT_GT(fileBytes(dir_ + "stored.png").size(), 64u * 48 * 3);

  for (const char* out : {"out.jpg", "out.webp", "out.tif"}) {
    ASSERT_EQ(vexel("run invert --quiet" + input + out).status, 0) << out;
    image::RawImage back = image::ReadImage(dir_ + out);
    EXPECT_EQ(back.metadata.iccProfile, in.metadata.iccProfile) << out;
    ASSERT_EQ(vexel("run invert --quiet --strip" + input + out).status, 0) << out;
    EXPECT_TRUE(image::ReadImage(dir_ + out).metadata.iccProfile.empty()) << out;
  }
  // The resolution follows the picture through a quarter turn.
  ASSERT_EQ(vexel("run rotate 90 --quiet" + input + "turned.tif").status, 0);
  image::RawImage turned = image::ReadImage(dir_ + "turned.tif");
  // The two resolutions differ on purpose: a quarter turn exchanges the axes, so 240 by 120 must
  // come back as 120 by 240.
  EXPECT_EQ(turned.metadata.xDpi, 120);
  EXPECT_EQ(turned.metadata.yDpi, 240);
  ASSERT_EQ(vexel("run invert --quiet --quality 20" + input + "low.jpg").status, 0);
  ASSERT_EQ(vexel("run invert --quiet" + input + "high.jpg").status, 0);
  EXPECT_LT(fileBytes(dir_ + "low.jpg").size(), fileBytes(dir_ + "high.jpg").size());
  ASSERT_EQ(vexel("run invert --quiet --lossless" + input + "exact.webp").status, 0);
  image::RawImage inverted = image::ReadImage(dir_ + "one.png"), exact = image::ReadImage(dir_ + "exact.webp");
  for (int x = 0; x < 64; ++x) ASSERT_EQ(exact.sample16(x, 5, 1), inverted.sample16(x, 5, 1));
  ASSERT_EQ(vexel("run invert --quiet --tiff-compression none" + input + "plain.tif").status, 0);
  EXPECT_GT(fileBytes(dir_ + "plain.tif").size(), 64u * 48 * 3);

  // Alpha into JPEG is refused before the work, unless flattened.
  const std::string alpha = " " + dir_ + "rgba.png " + dir_;
  // This refusal must be tested before the --flatten run, because expectFailure demands that the
  // output does not exist and the next command creates it.
  expectFailure("run invert" + alpha + "flat.jpg", "--flatten", dir_ + "flat.jpg");
  EXPECT_EQ(vexel("run invert --quiet --flatten" + alpha + "flat.jpg").status, 0);
  expectFailure("run invert --quality 101" + alpha + "q.jpg", "--quality", dir_ + "q.jpg");
  expectFailure("run invert --tiff-compression zip" + alpha + "z.tif", "--tiff-compression", dir_ + "z.tif");
}

TEST_F(CommandLine, TopHelpListsTheCommandsByName) {
  Result help = vexel("--help");
  EXPECT_EQ(help.status, 0);
  std::vector<std::string> names;
  std::istringstream lines(help.out.substr(help.out.find("commands:\n")));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("  ", 0) == 0 && line[2] != '-') names.push_back(line.substr(2, 16));
  // Guards the sort check, which an empty or one-line list would pass.
  EXPECT_GE(names.size(), 5u);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << help.out;
}

TEST_F(CommandLine, HelpListsEveryOperationAndItsOptions) {
  Result list = vexel("run --help");
  EXPECT_EQ(list.status, 0);
  for (const Operation& op : Operations()) EXPECT_NE(list.out.find(op.name), std::string::npos) << op.name;
  Result gaussian = vexel("run gaussian --help");
  EXPECT_EQ(gaussian.status, 0);
  EXPECT_NE(gaussian.out.find("--radius"), std::string::npos);
  EXPECT_NE(gaussian.out.find("default 2"), std::string::npos);
  // Each operation's help opens with its summary as a sentence.
  for (const char* name : {"crop", "transparency", "flip-h"}) {
    Result help = vexel(std::string("run ") + name + " --help");
    const size_t start = help.out.find("\n\n") + 2;
    ASSERT_LT(start, help.out.size()) << name;
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(help.out[start]))) << help.out.substr(start, 40);
  }
}

}  // namespace
}  // namespace vexel::host::ops
