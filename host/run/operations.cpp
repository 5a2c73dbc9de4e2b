/*
 * Implements the image operations of the run command and the table that describes them. A run
 * function reads its options, asks the session for the suite routines it needs, sets any shared
 * state such as filter parameters or weights, and then calls the routine on bands of rows through
 * the session's parallel call. Sources that need neighbours are first padded with a replicated
 * border, and results go to newly made planes. State lives behind the routines and not in their
 * arguments, so it has to be set before the bands start and left alone until they end. Operations
 * without a 16-bit path reject deep images at the start.
 */
#include "host/run/operations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexel::host::run {

// Goes through number, so text with a fraction is rounded: 2.6 becomes 3.
int32_t OptionValues::integer(const std::string& name) const { return int32_t(std::lround(number(name))); }
// Throws when the option has no value, so options without a default must be tested with has first.
double OptionValues::number(const std::string& name) const { return std::stod(values.at(name)); }
const std::string& OptionValues::text(const std::string& name) const { return values.at(name); }

namespace {

// ---- helpers shared by the operations

Image like(const Image& in, int32_t width, int32_t height, int32_t channels, int32_t margin = 0) {
  // Copies the depth of the input and nothing else from it; size, channel count and margin come
  // from the arguments.
  Image out;
  out.width = width;
  out.height = height;
  out.depth = in.depth;
  for (int32_t c = 0; c < channels; ++c) out.planes.push_back(Plane::Make(width, height, in.depth, margin));
  return out;
}

void requireEightBit(const Session& session, const Image& image) {
  if (image.depth != 8)
    throw CommandError(session.operation() +
                       ": no 16-bit routine serves this operation; add --depth 8 to work on 8 bits");
}

// Runs band(source plane, destination plane, first row, end row) over every
// plane, the source given a replicated border of `margin`.
template <class Band>
Image eachPlane(Session& session, const Image& in, int32_t margin, Band band) {
  // The output has no margin, since the bands write only inside the image.
  Image out = like(in, in.width, in.height, in.channels());
  for (int32_t c = 0; c < in.channels(); ++c) {
    // With margin 0 no padded copy is needed and the plane is used as it is.
    Plane src = margin > 0 ? in.planes[size_t(c)].padded(margin) : in.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    // A band writes its own destination rows and only reads the source, so bands can run at once
    // without locking.
    session.parallel(in.height, [&](int32_t first, int32_t end) { band(src, dst, first, end); });
  }
  return out;
}

// The filters that use these parameters take no radius or table argument of their own, so this
// call must come before them.
int32_t setFilterParameters(Session& session, intptr_t p1, int32_t p2, intptr_t p3) {
  auto set = session.routine<VexelSetFilterParametersRoutine>(kFilter, kVexelFilterSlotSetFilterParameters);
  return set(0, p1, p2, p3);
}

// ---- fixed 3x3 filters

Image runFixed(Session& session, const OperationInputs& inputs, int slot) {
  // Shared body of the 3x3 filters, which differ by slot alone.
  requireEightBit(session, inputs.in);
  auto filter = session.routine<VexelRectRoutine>(kFilter, slot);
  // A margin of 1 supplies the outer neighbours of a 3x3 window at the image edges.
  return eachPlane(session, inputs.in, 1, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    filter(src.row(first), dst.row(first), end - first, src.width, src.stride, dst.stride);
  });
}

Image runBlur(Session& s, const OperationInputs& in, const OptionValues&) {
  return runFixed(s, in, kVexelFilterSlotBlurRect);
}
Image runBlurMore(Session& s, const OperationInputs& in, const OptionValues&) {
  return runFixed(s, in, kVexelFilterSlotBlurMoreRect);
}
Image runSharpen(Session& s, const OperationInputs& in, const OptionValues&) {
  return runFixed(s, in, kVexelFilterSlotSharpenRect);
}
Image runSharpenMore(Session& s, const OperationInputs& in, const OptionValues&) {
  return runFixed(s, in, kVexelFilterSlotSharpenMoreRect);
}

Image runEdges(Session& session, const OperationInputs& inputs, const OptionValues&) {
  requireEightBit(session, inputs.in);
  // The Sobel filter maps its magnitudes through a table (filter parameter 1)
  // with the memory suite's lookup.
  session.require({{kFilter, kVexelFilterSlotSetFilterParameters},
                   {kFilter, kVexelFilterSlotSobelRect},
                   {kMemory, kVexelMemorySlotMapRect8bit}});
  // Static because the filter parameter still holds this address after the function returns; a
  // local array would leave it dangling.
  static uint8_t identity[256];
  for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
  // With the identity table the magnitudes come out of the lookup unchanged.
  setFilterParameters(session, reinterpret_cast<intptr_t>(identity), 0, 0);
  return runFixed(session, inputs, kVexelFilterSlotSobelRect);
}

// ---- Gaussian: the row pass (slot 27) into a plane of our own, then the column
// pass (slot 28), each cut into bands; slot 29 would use the host's one work
// buffer, which bands running at once cannot share

}  // namespace

// Returns 2 * radius + 1 integers, the centre at index radius. Radius 1, sigma 2/3 and unity 256
// give 50, 155, 50, which sum to 255; the centre then takes the missing 1 and becomes 156.
std::vector<int32_t> GaussianWeights(int32_t radius, double sigma, int32_t unity) {
  std::vector<double> g(size_t(2 * radius + 1));
  double total = 0;
  for (int32_t i = -radius; i <= radius; ++i)
    total += g[size_t(i + radius)] = std::exp(-double(i) * i / (2 * sigma * sigma));
  std::vector<int32_t> w(g.size());
  int32_t sum = 0;
  // Adds up the rounded weights, not the exact ones, because the correction below must make up for
  // the rounding.
  for (size_t i = 0; i < g.size(); ++i) sum += w[i] = int32_t(std::lround(unity * g[i] / total));
  // The centre takes what rounding left over, so the gain is exactly unity.
  w[size_t(radius)] += unity - sum;
  return w;
}

