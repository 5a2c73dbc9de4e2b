// Rank filters, bilateral filters, sampled blur and the PDE solver: ours (256-
// and 128-bit forms), the host's plain routines and, where it is installed,
// OpenCV on one thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frame/suites.h"
#include "host/bundle.h"
#include "host/host.h"
#include "host/image/image.h"
#include "vexel/vexel.h"

#if defined(VEXEL_HAVE_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace vexel;

using SetFilterParametersFn = int32_t(uint8_t, intptr_t, int32_t, intptr_t);
using SetFilterWorkBufferFn = int32_t(uint8_t, int16_t, uint8_t*);
using RectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// One loaded, initialised bundle per form.
struct Loaded {
  // Members are destroyed in reverse order, so the bundle goes before the host whose record it was
  // initialised with.
  std::unique_ptr<host::Host> host;
  std::unique_ptr<host::Bundle> bundle;
};
Loaded& Load(int form) {
  // Indexed directly by form, 1 or 2. Element 0 stays empty because Table turns 0 into form 2
  // before calling.
  static Loaded loaded[3];
  Loaded& l = loaded[form];
  if (!l.bundle) {
    std::string error;
    l.bundle = host::Bundle::Open(host::DefaultBundlePath(), true, &error);
    if (!l.bundle) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::abort();
    }
    // Must precede initialize, which is when the bundle settles on the vector width it may use.
    l.bundle->replaceGestaltValue(kVexelGestaltSimd, form);
    l.host = std::make_unique<host::Host>();
    if (l.bundle->initialize(l.host->record()) != 0) std::abort();
  }
  // Done on every call, not just the first: runs of the two forms alternate, and each has a host
  // of its own.
  l.host->activate();
  return l;
}

// Which routine a benchmark runs: 2 or 1 ours in that form, 0 the host's plain one.
void** Table(int which) {
  Loaded& l = Load(which == 0 ? 2 : which);
  // Holds the host's table after the function returns, since the caller keeps a bare pointer into
  // it. The next call with 0 assigns it again.
  static thread_local std::vector<void*> pristine;
  if (which == 0) {
    pristine = l.host->pristine(kFilter);
    return pristine.data();
  }
  return l.host->table(kFilter);
}

// A plane of side n with a border of b, random bytes.
struct Plane {
  Plane(int32_t n, int32_t border, int32_t sampleBytes = 1)
      : side(n),
        border(border),
        stride((n + 2 * border) * sampleBytes + 64),
        bytes(static_cast<size_t>(stride) * (n + 2 * border) + 64) {
    // The stride covers both side borders plus 64 spare bytes. For n = 2048, a border of 3 and
    // one-byte samples it is 2054 + 64 = 2118, and the allocation is 2118 * 2054 + 64 = 4,350,436
    // bytes. The members must stay declared in this order, because bytes is computed from stride.
    data.reset(new uint8_t[bytes]);
    // A fixed seed gives planes of the same shape the same bytes in every run.
    uint32_t x = 12345;
    for (size_t i = 0; i < bytes; ++i) {
      x = x * 1664525u + 1013904223u;
      // Takes the top byte, as the low bits of such a generator repeat after short periods.
      data[i] = static_cast<uint8_t>(x >> 24);
    }
  }
  uint8_t* at(int32_t sampleBytes = 1) const {
    // Address of the first sample inside the border. With the figures above that is 3 * 2118 + 3 =
    // 6357 bytes in, so a filter may read border rows and columns before it. The sampleBytes given
    // here must match the constructor's.
    return data.get() + static_cast<intptr_t>(border) * stride + border * sampleBytes;
  }
  int32_t side, border, stride;
  size_t bytes;
  std::unique_ptr<uint8_t[]> data;
};

const char* Who(int which) { return which == 2 ? "ours256" : which == 1 ? "ours128" : "host"; }

// ---- minimum and maximum

