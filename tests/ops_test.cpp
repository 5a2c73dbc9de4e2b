// The C interface of libvexel-ops against the `vexel run` command: the same
// bytes for every operation on the same file, whatever the view's stride or
// alignment; the same messages for bad values; views refused cleanly; two
// threads at once; progress and cancelling. This program links only the
// shared library (and the file readers), as a user's program does.
#include "vexel/ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/image/image.h"

namespace {

using Options = std::map<std::string, std::string>;
using vexel::host::image::RawImage;
namespace image = vexel::host::image;

// Directory of the running test binary, with its trailing slash: "/b/ops_test" gives "/b/". If the
// link cannot be read the result is an empty string, because find_last_of then returns npos and
// npos + 1 wraps to 0.
std::string buildDir() {
  char self[4096];
  // readlink writes no terminator, so one byte is held back for the '\0' set on the next line. A
  // failure returns -1, which that line turns into an empty string.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = '\0';
  std::string dir(self);
  return dir.substr(0, dir.find_last_of('/') + 1);
}

// The command beside the bundle the tests load: under emulation that is a
// wrapper that starts the cross-built command through the emulator.
std::string commandPath() {
  // Unset and empty mean the same here: fall back to the command beside this test binary.
  const char* bundle = std::getenv("VEXEL_BUNDLE");
  if (bundle == nullptr || *bundle == '\0') return buildDir() + "vexel";
  std::string path(bundle);
  // A bundle path without a slash leaves just "vexel", which the shell then looks up in PATH.
  return path.substr(0, path.find_last_of('/') + 1) + "vexel";
}

// What one run of the command left behind. The status is its exit code, or -1 when the shell did
// not exit normally.
struct Result {
  int status;
  std::string out, err;
};

// Reads a whole file into a string. A file that cannot be opened gives an empty string, not an
// error.
std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the command through the shell and waits for it, with output and errors sent to two
// temporary files that are read back and then deleted. The arguments are pasted in unquoted, so
// spaces separate them. The counter is a plain int: call this from one thread at a time.
Result vexel(const std::string& arguments) {
  static int calls = 0;
  // The process id keeps test programs running side by side apart, and the counter keeps the calls
  // within one program apart.
  std::string tag = ::testing::TempDir() + "ops-" + std::to_string(::getpid()) + "-" + std::to_string(++calls);
  std::string command = commandPath() + " " + arguments + " >" + tag + ".out 2>" + tag + ".err </dev/null";
  // system() returns a wait status, not an exit code, so it has to go through WIFEXITED and
  // WEXITSTATUS before it can be compared with 0.
  int status = std::system(command.c_str());
  // Both files are read here, before the unlink calls below remove them.
  Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(tag + ".out"), slurp(tag + ".err")};
  ::unlink((tag + ".out").c_str());
  ::unlink((tag + ".err").c_str());
  return r;
}

// Writes one sample into the layout RawImage uses in memory, stepping by rowBytes and pixelBytes,
// which may be more than the samples need. The coordinates are not checked. At 8 bits only the low
// byte of v is kept.
void setSample(RawImage& raw, int32_t x, int32_t y, int32_t c, uint16_t v) {
  uint8_t* pixel = raw.data.data() + size_t(y) * raw.rowBytes + size_t(x) * size_t(raw.pixelBytes);
  // With 8-bit, three-channel pixels the samples start at byte 1: channel 0 goes to byte 1 and
  // channel 2 to byte 3. Other 8-bit layouts start at byte 0, and 16-bit samples take two bytes
  // each from byte 0.
  if (raw.depth == 8)
    pixel[raw.channels == 3 ? c + 1 : c] = uint8_t(v);
  else
    std::memcpy(pixel + 2 * c, &v, 2);
}

// A picture with gradients, edges and noise, so that filters see everything.
RawImage picture(int32_t width, int32_t height, int32_t channels, int32_t depth, uint32_t seed) {
  // The content depends on nothing but the arguments, so a test can rebuild the same picture from
  // the same seed, and two seeds give pictures that differ in their noise.
  RawImage raw;
  raw.allocate(width, height, channels, depth);
  uint32_t noise = seed;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t c = 0; c < channels; ++c) {
        // A linear congruential step on an unsigned value, whose wrap-around is well defined. It
        // runs once per sample, so changing the loop order or skipping samples changes the
        // picture.
        noise = noise * 1664525u + 1013904223u;
        // A slanted gradient that wraps at 256, with each channel 50 ahead of the one before: x =
        // 10, y = 4, c = 1 gives 70 + 12 + 50 = 132.
        uint32_t v = uint32_t(x * 7 + y * 3 + c * 50) % 256;
        // Inverts every other block of a 9 x 7 checkerboard, which makes the hard edges.
        if ((x / 9 + y / 7) % 2) v = 255 - v;
        // The top four bits of the noise flip the low four bits of the sample, so it moves by at
        // most 15.
        v ^= (noise >> 28) & 15;
        // Replaces the pattern by a smooth ramp in the fourth channel only. In a gray + alpha
        // picture the alpha is channel 1 and keeps the pattern above.
        if (c == 3) v = (x + y) % 256;  // alpha
        // At 16 bits, multiplying by 257 spreads 0..255 over 0..65535, and the added noise fills
        // the low byte: 100 becomes 25700 plus up to 255. Without it the 16-bit samples would be
        // no more than widened 8-bit ones.
        setSample(raw, x, y, c, uint16_t(depth == 8 ? v : v * 257 + (noise >> 24)));
      }
  return raw;
}