namespace {

Image runGaussian(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  requireEightBit(session, inputs.in);
  session.require({{kFilter, kVexelFilterSlotSetWeights},
                   {kFilter, kVexelFilterSlotWeightedRow},
                   {kFilter, kVexelFilterSlotWeightedCol},
                   {kMemory, kVexelMemorySlotMoveRect}});
  // Without --sigma the deviation follows the radius: radius 2 gives 1.0, so the kernel ends about
  // two deviations out.
  const int32_t radius = options.integer("radius");
  const double sigma = options.has("sigma") ? options.number("sigma") : (radius + 1) / 3.0;
  // The weight limits are a query, not pixel work: asked of the live table,
  // with the host's own answer where nothing serves the slot.
  int16_t maxWeights = 101;
  int32_t unity = 256;
  // When the entry is null the defaults above stay: 101 weights, enough for the largest radius of
  // 50, and a gain of 256.
  if (void* info = session.liveEntry(kFilter, kVexelFilterSlotWeightInfo))
    reinterpret_cast<VexelWeightInfoRoutine>(info)(&maxWeights, &unity);
  // Checked before the weights are handed over. A unity of zero or less could not scale the
  // weights and ends in the same error.
  if (2 * radius + 1 > maxWeights || unity <= 0)
    throw CommandError("gaussian: --radius " + std::to_string(radius) + " needs " + std::to_string(2 * radius + 1) +
                       " weights; the filter takes at most " + std::to_string(maxWeights));
  std::vector<int32_t> weights = GaussianWeights(radius, sigma, unity);
  // One setting serves both passes and all channels. The vector stays in scope until the last band
  // is done.
  session.routine<VexelSetWeightsRoutine>(kFilter, kVexelFilterSlotSetWeights)(weights.data(), radius);
  auto row = session.routine<VexelRectRoutine>(kFilter, kVexelFilterSlotWeightedRow);
  auto col = session.routine<VexelRectRoutine>(kFilter, kVexelFilterSlotWeightedCol);

  const Image& in = inputs.in;
  Image out = like(in, in.width, in.height, in.channels());
  for (int32_t c = 0; c < in.channels(); ++c) {
    // The radius is padded on all sides: left and right for the row pass itself, above and below
    // for the extra rows it must produce.
    Plane src = in.planes[size_t(c)].padded(radius);
    // The row pass covers the radius above and below, which the column pass reads.
    Plane work = Plane::Make(in.width, in.height + 2 * radius, 8);
    // Row j of the work plane holds the filtered source row j - radius, so the pass starts in the
    // top border and ends in the bottom one.
    session.parallel(in.height + 2 * radius, [&](int32_t first, int32_t end) {
      row(src.row(first - radius), work.row(first), end - first, in.width, src.stride, work.stride);
    });
    const Plane& dst = out.planes[size_t(c)];
    // A second parallel call, not a second step inside the first: a band here reads up to radius
    // rows above and below its own, which other bands of the row pass have written.
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      col(work.row(first + radius), dst.row(first), end - first, in.width, work.stride, dst.stride);
    });
  }
  return out;
}

// ---- box, median, bilateral, noise

Image runBox(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  const int32_t radius = options.integer("radius");
  // The radius is an argument of the box routines, so no filter parameter is set on either path.
  if (inputs.in.depth == 16) {
    // The deep path asks for a different set of entries, so the requirement is stated separately
    // for each depth.
    session.require({{kFilter, kVexelFilterSlotBoxRectDeep}, {kMemory, kVexelMemorySlotSetBytes}});
    auto box = session.routine<VexelRect16SizeRoutine>(kFilter, kVexelFilterSlotBoxRectDeep);
    // The border is as wide as the radius, so windows at the image edge see replicated samples.
    // Rows are addressed as bytes, hence the casts, and strides stay in bytes.
    return eachPlane(session, inputs.in, radius, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
      box(reinterpret_cast<const uint16_t*>(src.row(first)), reinterpret_cast<uint16_t*>(dst.row(first)), end - first,
          src.width, src.stride, dst.stride, radius);
    });
  }
  session.require({{kFilter, kVexelFilterSlotBoxRect},
                   {kFilter, kVexelFilterSlotBoxRow},
                   {kFilter, kVexelFilterSlotBoxCol},
                   {kMemory, kVexelMemorySlotSetBytes}});
  auto box = session.routine<VexelRectSizeRoutine>(kFilter, kVexelFilterSlotBoxRect);
  return eachPlane(session, inputs.in, radius, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    box(src.row(first), dst.row(first), end - first, src.width, src.stride, dst.stride, radius);
  });
}

Image runMedian(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  requireEightBit(session, inputs.in);
  session.require({{kFilter, kVexelFilterSlotSetFilterParameters}, {kFilter, kVexelFilterSlotMedianRect}});
  const int32_t radius = options.integer("radius");
  // The median routine has the plain rectangle signature, so the radius reaches it as parameter 1.
  setFilterParameters(session, radius, 0, 0);
  auto median = session.routine<VexelRectRoutine>(kFilter, kVexelFilterSlotMedianRect);
  // The padding must match the radius just set, or windows near the edge would read outside the
  // plane.
  return eachPlane(session, inputs.in, radius, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    median(src.row(first), dst.row(first), end - first, src.width, src.stride, dst.stride);
  });
}

// One function for both depths: the slot, the size of the table and the sample type change, the
// formula does not.
Image runBilateral(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  const int32_t radius = options.integer("radius");
  const int32_t spread = options.integer("spread");
  const bool deep = inputs.in.depth == 16;
  const int slot = deep ? kVexelFilterSlotBilateralRectDeep : kVexelFilterSlotBilateralRect;
  session.require(
      {{kFilter, kVexelFilterSlotSetFilterParameters}, {kFilter, slot}, {kMemory, kVexelMemorySlotMoveRect}});
  // The range weights, indexed by the difference centre - sample, addressed at 0.
  const int32_t span = deep ? 32768 : 255;
  // A 16-bit image spans 32768 steps where an 8-bit one spans 255, about 128.5 steps per level.
  const double levels = deep ? 32768.0 / 255.0 : 1.0;  // the spread is in 8-bit levels
  // Differences run from -span to span, so the table has 511 entries for 8 bits and 65537 for 16.
  std::vector<float> table(size_t(2 * span + 1));
  for (int32_t d = -span; d <= span; ++d) {
    // At a spread of 20, a difference of 20 levels gives x = 1 and a weight of about 0.607. For a
    // deep image a difference of about 2570 gives the same weight.
    double x = d / (levels * spread);
    table[size_t(d + span)] = float(std::exp(-0.5 * x * x));
  }
  // The pointer goes to the middle entry, so the filter can index it with negative differences.
  // The table is a local vector and lives until the filter calls below have finished.
  setFilterParameters(session, radius, spread, reinterpret_cast<intptr_t>(table.data() + span));
  if (deep) {
    auto filter = session.routine<VexelRect16Routine>(kFilter, slot);
    return eachPlane(session, inputs.in, radius, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
      filter(reinterpret_cast<const uint16_t*>(src.row(first)), reinterpret_cast<uint16_t*>(dst.row(first)),
             end - first, src.width, src.stride, dst.stride);
    });
  }
  auto filter = session.routine<VexelRectRoutine>(kFilter, slot);
  return eachPlane(session, inputs.in, radius, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    filter(src.row(first), dst.row(first), end - first, src.width, src.stride, dst.stride);
  });
}

