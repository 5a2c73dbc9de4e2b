// Levels and tone curves through lookup tables (8-bit tables, or the
// interpolated 16-bit table of 4097 entries).
#include <algorithm>
#include <cmath>

#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

// Evaluates the curve once per table entry instead of once per sample, so its cost does not grow
// with the image; the suite's map routine then does the per-sample work. The curve takes a
// fraction and must return one in 0..1, because the results are scaled and cast to unsigned
// integers without a clamp. slot8 picks the 8-bit routine only; a 16-bit image goes through the
// one 16-bit slot whichever operation calls.
template <class Curve>
Image runLookup(Session& session, const OperationInputs& inputs, int slot8, Curve curve) {
  if (inputs.in.depth == 16) {
    auto map = session.routine<VexelMapRect16Routine>(kMemory, kVexelMemorySlotMapRect16bit);
    // Entry k holds the output for sample 8 * k of the 0..32768 range. The extra entry beyond 4096
    // is needed so that 32768 itself has one: k = 4096 gives curve(1.0).
    std::vector<uint16_t> table(4097);
    for (int k = 0; k <= 4096; ++k) table[size_t(k)] = uint16_t(std::lround(32768.0 * curve(k / 4096.0)));
    return EachPlane(session, inputs.in, 0, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
      // Only the sample pointers change type here: the width counts samples, while the strides
      // stay in bytes as the planes hold them.
      map(reinterpret_cast<const uint16_t*>(src.row(first)), reinterpret_cast<uint16_t*>(dst.row(first)), end - first,
          src.width, src.stride, dst.stride, table.data());
    });
  }
  auto map = session.routine<VexelMapRectRoutine>(kMemory, slot8);
  uint8_t table[256];
  // Rounds to the nearest level instead of cutting off: with a curve of sqrt(x), level 64 gives
  // 127.75 and is stored as 128.
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(std::lround(255.0 * curve(i / 255.0)));
  return EachPlane(session, inputs.in, 0, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    map(src.row(first), dst.row(first), end - first, src.width, src.stride, dst.stride, table);
  });
}

void checkLevels(const OptionValues& options) {
  // Each option's own range still lets black reach 254 with white at 1, so the pair is checked
  // here. Equal values are refused too, since runLevels divides by white - black.
  if (options.number("white") <= options.number("black"))
    throw Error(ErrorCode::kInvalidArgument, "levels: --white must be above --black", "white");
}

Image runLevels(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  // Levels become fractions, so one curve fills both the 8-bit and the 16-bit table.
  const double black = options.number("black") / 255.0, white = options.number("white") / 255.0;
  const double gamma = options.number("gamma");
  return runLookup(session, inputs, kVexelMemorySlotMapRect8bit, [&](double x) {
    // The clamp sends inputs below black to 0 and above white to 1. It also keeps a negative base
    // away from pow, which would give NaN for a fractional exponent. With black 50, white 200 and
    // gamma 2, level 125 becomes t = 0.5, then 0.707, and is stored as 180.
    double t = std::clamp((x - black) / (white - black), 0.0, 1.0);
    return std::pow(t, 1.0 / gamma);
  });
}

// --points x:y,x:y,... in 8-bit levels, as fractions sorted by x.
std::vector<std::pair<double, double>> curvePoints(const std::string& text) {
  std::vector<std::pair<double, double>> points;
  size_t at = 0;
  // Takes one item per turn, up to the next comma or the end of the text. An empty item between
  // two commas has no colon and is refused below.
  while (at < text.size()) {
    size_t comma = text.find(',', at);
    std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    size_t colon = item.find(':');
    char* end1 = nullptr;
    char* end2 = nullptr;
    double x = colon == std::string::npos ? -1 : std::strtod(item.c_str(), &end1);
    double y = colon == std::string::npos ? -1 : std::strtod(item.c_str() + colon + 1, &end2);
    // The colon test has to come first: without a colon neither number is parsed and end2 is still
    // null, so *end2 must not be reached. Comparing end1 with the colon's place refuses text
    // between x and the colon, as in 10a:5.
    if (colon == std::string::npos || end1 != item.c_str() + colon || *end2 != '\0' || x < 0 || x > 255 || y < 0 ||
        y > 255)
      throw Error(ErrorCode::kInvalidArgument, "curve: --points: '" + item + "' is not x:y with both in 0..255",
                  "points");
    points.emplace_back(x / 255.0, y / 255.0);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  // Pairs sort by x and then y, so points with equal x end up side by side and comparing
  // neighbours finds them all. Such a pair would make x1 - x0 zero in runCurve.
  std::sort(points.begin(), points.end());
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i].first == points[i - 1].first)
      throw Error(ErrorCode::kInvalidArgument, "curve: --points: two points at the same x", "points");
  // Reached with no points when the text is empty; runCurve relies on front() and back() existing.
  if (points.empty()) throw Error(ErrorCode::kInvalidArgument, "curve: --points needs at least one point", "points");
  return points;
}

// Parses for the errors alone and drops the points; runCurve parses the same text again.
void checkCurve(const OptionValues& options) { curvePoints(options.text("points")); }

Image runCurve(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  // Joined by straight segments.
  const std::vector<std::pair<double, double>> points = curvePoints(options.text("points"));
  return runLookup(session, inputs, kVexelMemorySlotMapRect, [&](double x) {
    // Outside the given points the curve is flat at the nearest end's value, so a single point
    // makes a constant image. These two returns also bound the search below: x is then strictly
    // before the last point, and i stops there at the latest.
    if (x <= points.front().first) return points.front().second;
    if (x >= points.back().first) return points.back().second;
    size_t i = 1;
    while (points[i].first < x) ++i;
    auto [x0, y0] = points[i - 1];
    auto [x1, y1] = points[i];
    // With points 0:0,128:64,255:255, level 64 lies in the first segment and gives 64 * 64 / 128 =
    // level 32.
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
  });
}

}  // namespace

// The lower limit of 0.1 on gamma keeps the exponent 1 / gamma at 10 or less. SampleRange::kHost
// matters to the 16-bit table, whose entries span 0..32768.
const Operation& LevelsOperation() {
  static const Operation operation = {"levels",
                                      "levels through a lookup table (memory slot 61; 16-bit: 62)",
                                      {{"black", K::kNumber, "0", 0, 254, nullptr, "input level mapped to black"},
                                       {"white", K::kNumber, "255", 1, 255, nullptr, "input level mapped to white"},
                                       {"gamma", K::kNumber, "1", 0.1, 10, nullptr, "gamma of the midtones"}},
                                      nullptr,
                                      false,
                                      true,
                                      runLevels,
                                      false,
                                      AlphaRule::kUntouched,
                                      SampleRange::kHost,
                                      checkLevels,
                                      OnePassAChannel};
  return operation;
}

// The default points give the identity curve. CheckValue passes kText values through unexamined,
// so checkCurve is what refuses malformed points before the operation runs.
const Operation& CurveOperation() {
  static const Operation operation = {
      "curve",
      "tone curve through a lookup table (memory slot 16; 16-bit: 62)",
      {{"points", K::kText, "0:0,255:255", 0, 0, nullptr, "x:y,x:y,... in 0..255, joined by straight lines"}},
      nullptr,
      false,
      true,
      runCurve,
      false,
      AlphaRule::kUntouched,
      SampleRange::kHost,
      checkCurve,
      OnePassAChannel};
  return operation;
}

}  // namespace vexel::host::ops