// A caller's view of `raw`: packed samples in rows `pad` bytes longer than
// needed, starting `shift` bytes into the buffer (so rows are misaligned).
struct View {
  // Owns the bytes that image.data points into, so the View must outlive each call that uses its
  // image. A copy of a View would still point into the buffer of the original.
  std::vector<uint8_t> buffer;
  vexel_image image{};
  // Copies every sample out of raw, so raw may be a temporary.
  View(const RawImage& raw, int pad, int shift) {
    const int bytes = raw.depth / 8;
    // Bytes from one row to the next: 61 pixels of three 8-bit channels with a pad of 13 give 183
    // + 13 = 196.
    const size_t stride = size_t(raw.width) * size_t(raw.channels * bytes) + size_t(pad);
    // The shift and the row padding keep the value 0xA5, so an operation that took them for
    // samples would give other bytes than the command does.
    buffer.assign(stride * size_t(raw.height) + size_t(shift), 0xA5);
    uint8_t* data = buffer.data() + shift;
    for (int32_t y = 0; y < raw.height; ++y)
      for (int32_t x = 0; x < raw.width; ++x)
        for (int32_t c = 0; c < raw.channels; ++c) {
          uint16_t v = raw.sample16(x, y, c);
          uint8_t* at = data + size_t(y) * stride + size_t(x * raw.channels + c) * size_t(bytes);
          // With an odd shift a 16-bit sample lies at an odd address, so its bytes are copied and
          // not stored through a uint16_t pointer.
          if (bytes == 1)
            *at = uint8_t(v);
          else
            std::memcpy(at, &v, 2);
        }
    // Set last, when the buffer has its final size: a later resize could move the bytes and leave
    // data dangling.
    image = vexel_image{raw.width, raw.height, raw.channels, raw.depth, ptrdiff_t(stride), data};
  }
};

// The option as an integer, or the fallback when it is absent. std::stoi throws on text that does
// not start with a number, so the tables below must hold numeric text for these options.
int32_t integer(const Options& o, const std::string& k, int32_t fallback) {
  return o.count(k) ? std::stoi(o.at(k)) : fallback;
}
double number(const Options& o, const std::string& k, double fallback) {
  return o.count(k) ? std::stod(o.at(k)) : fallback;
}

// One operation through the C interface, its options given as on the command line.
int call(vexel_ops* ops, const std::string& name, const Options& o, const vexel_image* in, const vexel_image* other,
         const vexel_image* mask, vexel_image* out) {
  // These operations take no parameters, and any options given for them are ignored. For every
  // operation, a successful call leaves an image in out that the caller releases with
  // vexel_ops_image_free.
  if (name == "blur") return vexel_ops_blur(ops, in, out);
  if (name == "blur-more") return vexel_ops_blur_more(ops, in, out);
  if (name == "sharpen") return vexel_ops_sharpen(ops, in, out);
  if (name == "sharpen-more") return vexel_ops_sharpen_more(ops, in, out);
  if (name == "edges") return vexel_ops_edges(ops, in, out);
  if (name == "invert") return vexel_ops_invert(ops, in, out);
  if (name == "flip-h") return vexel_ops_flip_h(ops, in, out);
  if (name == "flip-v") return vexel_ops_flip_v(ops, in, out);
  if (name == "half") return vexel_ops_half(ops, in, out);
  if (name == "transparency") return vexel_ops_transparency(ops, in, out);
  if (name == "gaussian") {
    // Starts from the library's initialiser and overwrites only the options present, so an empty
    // map tests the defaults themselves. The branches below work the same way unless noted.
    vexel_ops_gaussian_params p = VEXEL_OPS_GAUSSIAN_DEFAULTS;
    p.radius = integer(o, "radius", p.radius);
    p.sigma = number(o, "sigma", p.sigma);
    return vexel_ops_gaussian(ops, in, &p, out);
  }
  if (name == "box") {
    vexel_ops_box_params p = VEXEL_OPS_BOX_DEFAULTS;
    p.radius = integer(o, "radius", p.radius);
    return vexel_ops_box(ops, in, &p, out);
  }
  if (name == "median") {
    vexel_ops_median_params p = VEXEL_OPS_MEDIAN_DEFAULTS;
    p.radius = integer(o, "radius", p.radius);
    return vexel_ops_median(ops, in, &p, out);
  }
  if (name == "maximum" || name == "minimum") {
    vexel_ops_rank_params p = VEXEL_OPS_RANK_DEFAULTS;
    p.radius = integer(o, "radius", p.radius);
    // Only the presence of the key counts; its value is never read.
    p.round = o.count("round") ? 1 : 0;
    // Both functions take the same parameter struct and have the same signature, so one expression
    // can pick between them.
    return (name == "maximum" ? vexel_ops_maximum : vexel_ops_minimum)(ops, in, &p, out);
  }
  if (name == "bilateral") {
    vexel_ops_bilateral_params p = VEXEL_OPS_BILATERAL_DEFAULTS;
    p.radius = integer(o, "radius", p.radius);
    p.spread = integer(o, "spread", p.spread);
    return vexel_ops_bilateral(ops, in, &p, out);
  }
  if (name == "noise") {
    vexel_ops_noise_params p = VEXEL_OPS_NOISE_DEFAULTS;
    p.amount = integer(o, "amount", p.amount);
    p.seed = integer(o, "seed", p.seed);
    return vexel_ops_noise(ops, in, &p, out);
  }
  if (name == "levels") {
    vexel_ops_levels_params p = VEXEL_OPS_LEVELS_DEFAULTS;
    p.black = number(o, "black", p.black);
    p.white = number(o, "white", p.white);
    p.gamma = number(o, "gamma", p.gamma);
    return vexel_ops_levels(ops, in, &p, out);
  }
  if (name == "curve") {
    vexel_ops_curve_params p = VEXEL_OPS_CURVE_DEFAULTS;
    // Borrows the characters of the string in the map, which stays alive until the call has
    // returned. The same holds for filter, fit and mode below.
    if (o.count("points")) p.points = o.at("points").c_str();
    return vexel_ops_curve(ops, in, &p, out);
  }
  if (name == "resize") {
    vexel_ops_resize_params p = VEXEL_OPS_RESIZE_DEFAULTS;
    // For width, height and scale, 0 stands for "not given". A resize without any options
    // therefore reaches the library with no size at all, which the bad-value test relies on.
    p.width = integer(o, "width", 0);
    p.height = integer(o, "height", 0);
    if (o.count("filter")) p.filter = o.at("filter").c_str();
    p.scale = number(o, "scale", 0);
    if (o.count("fit")) p.fit = o.at("fit").c_str();
    return vexel_ops_resize(ops, in, &p, out);
  }
  if (name == "rotate") {
    // The angle has no default to start from; a missing one is passed as 0.
    vexel_ops_rotate_params p = {integer(o, "angle", 0)};
    return vexel_ops_rotate(ops, in, &p, out);
  }
  if (name == "blend") {
    vexel_ops_blend_params p = VEXEL_OPS_BLEND_DEFAULTS;
    if (o.count("mode")) p.mode = o.at("mode").c_str();
    p.opacity = number(o, "opacity", p.opacity);
    // Null when the case has no mask.
    p.mask = mask;
    return vexel_ops_blend(ops, in, other, &p, out);
  }
  // Reached when a name has no branch above. A new entry in cases() needs a branch here too, or
  // its test fails with this message.
  ADD_FAILURE() << "no call for " << name;
  return -1;
}