// Scrambles a counter into 64 well-spread bits with shifts and wrapping multiplications. It keeps
// no state, so a value depends on its input alone and not on the order in which values are asked
// for.
uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The random data is made before the bands start, so the result does not depend on how the rows
// are divided.
Image runNoise(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  requireEightBit(session, inputs.in);
  auto addNoise = session.routine<VexelAddNoiseRectRoutine>(kFilter, kVexelFilterSlotAddNoiseRect);
  const int32_t amount = options.integer("amount");
  const uint64_t seed = uint64_t(options.integer("seed"));
  const Image& in = inputs.in;
  // A field of noise a little longer than a row; each row starts at its own
  // pseudo-random offset into it, so rows differ without a field per pixel.
  constexpr int32_t kSpread = 4096;
  Image out = like(in, in.width, in.height, in.channels());
  for (int32_t c = 0; c < in.channels(); ++c) {
    // Offsets stay below kSpread, so a whole row still fits behind the largest one: 4095 + width
    // is less than the field's length.
    std::vector<int16_t> field(size_t(in.width) + kSpread);
    // The remainder covers 2 * amount + 1 values and is shifted down by amount. Amount 16 gives
    // -16..16, and amount 0 gives zeros. The channel number enters the input, so the planes get
    // different noise.
    for (size_t i = 0; i < field.size(); ++i)
      field[i] = int16_t(int64_t(mix(seed * 1000003 + uint64_t(c) * 7919 + i) % uint64_t(2 * amount + 1)) - amount);
    std::vector<uint16_t> offsets(size_t(in.height));
    // The inverted seed keeps these inputs apart from those of the field, so the offsets do not
    // simply follow the noise values.
    for (size_t y = 0; y < offsets.size(); ++y) offsets[y] = uint16_t(mix(~seed ^ (uint64_t(c) << 40) ^ y) % kSpread);
    const Plane& src = in.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      // The offset array is passed from its start with the band's first row beside it, while the
      // plane pointers are advanced to that row.
      addNoise(src.row(first), dst.row(first), end - first, in.width, src.stride, dst.stride, field.data(),
               offsets.data(), first, 0);
    });
  }
  return out;
}

// ---- minimum and maximum: one step at a time through slot 20, so that
// threads never share the host's work buffers

Image runRank(Session& session, const OperationInputs& inputs, const OptionValues& options, bool maximum) {
  requireEightBit(session, inputs.in);
  session.require({{kFilter, kVexelFilterSlotSetFilterParameters}, {kFilter, kVexelFilterSlotMinOrMaxOnce}});
  const int32_t radius = options.integer("radius");
  const bool alternate = options.flag("round");
  // Parameter 1 selects maximum or minimum, parameter 2 alternation and parameter 3 the number of
  // steps. The shape of each single step is passed again in the call below.
  setFilterParameters(session, maximum ? 1 : 0, alternate ? 1 : 0, radius);
  auto once = session.routine<VexelMinOrMaxOnceRoutine>(kFilter, kVexelFilterSlotMinOrMaxOnce);
  const Image& in = inputs.in;
  Image out;
  out.width = in.width;
  out.height = in.height;
  out.depth = 8;
  for (int32_t c = 0; c < in.channels(); ++c) {
    // Two planes with a margin of one take turns as source and destination, so the input image is
    // never written.
    Plane a = in.planes[size_t(c)].padded(1);
    Plane b = Plane::Make(in.width, in.height, 8, 1);
    // As the host's filter does: with alternation a maximum starts with the
    // 3x3 window and a minimum with the plus, switching every step.
    bool connect8 = !alternate || maximum;
    // Steps run strictly one after another, since each reads what the last one wrote. R steps of
    // the 3x3 window cover the square of side 2R + 1.
    for (int32_t step = 0; step < radius; ++step) {
      // Rounds the stride up to a multiple of 16: 2050 becomes 2064, and 2064 stays.
      const int32_t scratchStride = (std::min(a.stride, b.stride) + 15) & ~15;
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        // Allocated inside the band, so that no two bands write the same scratch rows. It holds
        // three rows and 16 spare bytes.
        std::vector<uint8_t> scratch(size_t(scratchStride) * 3 + 16);
        once(a.row(first), b.row(first), scratch.data(), end - first, in.width, a.stride, b.stride,
             uint8_t(connect8 ? 1 : 0));
      });
      // The step fills the interior alone. The next one reads a sample beyond each edge, so the
      // border has to be rebuilt from the new values first.
      b.replicateBorder();
      // After the swap a holds the latest result, both for the next step and for the output.
      std::swap(a, b);
      if (alternate) connect8 = !connect8;
    }
    // This plane keeps its margin of one, unlike those made by like; readers go through its row
    // pointers and stride.
    out.planes.push_back(a);
  }
  return out;
}

Image runMaximum(Session& s, const OperationInputs& in, const OptionValues& o) { return runRank(s, in, o, true); }
Image runMinimum(Session& s, const OperationInputs& in, const OptionValues& o) { return runRank(s, in, o, false); }

// ---- invert and lookup tables

Image runInvert(Session& session, const OperationInputs& inputs, const OptionValues&) {
  // Inversion looks at one sample at a time, so both paths ask for margin 0 and skip the padded
  // copy.
  if (inputs.in.depth == 16) {
    auto invert = session.routine<VexelRect16Routine>(kMemory, kVexelMemorySlotInvertDeepRect);
    return eachPlane(session, inputs.in, 0, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
      invert(reinterpret_cast<const uint16_t*>(src.row(first)), reinterpret_cast<uint16_t*>(dst.row(first)),
             end - first, src.width, src.stride, dst.stride);
    });
  }
  auto invert = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotInvertRect);
  return eachPlane(session, inputs.in, 0, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    invert(src.row(first), dst.row(first), end - first, src.width, src.stride, dst.stride);
  });
}

// Maps every plane through curve(x) for x in 0..1 (values in 0..1): an
// 8-bit table through `slot8`, or the interpolated 16-bit table of 4097 entries.
template <class Curve>
Image runLookup(Session& session, const OperationInputs& inputs, int slot8, Curve curve) {
  // Shared by levels and curve. The curve is evaluated once per table entry rather than once per
  // pixel, so its cost does not grow with the image.
  if (inputs.in.depth == 16) {
    auto map = session.routine<VexelMapRect16Routine>(kMemory, kVexelMemorySlotMapRect16bit);
    std::vector<uint16_t> table(4097);
    // Dividing by 4096 gives an entry at both ends of the range. Neighbouring entries stand for
    // inputs 8 steps apart in 0..32768.
    for (int k = 0; k <= 4096; ++k) table[size_t(k)] = uint16_t(std::lround(32768.0 * curve(k / 4096.0)));
    return eachPlane(session, inputs.in, 0, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
      map(reinterpret_cast<const uint16_t*>(src.row(first)), reinterpret_cast<uint16_t*>(dst.row(first)), end - first,
          src.width, src.stride, dst.stride, table.data());
    });
  }
  auto map = session.routine<VexelMapRectRoutine>(kMemory, slot8);
  uint8_t table[256];
  // Entry i is the output level for input level i, so 8-bit images need no interpolation.
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(std::lround(255.0 * curve(i / 255.0)));
  return eachPlane(session, inputs.in, 0, [&](const Plane& src, const Plane& dst, int32_t first, int32_t end) {
    map(src.row(first), dst.row(first), end - first, src.width, src.stride, dst.stride, table);
  });
}

Image runLevels(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  // The options are in 8-bit levels; dividing by 255 lets one curve serve both depths.
  const double black = options.number("black") / 255.0, white = options.number("white") / 255.0;
  const double gamma = options.number("gamma");
  // Equal values would make the division in the curve a division by zero.
  if (white <= black) throw CommandError("levels: --white must be above --black");
  return runLookup(session, inputs, kVexelMemorySlotMapRect8bit, [&](double x) {
    // The clamp comes before the power, because a negative base with a fractional exponent gives
    // NaN.
    double t = std::clamp((x - black) / (white - black), 0.0, 1.0);
    // A gamma above 1 lifts the midtones: gamma 2 turns 0.25 into 0.5, while 0 and 1 stay fixed.
    return std::pow(t, 1.0 / gamma);
  });
}

