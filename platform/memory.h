// The operating system's block move.
#pragma once

#include <cstdint>
#include <cstring>

namespace vexel {

inline void BlockMoveData(const void* source, void* destination, int32_t byteCount) {
  if (byteCount > 0) std::memmove(destination, source, static_cast<size_t>(byteCount));
}

}  // namespace vexel