// Builds the command's words for the same options that call() takes, without file names, which the
// tests append. {"radius": "2", "round": "1"} for maximum gives "run maximum --quiet --radius 2
// --round".
std::string commandLine(const std::string& name, const Options& o) {
  std::string line = "run " + name + " --quiet";
  for (const auto& [k, v] : o) {
    // The angle is a positional word added after the options, and the mask's value is only a
    // marker: the test adds the real file itself.
    if (k == "angle" || k == "mask") continue;
    line += k == "round" ? " --round" : " --" + k + " " + v;
  }
  if (o.count("angle")) line += " " + o.at("angle");
  return line;
}

// Samples of a packed output view equal those of a decoded file.
::testing::AssertionResult sameSamples(const vexel_image& got, const RawImage& want) {
  // The shapes must agree before the loops run, since these index want with the bounds of got.
  if (got.width != want.width || got.height != want.height || got.channels != want.channels || got.depth != want.depth)
    return ::testing::AssertionFailure() << "shape " << got.width << "x" << got.height << "x" << got.channels << " "
                                         << got.depth << "-bit, the command's " << want.width << "x" << want.height
                                         << "x" << want.channels << " " << want.depth << "-bit";
  const auto* data = static_cast<const uint8_t*>(got.data);
  for (int32_t y = 0; y < got.height; ++y)
    for (int32_t x = 0; x < got.width; ++x)
      for (int32_t c = 0; c < got.channels; ++c) {
        const uint8_t* at = data + y * got.stride + (x * got.channels + c) * (got.depth / 8);
        // Right as it stands for 8 bits. For 16 bits the next line replaces the whole value with
        // both bytes in the machine's own order, again by memcpy in case the address is odd.
        uint16_t v = *at;
        if (got.depth == 16) std::memcpy(&v, at, 2);
        if (v != want.sample16(x, y, c))
          return ::testing::AssertionFailure() << "(" << x << ", " << y << ") channel " << c << ": " << v
                                               << ", the command " << want.sample16(x, y, c);
      }
  return ::testing::AssertionSuccess();
}

// Gives each test a fresh context with three threads and a scratch directory. Settings changed on
// the context, such as alpha, plain or progress, therefore cannot reach the next test.
class OpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "vexel-ops-" + std::to_string(::getpid()) + "/";
    ::mkdir(dir_.c_str(), 0755);
    // The error is read from ops_ even though opening failed: a failed open still hands back a
    // context that carries the message.
    ASSERT_EQ(vexel_ops_open(nullptr, 3, &ops_), VEXEL_OPS_OK) << vexel_ops_error(ops_);
  }
  void TearDown() override {
    // googletest calls TearDown even after a fatal failure in SetUp, so this also closes a context
    // whose open failed.
    vexel_ops_close(ops_);
    std::system(("rm -rf " + dir_).c_str());
  }
  std::string dir_;
  vexel_ops* ops_ = nullptr;
};

