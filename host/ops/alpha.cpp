// Colour premultiplied by alpha and back, for the operations that mix
// neighbouring pixels: a transparent pixel then adds no colour to its
// neighbours, and alpha is filtered as coverage.
//
// 8 bit:  c' = Mul255(c, a) = round(c * a / 255) (blend slot 74, the black
//         matte), and back c = round(255 * c' / a'), 255 where c' >= a'
//         (blend slot 65, removing the black matte), 0 where a' is 0.
// 16 bit: c' = (c * a + 16384) >> 15 (blend slot 195, the 16-bit multiply),
//         and back c = min(32768, (c' * 32768 + a' / 2) / a'), 0 where a'
//         is 0 (no slot divides 16-bit samples; the library's own loop).
#include "host/ops/alpha.h"

#include <algorithm>

#include "host/ops/helpers.h"

namespace vexel::host::ops {

bool HasAlpha(const Image& image) { return image.channels() == 2 || image.channels() == 4; }

Image Premultiply(Session& session, const Image& in) {
  Image out = in;
  const Plane& alpha = in.planes.back();
  for (int32_t c = 0; c + 1 < in.channels(); ++c) {
    const Plane& src = in.planes[size_t(c)];
    Plane dst = Plane::Make(in.width, in.height, in.depth);
    if (in.depth == 8) {
      auto apply = session.routine<VexelMaskedRoutine>(kBlend, kVexelBlendSlotApplyBlackMat);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        apply(src.row(first), dst.row(first), alpha.row(first), end - first, in.width, src.stride, dst.stride,
              alpha.stride);
      });
    } else {
      auto move = session.routine<VexelRectRoutine>(kMemory, kVexelMemorySlotMoveRect);
      auto multiply = session.routine<VexelRect16Routine>(kBlend, kVexelBlendSlotMultiplyRectDeep);
      session.parallel(in.height, [&](int32_t first, int32_t end) {
        move(src.row(first), dst.row(first), end - first, in.width * 2, src.stride, dst.stride);
        multiply(reinterpret_cast<const uint16_t*>(alpha.row(first)), reinterpret_cast<uint16_t*>(dst.row(first)),
                 end - first, in.width, alpha.stride, dst.stride);
      });
    }
    out.planes[size_t(c)] = dst;
  }
  return out;
}

void Unpremultiply(Session& session, Image& image) {
  const Plane& alpha = image.planes.back();
  for (int32_t c = 0; c + 1 < image.channels(); ++c) {
    Plane& plane = image.planes[size_t(c)];
    if (image.depth == 8) {
      auto remove = session.routine<VexelMaskedRoutine>(kBlend, kVexelBlendSlotDeBlackMat);
      session.parallel(image.height, [&](int32_t first, int32_t end) {
        remove(plane.row(first), plane.row(first), alpha.row(first), end - first, image.width, plane.stride,
               plane.stride, alpha.stride);
        // The slot gives 255 where alpha is 0; a transparent pixel has no colour.
        for (int32_t y = first; y < end; ++y) {
          uint8_t* row = plane.row(y);
          const uint8_t* a = alpha.row(y);
          for (int32_t x = 0; x < image.width; ++x)
            if (a[x] == 0) row[x] = 0;
        }
      });
    } else {
      session.parallel(image.height, [&](int32_t first, int32_t end) {
        for (int32_t y = first; y < end; ++y) {
          uint16_t* row = reinterpret_cast<uint16_t*>(plane.row(y));
          const uint16_t* a = reinterpret_cast<const uint16_t*>(alpha.row(y));
          for (int32_t x = 0; x < image.width; ++x)
            row[x] = a[x] == 0 ? 0 : uint16_t(std::min<uint32_t>(32768, (uint32_t(row[x]) * 32768 + a[x] / 2) / a[x]));
        }
      });
    }
  }
}

}  // namespace vexel::host::ops
