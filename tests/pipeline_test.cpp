// `vexel run` over several steps and several files: a pipeline gives the
// bytes of its steps run one by one through lossless files of the same
// depth, a batch does every good file and reports each bad one, `-` reads
// and writes the standard streams, and 16-bit files keep their samples
// through moves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/bundle.h"
#include "host/image/image.h"

namespace vexel::host {
namespace {

struct Result {
  int status;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class Pipelines : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ::testing::TempDir() + "vexel-pipeline-" + std::to_string(::getpid()) + "/";
    ::mkdir(dir_.c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

  // The command with `arguments` (file names relative to the test's folder),
  // standard input from `input` when given.
  Result vexel(const std::string& arguments, const std::string& input = "/dev/null") {
    std::string bundle = DefaultBundlePath();
    std::string command = "cd " + dir_ + " && " + bundle.substr(0, bundle.size() - 3) + " " + arguments +
                          " >stdout.bin 2>stderr.txt <" + input;
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir_ + "stdout.bin"), slurp(dir_ + "stderr.txt")};
  }
  std::string file(const std::string& name) { return slurp(dir_ + name); }
  void write(const std::string& name, int channels, int depth, int width = 67, int height = 45) {
    image::WriteImage(dir_ + name, image::SampleImage(width, height, channels, depth));
  }
  bool skipped(const Result& r) { return r.status != 0 && r.err.find("has no routine yet") != std::string::npos; }
  std::string dir_;
};

// Steps through one decoding against the same steps one by one: 8-bit RGBA
// (alpha handled by each step's rule), 16-bit colour (the host's range and
// the file's meeting at a move), and a change of channels midway.
TEST_F(Pipelines, AreByteIdenticalToTheirStepsThroughFiles) {
  struct Case {
    int channels, depth;
    std::vector<std::string> steps;
  };
  const std::vector<Case> cases = {
      {4, 8, {"gaussian --radius 2", "resize --width 40 --filter lanczos", "sharpen", "invert"}},
      {3, 16, {"levels --gamma 1.4", "flip-h", "invert", "resize --scale 150", "rotate 90"}},
      {3, 8, {"crop --x 3 --y 4 --width 50", "gray", "median --radius 1", "gray --to colour", "curve"}},
      {2, 8, {"noise --amount 20", "half", "resize --fit 30x30"}},
  };
  for (const Case& c : cases) {
    const std::string in = "in" + std::to_string(c.channels) + "-" + std::to_string(c.depth) + ".png";
    write(in, c.channels, c.depth);
    std::string joined, previous = in;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      joined += (i ? " : " : "") + c.steps[i];
      const std::string next = "step" + std::to_string(i) + ".png";
      Result r = vexel("run " + c.steps[i] + " --quiet " + previous + " " + next);
      if (skipped(r)) GTEST_SKIP() << r.err;
      ASSERT_EQ(r.status, 0) << c.steps[i] << ": " << r.err;
      previous = next;
    }
    Result r = vexel("run " + joined + " --quiet " + in + " piped.png");
    ASSERT_EQ(r.status, 0) << joined << ": " << r.err;
    EXPECT_EQ(file("piped.png"), file(previous)) << joined;
  }
}

TEST_F(Pipelines, BadStepsAreUsageErrors) {
  write("in.png", 3, 8);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"run gaussian : : sharpen in.png out.png", "missing after ':'"},
      {"run gaussian : sharpn in.png out.png", "unknown operation 'sharpn'"},
      {"run gaussian --radius 2 : resize --wide 3 in.png out.png", "resize: unknown option '--wide'"},
      {"run rotate : flip-h in.png out.png", "expected 90|180|270"},
      {"run median --radius 3 in.png : gaussian out.png", "median: unexpected 'in.png' before ':'"},
      {"run gaussian : sharpen in.png", "expected IN OUT"},
      {"run flip-h in.png in.png out.png", "several inputs need --out-dir"},
      // Options wrong for every image: refused once, before any file is read.
      {"run resize nothere.jpg out.png", "resize: give --width, --height, --scale or --fit"},
      {"run resize in.png nothere.png --out-dir . --suffix -r", "resize: give --width"},
      {"run gaussian : resize --scale 50 --fit 9x9 : sharpen nothere.png out.png", "give one of --width/--height"},
      {"run resize --fit 9by9 nothere.png out.png", "resize: --fit: '9by9' is not WIDTHxHEIGHT"},
      {"run levels --black 200 --white 100 nothere.png out.png", "levels: --white must be above --black"},
      {"run curve --points 1:2,1:3 nothere.png out.png", "curve: --points: two points at the same x"},
  };
  for (const auto& [arguments, message] : cases) {
    Result r = vexel(arguments);
    EXPECT_EQ(r.status, 2) << arguments;
    EXPECT_NE(r.err.find(message), std::string::npos) << arguments << " -> " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(::access((dir_ + "out.png").c_str(), F_OK) == 0);
  }
}

