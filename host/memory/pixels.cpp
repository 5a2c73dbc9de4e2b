// The host's plain interleave, de-interleave, byte swaps and downsampling.
#include "host/host.h"

namespace vexel::host {

namespace {

// Converts between separate planes and 4-byte pixels, reverses bytes within elements and halves
// planes by averaging. In the 3-plane layouts the first byte of each pixel is filler, written as 0
// here and ignored on the way back, so a round trip loses whatever it held. Plane strides are used
// as given, while pixel strides are cut to whole pixels.
void Interleave3to4(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, void* pixels, uint32_t rows, uint32_t cols,
                    uint32_t planeStride, uint32_t pixelStride) {
  auto* dst = static_cast<uint8_t*>(pixels);
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < cols; ++x) {
      dst[4 * x] = 0, dst[4 * x + 1] = p0[x], dst[4 * x + 2] = p1[x], dst[4 * x + 3] = p2[x];
    }
    // The pixel stride drops to a multiple of 4, so 4099 steps 4096 bytes.
    p0 += planeStride, p1 += planeStride, p2 += planeStride, dst += pixelStride / 4 * 4;
  }
}

void Interleave4to4(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, void* pixels,
                    uint32_t rows, uint32_t cols, uint32_t planeStride, uint32_t pixelStride) {
  auto* dst = static_cast<uint8_t*>(pixels);
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < cols; ++x) {
      dst[4 * x] = p0[x], dst[4 * x + 1] = p1[x], dst[4 * x + 2] = p2[x], dst[4 * x + 3] = p3[x];
    }
    p0 += planeStride, p1 += planeStride, p2 += planeStride, p3 += planeStride, dst += pixelStride / 4 * 4;
  }
}

void DeInterleave4to3(const void* pixels, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint32_t rows, uint32_t cols,
                      uint32_t pixelStride, uint32_t planeStride) {
  const auto* src = static_cast<const uint8_t*>(pixels);
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < cols; ++x) p0[x] = src[4 * x + 1], p1[x] = src[4 * x + 2], p2[x] = src[4 * x + 3];
    p0 += planeStride, p1 += planeStride, p2 += planeStride, src += pixelStride / 4 * 4;
  }
}

void DeInterleave4to4(const void* pixels, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint8_t* p3, uint32_t rows,
                      uint32_t cols, uint32_t pixelStride, uint32_t planeStride) {
  const auto* src = static_cast<const uint8_t*>(pixels);
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < cols; ++x)
      p0[x] = src[4 * x], p1[x] = src[4 * x + 1], p2[x] = src[4 * x + 2], p3[x] = src[4 * x + 3];
    p0 += planeStride, p1 += planeStride, p2 += planeStride, p3 += planeStride, src += pixelStride / 4 * 4;
  }
}

// The count is in elements, not bytes. Widening the index before multiplying keeps offsets beyond
// 4 GiB from wrapping in 32 bits.
void Swab16(void* data, uint32_t count) {
  auto* p = static_cast<uint8_t*>(data);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t t = p[2 * size_t{i}];
    p[2 * size_t{i}] = p[2 * size_t{i} + 1], p[2 * size_t{i} + 1] = t;
  }
}

void Swab24(void* data, uint32_t count) {
  auto* p = static_cast<uint8_t*>(data);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t t = p[3 * size_t{i}];
    // Only the outer bytes trade places; the middle one is already where it belongs.
    p[3 * size_t{i}] = p[3 * size_t{i} + 2], p[3 * size_t{i} + 2] = t;
  }
}

void Swab32(void* data, uint32_t count) {
  auto* p = static_cast<uint8_t*>(data);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* w = p + 4 * size_t{i};
    // Both low bytes are saved first because the next line overwrites them. 1, 2, 3, 4 becomes 4,
    // 3, 2, 1.
    uint8_t a = w[0], b = w[1];
    w[0] = w[3], w[1] = w[2], w[2] = b, w[3] = a;
  }
}

// Averages 2 x 2 blocks. The output size comes from the source and phases alone; the destination's
// rows and cols are not read, so its buffer must have room for outRows by outCols.
void DownSample8(const Pixel8DataDesc* src, const Pixel8DataDesc* dst, int32_t rowPhase, int32_t colPhase) {
  const int32_t R = src->rows, K = src->cols;
  if (R <= 0 || K <= 0) return;
  // Any phase other than 1 counts as 0. Phase 1 shifts the pairing by one, leaving the first row
  // or column on its own.
  const int32_t pr = rowPhase == 1 ? 1 : 0, pc = colPhase == 1 ? 1 : 0;
  // Rounds up so a leftover row gets an output row. Four rows give 2 in phase 0, but 3 in phase 1:
  // row 0, rows 1 and 2, row 3.
  const int32_t outRows = (R + pr + 1) / 2, outCols = (K + pc + 1) / 2;
  auto sample = [&](int32_t r, int32_t c) {
    return uint32_t{src->data[intptr_t{r} * src->rowBytes + intptr_t{c} * src->colBytes]};
  };
  // The descriptor holds a const pointer for source and destination alike, so writing needs the
  // cast.
  auto* out = const_cast<uint8_t*>(dst->data);
  for (int32_t i = 0; i < outRows; ++i) {
    // Output row i covers source rows 2i - pr and 2i - pr + 1, where they exist.
    int32_t r0 = 2 * i - pr, r1 = r0 + 1;
    // A missing partner is replaced by the row that exists, which keeps both indices inside the
    // source.
    if (r0 < 0) r0 = r1;
    if (r1 >= R) r1 = r0;
    for (int32_t j = 0; j < outCols; ++j) {
      int32_t c0 = 2 * j - pc, c1 = c0 + 1;
      if (c0 < 0) c0 = c1;
      if (c1 >= K) c1 = c0;
      // At an edge the surviving samples are counted twice, and a lone corner four times, so
      // dividing by 4 still gives their mean.
      uint32_t sum = sample(r0, c0) + sample(r0, c1) + sample(r1, c0) + sample(r1, c1);
      // Adding 2 rounds to the nearest, halves upward: a sum of 6 gives 2, a sum of 5 gives 1.
      out[intptr_t{i} * dst->rowBytes + intptr_t{j} * dst->colBytes] = static_cast<uint8_t>((sum + 2) / 4);
    }
  }
}

}  // namespace

VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotDownSample8, DownSample8);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotInterleave3to4, Interleave3to4);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotInterleave4to4, Interleave4to4);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotDeInterleave4to3, DeInterleave4to3);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotDeInterleave4to4, DeInterleave4to4);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotSwab16, Swab16);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotSwab24, Swab24);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotSwab32, Swab32);

}  // namespace vexel::host
