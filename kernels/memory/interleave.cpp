// Interleaving three or four 8-bit planes into 4-byte pixels, and back.
#include "kernels/common/target.h"
#include "kernels/memory/bytes.h"

namespace vexel::VEXEL_NS {

namespace {

// Also the number of pixels per block: each pixel takes one byte from each plane, so a block
// covers V bytes of a plane and 4 * V bytes of pixels.
constexpr intptr_t V = kVectorBytes;

// Four planes (b0 b1 b2 b3 of each pixel) into 4 * V pixel bytes.
struct Pixels {
  // After interleave these are four consecutive vectors of pixel memory; after deinterleave, v[k]
  // holds byte k of V pixels.
  VecU8 v[4];
};
VEXEL_INLINE Pixels interleave(VecU8 b0, VecU8 b1, VecU8 b2, VecU8 b3) {
  const VecU16 low01 = bitCast<VecU16>(zipLow(b0, b1)), high01 = bitCast<VecU16>(zipHigh(b0, b1));
  const VecU16 low23 = bitCast<VecU16>(zipLow(b2, b3)), high23 = bitCast<VecU16>(zipHigh(b2, b3));
  return {{bitCast<VecU8>(zipLow(low01, low23)), bitCast<VecU8>(zipHigh(low01, low23)),
           bitCast<VecU8>(zipLow(high01, high23)), bitCast<VecU8>(zipHigh(high01, high23))}};
}
// 4 * V pixel bytes into their four byte planes. On 16-byte vectors each
// vector's four pixels are first gathered plane by plane, then the four
// vectors are transposed as 4 x 4 words: twelve operations a step, where the
// unzips take sixteen.
alignas(16) constexpr uint8_t kPlaneOrder[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
VEXEL_INLINE Pixels deinterleave(const uint8_t* p) {
  if constexpr (V == 16) {
    const VecU8 order = load<VecU8>(kPlaneOrder);
    const VecU32 g0 = bitCast<VecU32>(shuffleBytes(load<VecU8>(p), order)),
                 g1 = bitCast<VecU32>(shuffleBytes(load<VecU8>(p + V), order)),
                 g2 = bitCast<VecU32>(shuffleBytes(load<VecU8>(p + 2 * V), order)),
                 g3 = bitCast<VecU32>(shuffleBytes(load<VecU8>(p + 3 * V), order));
    const VecU8 b01Low = bitCast<VecU8>(interleaveLow(g0, g1)), b23Low = bitCast<VecU8>(interleaveHigh(g0, g1));
    const VecU8 b01High = bitCast<VecU8>(interleaveLow(g2, g3)), b23High = bitCast<VecU8>(interleaveHigh(g2, g3));
    return {{joinLowHalves(b01Low, b01High), joinHighHalves(b01Low, b01High), joinLowHalves(b23Low, b23High),
             joinHighHalves(b23Low, b23High)}};
  }
  const VecU8 v0 = load<VecU8>(p), v1 = load<VecU8>(p + V), v2 = load<VecU8>(p + 2 * V), v3 = load<VecU8>(p + 3 * V);
  const VecU8 even01 = unzipEven(v0, v1), odd01 = unzipOdd(v0, v1);
  const VecU8 even23 = unzipEven(v2, v3), odd23 = unzipOdd(v2, v3);
  return {{unzipEven(even01, even23), unzipEven(odd01, odd23), unzipOdd(even01, even23), unzipOdd(odd01, odd23)}};
}

// Stores bypass the cache from 16 MiB of pixels up, when planes and pixels
// together no longer fit a last-level cache of 32 MiB. Below that, ordinary
// stores measured faster: 1.2 to 1.3 times at 1, 4 and 8 MiB of pixels; at
// 16 MiB the bypass was 1.5 times faster.
constexpr int64_t kInterleaveStreamingBytes = int64_t{16} << 20;

VEXEL_INLINE bool streamingRows(uint32_t rows, uint32_t cols) {
  return int64_t{rows} * cols * 4 >= kInterleaveStreamingBytes && int64_t{cols} * 4 >= kStreamingRowBytes;
}

// Rows that follow each other without a gap in every plane and in the pixels
// are one run.
VEXEL_INLINE bool contiguous(uint32_t rows, uint32_t cols, uint32_t planeStride, uint32_t pixelStride) {
  return planeStride == cols && pixelStride == 4 * uint64_t{cols} && uint64_t{rows} * cols <= (uint64_t{1} << 60);
}

// The bodies take 64 pixels a step: one cache line from each plane, four
// lines of pixels. Whole lines a step kept the memory system busiest (half
// lines a step measured 25 % slower on 16 MiB of pixels).
constexpr intptr_t kStepPixels = 64;
constexpr intptr_t kLineBytes = 64;

// One row of pixels from Planes planes (3: b0 is 0). Above the streaming
// size the aligned body stores bypass the cache.
template <int Planes, bool Streaming>
VEXEL_INLINE void interleaveRow(const uint8_t* const* planes, uint8_t* dst, intptr_t n) {
  auto pixel = [&](intptr_t i) {
    if constexpr (Planes == 4) {
      dst[4 * i] = planes[0][i], dst[4 * i + 1] = planes[1][i], dst[4 * i + 2] = planes[2][i],
              dst[4 * i + 3] = planes[3][i];
    } else {
      dst[4 * i] = 0, dst[4 * i + 1] = planes[0][i], dst[4 * i + 2] = planes[1][i], dst[4 * i + 3] = planes[2][i];
    }
  };
  auto block = [&](intptr_t i) {
    if constexpr (Planes == 4)
      return interleave(load<VecU8>(planes[0] + i), load<VecU8>(planes[1] + i), load<VecU8>(planes[2] + i),
                        load<VecU8>(planes[3] + i));
    else
      return interleave(zero<VecU8>(), load<VecU8>(planes[0] + i), load<VecU8>(planes[1] + i),
                        load<VecU8>(planes[2] + i));
  };
  if (n < V) {
    for (intptr_t i = 0; i < n; ++i) pixel(i);
    return;
  }
  intptr_t i = 0;
  if constexpr (Streaming) {
    const intptr_t head = bytesToAlignment(dst, kLineBytes);
    if (head % 4 == 0 && head / 4 + kStepPixels <= n) {
      for (; i < head / 4; ++i) pixel(i);
      for (; i + kStepPixels <= n; i += kStepPixels)
        for (intptr_t b = 0; b < kStepPixels; b += V) {
          Pixels p = block(i + b);
          for (int k = 0; k < 4; ++k) storeStream(dst + 4 * (i + b) + k * V, p.v[k]);
        }
    }
  }
  for (; i + kStepPixels <= n; i += kStepPixels)
    for (intptr_t b = 0; b < kStepPixels; b += V) {
      Pixels p = block(i + b);
      for (int k = 0; k < 4; ++k) store(dst + 4 * (i + b) + k * V, p.v[k]);
    }
  for (; i + V <= n; i += V) {
    Pixels p = block(i);
    for (int k = 0; k < 4; ++k) store(dst + 4 * i + k * V, p.v[k]);
  }
  if (Streaming && i < n) {
    // Not over lines the body streamed: those may still be on their way.
    for (; i < n; ++i) pixel(i);
  } else if (i < n) {
    Pixels p = block(n - V);
    for (int k = 0; k < 4; ++k) store(dst + 4 * (n - V) + k * V, p.v[k]);
  }
}

template <int Planes>
VEXEL_INLINE void interleaveRect(const uint8_t* const* source, void* pixels, uint32_t rows, uint32_t cols,
                                 uint32_t planeStride, uint32_t pixelStride) {
  if (rows == 0 || cols == 0) return;
  const uint8_t* planes[4] = {source[0], source[1], source[2], Planes == 4 ? source[3] : nullptr};
  auto* dst = static_cast<uint8_t*>(pixels);
  pixelStride &= ~3u;
  const bool streaming = streamingRows(rows, cols);
  intptr_t n = cols;
  if (contiguous(rows, cols, planeStride, pixelStride)) n *= rows, rows = 1;
  for (uint32_t y = 0; y < rows; ++y) {
    if (streaming)
      interleaveRow<Planes, true>(planes, dst, n);
    else
      interleaveRow<Planes, false>(planes, dst, n);
    for (int k = 0; k < Planes; ++k) planes[k] += planeStride;
    dst += pixelStride;
  }
  if (streaming) streamFence();
}

// One row of pixels into Planes planes (3: b0 is dropped). Above the
// streaming size, when the planes lie alike in their cache lines, the body
// stores bypass the cache: a line of every plane a step.
template <int Planes, bool Streaming>
VEXEL_INLINE void deinterleaveRow(const uint8_t* src, uint8_t* const* planes, intptr_t n) {
  constexpr int first = 4 - Planes;
  auto pixels = [&](intptr_t begin, intptr_t end) {
    for (intptr_t i = begin; i < end; ++i)
      for (int k = 0; k < Planes; ++k) planes[k][i] = src[4 * i + first + k];
  };
  if (n < V) return pixels(0, n);
  intptr_t i = 0;
  if constexpr (Streaming) {
    const intptr_t head = bytesToAlignment(planes[0], kLineBytes);
    bool alike = head + kStepPixels <= n;
    for (int k = 1; k < Planes; ++k) alike = alike && bytesToAlignment(planes[k], kLineBytes) == head;
    if (alike) {
      pixels(0, head);
      for (i = head; i + kStepPixels <= n; i += kStepPixels)
        for (intptr_t b = 0; b < kStepPixels; b += V) {
          Pixels p = deinterleave(src + 4 * (i + b));
          for (int k = 0; k < Planes; ++k) storeStream(planes[k] + i + b, p.v[first + k]);
        }
    }
  }
  for (; i + V <= n; i += V) {
    Pixels p = deinterleave(src + 4 * i);
    for (int k = 0; k < Planes; ++k) store(planes[k] + i, p.v[first + k]);
  }
  if (Streaming && i < n) {
    // Not over lines the body streamed: those may still be on their way.
    pixels(i, n);
  } else if (i < n) {
    Pixels p = deinterleave(src + 4 * (n - V));
    for (int k = 0; k < Planes; ++k) store(planes[k] + n - V, p.v[first + k]);
  }
}

template <int Planes>
VEXEL_INLINE void deinterleaveRect(const void* pixels, uint8_t* const* target, uint32_t rows, uint32_t cols,
                                   uint32_t pixelStride, uint32_t planeStride) {
  if (rows == 0 || cols == 0) return;
  uint8_t* planes[4] = {target[0], target[1], target[2], Planes == 4 ? target[3] : nullptr};
  const auto* src = static_cast<const uint8_t*>(pixels);
  pixelStride &= ~3u;
  const bool streaming = streamingRows(rows, cols);
  intptr_t n = cols;
  if (contiguous(rows, cols, planeStride, pixelStride)) n *= rows, rows = 1;
  for (uint32_t y = 0; y < rows; ++y) {
    if (streaming)
      deinterleaveRow<Planes, true>(src, planes, n);
    else
      deinterleaveRow<Planes, false>(src, planes, n);
    for (int k = 0; k < Planes; ++k) planes[k] += planeStride;
    src += pixelStride;
  }
  if (streaming) streamFence();
}

}  // namespace

void NewInterleave3to4(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, void* dst, uint32_t rows, uint32_t cols,
                       uint32_t planeStride, uint32_t pixelStride) {
  const uint8_t* planes[3] = {p0, p1, p2};
  interleaveRect<3>(planes, dst, rows, cols, planeStride, pixelStride);
}

void NewInterleave4to4(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3, void* dst,
                       uint32_t rows, uint32_t cols, uint32_t planeStride, uint32_t pixelStride) {
  const uint8_t* planes[4] = {p0, p1, p2, p3};
  interleaveRect<4>(planes, dst, rows, cols, planeStride, pixelStride);
}

// The source stride comes first here, the reverse of the interleaving routines' order. Both are
// uint32_t, so the compiler won't catch a swap.
void NewDeInterleave4to3(const void* src, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint32_t rows, uint32_t cols,
                         uint32_t pixelStride, uint32_t planeStride) {
  uint8_t* planes[3] = {p0, p1, p2};
  deinterleaveRect<3>(src, planes, rows, cols, pixelStride, planeStride);
}

void NewDeInterleave4to4(const void* src, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint8_t* p3, uint32_t rows,
                         uint32_t cols, uint32_t pixelStride, uint32_t planeStride) {
  uint8_t* planes[4] = {p0, p1, p2, p3};
  deinterleaveRect<4>(src, planes, rows, cols, pixelStride, planeStride);
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewInterleave3to4), VEXEL_ROUTINE(NewInterleave4to4),
                        VEXEL_ROUTINE(NewDeInterleave4to3), VEXEL_ROUTINE(NewDeInterleave4to4))

}  // namespace vexel::VEXEL_NS
