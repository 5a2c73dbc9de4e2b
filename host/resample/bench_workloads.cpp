/*
 * Builds the inputs of the resample and select benchmarks and wraps each measured call in a
 * closure that takes the routine as a void pointer and casts it to one of the signatures declared
 * here. Weight tables, positions, planes and output buffers are made once, before any timing, and
 * the closures hold them through shared pointers copied by value, so they outlive the function
 * that builds the list. The tap width and weight table are state set through a separate routine,
 * so a closure that times a weighted routine sets them first and then makes its call. Patterns
 * come from fixed seeds, so repeated runs work on the same source data.
 */
#include "host/resample/bench_workloads.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "frame/suites.h"

namespace vexel::host {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Scales a set of real weights to 14 fractional bits summing exactly to 16384.
void AddSet(std::vector<int16_t>& table, const double* w, int n) {
  // Rounding each weight on its own can leave the sum a few units off 16384, which would brighten
  // or darken a flat area. Three weights of 1/3 round to 5461 each and sum to 16383; the missing 1
  // goes to the first, giving 5462, 5461, 5461.
  int32_t sum = 0, biggest = 0;
  // The table grows by one set per call, so first marks where this set begins, and biggest is an
  // index relative to it, not a weight.
  size_t first = table.size();
  for (int k = 0; k < n; ++k) {
    int32_t v = static_cast<int32_t>(std::lround(w[k] * 16384.0));
    table.push_back(static_cast<int16_t>(v));
    sum += v;
    // Magnitudes are compared, so a negative weight could be picked too; on a tie the earlier tap
    // stays.
    if (std::abs(v) > std::abs(table[first + static_cast<size_t>(biggest)])) biggest = k;
  }
  // The leftover goes to the largest weight, where it changes the shape of the kernel least in
  // proportion.
  table[first + static_cast<size_t>(biggest)] =
      static_cast<int16_t>(table[first + static_cast<size_t>(biggest)] + 16384 - sum);
}

using ResampleFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, const int32_t*, const uint8_t*, int32_t, int32_t,
                        void*);
using ResampleDeepFn = void(const uint16_t*, uint16_t*, int32_t, int32_t, const int32_t*, const uint8_t*, int32_t,
                            int32_t);
using SetResampleFn = int32_t(int16_t, const int16_t*);
using SkewFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, const int32_t*, const int32_t*, int32_t,
                    int32_t, uint8_t);
using DecimateFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, const int32_t*, int32_t, int32_t, void*);
using Interp2DMultiFn = void(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int16_t);
using Interp2DFn = void(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                        int32_t, int32_t, int32_t, int32_t, int16_t);
using Interp1DMultiFn = void(const int32_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t,
                             int32_t, int32_t, int32_t, int32_t, int16_t);
using DefringeFn = void(uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, uint8_t);
using GrayFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using ColorFn = void(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// A plane with a margin of `margin` samples on every side, filled with a pattern.
struct Plane {
  // The initialisers depend on each other: bytes uses stride and memory uses bytes. Members are
  // initialised in declaration order, so stride, bytes and memory must stay declared in that
  // order.
  Plane(int32_t rows, int32_t cols, int32_t sampleBytes, int32_t margin, uint8_t seed)
      : stride((cols + 2 * margin) * sampleBytes),
        bytes(static_cast<size_t>(rows + 2 * margin) * static_cast<size_t>(stride)),
        memory(new uint8_t[bytes + 64]) {
    // Rounds the start up to a 64-byte boundary. An address 16 past a boundary moves on by 48, and
    // an aligned one by 0 because of the outer remainder. The step is at most 63, which the 64
    // spare bytes of the allocation cover.
    base = memory.get() + (64 - reinterpret_cast<uintptr_t>(memory.get()) % 64) % 64;
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes; ++i) {
      // A linear congruential step in wrapping unsigned arithmetic. The byte is taken from bit 16
      // upwards because the low bits of such a generator repeat after very short periods.
      x = x * 1103515245u + 12345u;
      base[i] = static_cast<uint8_t>((x >> 16) + (i % 251));
    }
    // Deep samples run from 0 to 32768, not to 65535, so each byte pair is reduced modulo 32769.
    // The copy through memcpy avoids writing a uint16_t through a byte pointer.
    if (sampleBytes == 2)
      for (size_t i = 0; i + 1 < bytes; i += 2) {
        uint16_t v = static_cast<uint16_t>((base[i] | (base[i + 1] << 8)) % 32769);
        std::memcpy(base + i, &v, 2);
      }
    // Points at sample (0, 0) inside the margin, so offsets back to -margin rows or columns stay
    // inside the buffer. With 2048 columns, margin 8 and one byte per sample the stride is 2064
    // and first is base + 8 * 2064 + 8 = base + 16520.
    first =
        base + static_cast<size_t>(margin) * static_cast<size_t>(stride) + static_cast<size_t>(margin * sampleBytes);
  }
  // In bytes for 16-bit planes as well, margins on both sides included.
  int32_t stride;
  size_t bytes;
  // Owns the bytes that base and first point into. Moving a Plane hands over the same heap block,
  // so both pointers stay valid when a vector of planes grows.
  std::unique_ptr<uint8_t[]> memory;
  uint8_t* base;
  uint8_t* first;
};

}  // namespace

