// The weighted, box and 3x3 filters on 2048 x 2048 8-bit planes, single
// thread: our 128-bit and 256-bit forms, the host's plain routines, and
// OpenCV's equivalents (single-threaded) where CMake found it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frame/suites.h"
#include "host/bundle.h"
#include "host/host.h"
#include "host/ops/operations.h"

#if defined(VEXEL_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace vexel;

constexpr int32_t kSide = 2048;
// The widest box registered below reaches 100 samples out from the square, which this margin
// covers on each side. A larger radius needs a larger margin, or the window leaves the allocation.
constexpr int32_t kMargin = 128;
// 2048 + 2 * 128 = 2304 samples a row; the 16-bit runs pass twice that as their stride in bytes.
constexpr int32_t kStride = kSide + 2 * kMargin;

using RectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using BoxFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
using SetWeightsFn = int32_t(const int32_t*, int32_t);
using SetWorkBufferFn = int32_t(uint8_t, int16_t, uint8_t*);
using SetParametersFn = int32_t(uint8_t, intptr_t, int32_t, intptr_t);

// Buffers shared by the benchmarks in this program. Source and destination are sized for two bytes
// a sample, so the same memory serves the 8-bit and the 16-bit routines.
struct Planes {
  std::vector<uint8_t> source = std::vector<uint8_t>(size_t(kStride) * kStride * 2);
  std::vector<uint8_t> destination = std::vector<uint8_t>(size_t(kStride) * kSide * 2);
  std::vector<uint8_t> work = std::vector<uint8_t>(size_t(kStride) * (kSide + 2 * kMargin));
  uint8_t table[256];
  Planes() {
    uint32_t x = 12345;
    // A linear congruential sequence from a fixed seed, so that each run filters the same data.
    // The unsigned product wraps by design, and the top byte is taken because the low bits of such
    // a sequence repeat after short periods.
    for (uint8_t& b : source) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    // Identity map: entry i holds i.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(i);
  }
  // First sample of the measured square, past 128 rows and 128 samples of margin. For one byte a
  // sample the offset is 128 * 2304 + 128 = 295040 bytes; for two it is 590080.
  const uint8_t* origin(int32_t sampleBytes = 1) const {
    return source.data() + (size_t(kMargin) * kStride + kMargin) * size_t(sampleBytes);
  }
};
// Built on the first call and kept until the program exits, so pointers and OpenCV headers into
// the planes stay valid across benchmarks.
Planes& ThePlanes() {
  static auto planes = std::make_unique<Planes>();
  return *planes;
}

// Gaussian taps of radius r summing to 256, with the sigma OpenCV uses for a
// kernel of 2r + 1 taps when given none.
std::vector<int32_t> GaussianWeights(int32_t r) {
  // For r = 6 sigma is 0.3 * 5 + 0.8 = 2.3, over 13 taps.
  return vexel::host::ops::GaussianWeights(r, 0.3 * (r - 1) + 0.8, 256);
}

// One initialised bundle per form; the host's plain routines come from its pristine table.
struct Loaded {
  std::unique_ptr<host::Host> host;
  // Declared after the host, so destroyed before it: the bundle goes while the host it was
  // initialised with still exists.
  std::unique_ptr<host::Bundle> bundle;
};
// Returns the bundle for form 1 or 2, opened on first use and then cached under its form. A
// failure returns null and leaves the entry empty, so a later call tries again.
Loaded* Load(int form) {
  static std::unique_ptr<Loaded> loaded[3];
  if (!loaded[form]) {
    std::string error;
    auto bundle = host::Bundle::Open(host::DefaultBundlePath(), true, &error);
    if (!bundle) return nullptr;
    // Both values are replaced before initialize, so that they are in place when it runs.
    bundle->replaceGestaltValue(kVexelGestaltSimd, form);
    bundle->replaceGestaltValue(kVexelGestaltCpuType, form == 2 ? 313 : 312);
    auto h = std::make_unique<host::Host>();
    if (bundle->initialize(h->record()) != 0) return nullptr;
    loaded[form] = std::make_unique<Loaded>(Loaded{std::move(h), std::move(bundle)});
  }
  // Runs on cached loads too, since the host of another form may have been activated in the
  // meantime.
  loaded[form]->host->activate();
  return loaded[form].get();
}

