// `vexel bench rank`: minimum, maximum, median, the bilateral filters, the
// sampled blur and the PDE solver, ours against the host's plain routines.
// Planes are small enough that the plain routines finish quickly; the
// 2048 x 2048 figures come from build/rank_bench.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/suites.h"
#include "host/bench_support.h"
#include "vexel/vexel.h"

namespace vexel::host {

namespace {

using SetFilterParametersFn = int32_t(uint8_t, intptr_t, int32_t, intptr_t);
using SetFilterWorkBufferFn = int32_t(uint8_t, int16_t, uint8_t*);
// T is the sample type, yet both row strides are passed in bytes for every T.
template <class T>
using RectFn = void(const T*, T*, int32_t, int32_t, int32_t, int32_t);
using SolveFn = void(float* const*, const float*, const float*, const float*, const float*, int32_t, int32_t, int32_t,
                     int32_t, double, double, int32_t*);

// A square plane of `side` samples with a border, filled with values in the
// filters' ranges (16-bit 0..32768, floating point 0..1).
struct BenchPlane {
  // Every row carries 64 spare bytes after its right border: side 512 with border 3 and one-byte
  // samples gives a stride of 582.
  BenchPlane(int32_t side, int32_t border, int32_t sampleBytes)
      : border(border),
        sampleBytes(sampleBytes),
        stride((side + 2 * border) * sampleBytes + 64),
        bytes(std::vector<uint8_t>(static_cast<size_t>(stride) * (side + 2 * border) + 64)) {
    // A fixed seed makes the contents repeat from run to run, so timings compare on the same data.
    uint32_t x = 2463534242u;
    // Runs straight through the storage, borders and row padding included, so reads beyond the
    // square also find values in range.
    for (size_t i = 0; i + sampleBytes <= bytes.size(); i += size_t(sampleBytes)) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      if (sampleBytes == 1) bytes[i] = uint8_t(x);
      if (sampleBytes == 2) {
        // The modulus is 32769 so that 32768, the top of the 16-bit range, can occur.
        uint16_t v = uint16_t(x % 32769);
        std::memcpy(&bytes[i], &v, 2);
      }
      if (sampleBytes == 4) {
        float v = float(x % 100000) / 100000.0f;
        std::memcpy(&bytes[i], &v, 4);
      }
    }
  }
  template <class T>
  T* at() {
    // Points at pixel (0, 0), inside the border, so row and column indices down to -border stay
    // within the storage. With border 3 and stride 582 that is byte 1749, and pixel (-3, -3) is
    // byte 0.
    return reinterpret_cast<T*>(bytes.data() + static_cast<intptr_t>(border) * stride + border * sampleBytes);
  }
  // Members are initialised in this order, and the size of bytes is computed from stride, so
  // stride has to stay ahead of it.
  int32_t border, sampleBytes, stride;
  std::vector<uint8_t> bytes;
};

// Gaussian weights for every sample difference from -32768 to 32768. For sigma 20 the weight is 1
// at difference 0 and about 0.61 at 20 or -20.
const float* RangeTable(double sigma) {
  static std::vector<float> tables[2];
  std::vector<float>& t = tables[sigma > 255 ? 1 : 0];
  t.resize(65537);
  for (int32_t d = -32768; d <= 32768; ++d)
    t[size_t(d + 32768)] = float(std::exp(-double(d) * d / (2 * sigma * sigma)));
  // The pointer is to the middle entry, so a signed difference can index it directly.
  return t.data() + 32768;
}

// Shared buffers of the cases, kept for the whole run.
struct Buffers {
  // Held by pointer so that a plane stays put when the vector grows; the cases keep references to
  // planes made earlier.
  std::vector<std::unique_ptr<BenchPlane>> planes;
  BenchPlane& plane(int32_t side, int32_t border, int32_t sampleBytes) {
    planes.push_back(std::make_unique<BenchPlane>(side, border, sampleBytes));
    return *planes.back();
  }
};

std::vector<BenchCase> MakeCases(Host& host) {
  // Static because the returned cases refer to these planes after this function has ended.
  static Buffers buffers;
  std::vector<BenchCase> cases;
  // The live set-up routine records our settings and runs the host's, so both sides see them.
  auto* setParameters =
      reinterpret_cast<SetFilterParametersFn*>(host.table(kFilter)[kVexelFilterSlotSetFilterParameters]);
  auto* setWorkBuffer =
      reinterpret_cast<SetFilterWorkBufferFn*>(host.table(kFilter)[kVexelFilterSlotSetFilterWorkBuffer]);

  // p1 to p3 mean what the slot's routine makes of them: the minimum/maximum filter takes the
  // maximum flag, the alternate flag and R, the median only its radius in p1. The border has to be
  // at least that radius, since windows at the edges read that far out.
  auto rank = [&](const char* name, int slot, int32_t side, intptr_t p1, int32_t p2, intptr_t p3, int32_t border) {
    BenchPlane& src = buffers.plane(side, border, 1);
    BenchPlane& dst = buffers.plane(side, 0, 1);
    BenchPlane& w0 = buffers.plane(side, border, 1);
    BenchPlane& w1 = buffers.plane(side, border, 1);
    cases.push_back({name, 2.0 * side * side,
                     [=, &src, &dst, &w0, &w1](void* routine) {
                       // Settings and work buffers are set inside the call because the cases share
                       // them; each run must replace what the case before it left.
                       setParameters(0, p1, p2, p3);
                       setWorkBuffer(0, 0, w0.at<uint8_t>());
                       setWorkBuffer(0, 1, w1.at<uint8_t>());
                       reinterpret_cast<RectFn<uint8_t>*>(routine)(src.at<uint8_t>(), dst.at<uint8_t>(), side, side,
                                                                   src.stride, dst.stride);
                     },
                     kFilter, slot});
  };
  // For these rows the last two numbers are R and the border, kept equal.
  rank("NewMinOrMaxRect max R 1 (512)", 21, 512, 1, 0, 1, 1);
  rank("NewMinOrMaxRect min R 3 (512)", 21, 512, 0, 0, 3, 3);
  rank("NewMinOrMaxRect max R 3 alt (512)", 21, 512, 1, 1, 3, 3);
  // The median's methods: networks to r = 6, column histograms past it.
  rank("NewMedianRect r 1 (512)", 22, 512, 1, 0, 0, 1);
  rank("NewMedianRect r 2 (512)", 22, 512, 2, 0, 0, 2);
  rank("NewMedianRect r 3 (256)", 22, 256, 3, 0, 0, 3);
  rank("NewMedianRect r 5 (256)", 22, 256, 5, 0, 0, 5);
  rank("NewMedianRect r 6 (256)", 22, 256, 6, 0, 0, 6);
  rank("NewMedianRect r 7 (256)", 22, 256, 7, 0, 0, 7);
  rank("NewMedianRect r 10 (128)", 22, 128, 10, 0, 0, 10);
  rank("NewMedianRect r 20 (128)", 22, 128, 20, 0, 0, 20);
  rank("NewMedianRect r 50 (64)", 22, 64, 50, 0, 0, 50);
  rank("NewMedianRect r 100 (64)", 22, 64, 100, 0, 0, 100);

  auto bilateral = [&](const char* name, int slot, int bytes, int32_t side, int32_t r, int32_t s) {
    BenchPlane& src = buffers.plane(side, r, bytes);
    BenchPlane& dst = buffers.plane(side, 0, bytes);
    // 16-bit samples differ by about 128 times as much as 8-bit ones, so sigma grows with them: s
    // = 20 becomes 2560. That is above 255 and picks the second table, apart from the one for
    // 8-bit and float.
    const float* table = RangeTable(bytes == 2 ? 128.0 * s : s);
    cases.push_back({name, 2.0 * side * side * bytes,
                     [=, &src, &dst](void* routine) {
                       // The table travels as an integer in the last parameter; r and s go in the
                       // first two.
                       setParameters(0, r, s, reinterpret_cast<intptr_t>(table));
                       // bytes selects the sample type of the call, and must agree with the type
                       // the slot's routine works on.
                       if (bytes == 1)
                         reinterpret_cast<RectFn<uint8_t>*>(routine)(src.at<uint8_t>(), dst.at<uint8_t>(), side, side,
                                                                     src.stride, dst.stride);
                       if (bytes == 2)
                         reinterpret_cast<RectFn<uint16_t>*>(routine)(src.at<uint16_t>(), dst.at<uint16_t>(), side,
                                                                      side, src.stride, dst.stride);
                       if (bytes == 4)
                         reinterpret_cast<RectFn<float>*>(routine)(src.at<float>(), dst.at<float>(), side, side,
                                                                   src.stride, dst.stride);
                     },
                     kFilter, slot});
  };
  bilateral("NewBilateralRect r 1 s 30 (256)", 157, 1, 256, 1, 30);
  bilateral("NewBilateralRect r 2 s 20 (256)", 157, 1, 256, 2, 20);
  bilateral("NewBilateralRect r 5 s 20 (128)", 157, 1, 128, 5, 20);
  bilateral("NewBilateralRectDeep r 2 (128)", 156, 2, 128, 2, 20);
  bilateral("NewBilateralRectDeep r 12 (32)", 156, 2, 32, 12, 20);
  bilateral("NewBilateralRectDeep r 30 (24)", 156, 2, 24, 30, 20);
  bilateral("NewBilateralRectFloat r 2 (128)", 155, 4, 128, 2, 20);
  bilateral("NewBilateralRectFloat r 8 (64)", 155, 4, 64, 8, 20);

  // A disc of radius 10 for the sampled blur.
  static std::vector<uint8_t> weights(21 * 21);
  static std::vector<int32_t> spans;
  static std::vector<int16_t> changes;
  static SampledBlurMask disc{};
  // Built once: the spans and changes are appended, so a second pass would double them.
  if (spans.empty()) {
    uint32_t total = 0;
    for (int32_t y = 0; y < 21; ++y) {
      // The half width is rounded down: row 4 is 6 from the centre, so half is 8 and the row
      // covers columns 2 to 18; row 0 has column 10 alone.
      int32_t half = static_cast<int32_t>(std::sqrt(100.0 - (y - 10) * (y - 10)));
      for (int32_t x = 10 - half; x <= 10 + half; ++x) weights[size_t(y * 21 + x)] = 1;
      // The span is stored as first column and one past the last, 2 and 19 for row 4.
      spans.push_back(10 - half);
      spans.push_back(11 + half);
      // Moving a row's run one pixel right gains column 11 + half and loses column 10 - half; for
      // row 4 that is 1 at 19 and -1 at 2, after the leading 2 for the two pairs.
      changes.insert(changes.end(), {2, int16_t(11 + half), 1, int16_t(10 - half), -1});
      total += uint32_t(2 * half + 1);
    }
    // The pointers are taken only after the loop, since appending may move the vectors' storage.
    // total is 317, the number of ones in weights.
    disc = {21, 21, 21, weights.data(), total, spans.data(), changes.data()};
  }
  auto sampled = [&](const char* name, int slot, int bytes) {
    // The border of 10 matches the disc's radius.
    BenchPlane& src = buffers.plane(512, 10, bytes);
    BenchPlane& dst = buffers.plane(512, 0, bytes);
    cases.push_back({name, 2.0 * 512 * 512 * bytes,
                     [=, &src, &dst](void* routine) {
                       // disc is static, so its address still holds when the case runs later.
                       setParameters(0, 0, 0, reinterpret_cast<intptr_t>(&disc));
                       if (bytes == 1)
                         reinterpret_cast<RectFn<uint8_t>*>(routine)(src.at<uint8_t>(), dst.at<uint8_t>(), 512, 512,
                                                                     src.stride, dst.stride);
                       if (bytes == 2)
                         reinterpret_cast<RectFn<uint16_t>*>(routine)(src.at<uint16_t>(), dst.at<uint16_t>(), 512, 512,
                                                                      src.stride, dst.stride);
                       if (bytes == 4)
                         reinterpret_cast<RectFn<float>*>(routine)(src.at<float>(), dst.at<float>(), 512, 512,
                                                                   src.stride, dst.stride);
                     },
                     kFilter, slot});
  };
  sampled("NewSampledBlurVMX disc 21 (512)", 107, 1);
  sampled("NewSampledBlurDeepVMX disc 21 (512)", 108, 2);
  sampled("NewSampledBlurFloatVMX disc 21 (512)", 163, 4);

  BenchPlane* fields[6];
  for (BenchPlane*& f : fields) f = &buffers.plane(512, 1, 4);
  cases.push_back({"NewSolvePDE1 1 iteration (512)", 512.0 * 512 * 4 * 6,
                   [fields](void* routine) {
                     // The pair and index are made afresh for each run, but the planes are not
                     // refilled.
                     float* pair[2] = {fields[0]->at<float>(), fields[1]->at<float>()};
                     int32_t index = 0;
                     // Unlike the rectangle filters, the solver takes its stride in samples: 2120
                     // bytes become 530 floats.
                     reinterpret_cast<SolveFn*>(routine)(pair, fields[2]->at<float>(), fields[3]->at<float>(),
                                                         fields[4]->at<float>(), fields[5]->at<float>(), 512, 512,
                                                         fields[0]->stride / 4, 1, 0.1, 0.1, &index);
                   },
                   kFilter, kVexelFilterSlotSolvePDE1});
  return cases;
}

// MakeCases is handed over as a function, so registering the command allocates no planes.
int BenchRank(const CommandArguments& arguments) { return RunBenchCommand("rank", arguments, MakeCases); }

CommandRegistrar sBenchRank("bench", "rank",
                            "time the rank, bilateral, sampled-blur and PDE routines against the host's", BenchRank);

}  // namespace

}  // namespace vexel::host