Image runCurve(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  // --points x:y,x:y,... in 8-bit levels, joined by straight segments.
  std::vector<std::pair<double, double>> points;
  const std::string& text = options.text("points");
  size_t at = 0;
  // Takes one item up to the next comma in each round. A comma at the very end leaves nothing to
  // read and simply ends the loop.
  while (at < text.size()) {
    size_t comma = text.find(',', at);
    std::string item = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    size_t colon = item.find(':');
    char* end1 = nullptr;
    char* end2 = nullptr;
    // The end pointers show how far each number was parsed; they stay null when the item has no
    // colon.
    double x = colon == std::string::npos ? -1 : std::strtod(item.c_str(), &end1);
    double y = colon == std::string::npos ? -1 : std::strtod(item.c_str() + colon + 1, &end2);
    // The first number must stop at the colon and the second at the end of the item, so 10x:20 is
    // refused. The test for the colon comes first, which keeps the null end2 from being read.
    if (colon == std::string::npos || end1 != item.c_str() + colon || *end2 != '\0' || x < 0 || x > 255 || y < 0 ||
        y > 255)
      throw CommandError("curve: --points: '" + item + "' is not x:y with both in 0..255");
    points.emplace_back(x / 255.0, y / 255.0);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  // Points may be given in any order; the search and the test for equal x below rely on ascending
  // x.
  std::sort(points.begin(), points.end());
  // Two points at one x would give a segment of width zero and a division by zero. After sorting
  // they are neighbours, so one pass finds them.
  for (size_t i = 1; i < points.size(); ++i)
    if (points[i].first == points[i - 1].first) throw CommandError("curve: --points: two points at the same x");
  // Guards the calls to front and back in the curve, which are undefined on an empty vector.
  if (points.empty()) throw CommandError("curve: --points needs at least one point");
  return runLookup(session, inputs, kVexelMemorySlotMapRect, [&](double x) {
    // Outside the given points the curve stays level. With a single point these two tests catch
    // any x, and the image becomes one flat tone.
    if (x <= points.front().first) return points.front().second;
    if (x >= points.back().first) return points.back().second;
    // The search ends before the vector does, because x is below the last point here. With
    // 0:0,100:200,255:255 level 50 falls in the first segment and gives 200 * 50 / 100 = 100.
    size_t i = 1;
    while (points[i].first < x) ++i;
    auto [x0, y0] = points[i - 1];
    auto [x1, y1] = points[i];
    return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
  });
}

}  // namespace

// ---- resampling

ResamplePlan PlanResample(int32_t inSize, int32_t outSize, const std::string& filter) {
  // Describes one direction of a resize: a position and a phase per output sample, 128 weight sets
  // and the border the source needs. It touches no pixels, so width and height each get a plan of
  // their own.
  ResamplePlan plan;
  // Above 1 when the image shrinks, below 1 when it grows.
  const double scale = double(inSize) / outSize;
  plan.positions.resize(size_t(outSize));
  plan.phases.resize(size_t(outSize));
  if (filter == "nearest") {
    // Width 1: output i is the source sample at position + 1.
    plan.width = 1;
    // One weight of full gain for each of the 128 phases, so the table has the shape its width
    // promises.
    plan.weights.assign(128, 16384);
    for (int32_t i = 0; i < outSize; ++i) {
      // Takes the source sample that contains the output's centre. From 4 samples to 2 the scale
      // is 2, and output 0 takes sample 1.
      int32_t nearest = std::clamp(int32_t(std::floor((i + 0.5) * scale)), 0, inSize - 1);
      // The width-1 routine reads at position + 1, so the stored position is one less and can be
      // -1.
      plan.positions[size_t(i)] = nearest - 1;
      plan.phases[size_t(i)] = 0;
    }
    plan.margin = 2;
    return plan;
  }
  // Half the kernel's width in samples; any other name, which means lanczos here, gets 3.
  double support = filter == "linear" ? 1.0 : filter == "cubic" ? 2.0 : 3.0;
  // When shrinking, the kernel is widened by the scale so that source samples between two outputs
  // still contribute; otherwise fine detail would alias. When enlarging it keeps its natural
  // width.
  const double stretch = std::max(1.0, scale);
  // Always even, so there are as many taps left of the output as right of it. Cubic at half size
  // needs 2 * ceil(2 * 2) = 8 taps.
  int32_t width = 2 * int32_t(std::ceil(support * stretch));
  width = std::min(width, 128);  // far reductions keep a bounded kernel
  auto kernel = [&](double x) {
    x = std::fabs(x / stretch);
    if (filter == "linear") return x < 1 ? 1 - x : 0.0;
    if (filter == "cubic") {  // Catmull-Rom
      if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
      if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
      return 0.0;
    }
    // The limit at zero, where the formula below would be 0 / 0.
    if (x == 0) return 1.0;
    if (x >= 3) return 0.0;
    const double pi = 3.14159265358979323846;
    return 3 * std::sin(pi * x) * std::sin(pi * x / 3) / (pi * pi * x * x);
  };
  plan.width = int16_t(width);
  plan.weights.resize(size_t(128) * size_t(width));
  for (int32_t phase = 0; phase < 128; ++phase) {
    // Tap k reads the sample at position + 1 - width/2 + k; the output lies
    // phase/128 of a sample after the position.
    std::vector<double> w(static_cast<size_t>(width));
    double total = 0;
    // Width 4 places the taps at offsets -1, 0, 1 and 2. The sum is taken here because a
    // stretched, cut or sampled kernel does not sum to one by itself.
    for (int32_t k = 0; k < width; ++k) total += w[size_t(k)] = kernel(1 - width / 2 + k - phase / 128.0);
    int16_t* set = plan.weights.data() + size_t(phase) * size_t(width);
    int32_t sum = 0, largest = 0;
    // Dividing by the total gives unit gain up to rounding. The largest weight is noted on the
    // way, to take the remainder.
    for (int32_t k = 0; k < width; ++k) {
      sum += set[k] = int16_t(std::lround(16384 * w[size_t(k)] / total));
      if (set[k] > set[largest]) largest = k;
    }
    set[largest] = int16_t(set[largest] + 16384 - sum);  // unit gain exactly
  }
  for (int32_t i = 0; i < outSize; ++i) {
    // Centres are held within the source, so outputs near an edge settle on the edge sample. From
    // 2 samples to 4, output 0 would lie at -0.25 and is moved to 0, and output 1 lies at 0.25:
    // position 0, phase 32.
    double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(inSize - 1));
    int32_t position = int32_t(std::floor(centre));
    int32_t phase = int32_t(std::lround((centre - position) * 128));
    // A fraction just under 1, such as 0.997, rounds to 128, one past the last set. It is carried
    // into the next position with phase 0.
    if (phase == 128) {
      ++position;
      phase = 0;
    }
    plan.positions[size_t(i)] = position;
    plan.phases[size_t(i)] = uint8_t(phase);
  }
  // The last tap reads width / 2 samples past the position, which can be the final sample; the
  // margin holds that and one more.
  plan.margin = width / 2 + 1;
  return plan;
}

