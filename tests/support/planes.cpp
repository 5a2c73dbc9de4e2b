#include "tests/support/planes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vexel::test {

namespace {

size_t pageBytes() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void FillRandom(uint8_t* p, size_t n, uint64_t seed) {
  // The added constant keeps seed 0 from giving a zero state, which the xorshift steps below could
  // never leave.
  uint64_t x = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    p[i] = static_cast<uint8_t>(x >> 24);
  }
}

GuardedPlane::GuardedPlane(const PlaneLayout& layout, uint64_t seed) : layout_(layout) {
  stride_ = layout.stride != 0 ? layout.stride : layout.rowBytes;
  // An empty plane still gets the space of one row, so the offsets below stay well defined.
  int64_t rows = layout.rows > 0 ? layout.rows : 1;
  // Offsets of the lowest and one past the highest byte, from row 0's first byte.
  int64_t low = stride_ < 0 ? (rows - 1) * stride_ : 0;
  // With 3 rows of 10 bytes at stride -16, low is -32, high is 10 and the span is 42 bytes.
  int64_t high = (stride_ < 0 ? 0 : (rows - 1) * stride_) + (layout.rowBytes > 0 ? layout.rowBytes : 0);
  size_t span = static_cast<size_t>(high - low);
  const size_t page = pageBytes();
  // Slack around the plane in Guard::none, so stray writes land in filled memory.
  const size_t slack = layout.guard == Guard::none ? 256 : 0;
  // The 64 leaves room for an alignment shift of up to 63, and the extra 1 keeps the area from
  // being empty. The 42-byte span under Guard::none needs 42 + 512 + 65 = 619 bytes, which becomes
  // one page.
  areaBytes_ = roundUp(span + 2 * slack + 64 + 1, page);
  mappingBytes_ = areaBytes_ + 2 * page;
  void* m = ::mmap(nullptr, mappingBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) {
    std::perror("mmap");
    std::abort();
  }
  mapping_ = static_cast<uint8_t*>(m);
  area_ = mapping_ + page;
  ::mprotect(mapping_, page, PROT_NONE);
  ::mprotect(area_ + areaBytes_, page, PROT_NONE);
  FillRandom(area_, areaBytes_, seed);
  uint8_t* lowest;
  switch (layout.guard) {
    case Guard::end:
      // The span ends exactly at the no-access page, so the alignment follows from its size and
      // layout.alignment has no effect.
      lowest = area_ + areaBytes_ - span;
      break;
    case Guard::start:
      lowest = area_;
      break;
    default:
      // area_ starts on a page and slack is a multiple of 64, so the lowest address mod 64 equals
      // the requested alignment.
      lowest = area_ + slack + static_cast<size_t>(layout.alignment & 63);
      break;
  }
  // low is zero or negative, so this steps up from the lowest byte to row 0. At stride -16 with 3
  // rows, row 0 lies 32 bytes above it.
  first_ = lowest - low;
}

GuardedPlane::GuardedPlane(GuardedPlane&& other) noexcept
    : layout_(other.layout_),
      mapping_(std::exchange(other.mapping_, nullptr)),
      mappingBytes_(other.mappingBytes_),
      area_(other.area_),
      areaBytes_(other.areaBytes_),
      first_(other.first_),
      stride_(other.stride_) {}

GuardedPlane::~GuardedPlane() {
  if (mapping_ != nullptr) ::munmap(mapping_, mappingBytes_);
}

bool GuardedPlane::mayWrite(const uint8_t* p) const {
  const PlaneLayout& l = layout_;
  if (!l.written) return false;
  // A negative count reaches to the plane's end: 10 rows with writeRow 3 leave 7 writable rows.
  int32_t rows = l.writeRows < 0 ? l.rows - l.writeRow : l.writeRows;
  int32_t bytes = l.writeBytes < 0 ? l.rowBytes - l.writeColumn : l.writeBytes;
  for (int32_t r = l.writeRow; r < l.writeRow + rows; ++r) {
    // Testing row by row keeps the padding between rows out of the writable bytes, for strides of
    // either sign.
    const uint8_t* begin = row(r) + l.writeColumn;
    if (p >= begin && p < begin + bytes) return true;
  }
  return false;
}

namespace {

std::string locate(const GuardedPlane& plane, const uint8_t* p) {
  char text[160];
  intptr_t offset = p - plane.data();
  int32_t stride = plane.stride();
  // Row and column within the plane, where the byte is inside one.
  for (int32_t r = 0; r < plane.layout().rows; ++r) {
    intptr_t column = p - plane.row(r);
    if (column >= 0 && column < plane.layout().rowBytes) {
      std::snprintf(text, sizeof text, "row %d, byte %ld", r, static_cast<long>(column));
      return text;
    }
  }
  std::snprintf(text, sizeof text, "outside the rows, %ld bytes from row 0 (stride %d)", static_cast<long>(offset),
                stride);
  return text;
}

}  // namespace

// Both planes must come from the same layout, because equal area offsets are taken as the same
// byte and only expected's size bounds the loop.
std::string DescribeDifference(const GuardedPlane& expected, const GuardedPlane& actual) {
  const uint8_t* e = expected.areaBegin();
  const uint8_t* a = actual.areaBegin();
  for (size_t i = 0; i < expected.areaBytes(); ++i) {
    if (e[i] != a[i]) {
      char text[256];
      std::snprintf(text, sizeof text, "at %s: expected %u, got %u", locate(actual, a + i).c_str(), e[i], a[i]);
      return text;
    }
  }
  return "";
}

// `before` must be a snapshot of this same plane, as it is indexed by area offset.
std::string DescribeStrayWrite(const GuardedPlane& plane, const std::vector<uint8_t>& before) {
  const uint8_t* a = plane.areaBegin();
  for (size_t i = 0; i < plane.areaBytes(); ++i) {
    if (a[i] != before[i] && !plane.mayWrite(a + i)) {
      char text[256];
      std::snprintf(text, sizeof text, "write outside the rectangle at %s: was %u, now %u",
                    locate(plane, a + i).c_str(), before[i], a[i]);
      return text;
    }
  }
  return "";
}

}  // namespace vexel::test