// One operation with its options, used twice: commandLine() turns it into words and call() into a
// parameter struct. sixteenBit says whether it is also run on 16-bit pictures.
struct Case {
  const char* name;
  Options options;
  bool sixteenBit;
};

// Built once, on the first call. Several operations appear more than once to reach different
// filters, modes or ways of giving a size. The "1" of round and mask is only a marker.
const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"blur", {}, false},
      {"blur-more", {}, false},
      {"sharpen", {}, false},
      {"sharpen-more", {}, false},
      {"gaussian", {}, false},
      {"gaussian", {{"radius", "6"}, {"sigma", "2.5"}}, false},
      {"box", {{"radius", "3"}}, true},
      {"median", {{"radius", "2"}}, false},
      {"maximum", {{"radius", "2"}, {"round", "1"}}, false},
      {"minimum", {{"radius", "3"}}, false},
      {"bilateral", {{"radius", "3"}, {"spread", "30"}}, true},
      {"noise", {{"amount", "40"}, {"seed", "7"}}, false},
      {"edges", {}, false},
      {"invert", {}, true},
      {"levels", {{"black", "20.5"}, {"white", "230"}, {"gamma", "1.6"}}, true},
      {"curve", {{"points", "0:20,100:60,255:240"}}, true},
      {"resize", {{"width", "31"}}, true},
      {"resize", {{"width", "91"}, {"height", "70"}, {"filter", "lanczos"}}, true},
      {"resize", {{"scale", "37.5"}}, true},
      {"resize", {{"fit", "40x40"}, {"filter", "linear"}}, true},
      {"rotate", {{"angle", "90"}}, true},
      {"rotate", {{"angle", "180"}}, true},
      {"flip-h", {}, true},
      {"flip-v", {}, true},
      {"half", {}, false},
      {"blend", {{"mode", "overlay"}, {"opacity", "40"}}, false},
      {"blend", {{"mode", "screen"}, {"opacity", "40"}}, true},
      {"blend", {{"mode", "multiply"}, {"opacity", "70"}, {"mask", "1"}}, true},
      {"transparency", {}, false},
  };
  return all;
}

// Every operation on 8 bits (and 16 where it has 16-bit routines), RGB, gray
// + alpha and RGBA, from a view with padded, misaligned rows: the bytes the
// command writes for the same file.
TEST_F(OpsTest, EveryOperationGivesTheCommandsBytes) {
  struct Shape {
    int32_t channels, depth, pad, shift;
  };
  // The second shape has neither padding nor shift, so plain packed rows are covered as well. The
  // last puts 16-bit samples at odd addresses.
  const Shape shapes[] = {{3, 8, 13, 1}, {2, 8, 0, 0}, {4, 8, 3, 2}, {3, 16, 6, 1}};
  for (const Shape& shape : shapes) {
    // The different seeds make the two pictures differ, so swapping the inputs of a blend can show
    // up in the result.
    RawImage in = picture(61, 43, shape.channels, shape.depth, 1),
             other = picture(61, 43, shape.channels, shape.depth, 2);
    // One channel, at the depth of the pictures it masks.
    RawImage mask = picture(61, 43, 1, shape.depth, 3);
    const std::string tag = std::to_string(shape.channels) + "x" + std::to_string(shape.depth);
    image::WriteImage(dir_ + tag + "-in.png", in);
    image::WriteImage(dir_ + tag + "-other.png", other);
    image::WriteImage(dir_ + tag + "-mask.png", mask);
    View inView(in, shape.pad, shape.shift), otherView(other, shape.pad, shape.shift), maskView(mask, 5, 3);
    for (const Case& c : cases()) {
      // Skipped because these have no 16-bit result to compare; the bad-value test checks the
      // refusal for some of them.
      if (shape.depth == 16 && !c.sixteenBit) continue;
      const bool masked = c.options.count("mask") != 0;
      std::string line = commandLine(c.name, c.options);
      // The order of the words matters: options come first, then the input, the second image for a
      // blend, and the output last.
      if (masked) line += " --mask " + dir_ + tag + "-mask.png";
      line += " " + dir_ + tag + "-in.png";
      if (std::string(c.name) == "blend") line += " " + dir_ + tag + "-other.png";
      line += " " + dir_ + "out.png";
      SCOPED_TRACE(line);
      Result r = vexel(line);
      ASSERT_EQ(r.status, 0) << r.err;
      RawImage want = image::ReadImage(dir_ + "out.png");
      // Starts zeroed for every case, and the image the library puts there is freed at the end of
      // the round.
      vexel_image out{};
      ASSERT_EQ(
          call(ops_, c.name, c.options, &inView.image, &otherView.image, masked ? &maskView.image : nullptr, &out),
          VEXEL_OPS_OK)
          << vexel_ops_error(ops_);
      EXPECT_TRUE(sameSamples(out, want));
      vexel_ops_image_free(&out);
    }
  }
}