namespace {

// Resizes across into a work plane and then down into the output, plane by plane. Each direction
// has its own plan and so its own weights.
Image runResize(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  const Image& in = inputs.in;
  if (!options.has("width") && !options.has("height")) throw CommandError("resize: give --width, --height or both");
  // Zero marks a side that was not given; the option's minimum of 1 keeps it from being a real
  // value.
  int64_t width = options.has("width") ? options.integer("width") : 0;
  int64_t height = options.has("height") ? options.integer("height") : 0;
  // The side left out follows the aspect ratio: 400 x 300 with height 150 gives width 200. The
  // lower limit of 1 keeps very flat images from rounding to nothing.
  if (width == 0) width = std::max<int64_t>(1, std::llround(double(in.width) * height / in.height));
  if (height == 0) height = std::max<int64_t>(1, std::llround(double(in.height) * width / in.width));
  // The sizes are still 64-bit here, so the limit is checked before they are narrowed to 32 bits
  // below.
  image::CheckSize(width, height, "resize: output");
  const bool deep = in.depth == 16;
  session.require({{kResample, kVexelResampleSlotSetResample},
                   {kResample, deep ? kVexelResampleSlotResampleHDeep : kVexelResampleSlotResampleH},
                   {kResample, deep ? kVexelResampleSlotResampleVDeep : kVexelResampleSlotResampleV},
                   {kMemory, kVexelMemorySlotBlockMove}});
  const std::string filter = options.text("filter");
  ResamplePlan across = PlanResample(in.width, int32_t(width), filter);
  ResamplePlan down = PlanResample(in.height, int32_t(height), filter);
  auto setResample = session.routine<VexelSetResampleRoutine>(kResample, kVexelResampleSlotSetResample);
  Image out = like(in, int32_t(width), int32_t(height), in.channels());
  for (int32_t c = 0; c < in.channels(); ++c) {
    Plane src = in.planes[size_t(c)].padded(across.margin);
    // Already has the output width but still the input height, with the vertical plan's margin for
    // the second pass.
    Plane work = Plane::Make(int32_t(width), in.height, in.depth, down.margin);
    const Plane& dst = out.planes[size_t(c)];
    // Set again for each plane, because the vertical pass of the plane before left its own weights
    // in place. The plans own the tables and outlive the calls.
    setResample(across.width, across.weights.data());
    if (deep) {
      auto h = session.routine<VexelResampleDeepRoutine>(kResample, kVexelResampleSlotResampleHDeep);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        h(reinterpret_cast<const uint16_t*>(src.row(first)), reinterpret_cast<uint16_t*>(work.row(first)), end - first,
          int32_t(width), across.positions.data(), across.phases.data(), src.stride, work.stride);
      });
    } else {
      auto h = session.routine<VexelResampleRoutine>(kResample, kVexelResampleSlotResampleH);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        h(src.row(first), work.row(first), end - first, int32_t(width), across.positions.data(), across.phases.data(),
          src.stride, work.stride, nullptr);
      });
    }
    // The first pass writes just the interior. The vertical taps reach above row 0 and below the
    // last row, so the border is made from the finished rows.
    work.replicateBorder();
    // Replaces the weights only after the horizontal bands are done, since those read the same
    // shared setting.
    setResample(down.width, down.weights.data());
    if (deep) {
      auto v = session.routine<VexelResampleDeepRoutine>(kResample, kVexelResampleSlotResampleVDeep);
      // Positions count from row 0 of the work plane, so a band passes that row unchanged and
      // advances the position and phase arrays instead. Moving the source pointer as well would
      // shift the image twice.
      session.parallel(int32_t(height), [&](int32_t first, int32_t end) {
        v(reinterpret_cast<const uint16_t*>(work.row(0)), reinterpret_cast<uint16_t*>(dst.row(first)), end - first,
          int32_t(width), down.positions.data() + first, down.phases.data() + first, work.stride, dst.stride);
      });
    } else {
      auto v = session.routine<VexelResampleRoutine>(kResample, kVexelResampleSlotResampleV);
      session.parallel(int32_t(height), [&](int32_t first, int32_t end) {
        v(work.row(0), dst.row(first), end - first, int32_t(width), down.positions.data() + first,
          down.phases.data() + first, work.stride, dst.stride, nullptr);
      });
    }
  }
  return out;
}

// ---- rotation and flips: the stepped move, by destination rows. A 16-bit
// plane moves as two byte planes (low and high bytes) with doubled column steps.

struct Steps {
  intptr_t sourceOffset;            // bytes from the source plane's row 0, column 0 to output row 0's first sample
  int32_t sourceRow, sourceColumn;  // source steps per output row and column, in samples
};

// Rotations and flips become one walk through the source with a start and two signed steps. The
// steps function is called for each plane, because they depend on its stride.
Image runMove(Session& session, const OperationInputs& inputs, bool transpose, Steps (*steps)(const Plane& src)) {
  session.require({{kMemory, kVexelMemorySlotStepMoveRect},
                   {kMemory, kVexelMemorySlotMoveRect},
                   {kMemory, kVexelMemorySlotSetBytes}});
  auto move = session.routine<VexelStepMoveRectRoutine>(kMemory, kVexelMemorySlotStepMoveRect);
  const Image& in = inputs.in;
  // A quarter turn swaps width and height; flips and the half turn keep them.
  const int32_t width = transpose ? in.height : in.width, height = transpose ? in.width : in.height;
  Image out = like(in, width, height, in.channels());
  const int32_t bytes = in.depth / 8;
  for (int32_t c = 0; c < in.channels(); ++c) {
    const Plane& src = in.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    Steps s = steps(src);
    session.parallel(height, [&](int32_t first, int32_t end) {
      // Runs once for 8-bit planes and twice for 16-bit ones. The second round starts a byte later
      // on both sides, so the two bytes of a sample keep their order.
      for (int32_t part = 0; part < bytes; ++part) {
        // A band begins at output row first, which lies first row steps from the start; with a
        // negative step this goes backwards through the source.
        const uint8_t* from = src.row(0) + s.sourceOffset + intptr_t(first) * s.sourceRow + part;
        // The destination column step is the sample size, so the bytes of the other part are
        // stepped over.
        move(from, dst.row(first) + part, end - first, width, s.sourceRow, dst.stride, s.sourceColumn, bytes);
      }
    });
  }
  return out;
}

Image runRotate(Session& session, const OperationInputs& inputs, const OptionValues&) {
  const std::string& angle = inputs.positional;
  if (angle == "90")  // output (r, c) = input (H - 1 - c, r)
    return runMove(session, inputs, true, [](const Plane& p) {
      int32_t b = p.sampleBytes();
      // Starts at the bottom left sample. One output column to the right goes one source row up,
      // and one output row down goes one source column to the right.
      return Steps{intptr_t(p.height - 1) * p.stride, b, -p.stride};
    });
  if (angle == "270")  // output (r, c) = input (c, W - 1 - r)
    return runMove(session, inputs, true, [](const Plane& p) {
      int32_t b = p.sampleBytes();
      // Starts at the top right sample, the mirror of the quarter turn above: columns go down the
      // source and rows go left.
      return Steps{intptr_t(p.width - 1) * b, -b, p.stride};
    });
  // Reached for any angle other than 90 and 270. It starts at the last sample and walks backwards
  // in both directions.
  return runMove(session, inputs, false, [](const Plane& p) {  // 180
    int32_t b = p.sampleBytes();
    return Steps{intptr_t(p.height - 1) * p.stride + intptr_t(p.width - 1) * b, -p.stride, -b};
  });
}

