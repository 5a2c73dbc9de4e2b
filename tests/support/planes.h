// Test planes in guarded memory: no-access pages on both sides of every
// mapping, so a kernel that reads or writes past what it may touch faults at
// once, and snapshots that find any write outside the rectangle a call names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexel::test {

enum class Guard {
  none,   // plane well inside its mapping, surrounded by filled bytes
  end,    // the plane's last byte is the last byte before a no-access page
  start,  // the plane's first byte is the first byte after a no-access page (alignment ignored)
};

// The shape of one plane. The plane is `rows` rows of `rowBytes` bytes,
// `stride` bytes apart (negative: rows go down in memory). The kernel may
// write only the bytes of rows [writeRow, writeRow + writeRows) and columns
// [writeColumn, writeColumn + writeBytes); by default nothing (a source), or
// everything when `written` is set.
struct PlaneLayout {
  int32_t rows = 1;
  int32_t rowBytes = 1;
  int32_t stride = 0;     // 0: rowBytes
  int32_t alignment = 0;  // address of the first byte, mod 64 (Guard::none)
  Guard guard = Guard::none;
  bool written = false;
  int32_t writeRow = 0, writeRows = -1, writeColumn = 0, writeBytes = -1;  // -1: to the end
  int aliasOf = -1;  // the same memory as an earlier plane of the case (in-place use)
};

// A mapping holding one plane; bytes around the plane are filled too, so a
// kernel that reads padding reads something, and a stray write shows.
class GuardedPlane {
 public:
  GuardedPlane(const PlaneLayout& layout, uint64_t seed);
  ~GuardedPlane();
  GuardedPlane(GuardedPlane&&) noexcept;
  GuardedPlane(const GuardedPlane&) = delete;
  GuardedPlane& operator=(const GuardedPlane&) = delete;

  uint8_t* data() const { return first_; }  // first byte of row 0
  int32_t stride() const { return stride_; }
  const PlaneLayout& layout() const { return layout_; }
  uint8_t* row(int32_t r) const { return first_ + static_cast<intptr_t>(r) * stride_; }
  // Every readable byte of the mapping, and where the plane starts in it.
  uint8_t* areaBegin() const { return area_; }
  size_t areaBytes() const { return areaBytes_; }
  bool mayWrite(const uint8_t* p) const;
  std::vector<uint8_t> snapshot() const { return {area_, area_ + areaBytes_}; }

 private:
  PlaneLayout layout_;
  uint8_t* mapping_ = nullptr;
  size_t mappingBytes_ = 0;
  uint8_t* area_ = nullptr;
  size_t areaBytes_ = 0;
  uint8_t* first_ = nullptr;
  int32_t stride_ = 0;
};

// Fills a buffer with bytes from a fixed generator.
void FillRandom(uint8_t* p, size_t n, uint64_t seed);

// The first byte that differs between two planes' areas, or the first byte
// outside the writable rectangle that changed; "" when none.
std::string DescribeDifference(const GuardedPlane& expected, const GuardedPlane& actual);
std::string DescribeStrayWrite(const GuardedPlane& plane, const std::vector<uint8_t>& before);

}  // namespace vexel::test
