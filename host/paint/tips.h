// The host's own tip set, tip preparation and noise use, shared by its plain
// tip routines.
#pragma once

#include <cstdint>

namespace vexel::host {

struct HostTipSet {
  uint8_t* base = nullptr;
  int32_t rows = 0, cols = 0, rowBytes = 0, depth = 0, count = 0;
  int32_t size = 0;  // rows * rowBytes
};
extern HostTipSet gHostTips;

// Byte `byteColumn` of row `row` of tip `tip`.
uint8_t* HostTipByte(int32_t tip, int32_t row, intptr_t byteColumn);

// Paint slot 3: makes tips [first, first + count) ready; recorded in
// Host::Current()->tipPreparations.
void PrepareTips(int32_t first, int32_t count);

// Which noise byte of its row's window a pixel takes. The row is split by
// the 32-byte alignment of the plane written: head up to the first aligned
// address, whole 32-pixel blocks, tail. Head and tail pixels take byte x
// (two per pixel: 2x and 2x + 1); body pixels as the layout says.
enum class NoiseLayout {
  byColumn,      // byte x everywhere
  pairedInBody,  // body in groups of 16 from g: column g + 2i takes g + i, g + 2i + 1 takes g + 8 + i
  twoPerPixel,   // body blocks of 32 from k: column k + j takes 2k + j and 2k + 32 + j
};
int32_t NoiseOffset(NoiseLayout layout, const void* written, int32_t cols, int32_t x, int which = 0);

// The host's own noise stream for one call: read at the start, advanced and
// wrapped after each row, stored at the end.
class HostNoiseCall {
 public:
  HostNoiseCall();
  ~HostNoiseCall();
  uint8_t at(int32_t offset) const;
  void endRow(int32_t advance);

 private:
  uintptr_t position_;
};

// D(t, n): t/255 resolved by a noise byte.
uint32_t HostDither(uint32_t t, uint32_t n);

}  // namespace vexel::host
