// Loaded bundles, one per processor configuration the machine can run: every
// instruction-set form (scalar, 128-bit, 256-bit where present) on both
// processor classes (ordinary 'cput' 312, wide 313). Each has a host of its
// own, initialised through the bundle's `main` as a real host would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/bundle.h"
#include "host/host.h"

namespace vexel::test {

struct Session {
  int form;   // 'simd' answer: 0 scalar, 1 128-bit, 2 256-bit
  bool wide;  // 'cput' 313
  std::string name;
  std::unique_ptr<host::Host> host;
  std::unique_ptr<host::Bundle> bundle;
  int16_t initializeResult;

  // The live routine of a slot (ours where patched) and the host's own.
  void* live(uint32_t code, int slot) const { return host->table(code)[slot]; }
  void* hostRoutine(uint32_t code, int slot) const { return host->pristine(code)[slot]; }
  template <class Function>
  Function* liveAs(uint32_t code, int slot) const {
    return reinterpret_cast<Function*>(live(code, slot));
  }
};

// The widest form this machine and build can run.
int MachineForm();

// Every configuration, made once per test program.
const std::vector<Session*>& AllSessions();

// A fresh load of the bundle with the given answers stood in before
// initialise (none are stood in for a negative value); not initialised.
std::unique_ptr<host::Bundle> LoadPrivateBundle(int form = -1, int cpuType = -1);

}  // namespace vexel::test