// Steps through one call: the bytes of the command's pipeline on the same
// file, alpha by the rules or as a channel; a step with a second image or a
// bad step is refused with the command's message.
TEST_F(OpsTest, PipelinesGiveTheCommandsBytes) {
  // The steps are written once and given unchanged to both sides: as words after "run" for the
  // command and as one string for the library.
  struct Shape {
    int32_t channels, depth;
    const char* steps;
  };
  const Shape shapes[] = {
      {4, 8, "gaussian --radius 2 : resize --width 40 : sharpen"},
      {2, 8, "crop --x 5 --width 30 : rotate 270 : levels --gamma 1.3 : resize --scale 50"},
      {3, 16, "flip-v : invert : resize --fit 20x20 --filter linear : gray"},
      {4, 16, "bilateral --radius 2 : convert : box"},
  };
  for (const Shape& shape : shapes)
    for (int asChannel : {0, 1}) {
      RawImage in = picture(61, 43, shape.channels, shape.depth, 4);
      image::WriteImage(dir_ + "in.png", in);
      // The alpha option follows the last step and comes before the file names.
      std::string line = std::string("run ") + shape.steps + (asChannel ? " --alpha as-channel " : " ") + dir_ +
                         "in.png " + dir_ + "out.png";
      SCOPED_TRACE(line);
      Result r = vexel(line);
      ASSERT_EQ(r.status, 0) << r.err;
      RawImage want = image::ReadImage(dir_ + "out.png");
      View view(in, 7, 1);
      // The alpha mode belongs to the context and stays until it is set again, so both rounds set
      // it and the line after the loops puts it back for the checks that follow.
      ASSERT_EQ(vexel_ops_set_alpha(ops_, asChannel ? VEXEL_OPS_ALPHA_AS_CHANNEL : VEXEL_OPS_ALPHA_BY_OPERATION),
                VEXEL_OPS_OK);
      vexel_image out{};
      ASSERT_EQ(vexel_ops_pipeline(ops_, shape.steps, &view.image, &out), VEXEL_OPS_OK) << vexel_ops_error(ops_);
      EXPECT_TRUE(sameSamples(out, want));
      vexel_ops_image_free(&out);
    }
  vexel_ops_set_alpha(ops_, VEXEL_OPS_ALPHA_BY_OPERATION);
  // The temporary picture may go at once, as the View holds its own copy.
  View view(picture(20, 10, 3, 8, 1), 0, 0);
  const std::pair<const char*, const char*> bad[] = {
      {"blur : blend --mode multiply", "blend: a pipeline takes no second image"},
      {"blur : resize --width 0", "resize: --width"},
      {"blur :", "missing after ':'"},
      {"rotate", "rotate: expected 90|180|270"},
  };
  for (const auto& [steps, message] : bad) {
    vexel_image out{};
    EXPECT_EQ(vexel_ops_pipeline(ops_, steps, &view.image, &out), VEXEL_OPS_INVALID_ARGUMENT) << steps;
    // Looks for a fragment, as the messages may hold more text than the table gives. The command
    // is not run for these.
    EXPECT_NE(std::string(vexel_ops_error(ops_)).find(message), std::string::npos) << vexel_ops_error(ops_);
    EXPECT_EQ(out.data, nullptr);
  }
  // The advice names what a caller can change (its samples), not a command option.
  View deep(picture(20, 10, 3, 16, 1), 0, 0);
  // flip-h does serve 16-bit samples, so the refusal has to come from the second step and carry
  // its name.
  vexel_image out{};
  EXPECT_EQ(vexel_ops_pipeline(ops_, "flip-h : median", &deep.image, &out), VEXEL_OPS_UNSUPPORTED);
  EXPECT_STREQ(vexel_ops_error(ops_), "median: no 16-bit routine serves this operation; give it 8-bit samples");
}

// The VEXEL_OPS_..._DEFAULTS initialisers give what the command does without options.
TEST_F(OpsTest, DefaultsAreTheCommands) {
  RawImage in = picture(40, 30, 3, 8, 8), other = picture(40, 30, 3, 8, 9);
  image::WriteImage(dir_ + "in.png", in);
  image::WriteImage(dir_ + "other.png", other);
  View inView(in, 0, 0), otherView(other, 0, 0);
  // resize and rotate are left out because they need a size or an angle. minimum uses the same
  // initialiser as maximum.
  for (const char* name : {"gaussian", "box", "median", "maximum", "bilateral", "noise", "levels", "curve", "blend"}) {
    const bool blend = std::string(name) == "blend";
    std::string line = commandLine(name, {}) + " " + dir_ + "in.png" + (blend ? " " + dir_ + "other.png" : "") + " " +
                       dir_ + "out.png";
    SCOPED_TRACE(line);
    ASSERT_EQ(vexel(line).status, 0);
    vexel_image out{};
    // With an empty map call() passes the initialisers on untouched. The second view is read by
    // blend only.
    ASSERT_EQ(call(ops_, name, {}, &inView.image, &otherView.image, nullptr, &out), VEXEL_OPS_OK);
    EXPECT_TRUE(sameSamples(out, image::ReadImage(dir_ + "out.png")));
    vexel_ops_image_free(&out);
  }
}

