// The bundle's own resources, as the resource calls see them.
#pragma once

#include <cstdint>

namespace vexel {

struct BundleResource {
  uint32_t type;
  int16_t id;
  const char* data;  // NUL-terminated
};

// Defined by the frame (frame/resources.cpp); ends with a null `data`.
extern const BundleResource kBundleResources[];

}  // namespace vexel
