// Gaussian blur: the row pass (slot 27) into a plane of our own, then the
// column pass (slot 28), each cut into bands; slot 29 would use the host's one
// work buffer, which bands running at once cannot share.
#include <cmath>

#include "host/ops/helpers.h"

namespace vexel::host::ops {

std::vector<int32_t> GaussianWeights(int32_t radius, double sigma, int32_t unity) {
  std::vector<double> g(size_t(2 * radius + 1));
  double total = 0;
  for (int32_t i = -radius; i <= radius; ++i)
    total += g[size_t(i + radius)] = std::exp(-double(i) * i / (2 * sigma * sigma));
  std::vector<int32_t> w(g.size());
  int32_t sum = 0;
  for (size_t i = 0; i < g.size(); ++i) sum += w[i] = int32_t(std::lround(unity * g[i] / total));
  // The centre takes what rounding left over, so the gain is exactly unity.
  w[size_t(radius)] += unity - sum;
  return w;
}

namespace {

Image runGaussian(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  RequireEightBit(session, inputs.in);
  session.require({{kFilter, kVexelFilterSlotSetWeights},
                   {kFilter, kVexelFilterSlotWeightedRow},
                   {kFilter, kVexelFilterSlotWeightedCol},
                   {kMemory, kVexelMemorySlotMoveRect}});
  const int32_t radius = options.integer("radius");
  const double sigma = options.has("sigma") ? options.number("sigma") : (radius + 1) / 3.0;
  // The weight limits are a query, not pixel work: asked of the live table,
  // with the host's own answer where nothing serves the slot.
  int16_t maxWeights = 101;
  int32_t unity = 256;
  if (void* info = session.liveEntry(kFilter, kVexelFilterSlotWeightInfo))
    reinterpret_cast<VexelWeightInfoRoutine>(info)(&maxWeights, &unity);
  if (2 * radius + 1 > maxWeights || unity <= 0)
    throw Error(ErrorCode::kInvalidArgument,
                "gaussian: --radius " + std::to_string(radius) + " needs " + std::to_string(2 * radius + 1) +
                    " weights; the filter takes at most " + std::to_string(maxWeights),
                "radius");
  std::vector<int32_t> weights = GaussianWeights(radius, sigma, unity);
  session.routine<VexelSetWeightsRoutine>(kFilter, kVexelFilterSlotSetWeights)(weights.data(), radius);
  auto row = session.routine<VexelRectRoutine>(kFilter, kVexelFilterSlotWeightedRow);
  auto col = session.routine<VexelRectRoutine>(kFilter, kVexelFilterSlotWeightedCol);

  const Image& in = inputs.in;
  Image out = Like(in, in.width, in.height, in.channels());
  for (int32_t c = 0; c < in.channels(); ++c) {
    Plane src = in.planes[size_t(c)].padded(radius);
    // The row pass covers the radius above and below, which the column pass reads.
    Plane work = Plane::Make(in.width, in.height + 2 * radius, 8);
    session.parallel(in.height + 2 * radius, [&](int32_t first, int32_t end) {
      row(src.row(first - radius), work.row(first), end - first, in.width, src.stride, work.stride);
    });
    const Plane& dst = out.planes[size_t(c)];
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      col(work.row(first + radius), dst.row(first), end - first, in.width, work.stride, dst.stride);
    });
  }
  return out;
}

}  // namespace

const Operation& GaussianOperation() {
  static const Operation operation = {
      "gaussian",
      "Gaussian blur: weights of unit gain 256, a row pass and a column pass (filter slots 24, 25, 27, 28)",
      {{"radius", K::kInteger, "2", 1, 50, nullptr, "kernel radius in pixels (2R+1 weights)"},
       {"sigma", K::kNumber, nullptr, 0.1, 100, nullptr, "standard deviation (default (R+1)/3)"}},
      nullptr,
      false,
      false,
      runGaussian,
      true,
      AlphaRule::kPremultiplied,
      SampleRange::kHost,
      nullptr,
      TwoPassesAChannel};
  return operation;
}

}  // namespace vexel::host::ops
