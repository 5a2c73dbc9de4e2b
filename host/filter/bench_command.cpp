// `vexel bench filter`: the weighted, box and 3x3 filters on 2048 x 2048
// planes, ours against the host's plain routines.
#include <cmath>
#include <memory>
#include <vector>

#include "frame/suites.h"
#include "host/bench_support.h"
#include "host/ops/operations.h"

namespace vexel::host {

namespace {

// Builds the timing cases for the filter routines and registers them as a bench command. One
// shared set of planes holds pseudo-random input, output and scratch memory. MakeCases wraps each
// routine in a closure that sets up whatever state the routine needs and then calls it on the same
// 2048 x 2048 area. The routine arrives as an argument, so one closure can time different
// implementations of a slot.
constexpr int32_t kSide = 2048;
constexpr int32_t kMargin = 128;
constexpr int32_t kStride = kSide + 2 * kMargin;

using RectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using BoxFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t);
using SetWeightsFn = int32_t(const int32_t*, int32_t);
using SetWorkBufferFn = int32_t(uint8_t, int16_t, uint8_t*);
using SetParametersFn = int32_t(uint8_t, intptr_t, int32_t, intptr_t);

// Gaussian taps of radius r summing to 256, with the sigma OpenCV uses for a
// kernel of 2r + 1 taps when given none.
std::vector<int32_t> GaussianWeights(int32_t r) { return ops::GaussianWeights(r, 0.3 * (r - 1) + 0.8, 256); }

struct Planes {
  // Sized for two-byte samples, so the deep cases fit; one-byte cases use only the first half.
  std::vector<uint8_t> source = std::vector<uint8_t>(size_t(kStride) * kStride * 2);
  std::vector<uint8_t> destination = std::vector<uint8_t>(size_t(kStride) * kSide * 2);
  std::vector<uint8_t> work = std::vector<uint8_t>(size_t(kStride) * (kSide + 2 * kMargin));
  uint8_t table[256];
  Planes() {
    uint32_t x = 12345;
    // The fixed seed gives the same input on every run. The top byte is taken because the low bits
    // of a power-of-two generator repeat quickly.
    for (uint8_t& b : source) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
  }
  // The first output position, with kMargin samples all around.
  const uint8_t* origin(int32_t sampleBytes = 1) const {
    // The offset is counted in samples, then scaled: 128 * 2304 + 128 = 295040 bytes for one-byte
    // samples, 590080 for two-byte ones.
    return source.data() + (size_t(kMargin) * kStride + kMargin) * size_t(sampleBytes);
  }
};

std::vector<BenchCase> MakeCases(Host& host) {
  // Static because the closures keep a reference to the planes and run after this function
  // returns. All cases write to the same destination, so they cannot run concurrently.
  static auto planes = std::make_unique<Planes>();
  Planes& p = *planes;
  void** live = host.table(kFilter);
  std::vector<BenchCase> cases;
  const double pixels = double(kSide) * kSide;
  for (int32_t r : {1, 2, 6, 20}) {
    auto weights = std::make_shared<std::vector<int32_t>>(GaussianWeights(r));
    cases.push_back({"gaussian rect r=" + std::to_string(r), 2 * pixels,
                     [=, &p](void* routine) {
                       // Weights and work buffer are set through the host's table before each
                       // call, whichever routine is passed in. The closure shares ownership of the
                       // weights, keeping the pointer valid.
                       reinterpret_cast<SetWeightsFn*>(live[25])(weights->data(), r);
                       reinterpret_cast<SetWorkBufferFn*>(live[4])(0, 0, p.work.data());
                       reinterpret_cast<RectFn*>(routine)(p.origin(), p.destination.data(), kSide, kSide, kStride,
                                                          kSide);
                     },
                     kFilter, kVexelFilterSlotWeightedRect});
  }
  struct Box {
    const char* name;
    int slot;
    int32_t bytes;
    bool square;
  } boxes[] = {{"box rect", 31, 1, true},      {"box row", 33, 1, false},      {"box col", 34, 1, false},
               {"box rect deep", 77, 2, true}, {"box row deep", 79, 2, false}, {"box col deep", 80, 2, false}};
  for (const Box& b : boxes) {
    for (int32_t r : {1, 10, 100}) {
      // Squares take the width itself, rows and columns a radius: r = 100 gives a window of 201,
      // reaching 100 samples each way and staying inside the 128-sample margin.
      const int32_t size = b.square ? r : 2 * r + 1;
      // Row and column windows start r samples before the output.
      const int32_t back = b.square ? 0 : (b.slot == 33 || b.slot == 79 ? r : r * kStride);
      const int32_t bytes = b.bytes;
      cases.push_back({std::string(b.name) + " r=" + std::to_string(r), 2 * pixels * bytes,
                       [=, &p](void* routine) {
                         // back counts samples, so it is scaled by the sample size: a deep column
                         // with r = 10 starts 10 * 2304 * 2 = 46080 bytes earlier.
                         reinterpret_cast<BoxFn*>(routine)(p.origin(bytes) - back * bytes, p.destination.data(), kSide,
                                                           kSide, kStride * bytes, kSide * bytes, size);
                       },
                       kFilter, b.slot});
    }
  }
  // The order must follow slots 5 to 9, since the loop picks the name by slot - 5.
  const char* names[] = {"blur", "blur more", "sharpen", "sharpen more", "sobel"};
  for (int slot = 5; slot <= 9; ++slot) {
    cases.push_back({names[slot - 5], 2 * pixels,
                     [=, &p](void* routine) {
                       reinterpret_cast<SetParametersFn*>(live[0])(0, reinterpret_cast<intptr_t>(p.table), 0, 0);
                       reinterpret_cast<RectFn*>(routine)(p.origin(), p.destination.data(), kSide, kSide, kStride,
                                                          kSide);
                     },
                     kFilter, slot});
  }
  return cases;
}

int RunFilterBench(const CommandArguments& arguments) { return RunBenchCommand("filter", arguments, MakeCases); }

CommandRegistrar sFilterBench("bench", "filter",
                              "time the weighted, box and 3x3 filters on 2048 x 2048 planes against the host's own",
                              RunFilterBench);

}  // namespace

}  // namespace vexel::host
