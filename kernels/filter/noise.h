// The shared noise stream: a table of random bytes the host sets through core
// slot 3, read by the dithering brush tips. Readers load gNoisePtr once per
// call, advance it per row, wrap it between rows (at or beyond gNoiseLimit,
// unsigned, subtract gNoiseWrap) and store it back once at the end.
#pragma once

#include <cstdint>

namespace vexel {

extern const uint8_t* gNoisePtr;
extern const uint8_t* gNoiseLimit;  // table start + wrap length
extern int32_t gNoiseWrap;

}  // namespace vexel