// The set for phase p starts at index 4 * p. Its tap k stands for the sample k - 1 places from the
// position, so the output lies between taps 1 and 2.
std::vector<int16_t> CubicWeights() {
  std::vector<int16_t> table;
  const double a = -0.75;
  for (int p = 0; p < 128; ++p) {
    double f = p / 128.0, w[4];
    for (int k = 0; k < 4; ++k) {
      // The distance from the output point to the tap picks the inner or outer cubic piece. At p =
      // 64, f is 0.5 and the distances are 1.5, 0.5, 0.5, 1.5; the weights -0.09375 and 0.59375
      // become -1536, 9728, 9728, -1536, which already sum to 16384.
      double x = std::fabs(f - (k - 1));
      w[k] = x <= 1 ? ((a + 2) * x - (a + 3)) * x * x + 1 : x < 2 ? ((a * x - 5 * a) * x + 8 * a) * x - 4 * a : 0;
    }
    AddSet(table, w, 4);
  }
  return table;
}

// The set for phase p starts at index 8 * p, with taps at offsets -3 to 4 from the position. As f
// stays below 1, no distance exceeds 4, so the formula needs no cut-off test.
std::vector<int16_t> LanczosWeights() {
  std::vector<int16_t> table;
  for (int p = 0; p < 128; ++p) {
    double f = p / 128.0, w[8], sum = 0;
    for (int k = 0; k < 8; ++k) {
      double x = f - (k - 3);
      // At distance zero the quotient would be 0 / 0, so its limit of 1 is used instead.
      w[k] = std::fabs(x) < 1e-9 ? 1.0 : 4 * std::sin(kPi * x) * std::sin(kPi * x / 4) / (kPi * kPi * x * x);
      sum += w[k];
    }
    // Sampled Lanczos weights do not sum exactly to one. Dividing by the sum first leaves AddSet
    // with rounding leftovers alone to place.
    for (double& v : w) v /= sum;
    AddSet(table, w, 8);
  }
  return table;
}

void ScalePositions(int32_t inCount, int32_t outCount, std::vector<int32_t>& positions, std::vector<uint8_t>& phases) {
  positions.resize(static_cast<size_t>(outCount));
  phases.resize(static_cast<size_t>(outCount));
  double scale = static_cast<double>(inCount) / outCount;
  for (int32_t i = 0; i < outCount; ++i) {
    // Halving 2048 samples puts output 0 at 0.5 * 2 - 0.5 = 0.5: position 0, phase 64. Doubling
    // them puts it at -0.25, so the position is -1 and the phase 95, and the reader needs samples
    // before the first one.
    double x = (i + 0.5) * scale - 0.5;
    // Floor, not a cast: a cast would turn -0.25 into 0 and leave a negative fraction for the
    // phase.
    double whole = std::floor(x);
    positions[static_cast<size_t>(i)] = static_cast<int32_t>(whole);
    // Multiplying by 127 keeps the phase within 0..127 even for a fraction just under 1, so it can
    // index a table of 128 sets without a carry into the position.
    phases[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround((x - whole) * 127));
  }
}