void MinMax(benchmark::State& state, bool max) {
  // Arguments: which, radius, side.
  int which = static_cast<int>(state.range(0));
  int32_t radius = static_cast<int32_t>(state.range(1));
  int32_t n = static_cast<int32_t>(state.range(2));
  void** table = Table(which);
  // The source border equals the radius, so the window of an edge pixel still falls on allocated
  // samples. The destination needs no border.
  Plane src(n, radius), dst(n, 0);
  // Each work buffer is as large as the whole source plane. They are locals, so every run has to
  // hand over its own before filtering.
  std::vector<uint8_t> w0(static_cast<size_t>(src.stride) * (n + 2 * radius) + 64), w1(w0.size());
  // The rectangle routine takes no radius or mode, so both must be set first, through the same
  // table the routine comes from. Here the radius is the last parameter and the second one picks
  // maximum or minimum; the median passes its radius second.
  reinterpret_cast<SetFilterParametersFn*>(table[0])(0, max ? 1 : 0, 0, radius);
  reinterpret_cast<SetFilterWorkBufferFn*>(table[4])(0, 0, w0.data());
  reinterpret_cast<SetFilterWorkBufferFn*>(table[4])(0, 1, w1.data());
  auto* rect = reinterpret_cast<RectFn*>(table[21]);
  for (auto _ : state) rect(src.at(), dst.at(), n, n, src.stride, dst.stride);
  state.SetLabel(Who(which));
  // Counts pixels, which makes rates comparable between planes of different sides.
  state.SetItemsProcessed(state.iterations() * n * n);
}
void BM_Maximum(benchmark::State& state) { MinMax(state, true); }
void BM_Minimum(benchmark::State& state) { MinMax(state, false); }

// The gray synthetic picture `vexel sample` writes (gradients, discs,
// stripes, grain) over the whole plane, border included: the
// photograph-like plane of the median's table.
void FillWithPicture(Plane& p) {
  // The picture is made as large as the bordered plane and copied row by row, because the two have
  // different strides. For a side of 2048 and a border of 5 it is 2058 x 2058.
  const int32_t side = p.side + 2 * p.border;
  host::image::RawImage picture = host::image::SampleImage(side, side, 1, 8);
  for (int32_t y = 0; y < side; ++y)
    std::memcpy(p.data.get() + static_cast<size_t>(y) * p.stride,
                picture.data.data() + static_cast<size_t>(y) * picture.rowBytes, static_cast<size_t>(side));
}

// Arguments: which, radius, side, plane (0 random, 1 the picture).
void BM_Median(benchmark::State& state) {
  int which = static_cast<int>(state.range(0));
  int32_t radius = static_cast<int32_t>(state.range(1));
  int32_t n = static_cast<int32_t>(state.range(2));
  void** table = Table(which);
  Plane src(n, radius), dst(n, 0);
  // Must come before the loop; otherwise the plane keeps the constructor's random bytes.
  if (state.range(3) == 1) FillWithPicture(src);
  reinterpret_cast<SetFilterParametersFn*>(table[0])(0, radius, 0, 0);
  auto* rect = reinterpret_cast<RectFn*>(table[22]);
  for (auto _ : state) rect(src.at(), dst.at(), n, n, src.stride, dst.stride);
  state.SetLabel(std::string(Who(which)) + (state.range(3) == 1 ? " picture" : " random"));
  state.SetItemsProcessed(state.iterations() * n * n);
}
// Every radius where the method changes, and the radii of the bars, on both
// planes; the host's plain routine on small planes (it is slow).
void MedianArguments(benchmark::internal::Benchmark* b) {
  for (int r : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 50, 100})
    for (int picture : {0, 1}) {
      // Both vector forms run on the same plane, so their two rows differ only in the routine: 13
      // radii, 2 planes and 2 forms make 52 runs.
      b->Args({2, r, 2048, picture});
      b->Args({1, r, 2048, picture});
    }
  for (int r : {1, 2, 5, 20}) {
    // Ours is run again at the host's small side, to give a pair with equal plane sizes.
    b->Args({2, r, 256, 0});
    b->Args({0, r, 256, 0});
  }
}

// Arguments: which (2, 1 ours; 0 host), radius, side. The host's plain
// routines are timed on smaller planes where they are slow; compare per pixel.
void RankArguments(benchmark::internal::Benchmark* b, std::initializer_list<int> radii, int hostSide) {
  for (int r : radii) {
    // The first two rows compare the vector forms on a large plane; the last two compare ours with
    // the host at hostSide. Radii {1, 3} thus give eight runs.
    b->Args({2, r, 2048});
    b->Args({1, r, 2048});
    b->Args({2, r, hostSide});
    b->Args({0, r, hostSide});
  }
}
BENCHMARK(BM_Maximum)->Apply([](auto* b) { RankArguments(b, {1, 3}, 512); }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_Minimum)->Apply([](auto* b) { RankArguments(b, {1, 3}, 512); }) -> Unit(benchmark::kMillisecond);
BENCHMARK(BM_Median)->Apply(MedianArguments)->Unit(benchmark::kMillisecond);