Image runFlipH(Session& session, const OperationInputs& inputs, const OptionValues&) {
  return runMove(session, inputs, false, [](const Plane& p) {
    int32_t b = p.sampleBytes();
    // Rows run forwards while columns run backwards from the right edge.
    return Steps{intptr_t(p.width - 1) * b, p.stride, -b};
  });
}

Image runFlipV(Session& session, const OperationInputs& inputs, const OptionValues&) {
  return runMove(session, inputs, false, [](const Plane& p) {
    // Starts on the last row and goes up, with columns in their usual order.
    return Steps{intptr_t(p.height - 1) * p.stride, -p.stride, p.sampleBytes()};
  });
}

Image runHalf(Session& session, const OperationInputs& inputs, const OptionValues&) {
  requireEightBit(session, inputs.in);
  auto down = session.routine<VexelDownSample8Routine>(kMemory, kVexelMemorySlotDownSample8);
  const Image& in = inputs.in;
  // Odd sizes round up, so 5 rows become 3 and the last output row has a single source row.
  Image out = like(in, (in.width + 1) / 2, (in.height + 1) / 2, in.channels());
  for (int32_t c = 0; c < in.channels(); ++c) {
    const Plane& src = in.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    session.parallel(out.height, [&](int32_t first, int32_t end) {
      // The source height is the limit for the final band. With 5 rows, the band for output row 2
      // gets min(6, 5) - 4 = 1 row instead of 2.
      int32_t sourceRows = std::min(2 * end, in.height) - 2 * first;
      Pixel8DataDesc from{src.row(2 * first), sourceRows, src.stride, in.width, 1};
      Pixel8DataDesc to{dst.row(first), end - first, dst.stride, out.width, 1};
      down(&from, &to, 0, 0);
    });
  }
  return out;
}

// ---- blending OTHER onto IN

struct Mode {
  // The slot fields hold a positive slot number where a routine exists; -1 or 0 means runBlend has
  // to take another way.
  const char* name;
  int masked;    // through a weight plane
  int unmasked;  // at full opacity
  int merge;     // through an opacity
  int deep;      // 16-bit unmasked form (0: none); normal blends with the mask directly
};
// Normal has no unmasked slot because runBlend handles it before it would ask for one. Darken,
// lighten and difference have no merge slot, so a partial opacity goes through a weight plane.
constexpr Mode kModes[] = {
    {"normal", kVexelBlendSlotBlendRect, -1, -1, -1},
    {"multiply", kVexelBlendSlotMultiplyBlend, kVexelBlendSlotMultiplyRect, kVexelBlendSlotMergeMultiply,
     kVexelBlendSlotMultiplyRectDeep},
    {"screen", kVexelBlendSlotScreenBlend, kVexelBlendSlotScreenRect, kVexelBlendSlotMergeScreen,
     kVexelBlendSlotScreenRectDeep},
    {"overlay", kVexelBlendSlotOverlayBlend, kVexelBlendSlotOverlayBlend3, kVexelBlendSlotMergeOverlay, 0},
    {"hard-light", kVexelBlendSlotHardLightBlend, kVexelBlendSlotHardLightBlend3, kVexelBlendSlotMergeHardLight, 0},
    {"darken", kVexelBlendSlotDarkenOnly, kVexelBlendSlotMinimumRect, -1, kVexelBlendSlotMinimumRectDeep},
    {"lighten", kVexelBlendSlotLightenOnly, kVexelBlendSlotMaximumRect, -1, kVexelBlendSlotMaximumRectDeep},
    {"difference", -1, kVexelBlendSlotDifferenceRect, -1, 0},
};

Image copyOf(Session& session, const Image& in) {
  auto move = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotMoveRect);
  Image out = like(in, in.width, in.height, in.channels());
  for (int32_t c = 0; c < in.channels(); ++c) {
    const Plane& src = in.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      // The move routine counts bytes, so the width is multiplied by the sample size.
      move(src.row(first), dst.row(first), end - first, in.width * src.sampleBytes(), src.stride, dst.stride);
    });
  }
  return out;
}

