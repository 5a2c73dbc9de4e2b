// Blending OTHER onto IN, 8 and 16 bit, with an opacity and an optional mask.
#include <cmath>
#include <cstring>

#include "host/ops/helpers.h"

namespace vexel::host::ops {

namespace {

// The routine slots of one mode, from which runBlend picks by depth, mask and opacity. A value of
// -1 means the mode has no such form and another path must serve it. In the 16-bit field -1 means
// that OTHER itself is blended, while 0 means the mode is refused.
struct Mode {
  const char* name;
  int masked;    // through a weight plane
  int unmasked;  // at full opacity
  int merge;     // through an opacity
  int deep;      // 16-bit unmasked form (0: none); normal blends with the mask directly
};
// The names must agree with the choice list in BlendOperation, since runBlend relies on finding a
// row for the mode it is given. Normal has no unmasked or merge form, darken and lighten have no
// merge form, and difference has neither a masked nor a merge form.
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

// Checks that OTHER and the mask fit IN, then blends into a copy of IN, plane by plane. At 16 bit
// the work goes through a plane of weights. At 8 bit a call without a mask takes a direct routine
// where the mode has one, and the rest build an 8-bit weight plane.
Image runBlend(Session& session, const OperationInputs& inputs, const OptionValues& options) {
  const Image& in = inputs.in;
  const Image& other = *inputs.other;
  const std::string& modeName = options.text("mode");
  const Mode* mode = nullptr;
  for (const Mode& m : kModes)
    if (modeName == m.name) mode = &m;
  // Percent to 0..255, with halves rounded up: 50 % is 127.5 and becomes 128.
  const uint8_t opacity = uint8_t(std::lround(options.number("opacity") * 255 / 100));
  if (other.width != in.width || other.height != in.height)
    throw Error(ErrorCode::kMismatch, "blend: OTHER is " + std::to_string(other.width) + "x" +
                                          std::to_string(other.height) + ", IN is " + std::to_string(in.width) + "x" +
                                          std::to_string(in.height));
  // A one-channel OTHER fits an IN of any channel count, because its single plane then serves for
  // each channel.
  if (other.channels() != in.channels() && other.channels() != 1)
    throw Error(ErrorCode::kMismatch, "blend: OTHER has " + std::to_string(other.channels()) + " channels, IN has " +
                                          std::to_string(in.channels()));
  if (other.depth != in.depth) throw Error(ErrorCode::kMismatch, "blend: OTHER and IN differ in depth (8 and 16 bit)");
  const Image* mask = inputs.mask;
  if (mask && (mask->width != in.width || mask->height != in.height))
    throw Error(ErrorCode::kMismatch, "blend: --mask is " + std::to_string(mask->width) + "x" +
                                          std::to_string(mask->height) + ", IN is " + std::to_string(in.width) + "x" +
                                          std::to_string(in.height));
  // With a gray OTHER over an RGB IN, channels 0, 1 and 2 all read plane 0; otherwise channel c
  // reads plane c.
  auto layer = [&](int32_t c) -> const Plane& { return other.planes[size_t(other.channels() == 1 ? 0 : c)]; };
  const int32_t width = in.width;

  // The routines below mix into their destination, so it has to hold the pixels of IN beforehand,
  // and IN itself must stay unchanged.
  Image out = CopyOf(session, in);
  if (in.depth == 16) {
    // Overlay, hard-light and difference end here. The error names the option, so that a front end
    // can point at it.
    if (mode->deep == 0)
      throw Error(ErrorCode::kUnsupported, "blend: no 16-bit routine for --mode " + modeName + "; add --depth 8",
                  "mode");
    session.require({{kBlend, kVexelBlendSlotBlendRectDeep}, {kBlend, kVexelBlendSlotAdjustOpacityDeep}});
    if (mode->deep > 0) session.require({{kBlend, mode->deep}});
    auto blend = session.routine<VexelBlendRectDeepRoutine>(kBlend, kVexelBlendSlotBlendRectDeep);
    // Full weight is 32768 at 16 bit. Adding 127, half the divisor, rounds to the nearest: 255
    // gives exactly 32768 and 128 gives 16448.
    const uint16_t weight = uint16_t((uint32_t(opacity) * 32768 + 127) / 255);
    // The weights: the mask (scaled to 0..32768) times the opacity, or the opacity alone.
    Plane weights = Plane::Make(width, in.height, 16);
    const Plane* maskPlane = mask ? &mask->planes[0] : nullptr;
    if (!maskPlane) {
      auto fill = session.routine<VexelSetShortsRoutine>(kMemory, kVexelMemorySlotSetShorts);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) fill(reinterpret_cast<uint16_t*>(weights.row(y)), width, weight);
      });
    } else {
      // A 16-bit image takes a mask of either depth: 16-bit weights are copied as they are, and
      // 8-bit ones are widened so that 255 becomes 32768.
      for (int32_t y = 0; y < in.height; ++y) {
        auto* w = reinterpret_cast<uint16_t*>(weights.row(y));
        for (int32_t x = 0; x < width; ++x) {
          if (maskPlane->depth == 16)
            std::memcpy(&w[x], maskPlane->at(x, y), 2);
          else
            w[x] = uint16_t((uint32_t(*maskPlane->at(x, y)) * 32768 + 127) / 255);  // 8-bit mask, 16-bit image
        }
      }
    }
    // Without a mask the plane already holds the opacity, and scaling it again would apply the
    // opacity twice: 50 % would come out as about 25 %. At full weight there is nothing to scale.
    if (maskPlane && weight != 32768) {
      auto scale = session.routine<VexelAdjustOpacityDeepRoutine>(kBlend, kVexelBlendSlotAdjustOpacityDeep);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        scale(reinterpret_cast<uint16_t*>(weights.row(first)), end - first, width, weights.stride, weight);
      });
    }
    // Scratch planes for the mode at full strength. They start as IN because the mode routine
    // combines OTHER with what its destination holds. Normal needs none and leaves the image
    // empty.
    Image result = mode->deep > 0 ? CopyOf(session, in) : Image();
    for (int32_t c = 0; c < in.channels(); ++c) {
      const Plane& dst = out.planes[size_t(c)];
      const Plane* source = &layer(c);
      // Two steps: the mode is computed at full strength into the scratch plane, then that plane
      // takes the place of OTHER in the weighted blend below. The destination still holds plain IN
      // at that point, so the weights mix between IN and the mode's result.
      if (mode->deep > 0) {
        auto apply = session.routine<VexelRect16Routine>(kBlend, mode->deep);
        const Plane& r = result.planes[size_t(c)];
        session.parallel(in.height, [&](int32_t first, int32_t end) {
          apply(reinterpret_cast<const uint16_t*>(source->row(first)), reinterpret_cast<uint16_t*>(r.row(first)),
                end - first, width, source->stride, r.stride);
        });
        source = &r;
      }
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        blend(reinterpret_cast<const uint16_t*>(source->row(first)), reinterpret_cast<uint16_t*>(dst.row(first)),
              reinterpret_cast<const uint16_t*>(weights.row(first)), end - first, width, source->stride, dst.stride,
              weights.stride);
      });
    }
    return out;
  }

  if (!mask) {
    // The factor is the destination's share, the reverse of the opacity: an opacity of 128 passes
    // 127, and full opacity passes 0.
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
    // Darken, lighten and difference have no merge form, so below full opacity they fall through
    // to the weight plane.
    if (opacity == 255 || mode->merge > 0) {
      const bool full = opacity == 255;
      // Just the routine that will run is looked up, since the other slot may be -1, as merge is
      // for darken at full opacity.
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
  // The mask is copied first because the opacity is applied to the weights in place, and the
  // caller's mask must not change.
  if (mask) {
    auto move = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotMoveRect);
    const Plane& m = mask->planes[0];
    // The move below counts one byte per sample, so a 16-bit mask cannot go through it. The 16-bit
    // branch above has its own conversion.
    if (m.depth != 8) throw Error(ErrorCode::kMismatch, "blend: --mask is 16-bit and IN is 8-bit", "mask");
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      move(m.row(first), weights.row(first), end - first, width, m.stride, weights.stride);
    });
    if (opacity != 255) {
      auto scale = session.routine<VexelAdjustOpacityRoutine>(kBlend, kVexelBlendSlotAdjustOpacity);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        scale(weights.row(first), end - first, width, weights.stride, opacity);
      });
    }
  } else {
    // Reached without a mask by darken, lighten and difference below full opacity: a constant
    // plane of weights stands for the opacity.
    auto fill = session.routine<VexelSetRectRoutine>(kMemory, kVexelMemorySlotSetRect);
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      fill(weights.row(first), end - first, width, weights.stride, opacity);
    });
  }
  // The masked routine applies the mode and the weights in one call, so no scratch image is
  // needed.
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
  // The difference goes to a separate image so that the destination keeps IN for the weighted
  // blend. Written straight into the destination, it would leave no IN to mix with.
  Image result = CopyOf(session, in);
  for (int32_t c = 0; c < in.channels(); ++c) {
    const Plane& src = layer(c);
    const Plane& r = result.planes[size_t(c)];
    const Plane& dst = out.planes[size_t(c)];
    // Both routines run on the same band of rows: the blend reads just the rows of the scratch
    // plane that this call has written, so bands do not wait for each other.
    session.parallel(in.height, [&](int32_t first, int32_t end) {
      unmasked(src.row(first), r.row(first), end - first, width, src.stride, r.stride);
      blend(r.row(first), dst.row(first), weights.row(first), end - first, width, r.stride, dst.stride, weights.stride);
    });
  }
  return out;
}

}  // namespace

// Opacity is given in percent and becomes 0..255 in runBlend. The mask is declared as text, but
// runBlend does not read that option: it takes the image from its inputs. A new mode needs an
// entry both in this choice list and in kModes.
const Operation& BlendOperation() {
  static const Operation operation = {
      "blend",
      "blend OTHER onto IN (blend suite)",
      {{"mode", K::kChoice, "normal", 0, 0, "normal|multiply|screen|overlay|hard-light|darken|lighten|difference",
        "blend mode"},
       {"opacity", K::kNumber, "100", 0, 100, nullptr, "opacity of OTHER in percent"},
       {"mask", K::kText, nullptr, 0, 0, nullptr, "gray image weighting OTHER per pixel"}},
      nullptr,
      true,
      true,
      runBlend};
  return operation;
}

}  // namespace vexel::host::ops