// ---- bilateral filters, sampled blur, PDE solver

using Rect16Fn = void(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t);
using RectFloatFn = void(const float*, float*, int32_t, int32_t, int32_t, int32_t);
using SolveFn = void(float* const*, const float*, const float*, const float*, const float*, int32_t, int32_t, int32_t,
                     int32_t, double, double, int32_t*);

const float* RangeTable(double sigma) {
  // One entry for each difference from -32768 to 32768, 65537 in all. The storage is shared, so a
  // call with another sigma overwrites the weights behind every pointer returned earlier.
  static std::vector<float> table(65537);
  for (int32_t d = -32768; d <= 32768; ++d)
    table[size_t(d + 32768)] = float(std::exp(-double(d) * d / (2 * sigma * sigma)));
  // Points at the entry for difference 0, so the table can be indexed with negative differences.
  // The weight there is 1, and at a difference of sigma it is exp(-0.5), about 0.61.
  return table.data() + 32768;
}

// Samples within the filters' ranges: 16-bit 0..32768, floating point 0..1.
void Limit(Plane& p, int bytes) {
  // Works over the whole allocation, border included, as the filters read there too. One-byte
  // samples need no change: every value is valid.
  if (bytes == 2) {
    auto* v = reinterpret_cast<uint16_t*>(p.data.get());
    for (size_t i = 0; i < p.bytes / 2; ++i) v[i] = uint16_t(v[i] % 32769);
  } else if (bytes == 4) {
    auto* v = reinterpret_cast<float*>(p.data.get());
    // Reads the random bits as an integer, since as floating point they could be NaN or infinite.
    // The result runs from 0 to 0.99999.
    for (size_t i = 0; i < p.bytes / 4; ++i) v[i] = float(reinterpret_cast<uint32_t*>(v)[i] % 100000) / 100000.0f;
  }
}

// Arguments: which, depth in bytes, r, s, side.
void BM_Bilateral(benchmark::State& state) {
  int which = static_cast<int>(state.range(0));
  int bytes = static_cast<int>(state.range(1));
  int32_t r = static_cast<int32_t>(state.range(2)), s = static_cast<int32_t>(state.range(3));
  int32_t n = static_cast<int32_t>(state.range(4));
  void** table = Table(which);
  Plane src(n, r, bytes), dst(n, 0, bytes);
  Limit(src, bytes);
  // Full scale for 16-bit samples is 32768, 128 times the 256 steps of 8-bit ones, so s is scaled
  // to match: s = 20 becomes a sigma of 2560.
  const float* weights = RangeTable(bytes == 2 ? 128.0 * s : s);
  // The weights travel as an integer holding their address, so the table must stay unchanged until
  // the loop ends.
  reinterpret_cast<SetFilterParametersFn*>(table[0])(0, r, s, reinterpret_cast<intptr_t>(weights));
  for (auto _ : state) {
    // Just one of the three tests holds for a given depth; each depth has its own slot and sample
    // type.
    if (bytes == 1) reinterpret_cast<RectFn*>(table[157])(src.at(1), dst.at(1), n, n, src.stride, dst.stride);
    if (bytes == 2)
      reinterpret_cast<Rect16Fn*>(table[156])(reinterpret_cast<uint16_t*>(src.at(2)),
                                              reinterpret_cast<uint16_t*>(dst.at(2)), n, n, src.stride, dst.stride);
    if (bytes == 4)
      reinterpret_cast<RectFloatFn*>(table[155])(reinterpret_cast<float*>(src.at(4)),
                                                 reinterpret_cast<float*>(dst.at(4)), n, n, src.stride, dst.stride);
  }
  state.SetLabel(Who(which));
  state.SetItemsProcessed(state.iterations() * n * n);
}
void BilateralArguments(benchmark::internal::Benchmark* b) {
  // big is the side for comparing our two forms, small the side shared with the host's routine. In
  // {2, 30, 20, 256, 24} the host filters only 24 x 24 pixels, within a bordered plane of 84 x 84.
  // The 16 cases make 64 runs.
  struct Case {
    int bytes, r, s, big, small;
  } cases[] = {{1, 1, 30, 2048, 256}, {1, 2, 20, 2048, 256}, {1, 3, 20, 1024, 128}, {1, 4, 20, 1024, 128},
               {2, 4, 20, 512, 128},  {1, 5, 20, 2048, 128}, {1, 10, 20, 512, 64},  {2, 1, 20, 512, 128},
               {2, 2, 20, 512, 128},  {2, 3, 20, 512, 128},  {2, 30, 20, 256, 24},  {2, 6, 20, 256, 64},
               {2, 12, 20, 256, 32},  {2, 29, 20, 256, 24},  {4, 2, 20, 512, 128},  {4, 8, 20, 512, 64}};
  for (const Case& c : cases) {
    b->Args({2, c.bytes, c.r, c.s, c.big});
    b->Args({1, c.bytes, c.r, c.s, c.big});
    b->Args({2, c.bytes, c.r, c.s, c.small});
    b->Args({0, c.bytes, c.r, c.s, c.small});
  }
}
BENCHMARK(BM_Bilateral)->Apply(BilateralArguments)->Unit(benchmark::kMillisecond);

