// The frame: entry, processor check, suite directory, patching, handler.
#include <gtest/gtest.h>

#include "frame/slots.h"
#include "tests/support/differential.h"

namespace vexel::test {
namespace {

TEST(Sessions, EveryConfigurationInitialises) {
  for (Session* s : AllSessions()) EXPECT_EQ(s->initializeResult, 0) << s->name;
}

}  // namespace
}  // namespace vexel::test