// Bad values: the command's code path, message and option, and nothing in `out`.
TEST_F(OpsTest, BadValuesGiveTheCommandsMessages) {
  // small is one column narrower than rgb and deep has 16 bits, which gives a blend a mismatch in
  // size and one in depth.
  RawImage rgb = picture(20, 10, 3, 8, 1), deep = picture(20, 10, 3, 16, 1), small = picture(19, 10, 3, 8, 1);
  image::WriteImage(dir_ + "in.png", rgb);
  image::WriteImage(dir_ + "deep.png", deep);
  image::WriteImage(dir_ + "small.png", small);
  View rgbView(rgb, 0, 0), deepView(deep, 0, 0), smallView(small, 0, 0);
  // in and other are what the library gets; file and the address of other select the matching
  // files for the command. option is what vexel_ops_error_option must return, an empty string when
  // no single option is to blame.
  struct Bad {
    const char* name;
    Options options;
    const View* in;
    const char* file;  // what the command reads
    const View* other;
    int code;
    const char* option;
    const char* message;  // when the command's differs (it names the file)
  };
  // Where two options clash, the table fixes which is named: scale and not width when both are
  // given, and white when black is 200 and white is 100. A resize without any size names width.
  const Bad bad[] = {
      {"box", {{"radius", "2000"}}, &rgbView, "in.png", nullptr, VEXEL_OPS_INVALID_ARGUMENT, "radius", nullptr},
      {"gaussian", {{"sigma", "0.05"}}, &rgbView, "in.png", nullptr, VEXEL_OPS_INVALID_ARGUMENT, "sigma", nullptr},
      {"median", {{"radius", "0"}}, &rgbView, "in.png", nullptr, VEXEL_OPS_INVALID_ARGUMENT, "radius", nullptr},
      {"resize",
       {{"filter", "bicubic"}, {"width", "4"}},
       &rgbView,
       "in.png",
       nullptr,
       VEXEL_OPS_INVALID_ARGUMENT,
       "filter",
       nullptr},
      {"resize", {}, &rgbView, "in.png", nullptr, VEXEL_OPS_INVALID_ARGUMENT, "width", nullptr},
      {"resize", {{"width", "70000"}}, &rgbView, "in.png", nullptr, VEXEL_OPS_INVALID_ARGUMENT, "width", nullptr},
      {"resize", {{"scale", "20000"}}, &rgbView, "in.png", nullptr, VEXEL_OPS_INVALID_ARGUMENT, "scale", nullptr},
      {"resize", {{"fit", "40by40"}}, &rgbView, "in.png", nullptr, VEXEL_OPS_INVALID_ARGUMENT, "fit", nullptr},
      {"resize",
       {{"scale", "50"}, {"width", "10"}},
       &rgbView,
       "in.png",
       nullptr,
       VEXEL_OPS_INVALID_ARGUMENT,
       "scale",
       nullptr},
      {"rotate", {{"angle", "45"}}, &rgbView, "in.png", nullptr, VEXEL_OPS_INVALID_ARGUMENT, "angle", nullptr},
      {"levels",
       {{"black", "200"}, {"white", "100"}},
       &rgbView,
       "in.png",
       nullptr,
       VEXEL_OPS_INVALID_ARGUMENT,
       "white",
       nullptr},
      {"curve", {{"points", "0:0,300:1"}}, &rgbView, "in.png", nullptr, VEXEL_OPS_INVALID_ARGUMENT, "points", nullptr},
      {"curve", {{"points", "9:0,9:1"}}, &rgbView, "in.png", nullptr, VEXEL_OPS_INVALID_ARGUMENT, "points", nullptr},
      {"blend", {{"mode", "dodge"}}, &rgbView, "in.png", &rgbView, VEXEL_OPS_INVALID_ARGUMENT, "mode", nullptr},
      {"blend", {{"opacity", "101"}}, &rgbView, "in.png", &rgbView, VEXEL_OPS_INVALID_ARGUMENT, "opacity", nullptr},
      {"blend", {}, &rgbView, "in.png", &smallView, VEXEL_OPS_MISMATCH, "", nullptr},
      {"blend", {}, &rgbView, "in.png", &deepView, VEXEL_OPS_MISMATCH, "", nullptr},
      {"median",
       {},
       &deepView,
       "deep.png",
       nullptr,
       VEXEL_OPS_UNSUPPORTED,
       "",
       "median: no 16-bit routine serves this operation; give it 8-bit samples"},
      {"blend",
       {{"mode", "overlay"}},
       &deepView,
       "deep.png",
       &deepView,
       VEXEL_OPS_UNSUPPORTED,
       "mode",
       "blend: no 16-bit routine for --mode overlay; give it 8-bit samples"},
  };
  for (const Bad& b : bad) {
    std::string line = commandLine(b.name, b.options) + " " + dir_ + b.file;
    // The address of the view tells which file holds the same picture, so a new second view needs
    // its own name here.
    if (b.other)
      line += " " + dir_ + (b.other == &smallView ? "small.png" : b.other == &deepView ? "deep.png" : "in.png");
    line += " " + dir_ + "out.png";
    SCOPED_TRACE(line);
    vexel_image out{};
    EXPECT_EQ(call(ops_, b.name, b.options, &b.in->image, b.other ? &b.other->image : nullptr, nullptr, &out), b.code);
    EXPECT_EQ(out.data, nullptr);
    // The option and the message belong to the last call on this context, so they are checked
    // before another one is made. Running the command is a separate process and does not disturb
    // them.
    EXPECT_STREQ(vexel_ops_error_option(ops_), b.option);
    if (b.message) {
      EXPECT_STREQ(vexel_ops_error(ops_), b.message);
    } else {
      Result r = vexel(line);
      EXPECT_NE(r.status, 0);
      // The whole error output is compared: the command adds only its name in front and a newline
      // at the end.
      EXPECT_EQ("vexel: " + std::string(vexel_ops_error(ops_)) + "\n", r.err);
    }
  }
}

