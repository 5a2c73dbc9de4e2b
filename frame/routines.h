// The catalogue of routines that the kernels define, by name and form.
//
// Kernel sources register their routines at load (static initialisation, no
// allocation); the installers look routines up by the names in the slot
// tables. A routine missing from the catalogue leaves the host's routine in
// its slot.
#pragma once

#include <cstddef>

namespace vexel {

// Instruction-set forms: 0 portable scalar, 1 128-bit vectors, 2 256-bit vectors.
constexpr int kFormScalar = 0;
constexpr int kForm128 = 1;
constexpr int kForm256 = 2;
constexpr int kFormCount = 3;

struct RoutineEntry {
  const char* name;
  void* address;
};

struct RoutineRegistrar {
  RoutineRegistrar(int form, const RoutineEntry* entries, size_t count);
  int form;
  const RoutineEntry* entries;
  size_t count;
  RoutineRegistrar* next;
};

// The widest form of `name` not wider than `maxForm`, or null. Routines that
// exist in one form only (set-up routines) are registered as scalar and so
// are found for every `maxForm`.
void* FindRoutine(const char* name, int maxForm, int* formFound = nullptr);

// Walks every registered entry (for reports and tests).
template <class Visit>
void ForEachRegisteredRoutine(Visit&& visit);

RoutineRegistrar* FirstRegistrar();

template <class Visit>
void ForEachRegisteredRoutine(Visit&& visit) {
  for (RoutineRegistrar* r = FirstRegistrar(); r != nullptr; r = r->next)
    for (size_t i = 0; i < r->count; ++i) visit(r->form, r->entries[i]);
}

}  // namespace vexel
