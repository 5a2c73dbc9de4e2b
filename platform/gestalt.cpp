/*
 * Answers processor queries, looking first in a small table of overrides and then at the processor
 * itself. The exported functions at the end fill that table, which has no locking, so they must
 * not run alongside queries.
 */
#include "platform/gestalt.h"

#include "vexel/vexel.h"

namespace vexel {

namespace {

enum class Override : uint8_t { none, replaced, deleted };

// Zero-initialised entries have kind none, which marks them free.
struct GestaltOverride {
  uint32_t selector;
  Override kind;
  int32_t value;
};

// A handful of selectors at most; the host sets them before it initialises.
GestaltOverride sOverrides[16];

// With create, a selector not yet present gets a free entry still marked none, which the caller
// must fill in; null means all 16 are taken.
GestaltOverride* findOverride(uint32_t selector, bool create) {
  for (auto& o : sOverrides)
    if (o.kind != Override::none && o.selector == selector) return &o;
  if (!create) return nullptr;
  for (auto& o : sOverrides)
    if (o.kind == Override::none) return &o;
  return nullptr;
}

bool processorHas128() {
#if defined(VEXEL_SCALAR_ONLY) || defined(__aarch64__)
  return true;
#elif defined(__x86_64__)
  return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3");
#else
  return true;
#endif
}

bool processorHas256() {
#if defined(__x86_64__) && !defined(VEXEL_SCALAR_ONLY)
  // libgcc's check includes the operating system's saving of 256-bit state.
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool ownAnswer(uint32_t selector, int32_t* response) {
  switch (selector) {
    case kVexelGestaltFeatures:
      *response = processorHas128() ? 0x10 : 0;
      return true;
    case kVexelGestaltCpuType:
      *response = processorHas256() ? 313 : 312;
      return true;
    // The lesser of what the processor runs and what the build holds: a build of form 2 on a
    // processor without AVX2 but with the 128-bit features answers 1.
    case kVexelGestaltSimd: {
      int form = processorHas256() ? 2 : (processorHas128() ? 1 : 0);
      *response = form < CompiledKernelForm() ? form : CompiledKernelForm();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

int CompiledKernelForm() {
#if defined(VEXEL_SCALAR_ONLY)
  return 0;
#elif defined(__x86_64__)
  return 2;
#elif defined(__aarch64__)
  return 1;
#else
  return 0;
#endif
}

int16_t Gestalt(uint32_t selector, int32_t* response) {
  if (const GestaltOverride* o = findOverride(selector, false)) {
    // A deleted selector fails here and does not fall through to the processor's answer.
    if (o->kind == Override::deleted) return kGestaltUndefinedSelector;
    *response = o->value;
    return 0;
  }
  return ownAnswer(selector, response) ? 0 : kGestaltUndefinedSelector;
}

}  // namespace vexel

extern "C" int16_t ReplaceGestaltValue(uint32_t selector, int32_t value) {
  if (auto* o = vexel::findOverride(selector, true)) *o = {selector, vexel::Override::replaced, value};
  return 0;
}

extern "C" int16_t DeleteGestaltValue(uint32_t selector) {
  // Deletion is stored as an entry of its own; merely freeing the entry would bring the
  // processor's answer back.
  if (auto* o = vexel::findOverride(selector, true)) *o = {selector, vexel::Override::deleted, 0};
  return 0;
}