// A disc mask of radius 10 (21 x 21) with its spans and change list.
struct DiscMask {
  DiscMask() {
    const int32_t m = 21;
    weights.assign(m * m, 0);
    for (int32_t y = 0; y < m; ++y)
      for (int32_t x = 0; x < m; ++x)
        if ((y - 10) * (y - 10) + (x - 10) * (x - 10) <= 100) weights[size_t(y * m + x)] = 1;
    for (int32_t y = 0; y < m; ++y) {
      // Spans are half-open, and end stays 0 until the row's first set sample, which is how first
      // is caught. Row 0 has only x = 10 set, giving 10 and 11; row 10 gives 0 and 21.
      int32_t first = 0, end = 0;
      for (int32_t x = 0; x < m; ++x)
        if (weights[size_t(y * m + x)]) {
          if (end == 0) first = x;
          end = x + 1;
        }
      spans.push_back(first);
      spans.push_back(end);
      // Five values a row, the end before the start and -1 last: row 0 becomes 2, 11, 1, 10, -1.
      changes.push_back(2);
      changes.push_back(int16_t(end));
      changes.push_back(1);
      changes.push_back(int16_t(first));
      changes.push_back(-1);
      // Each row of the disc is one unbroken run, so the span lengths add up to the number of set
      // weights, 317.
      total += uint32_t(end - first);
    }
    // Filled last, because it stores raw pointers into the vectors and a later push_back could
    // move their data. Copying a DiscMask would leave the copy's record pointing at the original's
    // vectors.
    record = {m, m, m, weights.data(), total, spans.data(), changes.data()};
  }
  std::vector<uint8_t> weights;
  std::vector<int32_t> spans;
  std::vector<int16_t> changes;
  uint32_t total = 0;
  SampledBlurMask record;
};

// Arguments: which, depth in bytes, side.
void BM_SampledBlur(benchmark::State& state) {
  int which = static_cast<int>(state.range(0));
  int bytes = static_cast<int>(state.range(1));
  int32_t n = static_cast<int32_t>(state.range(2));
  // Static, so the record's address handed to the bundle stays valid after this function returns.
  static DiscMask disc;
  void** table = Table(which);
  // The border of 10 is the disc's radius, so the mask stays on allocated samples at the plane's
  // edges.
  Plane src(n, 10, bytes), dst(n, 0, bytes);
  Limit(src, bytes);
  reinterpret_cast<SetFilterParametersFn*>(table[0])(0, 0, 0, reinterpret_cast<intptr_t>(&disc.record));
  for (auto _ : state) {
    if (bytes == 1) reinterpret_cast<RectFn*>(table[107])(src.at(1), dst.at(1), n, n, src.stride, dst.stride);
    if (bytes == 2)
      reinterpret_cast<Rect16Fn*>(table[108])(reinterpret_cast<uint16_t*>(src.at(2)),
                                              reinterpret_cast<uint16_t*>(dst.at(2)), n, n, src.stride, dst.stride);
    if (bytes == 4)
      reinterpret_cast<RectFloatFn*>(table[163])(reinterpret_cast<float*>(src.at(4)),
                                                 reinterpret_cast<float*>(dst.at(4)), n, n, src.stride, dst.stride);
  }
  state.SetLabel(Who(which));
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_SampledBlur)->ArgsProduct({{2, 1, 0}, {1, 2, 4}, {1024}})->Unit(benchmark::kMillisecond);