// Walks the output in row order and stores the row before the column, the order in which the
// two-dimensional interpolators read each pair. For size 2048 the first pixel maps to row 1024 -
// 1024 * (0.1736 + 0.9848), about -162, which is outside the source.
std::vector<int32_t> RotationPositions(int32_t size) {
  std::vector<int32_t> out(static_cast<size_t>(size) * static_cast<size_t>(size) * 2);
  double c = std::cos(10 * kPi / 180), s = std::sin(10 * kPi / 180), centre = size / 2.0;
  size_t n = 0;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      double dx = x - centre, dy = y - centre;
      out[n++] = static_cast<int32_t>(std::lround((centre + s * dx + c * dy) * 65536));
      out[n++] = static_cast<int32_t>(std::lround((centre + c * dx - s * dy) * 65536));
    }
  return out;
}

std::vector<BenchCase> MakeResampleBenchCases(Host& host) {
  const int32_t n = kBenchSize;
  std::vector<BenchCase> cases;
  auto* setResample = reinterpret_cast<SetResampleFn*>(host.table(kResample)[kVexelResampleSlotSetResample]);
  auto cubic = std::make_shared<std::vector<int16_t>>(CubicWeights());
  auto lanczos = std::make_shared<std::vector<int16_t>>(LanczosWeights());
  // A margin of 8 covers the reach of the widest set: with positions from -1 to 2047, eight taps
  // touch samples -4 to 2051.
  auto source = std::make_shared<Plane>(n, n, 1, 8, 1);
  auto deepSource = std::make_shared<Plane>(n, n, 2, 8, 2);

  for (bool vertical : {false, true})
    for (int taps : {4, 8})
      for (int32_t out : {n / 2, 2 * n}) {
        // Allocated anew for each case, because the positions differ with the output size and the
        // closure keeps its own reference to them.
        auto positions = std::make_shared<std::vector<int32_t>>();
        auto phases = std::make_shared<std::vector<uint8_t>>();
        ScalePositions(n, out, *positions, *phases);
        // Only the resampled direction changes size; the other keeps n.
        int32_t outRows = vertical ? out : n, outCols = vertical ? n : out;
        auto dst = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(outRows) * static_cast<size_t>(outCols));
        auto weights = taps == 4 ? cubic : lanczos;
        std::string name = std::string(vertical ? "ResampleV" : "ResampleH") + " " + std::to_string(taps) + "-tap " +
                           (out < n ? "half" : "double");
        // The figure adds source bytes and destination bytes: one byte per sample in both.
        cases.push_back({name, double(n) * n + double(outRows) * outCols,
                         [=](void* routine) {
                           // Set inside the timed closure, since another case may have run before
                           // and left a different width and table behind.
                           setResample(static_cast<int16_t>(taps), weights->data());
                           // The output buffer has no padding, so outCols is also its row stride.
                           reinterpret_cast<ResampleFn*>(routine)(source->first, dst->data(), vertical ? out : n,
                                                                  vertical ? n : out, positions->data(), phases->data(),
                                                                  source->stride, outCols, nullptr);
                         },
                         kResample, vertical ? kVexelResampleSlotResampleV : kVexelResampleSlotResampleH});
      }

  for (bool vertical : {false, true}) {
    auto positions = std::make_shared<std::vector<int32_t>>();
    auto phases = std::make_shared<std::vector<uint8_t>>();
    ScalePositions(n, 2 * n, *positions, *phases);
    int32_t outRows = vertical ? 2 * n : n, outCols = vertical ? n : 2 * n;
    auto dst = std::make_shared<std::vector<uint16_t>>(static_cast<size_t>(outRows) * static_cast<size_t>(outCols));
    // Two bytes per sample on both sides, hence the factor 2.0.
    cases.push_back({std::string(vertical ? "ResampleVDeep" : "ResampleHDeep") + " 4-tap double",
                     2.0 * n * n + 2.0 * outRows * outCols,
                     [=](void* routine) {
                       setResample(4, cubic->data());
                       // The pointers are to 16-bit samples but both strides are in bytes, so the
                       // destination stride is outCols * 2.
                       reinterpret_cast<ResampleDeepFn*>(routine)(reinterpret_cast<const uint16_t*>(deepSource->first),
                                                                  dst->data(), outRows, outCols, positions->data(),
                                                                  phases->data(), deepSource->stride, outCols * 2);
                     },
                     kResample, vertical ? kVexelResampleSlotResampleVDeep : kVexelResampleSlotResampleHDeep});
  }

  {
    // A shear: every row shifted by a little more, at scale 1, 4 taps.
    auto starts = std::make_shared<std::vector<int32_t>>(), lengths = std::make_shared<std::vector<int32_t>>();
    // Both values are in 1/256 of a column. A length of n * 256 for n source columns gives scale
    // 1, and row y moves right by y * 37 / 256 columns.
    for (int32_t y = 0; y < n; ++y) starts->push_back(y * 37), lengths->push_back(n * 256);
    // The last row starts 2047 * 37 / 256, about 296 columns in, so the 512 extra columns hold the
    // whole shear.
    const int32_t dstCols = n + n / 4;
    auto dst = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(n) * dstCols);
    auto wide = std::make_shared<Plane>(n, n, 1, 16, 3);
    cases.push_back({"SkewRect 4-tap shear", double(n) * n + double(n) * dstCols,
                     [=](void* routine) {
                       setResample(4, cubic->data());
                       // The last argument, 0, turns nearest sampling off, so the four weights are
                       // really used.
                       reinterpret_cast<SkewFn*>(routine)(wide->first, dst->data(), n, n, dstCols, starts->data(),
                                                          lengths->data(), wide->stride, dstCols, 0);
                     },
                     kResample, kVexelResampleSlotSkewRect});
  }

  {
    // Each of the n / 2 output rows takes two source rows, which consumes exactly the n rows of
    // the plane.
    auto counts = std::make_shared<std::vector<int32_t>>(static_cast<size_t>(n / 2), 2);
    auto dst = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(n / 2) * n);
    // The full source plus an output of half its size.
    cases.push_back({"DecimateV by 2", double(n) * n * 1.5,
                     [=](void* routine) {
                       reinterpret_cast<DecimateFn*>(routine)(source->first, dst->data(), n / 2, n, counts->data(),
                                                              source->stride, n, nullptr);
                     },
                     kResample, kVexelResampleSlotDecimateV});
  }

  {
    auto rotation = std::make_shared<std::vector<int32_t>>(RotationPositions(n));
    // No margin is needed: positions outside 0..n are skipped, and on the last row or column the
    // fraction is zero, so no further neighbour is read.
    auto pixels = std::make_shared<Plane>(n, n, 4, 0, 4);
    auto gray = std::make_shared<Plane>(n, n, 1, 0, 5);
    // Sized for four bytes per pixel and shared by the cases of this block, the 3-byte and 1-byte
    // ones included.
    auto dst = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(n) * n * 4);
    // Typed as int16_t so that the captured value already has the type of the routine's last
    // parameter.
    for (int16_t bilinear : {int16_t(1), int16_t(0)})
      cases.push_back(
          {std::string("Interpolate2DMulti 4-byte ") + (bilinear ? "bilinear" : "nearest"), double(n) * n * 16,
           [=](void* routine) {
             reinterpret_cast<Interp2DMultiFn*>(routine)(rotation->data(), pixels->first, dst->data(), n, n, 4,
                                                         pixels->stride, 4, n * 4, 4, 0, n, 0, n, bilinear);
           },
           kResample, kVexelResampleSlotInterpolate2DMulti});
    // Four calls with the source and destination moved on by one byte produce what one Multi call
    // does, but read the position array four times. The 16 bytes per pixel are 8 of positions, 4
    // of source and 4 of output.
    cases.push_back({"Interpolate2DNoPin 4-byte, 4 calls", double(n) * n * 16,
                     [=](void* routine) {
                       for (int32_t ch = 0; ch < 4; ++ch)
                         reinterpret_cast<Interp2DFn*>(routine)(rotation->data(), pixels->first + ch, dst->data() + ch,
                                                                n, n, pixels->stride, 4, n * 4, 4, 0, n, 0, n, 1);
                     },
                     kResample, kVexelResampleSlotInterpolate2DNoPin});
    auto rgb = std::make_shared<Plane>(n, n, 3, 0, 6);
    // Per pixel, 8 bytes of positions, 3 of source and 3 of output make 14.
    cases.push_back({"Interpolate2DNoPin 3-byte, 3 calls", double(n) * n * 14,
                     [=](void* routine) {
                       for (int32_t ch = 0; ch < 3; ++ch)
                         reinterpret_cast<Interp2DFn*>(routine)(rotation->data(), rgb->first + ch, dst->data() + ch, n,
                                                                n, rgb->stride, 3, n * 3, 3, 0, n, 0, n, 1);
                     },
                     kResample, kVexelResampleSlotInterpolate2DNoPin});
    // Per pixel, 8 bytes of positions, 1 of source and 1 of output make 10.
    cases.push_back({"Interpolate2DNoPin 1-byte bilinear", double(n) * n * 10,
                     [=](void* routine) {
                       reinterpret_cast<Interp2DFn*>(routine)(rotation->data(), gray->first, dst->data(), n, n,
                                                              gray->stride, 1, n, 1, 0, n, 0, n, 1);
                     },
                     kResample, kVexelResampleSlotInterpolate2DNoPin});
    // One column position per pixel, without a row, so 4 bytes instead of 8; with 4-byte pixels on
    // both sides that makes 12.
    auto row = std::make_shared<std::vector<int32_t>>(static_cast<size_t>(n) * n);
    // Columns advance by 7/8 of a sample, so the fraction varies along the row. The last position
    // is about 1791, inside the source, so no pixel is skipped.
    for (size_t i = 0; i < row->size(); ++i)
      (*row)[i] = static_cast<int32_t>((i % static_cast<size_t>(n)) * 65536 * 7 / 8 + 300);
    cases.push_back({"Interpolate1DMulti 4-byte bilinear", double(n) * n * 12,
                     [=](void* routine) {
                       reinterpret_cast<Interp1DMultiFn*>(routine)(row->data(), pixels->first, dst->data(), n, n, 4,
                                                                   pixels->stride, 4, n * 4, 4, 0, n, 1);
                     },
                     kResample, kVexelResampleSlotInterpolate1DMulti});
  }

  {
    // Rows 2048 bytes apart, and 2048 + 64 apart (a power-of-two stride puts
    // every row of a column block into the same few cache sets).
    for (int32_t pad : {0, 64}) {
      const int32_t stride = n + pad;
      auto strength = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(stride) * n);
      auto colour = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(stride) * n);
      // Index multiples of 13 get 9, the rest cycle through 0, 1 and 2, which mixes a few strong
      // values into weak ones.
      for (size_t i = 0; i < strength->size(); ++i) (*strength)[i] = static_cast<uint8_t>(i * 7 % 13 == 0 ? 9 : i % 3);
      // The two directions share the same buffers and differ by swapping the two step arguments, 1
      // and stride.
      for (bool down : {true, false})
        cases.push_back({std::string("DefringeRect ") + (down ? "down the columns" : "along the rows") + ", stride " +
                             std::to_string(stride),
                         double(n) * n * 4,
                         [=](void* routine) {
                           reinterpret_cast<DefringeFn*>(routine)(strength->data(), colour->data(), n, n,
                                                                  down ? 1 : stride, down ? stride : 1, 0);
                         },
                         kSelect, kVexelSelectSlotDefringeRect});
    }
    // A margin of one sample gives the detectors neighbours at the plane's edges.
    auto planes = std::make_shared<std::vector<Plane>>();
    for (uint8_t k = 0; k < 3; ++k) planes->emplace_back(n, n, 1, 1, static_cast<uint8_t>(10 + k));
    auto dst = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(n) * n);
    cases.push_back({"DetectGrayTransparency", double(n) * n * 2,
                     [=](void* routine) {
                       reinterpret_cast<GrayFn*>(routine)((*planes)[0].first, dst->data(), n, n, (*planes)[0].stride,
                                                          n);
                     },
                     kSelect, kVexelSelectSlotDetectGrayTransparency});
    // Three source planes of the same stride and one output plane, one byte each per pixel.
    cases.push_back({"DetectColorTransparency", double(n) * n * 4,
                     [=](void* routine) {
                       reinterpret_cast<ColorFn*>(routine)((*planes)[0].first, (*planes)[1].first, (*planes)[2].first,
                                                           dst->data(), n, n, (*planes)[0].stride, n);
                     },
                     kSelect, kVexelSelectSlotDetectColorTransparency});
  }
  return cases;
}

}  // namespace vexel::host
