// The limits of every form this build compiles.
#include "bench/limits/limits.h"

namespace vexel {
namespace scalar {
// Defined in limits.cpp, once per form namespace. Without extern a const here would be a separate,
// internal object.
extern const bench::BandwidthLimits kBandwidthLimits;
}
#if !defined(VEXEL_SCALAR_ONLY) && defined(__x86_64__)
namespace sse41 {
extern const bench::BandwidthLimits kBandwidthLimits;
}
namespace avx2 {
extern const bench::BandwidthLimits kBandwidthLimits;
}
#elif !defined(VEXEL_SCALAR_ONLY) && defined(__aarch64__)
namespace neon {
extern const bench::BandwidthLimits kBandwidthLimits;
}
#endif

// Picks the highest compiled form not above the one asked for: on x86-64 form 2 gives avx2, on
// AArch64 forms 1 and 2 both give neon.
const bench::BandwidthLimits& bench::LimitsOfForm(int form) {
#if !defined(VEXEL_SCALAR_ONLY) && defined(__x86_64__)
  if (form >= 2) return avx2::kBandwidthLimits;
  if (form == 1) return sse41::kBandwidthLimits;
#elif !defined(VEXEL_SCALAR_ONLY) && defined(__aarch64__)
  if (form >= 1) return neon::kBandwidthLimits;
#endif
  (void)form;
  return scalar::kBandwidthLimits;
}

}  // namespace vexel
