// Uniform noise from a seed.
#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

// Scrambles a counter into well-spread bits. Each step can be undone modulo 2^64, so different
// inputs always give different results.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The noise depends on the seed, channel, row and column and not on the image or thread timing, so
// a seed repeats its result. The field and offsets are filled before the parallel call, whose
// bands only read them.
Image runNoise(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  RequireEightBit(session, inputs.in);
  auto addNoise = session.routine<VexelAddNoiseRectRoutine>(kFilter, kVexelFilterSlotAddNoiseRect);
  const int32_t amount = options.integer("amount");
  const uint64_t seed = uint64_t(options.integer("seed"));
  const Image& in = inputs.in;
  // A field of noise a little longer than a row; each row starts at its own
  // pseudo-random offset into it, so rows differ without a field per pixel.
  constexpr int32_t kSpread = 4096;
  Image out = Like(in, in.width, in.height, in.channels());
  for (int32_t c = 0; c < in.channels(); ++c) {
    // Offsets go up to 4095, so the added kSpread entries keep a whole row inside the field from
    // any start.
    std::vector<int16_t> field(size_t(in.width) + kSpread);
    // The remainder lies in 0..2 * amount and is shifted down by amount: 16 gives 33 values,
    // -16..16. It is made signed before the subtraction, and amount 0 gives all zeros.
    for (size_t i = 0; i < field.size(); ++i)
      field[i] = int16_t(int64_t(mix(seed * 1000003 + uint64_t(c) * 7919 + i) % uint64_t(2 * amount + 1)) - amount);
    std::vector<uint16_t> offsets(size_t(in.height));
    // The channel sits above bit 40, clear of any row number, so each row of each channel feeds
    // mix a different value.
    for (size_t y = 0; y < offsets.size(); ++y) offsets[y] = uint16_t(mix(~seed ^ (uint64_t(c) << 40) ^ y) % kSpread);
    const Plane& src = in.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      // The offsets are passed whole along with first, whereas the image pointers already stand at
      // row first.
      addNoise(src.row(first), dst.row(first), end - first, in.width, src.stride, dst.stride, field.data(),
               offsets.data(), first, 0);
    });
  }
  return out;
}

}  // namespace

// The noise tables travel as arguments, so setsUp stays false and no set-up lock is taken.
const Operation& NoiseOperation() {
  static const Operation operation = {"noise",
                                      "add uniform noise in -A..A (filter slot 50)",
                                      {{"amount", K::kInteger, "16", 0, 255, nullptr, "noise amplitude in levels"},
                                       {"seed", K::kInteger, "1", 0, 2147483647, nullptr, "seed of the noise"}},
                                      nullptr,
                                      false,
                                      false,
                                      runNoise,
                                      false,
                                      AlphaRule::kUntouched,
                                      SampleRange::kHost,
                                      nullptr,
                                      OnePassAChannel};
  return operation;
}

}  // namespace vexel::host::ops