// Views that cannot be served are refused before anything is read.
TEST_F(OpsTest, BadViewsAreRefused) {
  uint8_t sample[16] = {};  // enough for the 4 x 4 views; the larger ones are refused unread
  struct Bad {
    vexel_image view;
    int code;
    const char* message;
  };
  // Each row breaks one rule. 4 pixels of 3 channels need 12 bytes, one more than the stride of
  // 11. 20000 x 20000 is 400 megapixels, over the limit by area, while 70000 x 1 has few pixels
  // and fails on its width.
  const Bad bad[] = {
      {{0, 5, 1, 8, 1, &sample}, VEXEL_OPS_BAD_IMAGE, "invert: IN: empty image (0x5)"},
      {{4, -1, 1, 8, 4, &sample}, VEXEL_OPS_BAD_IMAGE, "invert: IN: empty image (4x-1)"},
      {{70000, 1, 1, 8, 70000, &sample}, VEXEL_OPS_TOO_LARGE, "too large"},
      {{20000, 20000, 1, 8, 20000, &sample}, VEXEL_OPS_TOO_LARGE, "100 megapixels"},
      {{4, 4, 3, 8, 11, &sample}, VEXEL_OPS_BAD_IMAGE, "stride of 11 bytes (12 to"},
      {{4, 4, 1, 8, -4, &sample}, VEXEL_OPS_BAD_IMAGE, "stride of -4"},
      {{4, 4, 5, 8, 20, &sample}, VEXEL_OPS_BAD_IMAGE, "5 channels"},
      {{4, 4, 1, 12, 8, &sample}, VEXEL_OPS_BAD_IMAGE, "depth 12"},
      {{4, 4, 1, 8, 4, nullptr}, VEXEL_OPS_BAD_IMAGE, "null pointer"},
  };
  for (const Bad& b : bad) {
    vexel_image out{};
    EXPECT_EQ(vexel_ops_invert(ops_, &b.view, &out), b.code) << b.message;
    EXPECT_NE(std::strstr(vexel_ops_error(ops_), b.message), nullptr) << vexel_ops_error(ops_);
    EXPECT_EQ(out.data, nullptr);
  }
  // 4 rows of 4 bytes use exactly the 16 bytes of sample.
  vexel_image view{4, 4, 1, 8, 4, &sample}, out{};
  // A success clears the message.
  ASSERT_EQ(vexel_ops_invert(ops_, &view, &out), VEXEL_OPS_OK);
  EXPECT_STREQ(vexel_ops_error(ops_), "");
  vexel_ops_image_free(&out);
  EXPECT_EQ(vexel_ops_invert(ops_, nullptr, &out), VEXEL_OPS_INVALID_ARGUMENT);
  EXPECT_EQ(vexel_ops_invert(ops_, &view, nullptr), VEXEL_OPS_INVALID_ARGUMENT);
  EXPECT_EQ(vexel_ops_blend(ops_, &view, nullptr, nullptr, &out), VEXEL_OPS_INVALID_ARGUMENT);
  // Without a context there is nowhere to read a message from, so only the code is checked.
  EXPECT_EQ(vexel_ops_invert(nullptr, &view, &out), VEXEL_OPS_INVALID_ARGUMENT);
  EXPECT_EQ(vexel_ops_set_threads(ops_, 257), VEXEL_OPS_INVALID_ARGUMENT);
  EXPECT_STREQ(vexel_ops_error_option(ops_), "threads");
  // A failed open still sets the pointer. That context keeps the message, answers later operations
  // with the same code, and has to be closed like any other.
  vexel_ops* missing = nullptr;
  EXPECT_EQ(vexel_ops_open((dir_ + "no-such.so").c_str(), 1, &missing), VEXEL_OPS_BUNDLE);
  EXPECT_NE(std::strstr(vexel_ops_error(missing), "no-such.so"), nullptr) << vexel_ops_error(missing);
  EXPECT_EQ(vexel_ops_invert(missing, &view, &out), VEXEL_OPS_BUNDLE);
  vexel_ops_close(missing);
}

// Copies whole rows by the stride, so two results are equal only if their strides match as well.
// The image must hold data.
std::vector<uint8_t> bytesOf(const vexel_image& image) {
  const auto* data = static_cast<const uint8_t*>(image.data);
  return std::vector<uint8_t>(data, data + image.stride * image.height);
}

