// The operations library as a program calls it: one call on an interleaved
// 1920 x 1080 RGB buffer (planes split and joined inside), against OpenCV's
// equivalent on the same buffer and memcpy of it, single-threaded unless a
// benchmark says otherwise. Run pinned, interleaved and repeated (the
// single-thread rows on one core, the 4-thread rows on four):
//   taskset -c 3 build/ops_bench --benchmark_enable_random_interleaving=true
//     --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexel/ops.h"

#ifdef VEXEL_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times whole library calls on one shared synthetic RGB image and sets them beside OpenCV and
// memcpy on the same bytes. Each ops benchmark hands a small lambda to RunOps, which takes the
// shared handle, sets its thread count from the benchmark's argument and runs the lambda once an
// iteration. RunOpenCv does the same with a cv::Mat over the same pixels. Both report the input's
// bytes as the work done, so their rates compare directly.
constexpr int kWidth = 1920, kHeight = 1080, kChannels = 3;

std::vector<uint8_t>& Pixels() {
  static std::vector<uint8_t> pixels = [] {
    std::vector<uint8_t> p(size_t(kWidth) * kHeight * kChannels);
    uint32_t noise = 1;
    for (size_t i = 0; i < p.size(); ++i) {
      noise = noise * 1664525u + 1013904223u;
      // A row is 1920 * 3 = 5760 samples, so i = 5764 is x = 1, y = 1, channel 1, with a base
      // value of 3 + 5 + 70 = 78. The noise, 0 to 7, can flip only the low three bits, giving 72
      // to 79. Larger sums wrap modulo 256.
      size_t x = (i / kChannels) % kWidth, y = i / (size_t(kWidth) * kChannels);
      p[i] = uint8_t((x * 3 + y * 5 + (i % kChannels) * 70) ^ (noise >> 29));
    }
    return p;
  }();
  return pixels;
}

// Borrows the shared buffer, whose rows are packed 5760 bytes apart.
vexel_image Input() { return vexel_image{kWidth, kHeight, kChannels, 8, kWidth * kChannels, Pixels().data()}; }

vexel_ops* Ops(int threads) {
  static vexel_ops* ops = [] {
    vexel_ops* o = nullptr;
    if (vexel_ops_open(nullptr, 1, &o) != VEXEL_OPS_OK) {
      std::fprintf(stderr, "ops_bench: %s\n", vexel_ops_error(o));
      std::exit(1);
    }
    return o;
  }();
  // Set on every call: the handle is shared, so a 4-thread run would otherwise leave its count to
  // the next 1-thread run.
  vexel_ops_set_threads(ops, threads);
  return ops;
}

template <class Call>
void RunOps(benchmark::State& state, Call call) {
  vexel_ops* ops = Ops(int(state.range(0)));
  vexel_image in = Input();
  for (auto _ : state) {
    // Starting empty and freeing inside the loop puts the cost of the result's memory into the
    // measured time.
    vexel_image out{};
    if (call(ops, &in, &out) != VEXEL_OPS_OK) {
      // SkipWithError does not leave the loop by itself, hence the break.
      state.SkipWithError(vexel_ops_error(ops));
      break;
    }
    benchmark::DoNotOptimize(out.data);
    vexel_ops_image_free(&out);
  }
  // Input bytes, 6,220,800 a call. The resize is counted this way too, though its output has only
  // 640 * 360 * 3 = 691,200.
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * kChannels);
}

void OpsGaussian8(benchmark::State& state) {
  RunOps(state, [](vexel_ops* ops, const vexel_image* in, vexel_image* out) {
    vexel_ops_gaussian_params p = {8, 0.3 * 7 + 0.8};  // OpenCV's sigma for a 17-tap kernel
    return vexel_ops_gaussian(ops, in, &p, out);
  });
}
void OpsMedian3(benchmark::State& state) {
  RunOps(state, [](vexel_ops* ops, const vexel_image* in, vexel_image* out) {
    vexel_ops_median_params p = {3};
    return vexel_ops_median(ops, in, &p, out);
  });
}
void OpsBox2(benchmark::State& state) {
  RunOps(state, [](vexel_ops* ops, const vexel_image* in, vexel_image* out) {
    vexel_ops_box_params p = {2};
    return vexel_ops_box(ops, in, &p, out);
  });
}
void OpsInvert(benchmark::State& state) {
  RunOps(state, [](vexel_ops* ops, const vexel_image* in, vexel_image* out) { return vexel_ops_invert(ops, in, out); });
}
void OpsResizeLanczos(benchmark::State& state) {
  RunOps(state, [](vexel_ops* ops, const vexel_image* in, vexel_image* out) {
    vexel_ops_resize_params p = {640, 360, "lanczos"};
    return vexel_ops_resize(ops, in, &p, out);
  });
}
BENCHMARK(OpsGaussian8)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(OpsMedian3)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(OpsBox2)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpsInvert)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpsResizeLanczos)->Arg(1)->Unit(benchmark::kMillisecond);

// The machine's limit for a call that reads the buffer and writes a new one.
void Memcpy(benchmark::State& state) {
  // Allocated and zero-filled before the loop, so the timed copies do not pay for the first touch
  // of its pages.
  std::vector<uint8_t> out(Pixels().size());
  for (auto _ : state) {
    std::memcpy(out.data(), Pixels().data(), out.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);

#ifdef VEXEL_HAVE_OPENCV
template <class Call>
void RunOpenCv(benchmark::State& state, Call call) {
  // OpenCV takes 0 as running without threading, so an argument of 1 becomes 0 while 4 stays 4.
  // The setting is global and therefore made on each run.
  cv::setNumThreads(int(state.range(0)) == 1 ? 0 : int(state.range(0)));
  cv::Mat in(kHeight, kWidth, CV_8UC3, Pixels().data());
  for (auto _ : state) {
    cv::Mat out;  // a new image a call, as the library gives
    call(in, out);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * kChannels);
}
void OpenCvGaussian8(benchmark::State& state) {
  // With zero sigmas OpenCV derives them from the size: 0.3 * ((17 - 1) / 2 - 1) + 0.8 = 2.9, the
  // value OpsGaussian8 passes.
  RunOpenCv(state, [](const cv::Mat& in, cv::Mat& out) { cv::GaussianBlur(in, out, cv::Size(17, 17), 0, 0); });
}
void OpenCvMedian3(benchmark::State& state) {
  // OpenCV wants the full window width, 2 * 3 + 1 = 7, for the library's 3.
  RunOpenCv(state, [](const cv::Mat& in, cv::Mat& out) { cv::medianBlur(in, out, 7); });
}
void OpenCvBox2(benchmark::State& state) {
  RunOpenCv(state, [](const cv::Mat& in, cv::Mat& out) { cv::blur(in, out, cv::Size(5, 5)); });
}
void OpenCvInvert(benchmark::State& state) {
  RunOpenCv(state, [](const cv::Mat& in, cv::Mat& out) { cv::bitwise_not(in, out); });
}
void OpenCvResizeLanczos(benchmark::State& state) {
  RunOpenCv(state,
            [](const cv::Mat& in, cv::Mat& out) { cv::resize(in, out, cv::Size(640, 360), 0, 0, cv::INTER_LANCZOS4); });
}
BENCHMARK(OpenCvGaussian8)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvMedian3)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvBox2)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvInvert)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvResizeLanczos)->Arg(1)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
