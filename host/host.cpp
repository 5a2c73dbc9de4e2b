/*
 * Assembles a host in memory for the extension to work on. Static registrars put the plain
 * routines in a linked list during start-up, and each Host copies them into one slot table per
 * suite and lists the tables in an extension record. The extension reaches those entries through
 * PropertyQuery, by suite code. Registration must be finished before a Host is constructed, since
 * its tables are filled only once. The core routines share a current-host pointer, so with several
 * hosts the right one must be activated before its routines are called.
 */
#include "host/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/suites.h"

namespace vexel::host {

namespace {

// Set to null before any constructor runs, so registrars in other source files can link themselves
// in whatever order they are initialised.
HostRoutineRegistrar* sFirstHostRoutine = nullptr;
Host* sCurrentHost = nullptr;

[[noreturn]] void missingRoutine() {
  std::fprintf(stderr, "host: a slot without a routine of the host stand-in was called\n");
  std::abort();
}

}  // namespace

// Takes the highest byte first, the reverse of FourChars: 0x636F7265 gives "core".
std::string CodeText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += static_cast<char>((code >> shift) & 0xFF);
  return text;
}

// Every suite the frame looks up, at the version it asks for, in its order;
// the tables are longer than the frame's save areas.
const std::vector<SuiteInfo>& Suites() {
  // Built on the first call and kept until the program ends, so the pointers FindSuiteInfo returns
  // stay valid.
  static const std::vector<SuiteInfo> suites = [] {
    std::vector<SuiteInfo> all;
    for (const HostSuite& suite : kHostSuites) {
      int slots = 16;
      switch (suite.code) {
        case kCore:
          slots = 32;
          break;
        case kBlend:
          slots = 300;
          break;
        case kFilter:
          slots = 200;
          break;
        case kMemory:
          slots = 150;
          break;
        case kPaint:
          slots = 100;
          break;
        case kResample:
          slots = 60;
          break;
        case kSelect:
          slots = 130;
          break;
      }
      all.push_back({suite.code, suite.version, slots});
    }
    return all;
  }();
  return suites;
}

const SuiteInfo* FindSuiteInfo(uint32_t code) {
  for (const SuiteInfo& s : Suites())
    if (s.code == code) return &s;
  return nullptr;
}

// Adds itself at the front of the list. If two registrars name the same suite and slot, the one
// constructed last is found first.
HostRoutineRegistrar::HostRoutineRegistrar(uint32_t c, int s, const char* n, void* r)
    : code(c), slot(s), name(n), routine(r), next(sFirstHostRoutine) {
  sFirstHostRoutine = this;
}

void* HostRoutine(uint32_t code, int slot) {
  for (auto* r = sFirstHostRoutine; r != nullptr; r = r->next)
    if (r->code == code && r->slot == slot) return r->routine;
  return nullptr;
}

const char* HostRoutineName(uint32_t code, int slot) {
  for (auto* r = sFirstHostRoutine; r != nullptr; r = r->next)
    if (r->code == code && r->slot == slot) return r->name;
  return nullptr;
}

void* MissingRoutine() { return reinterpret_cast<void*>(&missingRoutine); }

// The record hands out the address of live, whose entries may then be overwritten, while pristine
// keeps the original routines. live must not be resized after construction, or the record would
// point at freed memory.
struct Host::Table {
  SuiteInfo info;
  std::vector<void*> live;
  std::vector<void*> pristine;
};

Host::Host(HostBehaviour behaviour) : behaviour_(behaviour) {
  const auto& suites = Suites();
  for (const SuiteInfo& info : suites) {
    auto table = std::make_unique<Table>();
    table->info = info;
    table->live.resize(info.slots);
    for (int slot = 0; slot < info.slots; ++slot) {
      void* routine = HostRoutine(info.code, slot);
      table->live[slot] = routine != nullptr ? routine : MissingRoutine();
    }
    table->pristine = table->live;
    tables_.push_back(std::move(table));
  }
  // The record ends in an array of entries, so its size is the offset of that array plus one entry
  // per suite. calloc leaves fields not set below at zero.
  size_t bytes = offsetof(ExtensionRecord, suites) + suites.size() * sizeof(SuiteEntry);
  record_ = static_cast<ExtensionRecord*>(std::calloc(1, bytes));
  record_->suiteCount = static_cast<int32_t>(suites.size());
  for (size_t i = 0; i < suites.size(); ++i) {
    SuiteEntry& e = record_->suites[i];
    e.code = suites[i].code;
    e.version = suites[i].version;
    e.suiteLevel = e.code == kCore ? 5 : 0;
    // Index i fits both lists because the tables were added in the order of Suites().
    e.suite = tables_[i]->live.data();
  }
  lookupEntries_.assign(record_->suites, record_->suites + suites.size());
  activate();
}