// form 1, 2: ours; 0 here means the host's plain routine (through the 128-bit load).
void** Live(int form) { return Load(form == 0 ? 1 : form)->host->table(kFilter); }
// Fetches the routine to be timed, and through Load also activates its host.
void* Routine(int form, int slot) {
  Loaded* l = Load(form == 0 ? 1 : form);
  return form == 0 ? l->host->pristine(kFilter)[size_t(slot)] : l->host->table(kFilter)[slot];
}

// An item is one output sample: 2048 * 2048 = 4194304 an iteration, whatever the sample size.
void Finish(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * kSide * kSide); }

// Only the filter in slot 29 differs between host and ours at form 0; the two setup calls go
// through the live table of the 128-bit load.
void Gaussian(benchmark::State& state, int form, int32_t r) {
  Planes& p = ThePlanes();
  std::vector<int32_t> w = GaussianWeights(r);
  void** live = Live(form);
  auto* rect = reinterpret_cast<RectFn*>(Routine(form, 29));
  for (auto _ : state) {
    // Weights and work buffer are set anew in each iteration, so their cost is part of the
    // measured time.
    reinterpret_cast<SetWeightsFn*>(live[25])(w.data(), r);
    reinterpret_cast<SetWorkBufferFn*>(live[4])(0, 0, p.work.data());
    rect(p.origin(), p.destination.data(), kSide, kSide, kStride, kSide);
  }
  Finish(state);
}

// Slots 31 and 77 take a radius and the first output position. The row and column slots take a
// window length of 2r + 1 and a source pointer at the window's first sample.
void Box(benchmark::State& state, int form, int slot, int32_t r) {
  Planes& p = ThePlanes();
  auto* box = reinterpret_cast<BoxFn*>(Routine(form, slot));
  const bool deep = slot >= 77;
  const int32_t bytes = deep ? 2 : 1;
  const bool square = slot == 31 || slot == 77;
  // Distance back to the window's start, in samples. With r = 10 a row slot steps back 10 and a
  // column slot 10 * 2304 = 23040, which the call scales to 46080 bytes for 16-bit samples.
  const int32_t back = square ? 0 : (slot == 33 || slot == 79 ? r : r * kStride);
  for (auto _ : state)
    box(p.origin(bytes) - back * bytes, p.destination.data(), kSide, kSide, kStride * bytes, kSide * bytes,
        square ? r : 2 * r + 1);
  Finish(state);
}

void Fixed(benchmark::State& state, int form, int slot) {
  Planes& p = ThePlanes();
  // The identity table is handed over once, outside the timed loop, through the live table even
  // when the host's plain routine is measured.
  reinterpret_cast<SetParametersFn*>(Live(form)[0])(0, reinterpret_cast<intptr_t>(p.table), 0, 0);
  auto* filter = reinterpret_cast<RectFn*>(Routine(form, slot));
  for (auto _ : state) filter(p.origin(), p.destination.data(), kSide, kSide, kStride, kSide);
  Finish(state);
}

#if defined(VEXEL_HAVE_OPENCV)
// The source as a 2048 x 2048 region of the larger plane, so OpenCV reads the
// margins as we do rather than making borders.
cv::Mat SourceRegion() {
  Planes& p = ThePlanes();
  // Wraps the first kStride * kStride bytes without copying; the region returned points into the
  // same memory.
  cv::Mat whole(kStride, kStride, CV_8U, p.source.data(), kStride);
  return whole(cv::Rect(kMargin, kMargin, kSide, kSide));
}

void OpenCvGaussian(benchmark::State& state, int32_t r) {
  cv::Mat src = SourceRegion(), dst(kSide, kSide, CV_8U);
  // A sigma of 0 makes OpenCV derive it from the kernel size, which gives the value
  // GaussianWeights uses.
  for (auto _ : state) cv::GaussianBlur(src, dst, cv::Size(2 * r + 1, 2 * r + 1), 0, 0);
  Finish(state);
}

void OpenCvBox(benchmark::State& state, int32_t r) {
  cv::Mat src = SourceRegion(), dst(kSide, kSide, CV_8U);
  for (auto _ : state) cv::blur(src, dst, cv::Size(2 * r + 1, 2 * r + 1));
  Finish(state);
}

