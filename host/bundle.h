// Loading build/vexel.so as a host does: dlopen, the three exports, the
// initialise call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vexel/vexel.h"

namespace vexel::host {

class Bundle {
 public:
  // Loads the bundle at `path`. With `privateCopy`, the load gets statics of
  // its own even when the same file is already loaded (tests load one per
  // processor configuration). Null with a message in `error` on failure.
  static std::unique_ptr<Bundle> Open(const std::string& path, bool privateCopy, std::string* error);
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  int16_t call(int16_t selector, void* record);
  int16_t initialize(ExtensionRecord* record) { return call(kVexelSelectorInitialize, record); }
  int16_t terminate() { return call(kVexelSelectorTerminate, nullptr); }
  int16_t replaceGestaltValue(uint32_t selector, int32_t value) { return replace_(selector, value); }
  int16_t deleteGestaltValue(uint32_t selector) { return delete_(selector); }
  // A symbol of the bundle, for tests that check its exports.
  void* symbol(const char* name) const;

 private:
  Bundle() = default;
  void* handle_ = nullptr;
  int memoryFile_ = -1;
  VexelMainFunction main_ = nullptr;
  VexelReplaceGestaltValueFunction replace_ = nullptr;
  VexelDeleteGestaltValueFunction delete_ = nullptr;
};

// Where the bundle is: $VEXEL_BUNDLE, else vexel.so beside the running program.
std::string DefaultBundlePath();

}  // namespace vexel::host