// Two threads on one context and a third on a context of its own, each
// running operations with set-up state (weights, filter parameters,
// resampling tables) and without, get what one thread alone gets.
TEST_F(OpsTest, ThreadsAtOnceGetWhatOneThreadGets) {
  RawImage raw = picture(157, 91, 3, 8, 4);
  View view(raw, 0, 0);
  // The same operation comes back with other parameters, such as gaussian with radius 3 and 9 or
  // resize to 50 and 300, so a thread that picked up another's set-up would get the wrong bytes.
  const std::vector<std::pair<std::string, Options>> work = {
      {"gaussian", {{"radius", "3"}}},
      {"median", {{"radius", "2"}}},
      {"gaussian", {{"radius", "9"}}},
      {"resize", {{"width", "50"}}},
      {"maximum", {{"radius", "2"}}},
      {"resize", {{"width", "300"}}},
      {"invert", {}},
      {"bilateral", {}},
      {"median", {{"radius", "5"}}},
  };
  // The expected bytes, one entry per item of work in the same order. Filled before any thread
  // starts and only read afterwards, so it needs no lock.
  std::vector<std::vector<uint8_t>> alone;
  for (const auto& [name, options] : work) {
    vexel_image out{};
    ASSERT_EQ(call(ops_, name, options, &view.image, nullptr, nullptr, &out), VEXEL_OPS_OK) << vexel_ops_error(ops_);
    alone.push_back(bytesOf(out));
    vexel_ops_image_free(&out);
  }
  vexel_ops* second = nullptr;
  ASSERT_EQ(vexel_ops_open(nullptr, 2, &second), VEXEL_OPS_OK);
  // The three threads add to these counters at the same time, hence atomics. The workers only
  // count; the checks run on the test's own thread after the joins.
  std::atomic<int> mismatches{0}, failures{0};
  auto worker = [&](vexel_ops* ops, size_t start) {
    for (int round = 0; round < 6; ++round)
      for (size_t k = 0; k < work.size(); ++k) {
        // Each thread starts at another item: starts 0, 3 and 5 begin with the gaussian, the
        // resize to 50 and the resize to 300. This way different operations meet on the shared
        // context.
        size_t i = (k + start) % work.size();
        vexel_image out{};
        if (call(ops, work[i].first, work[i].second, &view.image, nullptr, nullptr, &out) != VEXEL_OPS_OK) {
          ++failures;
          continue;
        }
        if (bytesOf(out) != alone[i]) ++mismatches;
        vexel_ops_image_free(&out);
      }
  };
  // a and b share ops_, c has the second context to itself. All three use locals of this test by
  // reference, so they must be joined before it ends and before second is closed.
  std::thread a(worker, ops_, 0), b(worker, ops_, 3), c(worker, second, 5);
  a.join();
  b.join();
  c.join();
  vexel_ops_close(second);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(mismatches, 0);
}

// The progress callback runs on the calling thread while the passes run,
// and a nonzero answer stops the operation.
TEST_F(OpsTest, ProgressReportsAndCancels) {
  RawImage raw = picture(800, 500, 1, 8, 5);
  View view(raw, 0, 0);
  // The host's plain median of a wide window is slow enough to report on;
  // one thread, so that a cancel waits for one band only.
  ASSERT_EQ(vexel_ops_set_plain(ops_, 1), VEXEL_OPS_OK);
  ASSERT_EQ(vexel_ops_set_threads(ops_, 1), VEXEL_OPS_OK);
  // What the callback saw. caller is filled in when seen is created, which is on the test's
  // thread. wrongThread also counts reports with a pass below 1 or a share outside 0..1. A stopAt
  // of 0 never cancels.
  struct Seen {
    std::thread::id caller = std::this_thread::get_id();
    int calls = 0, wrongThread = 0, stopAt = 0, pass = 0;
    double last = -1;
  } seen;
  // The lambda captures nothing, so that it can be passed as a plain function pointer; its state
  // comes in through user.
  auto report = [](void* user, int pass, double done) {
    auto* s = static_cast<Seen*>(user);
    ++s->calls;
    if (std::this_thread::get_id() != s->caller) ++s->wrongThread;
    if (pass < 1 || done < 0 || done > 1) ++s->wrongThread;
    s->last = done;
    s->pass = pass;
    // With stopAt at 2 the first report answers 0 and the second 1, and any later one would answer
    // 1 too.
    return s->stopAt != 0 && s->calls >= s->stopAt ? 1 : 0;
  };
  // The callback and the pointer stay set for all the calls below, so seen has to outlive them.
  ASSERT_EQ(vexel_ops_set_progress(ops_, report, &seen), VEXEL_OPS_OK);
  vexel_ops_median_params params = {40};
  vexel_image out{};
  // A call before on the same context: the passes of each call count from its first.
  RawImage small = picture(30, 20, 3, 8, 6);
  View smallView(small, 0, 0);
  // stopAt is still 0 here, so this call cannot be cancelled. Its reports are wiped by resetting
  // calls before the next one.
  ASSERT_EQ(vexel_ops_median(ops_, &smallView.image, &params, &out), VEXEL_OPS_OK);
  vexel_ops_image_free(&out);
  seen.calls = 0;
  seen.stopAt = 2;
  EXPECT_EQ(vexel_ops_median(ops_, &view.image, &params, &out), VEXEL_OPS_CANCELLED);
  // Would be higher if the pass count had gone on from the call on the small picture.
  EXPECT_EQ(seen.pass, 1);
  EXPECT_STREQ(vexel_ops_error(ops_), "median: cancelled");
  EXPECT_EQ(out.data, nullptr);
  // Exactly two: after the nonzero answer the callback is not asked again.
  EXPECT_EQ(seen.calls, 2);
  EXPECT_EQ(seen.wrongThread, 0);
  // Without a stop it runs to the end; small images finish before any report.
  seen.stopAt = 0;
  seen.calls = 0;
  vexel_ops_median_params quick = {1};
  RawImage tiny = picture(30, 20, 1, 8, 6);
  View tinyView(tiny, 0, 0);
  EXPECT_EQ(vexel_ops_median(ops_, &tinyView.image, &quick, &out), VEXEL_OPS_OK);
  EXPECT_EQ(seen.calls, 0);
  vexel_ops_image_free(&out);
  // Freeing also clears the pointer in the caller's struct.
  EXPECT_EQ(out.data, nullptr);
}

}  // namespace
