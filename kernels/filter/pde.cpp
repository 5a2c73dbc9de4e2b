// The PDE solver: explicit time steps of a second-order equation on a
// floating-point field, alternating between two buffers.
#include <cmath>

#include "frame/globals.h"
#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

namespace {

using IdleFn = void();

struct Fields {
  const float *F, *Kv, *Kh, *Kx;
};

// The scalar order: t = Kx (0.5 M); t = Kh H - t; t = Kv V + t;
// t = lambda (F - c) + t, the last three fused; v = c + dt t.
VEXEL_INLINE float scalarStep(const float* u, intptr_t stride, float F, float Kv, float Kh, float Kx, float dt,
                              float lambda) {
  const float c = u[0];
  const float H = (u[-1] + u[1]) - 2 * c;
  const float V = (u[-stride] + u[stride]) - 2 * c;
  const float M = ((u[stride + 1] + u[-stride - 1]) - u[stride - 1]) - u[-stride + 1];
  float t = Kx * (0.5f * M);
  t = std::fma(Kh, H, -t);
  t = std::fma(Kv, V, t);
  t = std::fma(lambda, F - c, t);
  return c + dt * t;
}

// The vector order: c + (dt (Kv V + (Kh H - Kx (0.5 M))) + (dt lambda) (F - c)).
VEXEL_INLINE VecF32 vectorStep(const float* u, intptr_t stride, VecF32 F, VecF32 Kv, VecF32 Kh, VecF32 Kx, VecF32 dt,
                               VecF32 dtLambda) {
  const VecF32 two = splat<VecF32>(2.0f), half = splat<VecF32>(0.5f);
  const VecF32 c = load<VecF32>(u);
  const VecF32 H = (load<VecF32>(u - 1) + load<VecF32>(u + 1)) - two * c;
  const VecF32 V = (load<VecF32>(u - stride) + load<VecF32>(u + stride)) - two * c;
  const VecF32 M = ((load<VecF32>(u + stride + 1) + load<VecF32>(u - stride - 1)) - load<VecF32>(u + stride - 1)) -
                   load<VecF32>(u - stride + 1);
  const VecF32 t = Kv * V + (Kh * H - Kx * (half * M));
  return c + (dt * t + dtLambda * (F - c));
}

void iterate(const float* u, float* v, const Fields& f, int32_t rows, int32_t cols, intptr_t stride, float dt,
             float lambda, float dtLambda) {
  const VecF32 dtv = splat<VecF32>(dt), dlv = splat<VecF32>(dtLambda);
  constexpr int32_t kStep = kLanes<VecF32>;
  for (int32_t y = 0; y < rows; ++y) {
    const intptr_t o = y * stride;
    float* out = v + o;
    // Head to the first 16-byte aligned column, body in steps of 8 columns (every form), scalar tail.
    int32_t head = static_cast<int32_t>(((16 - reinterpret_cast<uintptr_t>(out) % 16) % 16) / 4);
    if (head > cols) head = cols;
    const int32_t bodyEnd = cols - (cols - head) % 8;
    auto scalar = [&](int32_t x) {
      out[x] = scalarStep(u + o + x, stride, f.F[o + x], f.Kv[o + x], f.Kh[o + x], f.Kx[o + x], dt, lambda);
    };
    int32_t x = 0;
    for (; x < head; ++x) scalar(x);
    for (; x < bodyEnd; x += kStep) {
      const intptr_t i = o + x;
      store(out + x, vectorStep(u + i, stride, load<VecF32>(f.F + i), load<VecF32>(f.Kv + i), load<VecF32>(f.Kh + i),
                                load<VecF32>(f.Kx + i), dtv, dlv));
    }
    for (; x < cols; ++x) scalar(x);
  }
}

}  // namespace

void NewSolvePDE1(float* const* buffers, const float* F, const float* Kv, const float* Kh, const float* Kx,
                  int32_t rows, int32_t cols, int32_t rowStride, int32_t iterations, double dt, double lambda,
                  int32_t* bufferIndex) {
  IdleFn* idle = SuiteRoutine<IdleFn>(theGlobalData.coreSuite, kVexelCoreSlotIdle);
  const float dtf = static_cast<float>(dt), lambdaf = static_cast<float>(lambda);
  const float dtLambda = static_cast<float>(dt * lambda);
  const Fields fields{F, Kv, Kh, Kx};
  for (int32_t i = 0; i < iterations; ++i) {
    idle();
    // Any index names one of the two buffers.
    const int32_t k = *bufferIndex & 1;
    *bufferIndex = k ^ 1;
    if (rows > 0 && cols > 0)
      iterate(buffers[k], buffers[k ^ 1], fields, rows, cols, rowStride, dtf, lambdaf, dtLambda);
  }
}

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewSolvePDE1))

}  // namespace vexel::VEXEL_NS