// Every good file done as it would be alone, one line for each bad one, status 1.
TEST_F(Pipelines, ABatchDoesTheGoodFilesAndNamesTheBadOnes) {
  write("a.png", 3, 8);
  write("b.pgm", 1, 8);
  write("c.png", 4, 16);
  {
    std::ofstream bad(dir_ + "bad.png", std::ios::binary);
    bad << "not an image";
  }
  ::mkdir((dir_ + "out").c_str(), 0755);
  Result r = vexel(
      "run flip-v : blur --depth 8 a.png bad.png b.pgm missing.png c.png --out-dir out --suffix -v --jobs 3 --quiet");
  if (skipped(r)) GTEST_SKIP() << r.err;
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.png"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("missing.png"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("2 of 5 files failed"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
  for (const std::string name : {"a", "b", "c"}) {
    const std::string extension = name == "b" ? ".pgm" : ".png";
    Result alone = vexel("run flip-v : blur --depth 8 --quiet " + name + extension + " alone" + extension);
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(file("out/" + name + "-v" + extension), file("alone" + extension)) << name;
  }
  EXPECT_NE(::access((dir_ + "out/bad-v.png").c_str(), F_OK), 0);

  // Names that would collide or overwrite an input are refused before any work.
  write("sub.png", 3, 8);
  ::mkdir((dir_ + "d").c_str(), 0755);
  write("d/sub.png", 3, 8);
  EXPECT_EQ(vexel("run invert sub.png d/sub.png --out-dir out").status, 2);
  EXPECT_EQ(vexel("run invert d/sub.png --out-dir d").status, 2);
  EXPECT_EQ(vexel("run invert sub.png --out-dir nowhere").status, 2);
}

// Standard input and output carry the bytes the files do; the output format
// is --format's, else the input's.
TEST_F(Pipelines, StandardStreamsGiveTheFilesBytes) {
  write("in.png", 4, 8);
  Result files = vexel("run blur : invert --quiet in.png out.png");
  if (skipped(files)) GTEST_SKIP() << files.err;
  ASSERT_EQ(files.status, 0) << files.err;
  Result streams = vexel("run blur : invert --quiet - -", dir_ + "in.png");
  ASSERT_EQ(streams.status, 0) << streams.err;
  EXPECT_EQ(streams.out, file("out.png"));
  Result named = vexel("run blur : invert --quiet in.png -");
  EXPECT_EQ(named.out, file("out.png"));
  ASSERT_EQ(vexel("run invert --quiet --alpha as-channel in.png out.ppm --flatten").status, 0);
  Result pnm = vexel("run invert --quiet --alpha as-channel --format ppm --flatten - -", dir_ + "in.png");
  EXPECT_EQ(pnm.out, file("out.ppm"));
  // A JPEG on standard input gives a JPEG on standard output, as a named one does.
  write("in.jpg", 3, 8);
  ASSERT_EQ(vexel("run flip-h --quiet in.jpg out.jpg").status, 0);
  Result jpeg = vexel("run flip-h --quiet - -", dir_ + "in.jpg");
  ASSERT_EQ(jpeg.status, 0) << jpeg.err;
  EXPECT_EQ(jpeg.out, file("out.jpg"));
}

// A 16-bit file's every sample survives flip-h twice, a crop and a convert;
// invert twice is the identity too (65535 - v).
TEST_F(Pipelines, SixteenBitFilesKeepTheirSamplesThroughMoves) {
  write("deep.png", 4, 16, 53, 31);
  Result r = vexel("run flip-h --quiet deep.png once.png");
  if (skipped(r)) GTEST_SKIP() << r.err;
  ASSERT_EQ(vexel("run flip-h --quiet once.png twice.png").status, 0);
  ASSERT_EQ(vexel("run invert : invert : convert : crop --quiet deep.png inverted.tif").status, 0);
  ASSERT_EQ(vexel("run convert --quiet inverted.tif back.png").status, 0);
  image::RawImage in = image::ReadImage(dir_ + "deep.png"), once = image::ReadImage(dir_ + "once.png");
  image::RawImage twice = image::ReadImage(dir_ + "twice.png"), back = image::ReadImage(dir_ + "back.png");
  ASSERT_EQ(twice.depth, 16);
  for (int y = 0; y < 31; ++y)
    for (int x = 0; x < 53; ++x)
      for (int c = 0; c < 4; ++c) {
        ASSERT_EQ(twice.sample16(x, y, c), in.sample16(x, y, c));
        ASSERT_EQ(once.sample16(52 - x, y, c), in.sample16(x, y, c));
        ASSERT_EQ(back.sample16(x, y, c), in.sample16(x, y, c));
      }
}

}  // namespace
}  // namespace vexel::host
