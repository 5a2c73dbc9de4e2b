// The host stand-in: the sixteen suites a host offers the extension, the
// host's own plain routine of every slot the extension replaces, and the
// services the extension calls (property query, suite lookup, gate, division
// table, memory slot 0, paint slot 3, basic and view suites).
//
// The same host runs before and after patching: its plain routines are the
// reference the differential tests compare against.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexel/vexel.h"

namespace vexel::host {

constexpr uint32_t FourChars(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
         uint32_t(uint8_t(code[3]));
}
std::string CodeText(uint32_t code);

struct SuiteInfo {
  uint32_t code;
  int16_t version;
  int slots;  // table length, at least what the extension saves
};
// The sixteen suites, in the extension's lookup order.
const std::vector<SuiteInfo>& Suites();
const SuiteInfo* FindSuiteInfo(uint32_t code);

// ---- the host's plain routines, by suite and slot

struct HostRoutineRegistrar {
  HostRoutineRegistrar(uint32_t code, int slot, const char* name, void* routine);
  uint32_t code;
  int slot;
  const char* name;
  void* routine;
  HostRoutineRegistrar* next;
};
// The host's own routine of a slot, or null when the host stand-in has none.
void* HostRoutine(uint32_t code, int slot);
const char* HostRoutineName(uint32_t code, int slot);
// Every slot without a routine of its own holds this; calling it aborts with a message.
void* MissingRoutine();

// Registers a plain routine: VEXEL_HOST_ROUTINE("blnd", kVexelBlendSlotBlendRect, BlendRect);
#define VEXEL_HOST_ROUTINE(code, slot, routine)                               \
  static ::vexel::host::HostRoutineRegistrar sHostRoutine_##routine##_##slot( \
      ::vexel::host::FourChars(code), slot, #routine, reinterpret_cast<void*>(&routine))

// ---- what the host answers; tests change these to see the extension's failure paths

struct HostBehaviour {
  bool answerDiv1 = true;
  bool answerVersion = true;
  bool answerArchitecture = true;
  bool gate = true;  // core slot 11
  int32_t version = 0x0A000000;
  int32_t architecture = 0x7E;
};

// One host: its own tables, filled with its plain routines, and an
// ExtensionRecord that lists them. Several may exist at once (one per loaded
// bundle); the core routines answer for the host that owns the table they
// were called through.
class Host {
 public:
  explicit Host(HostBehaviour behaviour = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  ExtensionRecord* record() { return record_; }
  void** table(uint32_t code);
  // The table as the host filled it, before any extension touched it.
  const std::vector<void*>& pristine(uint32_t code) const;
  HostBehaviour& behaviour() { return behaviour_; }
  // The core suite level written into the record's core entry (the host's
  // suite lookup exists from level 5).
  void setCoreSuiteLevel(uint16_t level);

  // Counters the tests read.
  std::atomic<int> coreSlot1Calls{0};  // core slot 1 may be called from several threads
  int suiteLookups = 0;
  std::vector<std::pair<int32_t, int32_t>> tipPreparations;  // paint slot 3 (first, count)

  // The core routines have no context argument: they answer for the current
  // host, the one constructed or activated last.
  static Host* Current();
  void activate();

 private:
  struct Table;
  std::vector<std::unique_ptr<Table>> tables_;
  ExtensionRecord* record_ = nullptr;
  std::vector<SuiteEntry> lookupEntries_;
  HostBehaviour behaviour_;
};

// The host's division table: 65536 bytes, index n*256 + d.
const uint8_t* DivisionTable();

}  // namespace vexel::host
