// The frame: entry, processor check, suite directory, patching, the fault
// handler, and the shared arithmetic every kernel uses.
// The shared arithmetic is checked in its scalar form, compiled here as the
// scalar kernels are.
#define VEXEL_TARGET_SCALAR 1

#include "frame/frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/routines.h"
#include "frame/slots.h"
#include "host/host.h"
#include "kernels/common/arithmetic.h"
#include "platform/exceptions.h"
#include "platform/gestalt.h"
#include "tests/support/session.h"

namespace vexel {
namespace {

using host::FourChars;

// ---- a synthetic host for the directory: a core suite whose lookup and
// property query answer from the test's own settings.

struct FakeCore {
  // Knobs and a counter for the fake core suite. Directory::SetUp assigns a fresh FakeCore, so a
  // test changes just the fields it cares about, after the reset and before load().
  bool lookupAnswers = true;
  // Starts with code 0, which fakeQuery treats as having no suite to offer. A test that never
  // fills it therefore has a host that declines each lookup.
  SuiteEntry lookupEntry{};
  int lookups = 0;
  bool div1 = true;
};
FakeCore sFake;
// Four bytes are enough because the tests only compare this pointer with gDivTable and never read
// a quotient through it.
const uint8_t kFakeDivTable[4] = {1, 2, 3, 4};

// Stands in for the host's property query: 1 with *answer set on success, 0 with *answer untouched
// on refusal. For "QZST" it ignores the key and hands back whatever lookupEntry holds, so a test
// can make the host answer with the wrong suite or version. The counter goes up before the refusal
// check, so declined lookups are counted too.
uint8_t fakeQuery(uint32_t signature, uint32_t key, intptr_t* answer) {
  if (signature == FourChars("QZST")) {
    ++sFake.lookups;
    if (!sFake.lookupAnswers || sFake.lookupEntry.code == 0) return 0;
    *answer = reinterpret_cast<intptr_t>(&sFake.lookupEntry);
    return 1;
  }
  if (signature == FourChars("QHST") && key == FourChars("div1") && sFake.div1) {
    *answer = reinterpret_cast<intptr_t>(kFakeDivTable);
    return 1;
  }
  return 0;
}

class SuiteList {
 public:
  SuiteList() {
    // Slot 5 of the core table is where the directory finds the query function; with another index
    // fakeQuery would not be reached.
    core_[5] = reinterpret_cast<void*>(&fakeQuery);
    // Core gets level 5, the lowest level the tests show being asked for suites missing from the
    // list. The other entries get 0.
    for (const auto& s : host::Suites()) add(s.code, s.version, s.code == kCore ? 5 : 0);
  }
  SuiteList& add(uint32_t code, int16_t version, uint16_t level = 0) {
    // Each table is its own heap block, so its address stays valid when tables_ or entries_ grows,
    // and two entries with the same code still have distinct tables. Core uses core_ instead and
    // leaves its block unused.
    tables_.push_back(std::make_unique<void*[]>(4));
    void** table = code == kCore ? core_ : tables_.back().get();
    entries_.push_back({code, version, level, table});
    return *this;
  }
  SuiteList& remove(uint32_t code) {
    std::erase_if(entries_, [&](const SuiteEntry& e) { return e.code == code; });
    return *this;
  }
  SuiteList& setVersion(uint32_t code, int16_t version) {
    for (auto& e : entries_)
      if (e.code == code) e.version = version;
    return *this;
  }
  SuiteList& setCoreLevel(uint16_t level) {
    for (auto& e : entries_)
      if (e.code == kCore) e.suiteLevel = level;
    return *this;
  }
  // Packs the entries into one block behind the record header. A count of -1 means the real number
  // of entries; other values go in as given, so 0 and -3 give a record whose count disagrees with
  // the entries still behind it. Later edits to the list do not show until this is called again,
  // and that call may invalidate the earlier pointer.
  ExtensionRecord* record(int32_t count = -1) {
    storage_.assign(sizeof(ExtensionRecord) + entries_.size() * sizeof(SuiteEntry), 0);
    auto* r = reinterpret_cast<ExtensionRecord*>(storage_.data());
    r->suiteCount = count >= 0 || count < -1 ? count : static_cast<int32_t>(entries_.size());
    std::memcpy(r->suites, entries_.data(), entries_.size() * sizeof(SuiteEntry));
    return r;
  }
  // Falls back to the first entry when the code is absent, so ask only for codes known to be
  // listed. The reference does not survive add() or remove().
  SuiteEntry& entry(uint32_t code) {
    for (auto& e : entries_)
      if (e.code == code) return e;
    return entries_.front();
  }
  void** core() { return core_; }