// Starts from a copy of IN and blends OTHER into it in place. The path depends on depth, on
// whether there is a mask, on the opacity and on which slots the mode has; an opacity with no
// direct routine is turned into a constant weight plane.
Image runBlend(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  const Image& in = inputs.in;
  const Image& other = *inputs.other;
  const std::string& modeName = options.text("mode");
  const Mode* mode = nullptr;
  // The table has an entry for each choice of --mode, so the pointer is set before it is used.
  for (const Mode& m : kModes)
    if (modeName == m.name) mode = &m;
  // Percent to 0..255: 50 gives 127.5, which rounds to 128, and 100 gives 255.
  const uint8_t opacity = uint8_t(std::lround(options.number("opacity") * 255 / 100));
  if (other.width != in.width || other.height != in.height)
    throw CommandError("blend: OTHER is " + std::to_string(other.width) + "x" + std::to_string(other.height) +
                       ", IN is " + std::to_string(in.width) + "x" + std::to_string(in.height));
  if (other.channels() != in.channels() && other.channels() != 1)
    throw CommandError("blend: OTHER has " + std::to_string(other.channels()) + " channels, IN has " +
                       std::to_string(in.channels()));
  if (other.depth != in.depth) throw CommandError("blend: OTHER and IN differ in depth (8 and 16 bit)");
  const Image* mask = inputs.mask;
  if (mask && (mask->width != in.width || mask->height != in.height))
    throw CommandError("blend: --mask is " + std::to_string(mask->width) + "x" + std::to_string(mask->height) +
                       ", IN is " + std::to_string(in.width) + "x" + std::to_string(in.height));
  // A one-channel OTHER is used for all channels of IN.
  auto layer = [&](int32_t c) -> const Plane& { return other.planes[size_t(other.channels() == 1 ? 0 : c)]; };
  const int32_t width = in.width;

  // The blend routines read and write their destination, so they work on a copy and leave the
  // input image as it was.
  Image out = copyOf(session, in);
  if (in.depth == 16) {
    if (mode->deep == 0) throw CommandError("blend: no 16-bit routine for --mode " + modeName + "; add --depth 8");
    session.require({{kBlend, kVexelBlendSlotBlendRectDeep}, {kBlend, kVexelBlendSlotAdjustOpacityDeep}});
    if (mode->deep > 0) session.require({{kBlend, mode->deep}});
    auto blend = session.routine<VexelBlendRectDeepRoutine>(kBlend, kVexelBlendSlotBlendRectDeep);
    // Scales 0..255 to 0..32768. Opacity 255 gives exactly 32768 and 128 gives 16448.
    const uint16_t weight = uint16_t((uint32_t(opacity) * 32768 + 127) / 255);
    // The weights: the mask (scaled to 0..32768) times the opacity, or the opacity alone.
    Plane weights = Plane::Make(width, in.height, 16);
    // Of a mask with several channels only the first is used.
    const Plane* maskPlane = mask ? &mask->planes[0] : nullptr;
    if (!maskPlane) {
      auto fill = session.routine<VexelSetShortsRoutine>(kMemory, kVexelMemorySlotSetShorts);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) fill(reinterpret_cast<uint16_t*>(weights.row(y)), width, weight);
      });
    } else {
      for (int32_t y = 0; y < in.height; ++y) {
        auto* w = reinterpret_cast<uint16_t*>(weights.row(y));
        for (int32_t x = 0; x < width; ++x) {
          // A 16-bit mask is copied as it is, while an 8-bit one is scaled so that 255 becomes
          // exactly 32768.
          if (maskPlane->depth == 16)
            std::memcpy(&w[x], maskPlane->at(x, y), 2);
          else
            w[x] = uint16_t((uint32_t(*maskPlane->at(x, y)) * 32768 + 127) / 255);  // 8-bit mask, 16-bit image
        }
      }
    }
    // Needless at full weight, and without a mask the opacity is already in the plane; scaling
    // there would apply it twice.
    if (maskPlane && weight != 32768) {
      auto scale = session.routine<VexelAdjustOpacityDeepRoutine>(kBlend, kVexelBlendSlotAdjustOpacityDeep);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        scale(reinterpret_cast<uint16_t*>(weights.row(first)), end - first, width, weights.stride, weight);
      });
    }
    // For modes other than normal this starts as IN and receives the mode's full-strength result,
    // so out still holds plain IN for the weighted blend.
    Image result = mode->deep > 0 ? copyOf(session, in) : Image();
    for (int32_t c = 0; c < in.channels(); ++c) {
      const Plane& dst = out.planes[size_t(c)];
      const Plane* source = &layer(c);
      if (mode->deep > 0) {
        auto apply = session.routine<VexelRect16Routine>(kBlend, mode->deep);
        const Plane& r = result.planes[size_t(c)];
        session.parallel(in.height, [&](int32_t first, int32_t end) {
          apply(reinterpret_cast<const uint16_t*>(source->row(first)), reinterpret_cast<uint16_t*>(r.row(first)),
                end - first, width, source->stride, r.stride);
        });
        // From here the mode's result takes the place of OTHER; for normal, source still points at
        // OTHER itself.
        source = &r;
      }
      // This call follows the one that fills the result plane, so the rows it reads are complete.
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        blend(reinterpret_cast<const uint16_t*>(source->row(first)), reinterpret_cast<uint16_t*>(dst.row(first)),
              reinterpret_cast<const uint16_t*>(weights.row(first)), end - first, width, source->stride, dst.stride,
              weights.stride);
      });
    }
    return out;
  }

  if (!mask) {
    // The routine takes the share the destination keeps, not the opacity: at 50 percent that is
    // 255 - 128 = 127.
    if (mode->masked == kVexelBlendSlotBlendRect) {  // normal: the destination keeps 255 - opacity
      auto factor = session.routine<VexelBlendFactorRoutine>(kBlend, kVexelBlendSlotBlendFactor);
      for (int32_t c = 0; c < in.channels(); ++c) {
        const Plane& src = layer(c);
        const Plane& dst = out.planes[size_t(c)];
        session.parallel(in.height, [&](int32_t first, int32_t end) {
          factor(src.row(first), dst.row(first), end - first, width, src.stride, dst.stride, uint8_t(255 - opacity));
        });
      }
      return out;
    }
    // One direct call is enough at full opacity, or at any opacity if the mode has a merge
    // routine. The other modes fall through to the weight plane below.
    if (opacity == 255 || mode->merge > 0) {
      const bool full = opacity == 255;
      // Only the routine that will be called is asked for, because the other slot may be -1.
      auto unmasked = full ? session.routine<VexelRectRoutine>(kBlend, mode->unmasked) : nullptr;
      auto merge = full ? nullptr : session.routine<VexelRectOpacityRoutine>(kBlend, mode->merge);
      for (int32_t c = 0; c < in.channels(); ++c) {
        const Plane& src = layer(c);
        const Plane& dst = out.planes[size_t(c)];
        session.parallel(in.height, [&](int32_t first, int32_t end) {
          if (full)
            unmasked(src.row(first), dst.row(first), end - first, width, src.stride, dst.stride);
          else
            merge(src.row(first), dst.row(first), end - first, width, src.stride, dst.stride, opacity);
        });
      }
      return out;
    }
  }
  // Through a weight plane: the mask scaled by the opacity, or the opacity alone.
  Plane weights = Plane::Make(width, in.height, 8);
  // The mask is copied first, because the opacity is then applied in place and must not change the
  // caller's image.
  if (mask) {
    auto move = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotMoveRect);
    const Plane& m = mask->planes[0];
    if (m.depth != 8) throw CommandError("blend: --mask is 16-bit and IN is 8-bit");
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      move(m.row(first), weights.row(first), end - first, width, m.stride, weights.stride);
    });
    // At 255 the mask already has its final values, so the scaling pass is skipped.
    if (opacity != 255) {
      auto scale = session.routine<VexelAdjustOpacityRoutine>(kBlend, kVexelBlendSlotAdjustOpacity);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        scale(weights.row(first), end - first, width, weights.stride, opacity);
      });
    }
  } else {
    // Reached without a mask when the mode has no merge routine; each pixel gets the opacity as
    // its weight.
    auto fill = session.routine<VexelSetRectRoutine>(kMemory, kVexelMemorySlotSetRect);
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      fill(weights.row(first), end - first, width, weights.stride, opacity);
    });
  }
  // Mode and weights are applied in one call, directly onto the copy of IN.
  if (mode->masked > 0) {
    auto masked = session.routine<VexelMaskedRoutine>(kBlend, mode->masked);
    for (int32_t c = 0; c < in.channels(); ++c) {
      const Plane& src = layer(c);
      const Plane& dst = out.planes[size_t(c)];
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        masked(src.row(first), dst.row(first), weights.row(first), end - first, width, src.stride, dst.stride,
               weights.stride);
      });
    }
    return out;
  }
  // No masked form (difference): the full result, then a normal blend of it.
  session.require({{kBlend, mode->unmasked}, {kBlend, kVexelBlendSlotBlendRect}});
  auto unmasked = session.routine<VexelRectRoutine>(kBlend, mode->unmasked);
  auto blend = session.routine<VexelMaskedRoutine>(kBlend, kVexelBlendSlotBlendRect);
  // A second copy of IN takes the full-strength difference, because out must still hold the
  // original for the blend.
  Image result = copyOf(session, in);
  for (int32_t c = 0; c < in.channels(); ++c) {
    const Plane& src = layer(c);
    const Plane& r = result.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      // Both steps can share one band, because the blend reads just the rows that this band has
      // written.
      unmasked(src.row(first), r.row(first), end - first, width, src.stride, r.stride);
      blend(r.row(first), dst.row(first), weights.row(first), end - first, width, r.stride, dst.stride, weights.stride);
    });
  }
  return out;
}

// ---- transparency detection: the edge strength of gray or colour planes