void BM_SolvePDE1(benchmark::State& state) {
  int which = static_cast<int>(state.range(0));
  int32_t n = static_cast<int32_t>(state.range(1));
  void** table = Table(which);
  // All six planes share one shape, which lets b0's stride stand for every one of them below. It
  // is a multiple of 4, so dividing it by 4 gives an exact stride in floats.
  Plane b0(n, 1, 4), b1(n, 1, 4), f(n, 1, 4), kv(n, 1, 4), kh(n, 1, 4), kx(n, 1, 4);
  for (Plane* p : {&b0, &b1, &f, &kv, &kh, &kx}) Limit(*p, 4);
  float* buffers[2] = {reinterpret_cast<float*>(b0.at(4)), reinterpret_cast<float*>(b1.at(4))};
  // The index and the two buffers are set up once, outside the loop, so whatever a call leaves in
  // them is what the next one starts from.
  int32_t index = 0;
  auto field = [](Plane& p) { return reinterpret_cast<const float*>(p.at(4)); };
  for (auto _ : state)
    reinterpret_cast<SolveFn*>(table[174])(buffers, field(f), field(kv), field(kh), field(kx), n, n, b0.stride / 4, 1,
                                           0.1, 0.1, &index);
  state.SetLabel(Who(which));
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_SolvePDE1)->ArgsProduct({{2, 1, 0}, {1024}})->Unit(benchmark::kMillisecond);

#if defined(VEXEL_HAVE_OPENCV)
cv::Mat RandomMat(int32_t n, int type = CV_8U) {
  // OpenCV's thread count is global; setting it here covers the benchmarks that take their input
  // from this function.
  cv::setNumThreads(1);
  cv::Mat m(n, n, type);
  // The upper bound is exclusive for integers, so 256 gives the full range 0 to 255.
  cv::randu(m, 0, type == CV_8U ? 256 : 1);
  return m;
}
void BM_OpenCVDilate(benchmark::State& state) {
  int32_t r = static_cast<int32_t>(state.range(0));
  cv::Mat a = RandomMat(2048), b;
  // The kernel is given by its full width: radius 3 makes 7 x 7, matching the square window and
  // radii of BM_Maximum.
  cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
  for (auto _ : state) cv::dilate(a, b, k);
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}
void BM_OpenCVErode(benchmark::State& state) {
  int32_t r = static_cast<int32_t>(state.range(0));
  cv::Mat a = RandomMat(2048), b;
  cv::Mat k = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
  for (auto _ : state) cv::erode(a, b, k);
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}
// Arguments: radius, plane (0 random, 1 the picture): the same bytes as
// BM_Median's planes, without the border (OpenCV makes its own).
void BM_OpenCVMedian(benchmark::State& state) {
  int32_t r = static_cast<int32_t>(state.range(0));
  cv::setNumThreads(1);
  Plane src(2048, r);
  if (state.range(1) == 1) FillWithPicture(src);
  // A view into src without a copy, stepping by its stride to skip the borders, so src has to
  // outlive it.
  cv::Mat a(2048, 2048, CV_8U, src.at(), static_cast<size_t>(src.stride)), b;
  for (auto _ : state) cv::medianBlur(a, b, 2 * r + 1);
  state.SetLabel(state.range(1) == 1 ? "picture" : "random");
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}
BENCHMARK(BM_OpenCVDilate)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVErode)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCVMedian)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 50, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
void BM_OpenCVBilateral(benchmark::State& state) {
  int32_t r = static_cast<int32_t>(state.range(0));
  cv::Mat a = RandomMat(2048), b;
  // For radius 2 this is a diameter of 5, a range sigma of 20 and a spatial sigma of 5. Radii 2
  // and 5 with 20 also appear among the 8-bit cases of BM_Bilateral at side 2048.
  for (auto _ : state) cv::bilateralFilter(a, b, 2 * r + 1, 20, 2 * r + 1);
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
}
BENCHMARK(BM_OpenCVBilateral)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
