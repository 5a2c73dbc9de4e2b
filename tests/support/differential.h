// The differential runner: one call of a live slot against the host's own
// routine of that slot, on identical inputs in guarded planes, for every
// loaded configuration, comparing every byte of every plane's mapping.
//
//   DiffCase c{"cols 33 at 5", {source, destination, mask}};
//   ExpectSameAsHost(c, [&](Side& side) {
//     side.call<BlendRectFn>(kBlend, kVexelBlendSlotBlendRect)(side.plane(0), side.plane(1), ...);
//   });
//
// `side` runs twice: once with the host's routines (host() is true), once
// with the live ones. Set-up calls go through `side` too, so each side sees
// its own routines' state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/suites.h"
#include "tests/support/planes.h"
#include "tests/support/session.h"

namespace vexel::test {

struct DiffCase {
  std::string label;
  std::vector<PlaneLayout> planes;
  uint64_t seed = 1;
  // Optional: writes the inputs into the planes (after the random fill), the
  // same on both sides.
  std::function<void(const std::vector<GuardedPlane*>&)> prepare;
};

class Side {
 public:
  Side(Session& session, bool host, const std::vector<GuardedPlane*>& planes)
      : session_(session), host_(host), planes_(planes) {}
  bool host() const { return host_; }
  Session& session() const { return session_; }
  void* routine(uint32_t code, int slot) const {
    return host_ ? session_.hostRoutine(code, slot) : session_.live(code, slot);
  }
  template <class Function>
  Function* call(uint32_t code, int slot) const {
    return reinterpret_cast<Function*>(routine(code, slot));
  }
  uint8_t* plane(size_t i) const { return planes_.at(i)->data(); }
  int32_t stride(size_t i) const { return planes_.at(i)->stride(); }
  GuardedPlane& guarded(size_t i) const { return *planes_.at(i); }

 private:
  Session& session_;
  bool host_;
  std::vector<GuardedPlane*> planes_;
};

using SideRun = std::function<void(Side&)>;

// Runs `run` on both sides in every session; a gtest failure names the
// session, the case and the first differing byte. Returns true when all agree.
bool ExpectSameAsHost(const DiffCase& c, const SideRun& run);
// The same in one session.
bool ExpectSameAsHostIn(Session& session, const DiffCase& c, const SideRun& run);

// The planes of a case: one mapping per plane that is not an alias; an
// alias shares its plane's memory (and makes it written where it is).
class CasePlanes {
 public:
  explicit CasePlanes(const DiffCase& c);
  const std::vector<GuardedPlane*>& inOrder() const { return inOrder_; }
  std::vector<GuardedPlane>& owned() { return owned_; }

 private:
  std::vector<GuardedPlane> owned_;
  std::vector<GuardedPlane*> inOrder_;
};

// Destination alignments 0..63 and lengths around the given block sizes
// (each size and its neighbours, plus a few small and odd lengths).
std::vector<int32_t> AllAlignments();
std::vector<int32_t> LengthsAround(std::initializer_list<int32_t> blockSizes, int32_t upTo = 0);

}  // namespace vexel::test
