// Which instruction-set form this translation unit is being compiled for.
//
// Every kernel source is compiled once per form, each time with one of
// VEXEL_TARGET_SCALAR, VEXEL_TARGET_SSE41, VEXEL_TARGET_AVX2 or
// VEXEL_TARGET_NEON defined, and puts its routines into the namespace
// vexel::VEXEL_NS. The frame picks a form at initialise by the 'simd' answer.
#pragma once

#include "frame/routines.h"

#if defined(VEXEL_TARGET_AVX2)
#define VEXEL_NS avx2
#define VEXEL_FORM 2
#elif defined(VEXEL_TARGET_SSE41)
#define VEXEL_NS sse41
#define VEXEL_FORM 1
#elif defined(VEXEL_TARGET_NEON)
#define VEXEL_NS neon
#define VEXEL_FORM 1
#elif defined(VEXEL_TARGET_SCALAR)
#define VEXEL_NS scalar
#define VEXEL_FORM 0
#else
#error "a kernel source must be compiled with one VEXEL_TARGET_* defined"
#endif

#define VEXEL_INLINE inline __attribute__((always_inline))

// Keeps the compiler's own vectoriser off the loop that follows, where the
// scalar loop is faster. GCC takes this per function (an `optimize`
// attribute beside the function, which also aligns its loops); clang per loop.
#if defined(__clang__)
#define VEXEL_SCALAR_LOOP _Pragma("clang loop vectorize(disable) interleave(disable)")
#else
#define VEXEL_SCALAR_LOOP
#endif

// Lists the routines a kernel source defines, so the frame can install them.
// Write it once at the end of the file, inside namespace vexel::VEXEL_NS:
//   VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(NewBlendRect), VEXEL_ROUTINE(NewBlendConst))
#define VEXEL_ROUTINE(name) \
  ::vexel::RoutineEntry { #name, reinterpret_cast < void*>(&name) }
#define VEXEL_REGISTER_ROUTINES(...)                                                                       \
  namespace {                                                                                              \
  const ::vexel::RoutineEntry kRegisteredRoutines[] = {__VA_ARGS__};                                       \
  ::vexel::RoutineRegistrar sRoutineRegistrar(VEXEL_FORM, kRegisteredRoutines,                             \
                                              sizeof kRegisteredRoutines / sizeof kRegisteredRoutines[0]); \
  }