Image runTransparency(Session& session, const OperationInputs& inputs, const OptionValues&) {
  requireEightBit(session, inputs.in);
  const Image& in = inputs.in;
  // The result is a single plane, whatever the number of input channels.
  Image out = like(in, in.width, in.height, 1);
  const Plane& dst = out.planes[0];
  session.require({{kMemory, kVexelMemorySlotSetRect}});
  // Three or more channels use the first three planes together; one or two use the first plane
  // alone.
  if (in.channels() >= 3) {
    auto detect =
        session.routine<VexelDetectColorTransparencyRoutine>(kSelect, kVexelSelectSlotDetectColorTransparency);
    // The three planes are padded alike and so have the same stride, which is why one stride is
    // passed for all.
    Plane r = in.planes[0].padded(1), g = in.planes[1].padded(1), b = in.planes[2].padded(1);
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      detect(r.row(first), g.row(first), b.row(first), dst.row(first), end - first, in.width, r.stride, dst.stride);
    });
  } else {
    auto detect = session.routine<VexelRectRoutine>(kSelect, kVexelSelectSlotDetectGrayTransparency);
    Plane src = in.planes[0].padded(1);
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      detect(src.row(first), dst.row(first), end - first, in.width, src.stride, dst.stride);
    });
  }
  return out;
}

using K = OptionSpec;

}  // namespace

// Built on the first call and kept for the life of the program, so references and pointers into it
// stay valid. An option lists its name, kind, default, range, choices and help; a null default
// means the run function tests for it with has. The first flag is set for blend, which reads a
// second image, and the second marks the operations with a 16-bit path.
const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"blur", "3x3 blur (filter slot 5)", {}, nullptr, false, false, runBlur},
      {"blur-more", "stronger 3x3 blur (filter slot 6)", {}, nullptr, false, false, runBlurMore},
      {"sharpen", "3x3 sharpen (filter slot 7)", {}, nullptr, false, false, runSharpen},
      {"sharpen-more", "stronger 3x3 sharpen (filter slot 8)", {}, nullptr, false, false, runSharpenMore},
      {"gaussian",
       "Gaussian blur: weights of unit gain 256, a row pass and a column pass (filter slots 24, 25, 27, 28)",
       {{"radius", K::kInteger, "2", 1, 50, nullptr, "kernel radius in pixels (2R+1 weights)"},
        {"sigma", K::kNumber, nullptr, 0.1, 100, nullptr, "standard deviation (default (R+1)/3)"}},
       nullptr,
       false,
       false,
       runGaussian},
      {"box",
       "box (mean) blur over a (2R+1)^2 window (filter slot 31; 16-bit: 77)",
       {{"radius", K::kInteger, "2", 1, 1023, nullptr, "window radius"}},
       nullptr,
       false,
       true,
       runBox},
      {"median",
       "median over a (2R+1)^2 window (filter slots 0, 22)",
       {{"radius", K::kInteger, "1", 1, 127, nullptr, "window radius"}},
       nullptr,
       false,
       false,
       runMedian},
      {"maximum",
       "grey dilation: R steps of the 3x3 maximum (filter slots 0, 20)",
       {{"radius", K::kInteger, "1", 1, 100, nullptr, "number of steps"},
        {"round", K::kFlag, nullptr, 0, 0, nullptr, "alternate 3x3 and plus steps (an octagon, not a square)"}},
       nullptr,
       false,
       false,
       runMaximum},
      {"minimum",
       "grey erosion: R steps of the 3x3 minimum (filter slots 0, 20)",
       {{"radius", K::kInteger, "1", 1, 100, nullptr, "number of steps"},
        {"round", K::kFlag, nullptr, 0, 0, nullptr, "alternate plus and 3x3 steps (an octagon, not a square)"}},
       nullptr,
       false,
       false,
       runMinimum},
      {"bilateral",
       "edge-preserving smoothing (filter slots 0, 157; 16-bit: 156)",
       {{"radius", K::kInteger, "2", 1, 50, nullptr, "window radius"},
        {"spread", K::kInteger, "20", 1, 255, nullptr, "range spread in 8-bit levels"}},
       nullptr,
       false,
       true,
       runBilateral},
      {"noise",
       "add uniform noise in -A..A (filter slot 50)",
       {{"amount", K::kInteger, "16", 0, 255, nullptr, "noise amplitude in levels"},
        {"seed", K::kInteger, "1", 0, 2147483647, nullptr, "seed of the noise"}},
       nullptr,
       false,
       false,
       runNoise},
      {"edges", "Sobel edge magnitude (filter slots 0, 9)", {}, nullptr, false, false, runEdges},
      {"invert", "negative (memory slot 8; 16-bit: 64)", {}, nullptr, false, true, runInvert},
      {"levels",
       "levels through a lookup table (memory slot 61; 16-bit: 62)",
       {{"black", K::kNumber, "0", 0, 254, nullptr, "input level mapped to black"},
        {"white", K::kNumber, "255", 1, 255, nullptr, "input level mapped to white"},
        {"gamma", K::kNumber, "1", 0.1, 10, nullptr, "gamma of the midtones"}},
       nullptr,
       false,
       true,
       runLevels},
      {"curve",
       "tone curve through a lookup table (memory slot 16; 16-bit: 62)",
       {{"points", K::kText, "0:0,255:255", 0, 0, nullptr, "x:y,x:y,... in 0..255, joined by straight lines"}},
       nullptr,
       false,
       true,
       runCurve},
      {"resize",
       "polyphase resampling with 14-bit weights (resample slots 4, 5, 6; 16-bit: 14, 15)",
       {{"width", K::kInteger, nullptr, 1, double(image::kMaxSide), nullptr, "output width (default: keep aspect)"},
        {"height", K::kInteger, nullptr, 1, double(image::kMaxSide), nullptr, "output height (default: keep aspect)"},
        {"filter", K::kChoice, "cubic", 0, 0, "nearest|linear|cubic|lanczos", "interpolation filter"}},
       nullptr,
       false,
       true,
       runResize},
      {"rotate",
       "rotate clockwise by 90, 180 or 270 degrees (memory slot 11)",
       {},
       "90|180|270",
       false,
       true,
       runRotate},
      {"flip-h", "mirror left to right (memory slot 11)", {}, nullptr, false, true, runFlipH},
      {"flip-v", "mirror top to bottom (memory slot 11)", {}, nullptr, false, true, runFlipV},
      {"half", "half size, averaging 2x2 blocks (memory slot 40)", {}, nullptr, false, false, runHalf},
      {"blend",
       "blend OTHER onto IN (blend suite)",
       {{"mode", K::kChoice, "normal", 0, 0, "normal|multiply|screen|overlay|hard-light|darken|lighten|difference",
         "blend mode"},
        {"opacity", K::kNumber, "100", 0, 100, nullptr, "opacity of OTHER in percent"},
        {"mask", K::kText, nullptr, 0, 0, nullptr, "gray image weighting OTHER per pixel"}},
       nullptr,
       true,
       true,
       runBlend},
      {"transparency",
       "edge strength of the gray or colour planes (select slots 72, 71)",
       {},
       nullptr,
       false,
       false,
       runTransparency},
  };
  return operations;
}

// Returns a pointer into the static table, not to be freed, or null for an unknown name. Names
// must match exactly.
const Operation* FindOperation(const std::string& name) {
  for (const Operation& op : Operations())
    if (name == op.name) return &op;
  return nullptr;
}

}  // namespace vexel::host::run
