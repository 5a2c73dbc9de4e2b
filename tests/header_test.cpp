// The public header against the slot tables: every slot the bundle patches
// has a constant in vexel.h named for its routine, with the right number.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "frame/slots.h"
#include "vexel/vexel.h"

namespace vexel {
namespace {

std::map<std::string, int> headerConstants() {
  std::string path = std::string(__FILE__);
  path = path.substr(0, path.find_last_of('/')) + "/../include/vexel/vexel.h";
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  // Every "kVexel...Slot... = N" in the text.
  std::map<std::string, int> constants;
  const std::string s = text.str();
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = s.find("kVexel"); at != std::string::npos; at = s.find("kVexel", at + 1)) {
    size_t end = at;
    while (end < s.size() && word(s[end])) ++end;
    const std::string name = s.substr(at, end - at);
    if (name.find("Slot") == std::string::npos || s.compare(end, 3, " = ") != 0) continue;
    constants[name] = std::atoi(s.c_str() + end + 3);
  }
  return constants;
}

TEST(PublicHeader, NamesEveryPatchedSlot) {
  const std::map<uint32_t, std::string> suiteNames = {{kVexelSuiteBlend, "Blend"},   {kVexelSuiteCore, "Core"},
                                                      {kVexelSuiteFilter, "Filter"}, {kVexelSuiteMemory, "Memory"},
                                                      {kVexelSuitePaint, "Paint"},   {kVexelSuiteResample, "Resample"},
                                                      {kVexelSuiteSelect, "Select"}};
  std::map<std::string, int> constants = headerConstants();
  ASSERT_GT(constants.size(), 100u);
  int checked = 0;
  for (const PatchedSuite& suite : kPatchedSuites) {
    ASSERT_TRUE(suiteNames.count(suite.code));
    for (int i = 0; i < suite.entryCount; ++i) {
      std::string routine = suite.entries[i].routine;
      std::string name = "kVexel" + suiteNames.at(suite.code) + "Slot" + routine.substr(3);  // drop "New"
      ASSERT_TRUE(constants.count(name)) << name << " is missing from vexel.h";
      EXPECT_EQ(constants[name], suite.entries[i].slot) << name;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

// The typedefs are real C types: a few are taken for their shapes here.
TEST(PublicHeader, RoutineTypesHaveTheirShapes) {
  static_assert(std::is_same_v<VexelBlendRectRoutine, VexelMaskedRoutine>);
  static_assert(std::is_same_v<decltype(VexelSetFilterParametersRoutine{}(0, 0, 0, 0)), int32_t>);
  static_assert(std::is_same_v<decltype(VexelTestRectRoutine{}(nullptr, 0, 0, 0, 0)), uint8_t>);
  static_assert(sizeof(Blend8Parameters) > 0 && sizeof(Pixel8DataDesc) == 8 + 4 * 4);
  SUCCEED();
}

}  // namespace
}  // namespace vexel
