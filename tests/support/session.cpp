/*
 * Builds the list of sessions the tests run in, pairing each instruction-set form the machine
 * supports with both processor classes. Each session gets its own host and its own bundle load,
 * and they last until the program exits.
 */
#include "tests/support/session.h"

#include <cstdio>
#include <cstdlib>

namespace vexel::test {

int MachineForm() {
#if defined(VEXEL_SCALAR_ONLY)
  return 0;
#elif defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return 2;
  return __builtin_cpu_supports("sse4.1") ? 1 : 0;
#elif defined(__aarch64__)
  return 1;
#else
  return 0;
#endif
}

std::unique_ptr<host::Bundle> LoadPrivateBundle(int form, int cpuType) {
  std::string error;
  auto bundle = host::Bundle::Open(host::DefaultBundlePath(), true, &error);
  if (!bundle) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  // The answers have to be in place before the caller initialises the bundle.
  if (form >= 0) bundle->replaceGestaltValue(kVexelGestaltSimd, form);
  if (cpuType >= 0) bundle->replaceGestaltValue(kVexelGestaltCpuType, cpuType);
  return bundle;
}

const std::vector<Session*>& AllSessions() {
  // Owned here so that every load is closed at exit.
  static std::vector<std::unique_ptr<Session>> owned;
  // The raw pointers stay valid while `owned` grows, since only the unique_ptrs move. A
  // MachineForm of 2 gives six sessions, from "scalar ordinary" to "256-bit wide".
  static const std::vector<Session*> sessions = [] {
    std::vector<Session*> list;
    static const char* formNames[] = {"scalar", "128-bit", "256-bit"};
    for (int form = 0; form <= MachineForm(); ++form) {
      for (bool wide : {false, true}) {
        owned.push_back(std::make_unique<Session>());
        Session* s = owned.back().get();
        s->form = form;
        s->wide = wide;
        s->name = std::string(formNames[form]) + (wide ? " wide" : " ordinary");
        s->host = std::make_unique<host::Host>();
        s->bundle = LoadPrivateBundle(form, wide ? 313 : 312);
        // The result is only stored here, so a failed initialise does not stop the list from being
        // built.
        s->initializeResult = s->bundle->initialize(s->host->record());
        list.push_back(s);
      }
    }
    return list;
  }();
  return sessions;
}

}  // namespace vexel::test
