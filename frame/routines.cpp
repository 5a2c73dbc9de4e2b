/*
 * Keeps a linked list of registrars, each holding a block of named routine addresses for one form,
 * and searches it by name. Registrars link themselves in as they are constructed, so lookups see
 * only those built so far.
 */
#include "frame/routines.h"

#include <cstring>

namespace vexel {

namespace {
// Constant-initialised, so registrars in any load order find it ready.
RoutineRegistrar* sFirstRegistrar = nullptr;
}  // namespace

RoutineRegistrar::RoutineRegistrar(int f, const RoutineEntry* e, size_t n)
    : form(f), entries(e), count(n), next(sFirstRegistrar) {
  // Links at the head, so within one form a later registrar hides an earlier one with the same
  // name.
  sFirstRegistrar = this;
}

RoutineRegistrar* FirstRegistrar() { return sFirstRegistrar; }

void* FindRoutine(const char* name, int maxForm, int* formFound) {
  if (name == nullptr) return nullptr;
  // Tries the widest form first: with maxForm 2 and a routine present in forms 0 and 1, the form 1
  // address is returned.
  for (int form = maxForm; form >= kFormScalar; --form) {
    for (RoutineRegistrar* r = sFirstRegistrar; r != nullptr; r = r->next) {
      if (r->form != form) continue;
      for (size_t i = 0; i < r->count; ++i) {
        if (std::strcmp(r->entries[i].name, name) == 0) {
          if (formFound != nullptr) *formFound = form;
          return r->entries[i].address;
        }
      }
    }
  }
  return nullptr;
}

}  // namespace vexel
