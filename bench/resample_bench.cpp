// Resample and select routines on 2048 x 2048 planes, single thread: ours
// (the bundle's widest form), the host's plain routines, and OpenCV's
// nearest equivalents (resize with INTER_CUBIC / INTER_LANCZOS4 along one
// axis, remap with INTER_LINEAR, Sobel with magnitude).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/bundle.h"
#include "host/host.h"
#include "host/resample/bench_workloads.h"

#ifdef VEXEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace vexel::host;

// State shared by the ours/ and host/ benchmarks; the bundle patches this host's tables and the
// cases are built from it.
struct Loaded {
  std::unique_ptr<Bundle> bundle;
  std::unique_ptr<Host> host;
  std::vector<BenchCase> cases;
};

Loaded& Get() {
  // The initialiser runs once, on the first call, and the object is never deleted, so the
  // references handed out stay valid until the process ends.
  static Loaded* loaded = [] {
    auto* l = new Loaded;
    std::string error;
    l->bundle = Bundle::Open(DefaultBundlePath(), false, &error);
    if (!l->bundle) {
      std::fprintf(stderr, "resample_bench: %s\n", error.c_str());
      std::exit(1);
    }
    l->host = std::make_unique<Host>();
    // Initialise comes before the cases are built and before any routine is looked up, so the live
    // tables already hold what the bundle installed. A non-zero result ends the program.
    if (l->bundle->initialize(l->host->record()) != 0) std::exit(1);
    l->cases = MakeResampleBenchCases(*l->host);
    return l;
  }();
  return *loaded;
}

void RunCase(benchmark::State& state, size_t index, bool ours) {
  Loaded& l = Get();
  BenchCase& c = l.cases[index];
  // Both variants use the same suite and slot: the live table gives the bundle's routine where it
  // installed one, `pristine` the host's own. The lookup stays outside the timed loop.
  void* routine = ours ? l.host->table(c.suite)[c.slot] : l.host->pristine(c.suite)[c.slot];
  for (auto _ : state) c.run(routine);
  // The total covers all iterations: 10 runs of a case that moves 4,194,304 bytes report
  // 41,943,040.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytesMoved));
}

#ifdef VEXEL_HAVE_OPENCV
const int kSize = kBenchSize;

cv::Mat Pattern(int rows, int cols, int type) {
  cv::Mat m(rows, cols, type);
  cv::randu(m, cv::Scalar::all(0), cv::Scalar::all(255));
  return m;
}

void OpenCVResize(benchmark::State& state, bool vertical, int interpolation, bool half) {
  cv::setNumThreads(1);
  cv::Mat src = Pattern(kSize, kSize, CV_8UC1), dst;
  int out = half ? kSize / 2 : kSize * 2;
  // cv::Size takes the width first, so the vertical case changes the second value. With a side of
  // 2048, halving gives 1024 and doubling 4096, while the other axis keeps its length.
  cv::Size size = vertical ? cv::Size(kSize, out) : cv::Size(out, kSize);
  for (auto _ : state) cv::resize(src, dst, size, 0, 0, interpolation);
}

void OpenCVRemap(benchmark::State& state, bool fixedMaps, int channels) {
  cv::setNumThreads(1);
  // `dst` already has its final size and type, so remap reuses its buffer in the timed loop.
  // BORDER_TRANSPARENT leaves pixels that map outside the source untouched.
  cv::Mat src = Pattern(kSize, kSize, CV_8UC(channels)), dst(kSize, kSize, CV_8UC(channels));
  std::vector<int32_t> positions = RotationPositions(kSize);
  cv::Mat map(kSize, kSize, CV_32FC2);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      size_t n = (static_cast<size_t>(y) * kSize + x) * 2;
      // Positions are stored row first in 16.16 fixed point, while OpenCV wants x first as floats,
      // hence the swap and the division: 98304 becomes 1.5.
      map.at<cv::Vec2f>(y, x) = cv::Vec2f(positions[n + 1] / 65536.0f, positions[n] / 65536.0f);
    }
  cv::Mat map1, map2;
  if (fixedMaps) cv::convertMaps(map, cv::Mat(), map1, map2, CV_16SC2);
  for (auto _ : state) {
    if (fixedMaps)
      cv::remap(src, dst, map1, map2, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
    else
      cv::remap(src, dst, map, cv::Mat(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
  }
}

void OpenCVSobel(benchmark::State& state, int planes) {
  cv::setNumThreads(1);
  std::vector<cv::Mat> src;
  for (int p = 0; p < planes; ++p) src.push_back(Pattern(kSize, kSize, CV_8UC1));
  cv::Mat gx, gy, magnitude, edges, best;
  for (auto _ : state) {
    for (int p = 0; p < planes; ++p) {
      cv::Sobel(src[static_cast<size_t>(p)], gx, CV_32F, 1, 0);
      cv::Sobel(src[static_cast<size_t>(p)], gy, CV_32F, 0, 1);
      cv::magnitude(gx, gy, magnitude);
      // Conversion to 8 bits saturates: gradients of 300 and 400 give a magnitude of 500, stored
      // as 255.
      magnitude.convertTo(edges, CV_8U);
      // The first plane needs a deep copy: `edges` is reused for the next plane, and a shared
      // buffer would overwrite `best` before the maximum is taken.
      if (p == 0)
        best = edges.clone();
      else
        cv::max(best, edges, best);
    }
  }
}
#endif

void Register() {
  Loaded& l = Get();
  // The lambdas capture by value because they run later, from RunSpecifiedBenchmarks, when the
  // loop variables are gone.
  for (size_t i = 0; i < l.cases.size(); ++i)
    for (bool ours : {true, false})
      benchmark::RegisterBenchmark((std::string(ours ? "ours/" : "host/") + l.cases[i].name).c_str(),
                                   [i, ours](benchmark::State& s) { RunCase(s, i, ours); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
#ifdef VEXEL_HAVE_OPENCV
  for (bool vertical : {false, true})
    for (int taps : {4, 8})
      for (bool half : {true, false})
        benchmark::RegisterBenchmark((std::string("opencv/resize ") + (vertical ? "V " : "H ") +
                                      (taps == 4 ? "INTER_CUBIC " : "INTER_LANCZOS4 ") + (half ? "half" : "double"))
                                         .c_str(),
                                     [=](benchmark::State& s) {
                                       OpenCVResize(s, vertical, taps == 4 ? cv::INTER_CUBIC : cv::INTER_LANCZOS4,
                                                    half);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
  for (bool fixedMaps : {false, true})
    benchmark::RegisterBenchmark(
        (std::string("opencv/remap INTER_LINEAR 4-byte ") + (fixedMaps ? "fixed-point maps" : "float maps")).c_str(),
        [=](benchmark::State& s) { OpenCVRemap(s, fixedMaps, 4); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  for (int planes : {1, 3})
    benchmark::RegisterBenchmark(
        (std::string("opencv/Sobel + magnitude, ") + std::to_string(planes) + " plane(s)").c_str(),
        [=](benchmark::State& s) { OpenCVSobel(s, planes); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
#endif
}

}  // namespace

// Registration waits for main: the host stand-in's routines register
// themselves during static initialisation.
int main(int argc, char** argv) {
  // Registering opens and initialises the bundle, so a failure there exits before the command-line
  // flags are read.
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
