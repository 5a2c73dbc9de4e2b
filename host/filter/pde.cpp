// The host's plain PDE solver: every point in the fused scalar order.
#include <cmath>

#include "host/host.h"

namespace vexel::host {

namespace {

void SolvePDE1(float* const* buffers, const float* F, const float* Kv, const float* Kh, const float* Kx, int32_t rows,
               int32_t cols, int32_t rowStride, int32_t iterations, double dt, double lambda, int32_t* bufferIndex) {
  const float dtf = static_cast<float>(dt), lambdaf = static_cast<float>(lambda);
  const intptr_t s = rowStride;
  for (int32_t i = 0; i < iterations; ++i) {
    // The index names the buffer to read and is flipped on every pass, so on return it names the
    // buffer written last: starting at 0, three iterations leave 1.
    const int32_t k = *bufferIndex & 1;
    *bufferIndex = (k + 1) % 2;
    const float* u = buffers[k];
    float* v = buffers[1 - k];
    // Neighbours one point outside the area are read but never written, so the caller must fill
    // that border in both buffers.
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < cols; ++x) {
        const intptr_t p = y * s + x;
        const float c = u[p];
        const float H = (u[p - 1] + u[p + 1]) - 2 * c;
        const float V = (u[p - s] + u[p + s]) - 2 * c;
        const float M = ((u[p + s + 1] + u[p - s - 1]) - u[p + s - 1]) - u[p - s + 1];
        float t = Kx[p] * (0.5f * M);
        // Each fma rounds once, so splitting or reordering these steps can change the last bits.
        t = std::fma(Kh[p], H, -t);
        t = std::fma(Kv[p], V, t);
        t = std::fma(lambdaf, F[p] - c, t);
        v[p] = c + dtf * t;
      }
    }
  }
}

}  // namespace

VEXEL_HOST_ROUTINE("filt", kVexelFilterSlotSolvePDE1, SolvePDE1);

}  // namespace vexel::host