Host::~Host() {
  std::free(record_);
  // Destroying a host that is not current leaves the current one in place. Otherwise there is none
  // until another is activated, and the core routines check for that.
  if (sCurrentHost == this) sCurrentHost = nullptr;
}

void** Host::table(uint32_t code) {
  for (auto& t : tables_)
    if (t->info.code == code) return t->live.data();
  return nullptr;
}

const std::vector<void*>& Host::pristine(uint32_t code) const {
  for (auto& t : tables_)
    if (t->info.code == code) return t->pristine;
  // An unknown code yields a shared empty vector, so the returned reference never dangles.
  static const std::vector<void*> none;
  return none;
}

void Host::setCoreSuiteLevel(uint16_t level) {
  for (int32_t i = 0; i < record_->suiteCount; ++i)
    if (record_->suites[i].code == kCore) record_->suites[i].suiteLevel = level;
}

Host* Host::Current() { return sCurrentHost; }
void Host::activate() { sCurrentHost = this; }

const uint8_t* DivisionTable() {
  static const auto* table = [] {
    auto* t = new uint8_t[65536];
    // The first case also covers d = 0, so there is no division by zero. Otherwise the entry is
    // 255 * n / d rounded half up: n = 1 and d = 2 give 512 / 4 = 128. The table is never freed,
    // so callers may keep its address.
    for (uint32_t n = 0; n < 256; ++n)
      for (uint32_t d = 0; d < 256; ++d) t[n * 256 + d] = static_cast<uint8_t>(n >= d ? 255 : (510 * n + d) / (2 * d));
    return t;
  }();
  return table;
}

// ---- core suite

namespace {

// Returns 1 with the answer filled in, or 0. A failed suite lookup also sets the answer to 0, but
// an unknown or disabled host property leaves it untouched, so callers must check the result.
uint8_t PropertyQuery(uint32_t signature, uint32_t key, intptr_t* answer) {
  Host* host = Host::Current();
  if (host == nullptr) return 0;
  const HostBehaviour& b = host->behaviour();
  if (signature == FourChars("QHST")) {
    if (key == FourChars("div1") && b.answerDiv1) {
      *answer = reinterpret_cast<intptr_t>(DivisionTable());
      return 1;
    }
    if (key == FourChars("vers") && b.answerVersion) {
      *answer = b.version;
      return 1;
    }
    if (key == FourChars("arch") && b.answerArchitecture) {
      *answer = b.architecture;
      return 1;
    }
    return 0;
  }
  if (signature == FourChars("QZST")) {
    // Counted before the search, so lookups that fail are included.
    ++host->suiteLookups;
    ExtensionRecord* record = host->record();
    for (int32_t i = 0; i < record->suiteCount; ++i) {
      if (record->suites[i].code == key) {
        *answer = reinterpret_cast<intptr_t>(&record->suites[i]);
        return 1;
      }
    }
    *answer = 0;
    return 0;
  }
  return 0;
}

void Idle() {
  if (Host* host = Host::Current()) ++host->coreSlot1Calls;
}

// Without a current host the gate reads as closed.
uint8_t Gate() {
  Host* host = Host::Current();
  return host != nullptr && host->behaviour().gate ? 1 : 0;
}

void BlockMove(const void* src, void* dst, int32_t count) {
  // memmove allows the two blocks to overlap. A zero or negative count does nothing, and the check
  // keeps a negative one from turning into a huge size.
  if (count > 0) std::memmove(dst, src, static_cast<size_t>(count));
}

}  // namespace

VEXEL_HOST_ROUTINE("core", kVexelCoreSlotIdle, Idle);
VEXEL_HOST_ROUTINE("core", kVexelCoreSlotPropertyQuery, PropertyQuery);
VEXEL_HOST_ROUTINE("core", kVexelCoreSlotGate, Gate);
VEXEL_HOST_ROUTINE("memo", kVexelMemorySlotBlockMove, BlockMove);

}  // namespace vexel::host