 private:
  void* core_[16] = {};
  std::vector<std::unique_ptr<void*[]>> tables_;
  std::vector<SuiteEntry> entries_;
  std::vector<uint8_t> storage_;
};

class Directory : public ::testing::Test {
 protected:
  // Clears the globals LoadBottlenecks fills, so a null suite pointer afterwards means the walk
  // did not set it. Tests that loop call this again at the top of each pass for the same reason.
  void SetUp() override {
    sFake = FakeCore{};
    theGlobalData = GlobalData{};
    gDivTable = nullptr;
  }
  int16_t load(ExtensionRecord* record) {
    theGlobalData.extensionRecord = record;
    return LoadBottlenecks();
  }
};

TEST_F(Directory, FindsAllSixteenInTheListWithoutAskingTheHost) {
  SuiteList list;
  EXPECT_EQ(load(list.record()), kVexelNoError);
  // Entries found in the list must be taken from there; one lookup would mean the host was asked
  // needlessly.
  EXPECT_EQ(sFake.lookups, 0);
  EXPECT_EQ(theGlobalData.coreSuite, list.core());
  EXPECT_EQ(theGlobalData.vmSuite, list.entry(kVm).suite);
  EXPECT_EQ(gDivTable, kFakeDivTable);
}

TEST_F(Directory, AsksTheHostFromCoreLevelFiveOnly) {
  void* blendTable[4] = {};
  for (uint16_t level : {4, 5}) {
    SetUp();
    SuiteList list;
    // The blend entry stays listed, but with a version the directory does not accept, so only the
    // host can supply the suite. The slot constant serves here merely as that version number.
    list.setVersion(kBlend, kVexelBlendSlotBlendRect).setCoreLevel(level);
    // The same good answer is on offer at both levels. At level 4 it must go unused with lookups
    // still 0, which separates "not asked" from "asked and refused".
    sFake.lookupEntry = {kBlend, 3, 0, blendTable};
    int16_t result = load(list.record());
    if (level == 5) {
      EXPECT_EQ(result, kVexelNoError);
      EXPECT_EQ(theGlobalData.blndSuite, blendTable);
    } else {
      EXPECT_EQ(result, kVexelSuiteMissing);
      EXPECT_EQ(theGlobalData.blndSuite, nullptr);
      EXPECT_EQ(sFake.lookups, 0);
    }
  }
}

TEST_F(Directory, HostAnswersMustMatchCodeAndVersion) {
  void* table[4] = {};
  struct Answer {
    uint32_t code;
    int16_t version;
  };
  // Each answer is wrong in one respect: the right code with version 2, then version 3 under the
  // filter code. Blend with version 3 is what the level 5 case above accepts.
  for (Answer answer : {Answer{kBlend, 2}, Answer{kFilter, 3}}) {
    SetUp();
    SuiteList list;
    list.remove(kBlend);
    sFake.lookupEntry = {answer.code, answer.version, 0, table};
    EXPECT_EQ(load(list.record()), kVexelSuiteMissing);
    EXPECT_EQ(theGlobalData.blndSuite, nullptr);
  }
}

TEST_F(Directory, FirstDuplicateWins) {
  SuiteList list;
  // Copies the table pointer, not a reference to the entry, because add() may move the entries.
  void** first = list.entry(kMemory).suite;
  list.add(kMemory, kVexelMemorySlotSetBytes);
  EXPECT_EQ(load(list.record()), kVexelNoError);
  EXPECT_EQ(theGlobalData.memoSuite, first);
}

TEST_F(Directory, EmptyListFindsNothing) {
  // The entries are still in the record behind these counts, so finding nothing shows that the
  // count decides, and that a negative one is treated as empty.
  for (int32_t count : {0, -3}) {
    SetUp();
    SuiteList list;
    EXPECT_EQ(load(list.record(count)), kVexelSuiteMissing);
    EXPECT_EQ(theGlobalData.coreSuite, nullptr);
  }
}

TEST_F(Directory, MissingSuiteStopsTheWalk) {
  SuiteList list;
  list.remove(kMemory);
  EXPECT_EQ(load(list.record()), kVexelSuiteMissing);
  EXPECT_NE(theGlobalData.filtSuite, nullptr);  // before it
  EXPECT_EQ(theGlobalData.memoSuite, nullptr);
  EXPECT_EQ(theGlobalData.pntgSuite, nullptr);  // after it, never looked up
  EXPECT_EQ(theGlobalData.vmSuite, nullptr);
}

TEST_F(Directory, MissingPaintSuiteGivesMinusOne) {
  SuiteList list;
  list.remove(kPaint);
  // Paint has its own result code, shared with an installer that stops early, where the other
  // missing suites in these tests give kVexelSuiteMissing.
  EXPECT_EQ(load(list.record()), kVexelPaintMissingOrInstallerStopped);
}

TEST_F(Directory, RefusedDivisionTableLeavesItAlone) {
  SuiteList list;
  sFake.div1 = false;
  // Any address that is neither null nor the fake table will do as a marker; it is only compared,
  // so a refused query must leave exactly this value behind.
  gDivTable = reinterpret_cast<const uint8_t*>(&sFake);
  EXPECT_EQ(load(list.record()), kVexelPropertyQueryFailed);
  EXPECT_EQ(gDivTable, reinterpret_cast<const uint8_t*>(&sFake));
  // The last suite is already in place, so the table query comes after the walk and its failure
  // does not undo the directory.
  EXPECT_NE(theGlobalData.vmSuite, nullptr);
}

// ---- the routine catalogue against the slot tables

// Every routine the tables name is registered once in every form this build
// compiles (a set-up routine once, as scalar), so that no processor falls
// back to a narrower form; every registered slot routine is named by a table.
TEST(RoutineCatalogue, EveryListedRoutineIsRegisteredInEveryForm) {
  std::map<std::string, std::vector<int>> registered;  // name: registrations per form
  ForEachRegisteredRoutine([&](int form, const RoutineEntry& entry) {
    auto& forms = registered[entry.name];
    // Fills with zeros the first time a name is seen and changes nothing on later calls, so the
    // counts add up across forms.
    forms.resize(kFormCount);
    ++forms[form];
  });
  std::set<std::string> listed;
  for (const PatchedSuite& suite : kPatchedSuites) {
    for (int i = 0; i < suite.entryCount; ++i) {
      const SlotEntry& e = suite.entries[i];
      for (const char* name : {e.routine, e.wideRoutine}) {
        if (name == nullptr) continue;
        listed.insert(name);
        std::vector<int> want(kFormCount, 0);
        // One registration for each form from scalar up to the widest compiled, zeros beyond. With
        // three compiled forms the wanted list begins 1, 1, 1; a set-up routine wants 1 followed
        // by zeros. A count of 2 fails as surely as a gap.
        for (int form = kFormScalar; form <= (e.oneForm ? kFormScalar : CompiledKernelForm()); ++form) want[form] = 1;
        // Tests with count() first, since indexing would insert an empty list for an unregistered
        // name.
        std::vector<int> have = registered.count(name) ? registered[name] : std::vector<int>(kFormCount, 0);
        EXPECT_EQ(have, want) << name << " (suite " << host::CodeText(suite.code) << ", slot " << e.slot
                              << "): registrations per form, scalar first";
      }
    }
  }
  for (const auto& entry : registered) {
    const std::string& name = entry.first;
    if (name.rfind("New", 0) != 0) continue;  // the probes of the vector layer
    EXPECT_TRUE(listed.count(name)) << name << " is registered but in no slot table";
  }
}

// The host stand-in registers its routines by slot number; each listed slot
// holds the host routine of the same name (a set-up routine may have none).
TEST(RoutineCatalogue, TheHostsRoutineOfEachListedSlotHasItsName) {
  for (const PatchedSuite& suite : kPatchedSuites) {
    for (int i = 0; i < suite.entryCount; ++i) {
      const SlotEntry& e = suite.entries[i];
      const char* hostName = host::HostRoutineName(suite.code, e.slot);
      if (hostName == nullptr && e.oneForm) continue;
      // substr(3) drops the leading "New", as the host's names lack it. A kernel slot without a
      // host routine compares as "(none)" and fails.
      EXPECT_EQ(std::string(hostName != nullptr ? hostName : "(none)"), std::string(e.routine).substr(3))
          << host::CodeText(suite.code) << " slot " << e.slot;
    }
  }
}

// ---- initialise in-process, on the host stand-in

class Initialise : public ::testing::Test {
 protected:
  void TearDown() override {
    DeleteGestaltOverrides();
    DoTerminate();
  }
  // Back to a processor with the vector unit, of the ordinary class.
  static void DeleteGestaltOverrides() {
    // Sets values rather than deleting them, because a deleted value is a case of its own: without
    // the features value, initialisation reports no vector unit.
    ReplaceGestaltValue(kVexelGestaltFeatures, 0x10);
    ReplaceGestaltValue(kVexelGestaltCpuType, 312);
    ReplaceGestaltValue(kVexelGestaltSimd, test::MachineForm());
  }
  // Slots of a suite that differ from the host's own table.
  static std::set<int> changedSlots(host::Host& h, uint32_t code) {
    std::set<int> changed;
    void** live = h.table(code);
    const auto& pristine = h.pristine(code);
    for (size_t i = 0; i < pristine.size(); ++i)
      if (live[i] != pristine[i]) changed.insert(static_cast<int>(i));
    return changed;
  }
  // The slots whose routine exists at least in scalar form. The comparison with changedSlots thus
  // follows what this build contains instead of the full table.
  static std::set<int> builtSlots(const PatchedSuite& suite) {
    std::set<int> slots;
    for (int i = 0; i < suite.entryCount; ++i)
      if (FindRoutine(suite.entries[i].routine, kFormScalar) != nullptr) slots.insert(suite.entries[i].slot);
    return slots;
  }
};

TEST_F(Initialise, NoVectorUnitTouchesNoSuite) {
  for (bool deleted : {false, true}) {
    host::Host h;
    if (deleted)
      DeleteGestaltValue(kVexelGestaltFeatures);
    else
      ReplaceGestaltValue(kVexelGestaltFeatures, 0x0F);
    // The wide processor class is set on purpose: it must be recorded, yet must not make up for
    // the missing vector unit. The value 0x0F sets the four bits below 0x10, showing that no other
    // low bit counts as the unit.
    ReplaceGestaltValue(kVexelGestaltCpuType, 313);
    EXPECT_EQ(DoInitialize(h.record()), kVexelNoVectorUnit);
    EXPECT_EQ(theGlobalData.extensionRecord, h.record());
    EXPECT_EQ(theGlobalData.cpuType, 313u);
    EXPECT_EQ(theGlobalData.hasAltiVec, 0u);
    EXPECT_EQ(theGlobalData.coreSuite, nullptr);
    for (const auto& s : host::Suites()) EXPECT_TRUE(changedSlots(h, s.code).empty());
  }
}

TEST_F(Initialise, PatchesEveryBuiltSlotAndNothingElseOnBothClasses) {
  for (int cpuType : {312, 313}) {
    host::Host h;
    ReplaceGestaltValue(kVexelGestaltCpuType, cpuType);
    ASSERT_EQ(DoInitialize(h.record()), kVexelNoError);
    for (const PatchedSuite& suite : kPatchedSuites) {
      EXPECT_EQ(changedSlots(h, suite.code), builtSlots(suite)) << suite.installer;
      for (int i = 0; i < suite.entryCount; ++i) {
        const SlotEntry& e = suite.entries[i];
        // At 312 the wide name is ignored. At 313 the wide routine wins, and the ordinary one is
        // expected where no wide one is found.
        void* wide = cpuType >= 313 ? FindRoutine(e.wideRoutine, InstalledKernelForm()) : nullptr;
        void* expected = wide != nullptr ? wide : FindRoutine(e.routine, InstalledKernelForm());
        if (expected != nullptr) {
          EXPECT_EQ(h.table(suite.code)[e.slot], expected) << e.routine;
        }
      }
      // Save areas hold the host's table as it was.
      void** saved = suite.savedArea(theGlobalData);
      for (int slot = 0; slot < suite.savedSlots; ++slot) ASSERT_EQ(saved[slot], h.pristine(suite.code)[slot]);
    }
    // These two suites are in the directory but have no slot table, so their routines must stay
    // the host's.
    for (uint32_t other : {kConv, kVm}) EXPECT_TRUE(changedSlots(h, other).empty());
    EXPECT_EQ(gDivTable, host::DivisionTable());
  }
}

TEST_F(Initialise, FailedCpuQueryMeansTheOrdinaryClass) {
  host::Host h;
  DeleteGestaltValue(kVexelGestaltCpuType);
  ASSERT_EQ(DoInitialize(h.record()), kVexelNoError);
  // A failed query leaves 0, which is below 313, so the wide routines are not chosen.
  EXPECT_EQ(theGlobalData.cpuType, 0u);
}

TEST_F(Initialise, SecondInitialiseKeepsTheHostsRoutinesInTheSaveAreas) {
  host::Host h;
  ASSERT_EQ(DoInitialize(h.record()), kVexelNoError);
  // By now the live tables hold the replacements. Copying them into the save areas again would
  // overwrite the only record the bundle keeps there of the host's routines.
  ASSERT_EQ(DoInitialize(h.record()), kVexelNoError);
  for (const PatchedSuite& suite : kPatchedSuites) {
    void** saved = suite.savedArea(theGlobalData);
    for (int slot = 0; slot < suite.savedSlots; ++slot) ASSERT_EQ(saved[slot], h.pristine(suite.code)[slot]);
  }
}

TEST_F(Initialise, RefusedPropertiesPatchNothing) {
  for (int which = 0; which < 2; ++which) {
    host::HostBehaviour b;
    (which == 0 ? b.answerVersion : b.answerArchitecture) = false;
    host::Host h(b);
    EXPECT_EQ(DoInitialize(h.record()), kVexelPropertyQueryFailed);
    for (const auto& s : host::Suites()) EXPECT_TRUE(changedSlots(h, s.code).empty());
    EXPECT_EQ(InstalledExceptionHandler(), &aHandler);  // installed whatever the installers did
    // Takes the handler out before the next pass; otherwise the second check would succeed on the
    // handler left by the first.
    DoTerminate();
  }
}

TEST_F(Initialise, ClosedGateLeavesOnlyTheBlendSuitePatched) {
  host::HostBehaviour b;
  b.gate = false;
  host::Host h(b);
  EXPECT_EQ(DoInitialize(h.record()), kVexelPaintMissingOrInstallerStopped);
  // The blend suite is installed before the gate is consulted, and its patches stay although
  // DoInitialize reports an error. A caller cannot read an error as "nothing changed".
  EXPECT_EQ(changedSlots(h, kBlend), builtSlots(kPatchedSuites[kBlendSuite]));
  for (int i = kCoreSuite; i < kPatchedSuiteCount; ++i)
    EXPECT_TRUE(changedSlots(h, kPatchedSuites[i].code).empty()) << kPatchedSuites[i].installer;
  EXPECT_EQ(InstalledExceptionHandler(), &aHandler);
}

TEST_F(Initialise, MissingSuiteInstallsNoHandler) {
  host::Host h;
  // Cutting the count makes the walk fail in the directory. Unlike the refused properties above,
  // which fail later, this returns before the handler is installed.
  h.record()->suiteCount = 3;  // core, blnd, conv only
  EXPECT_EQ(DoInitialize(h.record()), kVexelSuiteMissing);
  EXPECT_EQ(InstalledExceptionHandler(), nullptr);
}

TEST_F(Initialise, OtherSelectorsDoNothing) {
  for (int16_t selector : {3, -1, 100}) {
    // Starts at 77 so that the check proves MainDispatch writes a result even for a selector it
    // does not know.
    int16_t result = 77;
    MainDispatch(selector, nullptr, nullptr, &result);
    EXPECT_EQ(result, kVexelNoError);
  }
}

// ---- the fault handler

constexpr uint32_t lvx(uint32_t target, uint32_t a = 3, uint32_t b = 4) {
  // Builds the PowerPC instruction word: target register from bit 21 up, the two address registers
  // from bits 16 and 11. For example lvx(7) is 0x7CE320CE.
  return 0x7C0000CEu | (target << 21) | (a << 16) | (b << 11);
}

struct Fault {
  uint32_t instruction;
  ExceptionMachineState state{};
  ExceptionVectorImage vectors{};
  ExceptionInformation info{};
  // The program counter and info point into this same object, so a copied Fault would still refer
  // to the original. Keep it in place while RaiseException runs.
  Fault(uint32_t word, uint64_t address, uint32_t kind = kAccessException) : instruction(word) {
    state.programCounter = reinterpret_cast<uintptr_t>(&instruction);
    state.dataAddress = address;
    info = {kind, &state, &vectors};
  }
};

int sPreviousCalls = 0;
int32_t previousHandler(ExceptionInformation*) {
  ++sPreviousCalls;
  // Differs from 0 (absorbed) and -1 (nobody handled it), so the result tells who answered.
  return 99;
}

class Handler : public ::testing::Test {
 protected:
  void SetUp() override {
    sPreviousCalls = 0;
    InstallExceptionHandler(nullptr);
  }
  void TearDown() override {
    // Removal comes first because it may put an earlier handler back; clearing afterwards keeps
    // that one out of the next test.
    RemoveFaultHandler();
    InstallExceptionHandler(nullptr);
  }
};

TEST_F(Handler, AbsorbsAVectorLoadAtAPageStart) {
  InstallFaultHandler();
  // Bits 4-11 are clear in each address. 0x1000F qualifies because lvx ignores the low four bits
  // and reads the 16 bytes at 0x10000. The last address needs more than 32 bits, so the handler
  // must not truncate it.
  for (uint64_t address : {0x10000ull, 0x1000Full, 0xABCDE000ull, 0x1234567000ull}) {
    Fault f(lvx(7), address);
    uint64_t pc = f.state.programCounter;
    ASSERT_EQ(RaiseException(&f.info), 0);
    // Instructions are four bytes long, so this resumes after the load. An unchanged counter would
    // run the same load and fault again.
    EXPECT_EQ(f.state.programCounter, pc + 4);
    for (int w = 0; w < 4; ++w) {
      uint32_t word;
      std::memcpy(&word, &f.vectors.registers[7][4 * w], 4);
      // The vector image starts as zeros, so this pattern can only come from the handler. Register
      // 6 staying zero shows that the target field was decoded.
      EXPECT_EQ(word, 0x7FFFDEADu);
    }
    EXPECT_EQ(f.vectors.registers[6][0], 0);
  }
}

TEST_F(Handler, DeclinesEverythingElse) {
  struct Case {
    uint32_t instruction;
    uint64_t address;
    uint32_t kind;
  };
  const Case cases[] = {
      {lvx(1), 0x10010, kAccessException},  // bits 4-11 set: not a page start
      {lvx(1), 0x10FF0, kAccessException},
      {lvx(1), 0x10000, 2},                                  // not a memory access fault
      {0x7C0002CE | (1u << 21), 0x10000, kAccessException},  // lvxl
      {0x7C00000E | (1u << 21), 0x10000, kAccessException},  // lvebx
      {0x80000000, 0x10000, kAccessException},               // an integer load
  };
  for (bool withPrevious : {false, true}) {
    InstallExceptionHandler(withPrevious ? &previousHandler : nullptr);
    InstallFaultHandler();
    for (const Case& c : cases) {
      Fault f(c.instruction, c.address, c.kind);
      uint64_t pc = f.state.programCounter;
      EXPECT_EQ(RaiseException(&f.info), withPrevious ? 99 : -1);
      EXPECT_EQ(f.state.programCounter, pc);
    }
    // The counter runs on across both passes, which works because the first pass has no previous
    // handler to add to it.
    EXPECT_EQ(sPreviousCalls, withPrevious ? static_cast<int>(std::size(cases)) : 0);
    RemoveFaultHandler();
  }
}

TEST_F(Handler, TerminatePutsThePreviousHandlerBack) {
  InstallExceptionHandler(&previousHandler);
  host::Host h;
  ASSERT_EQ(DoInitialize(h.record()), kVexelNoError);
  EXPECT_EQ(InstalledExceptionHandler(), &aHandler);
  int16_t result = 5;
  MainDispatch(kVexelSelectorTerminate, nullptr, nullptr, &result);
  EXPECT_EQ(result, kVexelNoError);
  EXPECT_EQ(InstalledExceptionHandler(), &previousHandler);
}

// ---- the bundle as a host sees it

// In every configuration the bundle changes the slots of the tables and no
// others, in every suite.
TEST(Bundle, EveryConfigurationPatchesTheListedSlotsAndNoOthers) {
  for (test::Session* s : test::AllSessions()) {
    ASSERT_EQ(s->initializeResult, kVexelNoError) << s->name;
    for (const HostSuite& suite : kHostSuites) {
      // Stays empty for a suite without a slot table, so the comparison then demands that none of
      // its slots changed. Unlike builtSlots, this takes the listed slots whether or not a routine
      // was found.
      std::set<int> listed;
      for (const PatchedSuite& patched : kPatchedSuites)
        if (patched.code == suite.code)
          for (int i = 0; i < patched.entryCount; ++i) listed.insert(patched.entries[i].slot);
      std::set<int> changed;
      const auto& pristine = s->host->pristine(suite.code);
      for (size_t slot = 0; slot < pristine.size(); ++slot)
        if (s->live(suite.code, static_cast<int>(slot)) != pristine[slot]) changed.insert(static_cast<int>(slot));
      EXPECT_EQ(changed, listed) << s->name << ", suite " << host::CodeText(suite.code);
    }
  }
}

TEST(Bundle, GestaltOverridesReachTheBundle) {
  // A private copy keeps the override away from the bundles the shared sessions use.
  auto bundle = test::LoadPrivateBundle();
  bundle->replaceGestaltValue(kVexelGestaltFeatures, 0);
  host::Host h;
  EXPECT_EQ(bundle->initialize(h.record()), kVexelNoVectorUnit);
  EXPECT_EQ(h.table(kBlend)[kVexelBlendSlotAdjustOpacity], h.pristine(kBlend)[kVexelBlendSlotAdjustOpacity]);
}

// ---- shared arithmetic

TEST(Arithmetic, LiteralValues) {
  namespace k = vexel::scalar;
  // The pairs sit on the rounding edge: 127/255 is just under a half and gives 0, 128/255 just
  // over and gives 1. Likewise 32512/255 is about 127.498 and gives 127, while 32640 is exactly
  // 128 * 255. 65025 is 255 * 255, the largest product of two bytes.
  for (auto [x, expected] : {std::pair{0u, 0u}, {127u, 0u}, {128u, 1u}, {32512u, 127u}, {32640u, 128u}, {65025u, 255u}})
    EXPECT_EQ(k::Round255(x), expected) << x;
  EXPECT_EQ(k::Lerp255(0, 255, 128), 128);
  EXPECT_EQ(k::Lerp255(255, 0, 128), 127);
  EXPECT_EQ(k::Lerp255(10, 20, 255), 20);
  // Needed before DivTable: the directory tests leave this global null, or pointing at a fake.
  gDivTable = host::DivisionTable();
  EXPECT_EQ(k::DivTable(0, 0), 255);
  // A quotient above one saturates at 255, and 0/0 counts as 255 too. 1/2 scales to 127.5 and
  // rounds up to 128.
  EXPECT_EQ(k::DivTable(200, 100), 255);
  EXPECT_EQ(k::DivTable(1, 2), 128);
  EXPECT_EQ(k::DivTable(100, 200), 128);
  EXPECT_EQ(k::DivTable(1, 255), 1);
}

using DivProbe = void(const uint16_t*, const uint16_t*, uint16_t*, int32_t);
using Mul255Probe = void(const uint8_t*, const uint8_t*, uint8_t*, int32_t);

TEST(Arithmetic, VectorQuotientEqualsTheTableInEveryForm) {
  std::vector<uint16_t> n(65536), d(65536), q(65536);
  // Covers each pair of bytes in the table's own order, numerator in the high byte: index 258 is 1
  // over 2, which must give 128. The results can then be compared index by index.
  for (int i = 0; i < 65536; ++i) n[i] = static_cast<uint16_t>(i >> 8), d[i] = static_cast<uint16_t>(i & 255);
  for (int form = 0; form <= test::MachineForm(); ++form) {
    int found = -1;
    auto* probe = reinterpret_cast<DivProbe*>(FindRoutine("ProbeDivQuotient", form, &found));
    // FindRoutine can fall back to a narrower form, so the form it reports is checked; otherwise a
    // missing probe would test the narrower one twice.
    ASSERT_EQ(found, form);
    probe(n.data(), d.data(), q.data(), 65536);
    for (int i = 0; i < 65536; ++i)
      ASSERT_EQ(q[i], host::DivisionTable()[i]) << "form " << form << " n " << n[i] << " d " << d[i];
  }
}

TEST(Arithmetic, VectorMul255EqualsTheDefinitionInEveryForm) {
  std::vector<uint8_t> a(65536), b(65536), out(65536);
  for (int i = 0; i < 65536; ++i) a[i] = static_cast<uint8_t>(i >> 8), b[i] = static_cast<uint8_t>(i);
  // Stops at the widest form this machine can run, since a wider probe could use instructions the
  // processor lacks.
  for (int form = 0; form <= test::MachineForm(); ++form) {
    auto* probe = reinterpret_cast<Mul255Probe*>(FindRoutine("ProbeMul255", form));
    probe(a.data(), b.data(), out.data(), 65536);
    // The scalar Mul255 is the reference for the vector forms, over the full 65536 pairs of bytes.
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(out[i], vexel::scalar::Mul255(a[i], b[i])) << "form " << form;
  }
}

}  // namespace
}  // namespace vexel
