/*
 * Runs one test body first against the host's routines and then against the live ones, each on its
 * own identically filled planes, and reports the first plane that disagrees. CasePlanes builds the
 * memory, Side picks the routine, and the mappings are compared only after both runs are over.
 */
#include "tests/support/differential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vexel::test {

CasePlanes::CasePlanes(const DiffCase& c) {
  std::vector<size_t> ownedIndex(c.planes.size());
  owned_.reserve(c.planes.size());
  for (size_t i = 0; i < c.planes.size(); ++i) {
    if (c.planes[i].aliasOf >= 0) continue;
    PlaneLayout layout = c.planes[i];
    // A write through an alias lands in the owner's memory, so the owner must count as written or
    // mayWrite would reject it. The rectangle stays the owner's.
    for (const PlaneLayout& other : c.planes)
      if (other.aliasOf == static_cast<int>(i) && other.written) layout.written = true;
    ownedIndex[i] = owned_.size();
    owned_.emplace_back(layout, c.seed * 131 + i);
  }
  for (size_t i = 0; i < c.planes.size(); ++i) {
    int alias = c.planes[i].aliasOf;
    // Pointers are taken once owned_ is complete, since growing it would move the planes. With
    // plane 1 an alias of plane 0, both entries point to owned_[0].
    inOrder_.push_back(&owned_[ownedIndex[alias >= 0 ? static_cast<size_t>(alias) : i]]);
  }
  if (c.prepare) c.prepare(inOrder_);
}

bool ExpectSameAsHostIn(Session& session, const DiffCase& c, const SideRun& run) {
  session.host->activate();
  CasePlanes expected(c), actual(c);
  std::vector<std::vector<uint8_t>> before;
  // Taken after `prepare` has run, so its writes do not count as stray.
  for (auto& p : actual.owned()) before.push_back(p.snapshot());
  {
    Side side(session, true, expected.inOrder());
    run(side);
  }
  {
    Side side(session, false, actual.inOrder());
    run(side);
  }
  for (size_t i = 0; i < actual.owned().size(); ++i) {
    std::string problem = DescribeStrayWrite(actual.owned()[i], before[i]);
    if (problem.empty()) problem = DescribeDifference(expected.owned()[i], actual.owned()[i]);
    if (!problem.empty()) {
      ADD_FAILURE() << session.name << ", " << c.label << ", plane " << i << ": " << problem;
      return false;
    }
  }
  return true;
}

bool ExpectSameAsHost(const DiffCase& c, const SideRun& run) {
  bool all = true;
  // The call stands left of && so that the remaining sessions still run after a failure.
  for (Session* s : AllSessions()) all = ExpectSameAsHostIn(*s, c, run) && all;
  return all;
}

std::vector<int32_t> AllAlignments() {
  std::vector<int32_t> a(64);
  for (int32_t i = 0; i < 64; ++i) a[static_cast<size_t>(i)] = i;
  return a;
}

// A block size of 16 adds 14..18, 30..34 and 46..50; the set sorts them and drops duplicates.
std::vector<int32_t> LengthsAround(std::initializer_list<int32_t> blockSizes, int32_t upTo) {
  std::set<int32_t> lengths = {1, 2, 3, 5, 7};
  for (int32_t b : blockSizes)
    for (int32_t k : {1, 2, 3})
      for (int32_t d = -2; d <= 2; ++d)
        if (b * k + d > 0) lengths.insert(b * k + d);
  for (int32_t n = 1; n <= upTo; ++n) lengths.insert(n);
  return {lengths.begin(), lengths.end()};
}

}  // namespace vexel::test