// Each kernel sums to 1 after its division, so flat areas keep their value: for slot 7, (8 - 4) /
// 4 = 1. The default case serves slot 8.
cv::Mat Kernel3x3(int slot) {
  switch (slot) {
    case 5:
      return (cv::Mat_<float>(3, 3) << 0, 1, 0, 1, 4, 1, 0, 1, 0) / 8.0f;
    case 6:
      return (cv::Mat_<float>(3, 3) << 1, 2, 1, 2, 2, 2, 1, 2, 1) / 14.0f;
    case 7:
      return (cv::Mat_<float>(3, 3) << 0, -1, 0, -1, 8, -1, 0, -1, 0) / 4.0f;
    default:
      return (cv::Mat_<float>(3, 3) << -1, -1, -1, -1, 12, -1, -1, -1, -1) / 4.0f;
  }
}

void OpenCvFilter2D(benchmark::State& state, int slot) {
  cv::Mat src = SourceRegion(), dst(kSide, kSide, CV_8U), kernel = Kernel3x3(slot);
  for (auto _ : state) cv::filter2D(src, dst, CV_8U, kernel);
  Finish(state);
}

// Gradients of 8-bit samples reach 4 * 255 = 1020 either way, hence the signed 16-bit planes.
// cv::magnitude needs floating point input, and the last conversion saturates at 255.
void OpenCvSobel(benchmark::State& state) {
  cv::Mat src = SourceRegion(), gx, gy, fx, fy, magnitude, dst;
  for (auto _ : state) {
    cv::Sobel(src, gx, CV_16S, 1, 0, 3);
    cv::Sobel(src, gy, CV_16S, 0, 1, 3);
    gx.convertTo(fx, CV_32F);
    gy.convertTo(fy, CV_32F);
    cv::magnitude(fx, fy, magnitude);
    magnitude.convertTo(dst, CV_8U);
  }
  Finish(state);
}
#endif

const char* kFormNames[] = {"host", "128", "256"};

void RegisterAll() {
  std::vector<int> forms = {0, 1};
  // The 256-bit form is registered only where the processor has AVX2.
  if (__builtin_cpu_supports("avx2")) forms.push_back(2);
  for (int32_t r : {1, 2, 6, 20})
    for (int form : forms)
      benchmark::RegisterBenchmark(("gaussian_rect/r" + std::to_string(r) + "/" + kFormNames[form]).c_str(), Gaussian,
                                   form, r);
  struct {
    const char* name;
    int slot;
  } boxes[] = {{"box_rect", 31},      {"box_row", 33},      {"box_col", 34},
               {"box_rect_deep", 77}, {"box_row_deep", 79}, {"box_col_deep", 80}};
  for (auto& b : boxes)
    for (int32_t r : {1, 10, 100})
      for (int form : forms) {
        if (form == 0 && r == 100 && (b.slot == 31 || b.slot == 77)) continue;  // minutes per call
        benchmark::RegisterBenchmark((std::string(b.name) + "/r" + std::to_string(r) + "/" + kFormNames[form]).c_str(),
                                     Box, form, b.slot, r);
      }
  const char* names[] = {"blur", "blur_more", "sharpen", "sharpen_more", "sobel"};
  for (int slot = 5; slot <= 9; ++slot)
    for (int form : forms)
      benchmark::RegisterBenchmark((std::string(names[slot - 5]) + "/" + kFormNames[form]).c_str(), Fixed, form, slot);
#if defined(VEXEL_HAVE_OPENCV)
  cv::setNumThreads(1);
  for (int32_t r : {1, 2, 6, 20})
    benchmark::RegisterBenchmark(("gaussian_rect/r" + std::to_string(r) + "/opencv").c_str(), OpenCvGaussian, r);
  for (int32_t r : {1, 10, 100})
    benchmark::RegisterBenchmark(("box_rect/r" + std::to_string(r) + "/opencv").c_str(), OpenCvBox, r);
  // Stops at slot 8: Sobel is not a single linear kernel and has its own function.
  for (int slot = 5; slot <= 8; ++slot)
    benchmark::RegisterBenchmark((std::string(names[slot - 5]) + "/opencv").c_str(), OpenCvFilter2D, slot);
  benchmark::RegisterBenchmark("sobel/opencv", OpenCvSobel);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
