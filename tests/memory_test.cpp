// Memory-suite kernels against the host's plain routines, in every session.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/routines.h"
#include "host/memory/signatures.h"
#include "tests/support/differential.h"
#include "vexel/vexel.h"

namespace vexel::test {
namespace {

using namespace host::memory;
using BlockFn = void(const uint8_t*, uint8_t*, int32_t, int32_t);
using ChannelFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);

// Lengths on both sides of every block and threshold the walks use.
const std::vector<int32_t>& ThresholdLengths() {
  // The values cluster around multiples of 16, 32 and 64, with a neighbour on either side, so a
  // loop bound off by one shows up. 1000 is 15 blocks of 64 and a remainder of 40. The list is
  // built once and handed out by reference.
  static const std::vector<int32_t> lengths = {1,   2,   3,   4,   5,   7,   8,   9,   15,  16,  17,  31,  32,
                                               33,  47,  48,  49,  63,  64,  65,  79,  80,  81,  95,  96,  97,
                                               127, 128, 129, 143, 144, 145, 191, 192, 193, 255, 256, 257, 1000};
  return lengths;
}
// A thinner set for the two-dimensional and more expensive kernels.
const std::vector<int32_t>& FewLengths() {
  // Still has lengths below, at and above 16, 32 and 64, but few enough to multiply with
  // alignments, tables and rectangle shapes.
  static const std::vector<int32_t> lengths = {1, 7, 8, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 80, 129, 144, 300};
  return lengths;
}

std::string Label(const char* what, int32_t alignment, int32_t length) {
  return std::string(what) + " align " + std::to_string(alignment) + " length " + std::to_string(length);
}

// Runs a routine that answers a value on both sides of every session and
// compares the answers as well as the planes.
void ExpectSameAnswer(const DiffCase& c, const std::function<int64_t(Side&)>& run) {
  // The two answers start out different, so a side that never ran its call cannot pass as equal.
  // The host's and the live routine's answers are told apart by side.host().
  for (Session* s : AllSessions()) {
    int64_t host = -12345, live = -54321;
    ExpectSameAsHostIn(*s, c, [&](Side& side) { (side.host() ? host : live) = run(side); });
    EXPECT_EQ(host, live) << s->name << ", " << c.label;
  }
}

// Declared ahead of its definition among the lookups because the large-call test needs it earlier.
// The default for smooth belongs to this declaration and must not be repeated in the definition.
std::function<void(const std::vector<GuardedPlane*>&)> Deep16Inputs(int32_t rows, int32_t cols, bool wideRange,
                                                                    bool smooth = false);

// ---- fills

TEST(LinearFills, MatchHostAtEveryAlignmentAndLength) {
  for (int32_t alignment : AllAlignments()) {
    for (int32_t count : ThresholdLengths()) {
      // Takes a width in bytes, while the routines count elements: 33 shorts need 66 bytes and 33
      // longs 132.
      auto plane = [&](int32_t bytes) {
        return PlaneLayout{.rows = 1, .rowBytes = bytes, .alignment = alignment, .written = true};
      };
      ExpectSameAsHost({Label("SetBytes", alignment, count), {plane(count)}}, [&](Side& side) {
        side.call<SetBytesFn>(kMemory, kVexelMemorySlotSetBytes)(side.plane(0), count, 0xA7);
      });
      ExpectSameAsHost({Label("SetShorts", alignment, count), {plane(2 * count)}}, [&](Side& side) {
        side.call<SetShortsFn>(kMemory, kVexelMemorySlotSetShorts)(reinterpret_cast<uint16_t*>(side.plane(0)), count,
                                                                   0x12F0);
      });
      ExpectSameAsHost({Label("SetLongs", alignment, count), {plane(4 * count)}}, [&](Side& side) {
        // Four different byte values make a pattern that starts at the wrong phase visible, which
        // four equal ones would hide.
        side.call<SetLongsFn>(kMemory, kVexelMemorySlotSetLongs)(side.plane(0), count, 1, 2, 3, 4);
      });
      ExpectSameAsHost({Label("Set32Bit1", alignment, count), {plane(4 * count)}}, [&](Side& side) {
        side.call<Set32BitFn>(kMemory, kVexelMemorySlotSet32Bit1)(side.plane(0), count, 0xDEADBEEF);
      });
    }
  }
}

TEST(LinearFills, GuardedAtBothEndsAndEmptyCounts) {
  for (Guard guard : {Guard::end, Guard::start}) {
    for (int32_t count : ThresholdLengths()) {
      // The plane is 4 * count bytes and each call covers all of it in its own unit: 4 * count
      // bytes, 2 * count shorts, or count longs. With the guard at the end or at the start, a
      // store outside the plane is caught on that side.
      PlaneLayout p{.rows = 1, .rowBytes = 4 * count, .guard = guard, .written = true};
      ExpectSameAsHost({"guarded fills " + std::to_string(count), {p}}, [&](Side& side) {
        side.call<SetBytesFn>(kMemory, kVexelMemorySlotSetBytes)(side.plane(0), 4 * count, 0x11);
        side.call<SetShortsFn>(kMemory, kVexelMemorySlotSetShorts)(reinterpret_cast<uint16_t*>(side.plane(0)),
                                                                   2 * count, 0x2233);
        side.call<SetLongsFn>(kMemory, kVexelMemorySlotSetLongs)(side.plane(0), count, 9, 8, 7, 6);
        side.call<Set32BitFn>(kMemory, kVexelMemorySlotSet32Bit1)(side.plane(0), count, 0x01020304);
      });
    }
  }
  // The plane is not declared written, since none of the calls below may store into it.
  PlaneLayout untouched{.rows = 1, .rowBytes = 64, .alignment = 5};
  // Counts are signed, so a negative one must mean nothing to do and not turn into a huge unsigned
  // length. SetRect gets the count once as rows and once as columns.
  for (int32_t count : {0, -1, -1000}) {
    ExpectSameAsHost({"empty fills " + std::to_string(count), {untouched}}, [&](Side& side) {
      side.call<SetBytesFn>(kMemory, kVexelMemorySlotSetBytes)(side.plane(0), count, 1);
      side.call<SetShortsFn>(kMemory, kVexelMemorySlotSetShorts)(reinterpret_cast<uint16_t*>(side.plane(0)), count, 1);
      side.call<SetLongsFn>(kMemory, kVexelMemorySlotSetLongs)(side.plane(0), count, 1, 2, 3, 4);
      side.call<Set32BitFn>(kMemory, kVexelMemorySlotSet32Bit1)(side.plane(0), count, 1);
      side.call<SetRectFn>(kMemory, kVexelMemorySlotSetRect)(side.plane(0), count, 10, 64, 1);
      side.call<SetRectFn>(kMemory, kVexelMemorySlotSetRect)(side.plane(0), 1, count, 64, 1);
    });
  }
}

TEST(LinearFills, ByteOrderOfThePatterns) {
  for (Session* s : AllSessions()) {
    // Nine longs from bytes + 1 fill bytes 1 to 36, at an address that is not a multiple of 4.
    // Bytes 0 and 37 stay zero as sentinels on either side.
    uint8_t bytes[40] = {};
    s->liveAs<SetLongsFn>(kMemory, kVexelMemorySlotSetLongs)(bytes + 1, 9, 1, 2, 3, 4);
    EXPECT_EQ(bytes[0], 0) << s->name;
    for (int i = 0; i < 36; ++i) EXPECT_EQ(bytes[1 + i], i % 4 + 1) << s->name;
    EXPECT_EQ(bytes[37], 0) << s->name;
    // Set32Bit1 stores its value as a native word, so reading words back gives the argument
    // whatever the byte order. SetLongs above is checked byte by byte because its four arguments
    // are laid out in memory order.
    uint32_t words[9] = {};
    s->liveAs<Set32BitFn>(kMemory, kVexelMemorySlotSet32Bit1)(words, 9, 0x01020304);
    for (uint32_t w : words) EXPECT_EQ(w, 0x01020304u) << s->name;
  }
}

TEST(SetRect, MatchesHostWithPaddedStrides) {
  for (int32_t alignment : AllAlignments()) {
    for (int32_t cols : FewLengths()) {
      // The stride leaves five bytes between rows. A width that is no multiple of the vector size
      // gives each row its own head and tail.
      PlaneLayout p{.rows = 3, .rowBytes = cols, .stride = cols + 5, .alignment = alignment, .written = true};
      ExpectSameAsHost({Label("SetRect", alignment, cols), {p}}, [&](Side& side) {
        side.call<SetRectFn>(kMemory, kVexelMemorySlotSetRect)(side.plane(0), 3, cols, side.stride(0), 0x5C);
      });
    }
  }
  // A negative stride puts later rows at lower addresses: with -700, row 3 starts 2100 bytes below
  // row 0. Each stride is run with the guard after and before the plane.
  for (int32_t stride : {-700, 512}) {
    for (Guard guard : {Guard::end, Guard::start}) {
      PlaneLayout p{.rows = 4, .rowBytes = 500, .stride = stride, .guard = guard, .written = true};
      ExpectSameAsHost({"SetRect stride " + std::to_string(stride), {p}}, [&](Side& side) {
        side.call<SetRectFn>(kMemory, kVexelMemorySlotSetRect)(side.plane(0), 4, 500, side.stride(0), 0xEE);
      });
    }
  }
}

// ---- tests and constant queries

struct Uniform {
  // E is the size of an element in bytes, 1 or 2. cols counts elements, so a row takes cols * E
  // bytes.
  int32_t rows, cols, E;
  // For one-byte elements only the first byte of this value in memory is copied, which on a
  // little-endian machine is the low one.
  uint16_t value;
  int32_t oddRow = -1, oddColumn = -1;  // one differing element, or none
};
// Returns a filler that copies u, because the filler runs after the caller's expression has ended.
// It works on plane 0, the rectangle under test.
std::function<void(const std::vector<GuardedPlane*>&)> FillUniform(const Uniform& u) {
  return [u](const std::vector<GuardedPlane*>& planes) {
    GuardedPlane& p = *planes[0];
    for (int32_t r = 0; r < u.rows; ++r)
      for (int32_t c = 0; c < u.cols; ++c) std::memcpy(p.row(r) + c * u.E, &u.value, static_cast<size_t>(u.E));
    // Flips one bit in the last byte of the chosen element. For two-byte elements on a
    // little-endian machine that is the high byte, so a comparison that looks at low bytes alone
    // misses it.
    if (u.oddRow >= 0) p.row(u.oddRow)[u.oddColumn * u.E + u.E - 1] ^= 0x40;
  };
}

// Each rectangle is uniform or has exactly one odd element, placed where a scan is likely to lose
// it: at row ends, at the start and middle of the last row, and inside the middle row.
TEST(TestAndConstRect, AnswerAsHostForUniformAndSingleDifferences) {
  for (int32_t cols : FewLengths()) {
    for (int32_t alignment : {0, 1, 7, 16, 31, 33, 62}) {
      for (uint16_t value : {uint16_t{0}, uint16_t{255}, uint16_t{0x3C}}) {
        // With one column several of the places below name the same element; this only repeats a
        // case.
        const int32_t rows = 3;
        // None, the first row's last, the last row's first, middle and last.
        const int32_t oddPlaces[][2] = {
            {-1, -1}, {0, cols - 1}, {rows - 1, 0}, {rows - 1, cols / 2}, {rows - 1, cols - 1}, {1, cols / 3}};
        for (auto [oddRow, oddColumn] : oddPlaces) {
          for (int E : {1, 2}) {
            // The 16-bit value repeats the byte and adds 1, so 0x3C gives 0x3C3D, whose bytes
            // differ, and 0 gives 0x0001. 255 gives 65536, which wraps to 0.
            Uniform u{rows, cols, E, E == 1 ? value : uint16_t(value * 257 + 1), oddRow, oddColumn};
            // Two-byte elements need even addresses, so the mask clears the lowest bit when E is
            // 2: 7 becomes 6 and 33 becomes 32. The stride grows by 0, 2 or 4, an even amount, for
            // the same reason.
            PlaneLayout p{.rows = rows,
                          .rowBytes = cols * E,
                          .stride = cols * E + 2 * (alignment % 3),
                          .alignment = alignment & ~(E - 1)};
            DiffCase c{Label(E == 1 ? "TestRect" : "TestRectDeep", alignment, cols) + " odd " + std::to_string(oddRow) +
                           "," + std::to_string(oddColumn) + " value " + std::to_string(value),
                       {p},
                       1,
                       FillUniform(u)};
            if (E == 1) {
              // Folds two answers into one number for the comparison. The factor 1000 leaves room
              // for any 8-bit value in the lower part, so the two cannot be confused.
              ExpectSameAnswer(c, [&](Side& side) {
                return side.call<TestRectFn>(kMemory, kVexelMemorySlotTestRect)(side.plane(0), rows, cols,
                                                                                side.stride(0), uint8_t(u.value)) *
                           1000 +
                       side.call<ConstRectFn>(kMemory, kVexelMemorySlotConstRect)(side.plane(0), rows, cols,
                                                                                  side.stride(0));
              });
            } else {
              // Same folding with a factor of 1000000, since a 16-bit value may reach 65535.
              ExpectSameAnswer(c, [&](Side& side) {
                auto* p16 = reinterpret_cast<const uint16_t*>(side.plane(0));
                return side.call<TestRectDeepFn>(kMemory, kVexelMemorySlotTestRectDeep)(p16, rows, cols, side.stride(0),
                                                                                        u.value) *
                           1000000 +
                       side.call<ConstRect16Fn>(kMemory, kVexelMemorySlotConstRect16)(p16, rows, cols, side.stride(0));
              });
            }
          }
        }
      }
    }
  }
}

TEST(TestAndConstRect, GuardedRowsOddStridesAndEmptyRectangles) {
  for (int32_t cols : {15, 16, 64, 65, 200}) {
    for (Guard guard : {Guard::end, Guard::start}) {
      // No element is odd here, so no difference can end the scan early and the reads have to go
      // right up to the guarded edge.
      Uniform u{5, cols, 2, 0xFFFF};
      PlaneLayout p{.rows = 5, .rowBytes = 2 * cols, .stride = 2 * cols + 6, .guard = guard};
      // An odd stride loses its lowest bit for 16-bit rows.
      ExpectSameAnswer({"guarded deep " + std::to_string(cols), {p}, 1, FillUniform(u)}, [&](Side& side) {
        auto* p16 = reinterpret_cast<const uint16_t*>(side.plane(0));
        // The stride is passed one too large on purpose: for 15 columns it is 36 and the routine
        // gets 37, which must act as 36.
        return side.call<TestRectDeepFn>(kMemory, kVexelMemorySlotTestRectDeep)(p16, 5, cols, side.stride(0) + 1,
                                                                                0xFFFF) *
                   1000000 +
               side.call<ConstRect16Fn>(kMemory, kVexelMemorySlotConstRect16)(p16, 5, cols, side.stride(0) + 1);
      });
      Uniform u8{5, cols, 1, 0xFF};
      // The 8-bit rows run upwards through a negative stride, so the last row scanned lies lowest
      // in memory and nearest to a guard at the start.
      PlaneLayout p8{.rows = 5, .rowBytes = cols, .stride = -(cols + 3), .guard = guard};
      ExpectSameAnswer({"guarded 8-bit " + std::to_string(cols), {p8}, 1, FillUniform(u8)}, [&](Side& side) {
        return side.call<TestRectFn>(kMemory, kVexelMemorySlotTestRect)(side.plane(0), 5, cols, side.stride(0), 0xFF) *
                   1000 +
               side.call<ConstRectFn>(kMemory, kVexelMemorySlotConstRect)(side.plane(0), 5, cols, side.stride(0));
      });
    }
  }
  // For an empty rectangle the test routines answer 1, as no element differs, and the constant
  // queries answer 0. Zero and negative counts are tried for rows and for columns.
  for (Session* s : AllSessions()) {
    // Empty rectangles read nothing: a null base must do.
    EXPECT_EQ(s->liveAs<TestRectFn>(kMemory, kVexelMemorySlotTestRect)(nullptr, 0, 10, 10, 1), 1) << s->name;
    EXPECT_EQ(s->liveAs<ConstRectFn>(kMemory, kVexelMemorySlotConstRect)(nullptr, 3, 0, 10), 0) << s->name;
    EXPECT_EQ(s->liveAs<TestRectDeepFn>(kMemory, kVexelMemorySlotTestRectDeep)(nullptr, 3, -1, 10, 1), 1) << s->name;
    EXPECT_EQ(s->liveAs<ConstRect16Fn>(kMemory, kVexelMemorySlotConstRect16)(nullptr, -2, 5, 10), 0) << s->name;
  }
}

// ---- copy and inversion

TEST(CopyAndInvert, MatchHostForEveryPairOfAlignments) {
  // Copy and inversion share one signature, so a single loop covers both and only the slot
  // changes.
  struct Routine {
    const char* name;
    int slot;
  };
  for (Routine r : {Routine{"MoveRect", kVexelMemorySlotMoveRect}, Routine{"InvertRect", kVexelMemorySlotInvertRect}}) {
    for (int32_t cols : ThresholdLengths()) {
      // 37 is odd, so multiplying by it modulo 64 sends different destination alignments to
      // different source alignments, and cols shifts the pairing for each length. For cols 1 and
      // destination 2 the source is at 75 % 64 = 11.
      for (int32_t dstAlignment : AllAlignments()) {
        // Source alignments run through all 64 too, against each destination alignment in turn.
        const int32_t srcAlignment = (dstAlignment * 37 + cols) % 64;
        PlaneLayout src{.rows = 3, .rowBytes = cols, .stride = cols + 3, .alignment = srcAlignment};
        // Source and destination have different gaps between rows, 3 and 9 bytes, so their
        // relative alignment changes from row to row and has to be worked out for each row anew.
        PlaneLayout dst{.rows = 3, .rowBytes = cols, .stride = cols + 9, .alignment = dstAlignment, .written = true};
        ExpectSameAsHost(
            {Label(r.name, dstAlignment, cols) + " src " + std::to_string(srcAlignment), {src, dst}}, [&](Side& side) {
              side.call<RectFn>(kMemory, r.slot)(side.plane(0), side.plane(1), 3, cols, side.stride(0), side.stride(1));
            });
      }
    }
  }
}

TEST(CopyAndInvert, ContiguousGuardedInPlaceAndLinear) {
  for (int32_t cols : FewLengths()) {
    for (Guard guard : {Guard::end, Guard::start}) {
      // Without padding the four rows touch and form a single run of 4 * cols bytes. That is also
      // why InvertBytes below can treat the same planes as one line.
      PlaneLayout src{.rows = 4, .rowBytes = cols, .guard = guard};
      PlaneLayout dst{.rows = 4, .rowBytes = cols, .guard = guard, .written = true};
      ExpectSameAsHost({"contiguous copy " + std::to_string(cols), {src, dst}}, [&](Side& side) {
        side.call<RectFn>(kMemory, kVexelMemorySlotMoveRect)(side.plane(0), side.plane(1), 4, cols, cols, cols);
      });
      ExpectSameAsHost({"InvertBytes " + std::to_string(cols), {src, dst}}, [&](Side& side) {
        side.call<InvertBytesFn>(kMemory, kVexelMemorySlotInvertBytes)(side.plane(0), side.plane(1), 4 * cols);
      });
      PlaneLayout deepSrc{.rows = 3, .rowBytes = 2 * cols, .stride = 2 * cols + 4, .guard = guard};
      // The destination rows run upwards while the source rows run downwards, so the two strides
      // must be applied independently. The column count is in samples and both strides are in
      // bytes.
      PlaneLayout deepDst{.rows = 3, .rowBytes = 2 * cols, .stride = -(2 * cols + 8), .guard = guard, .written = true};
      ExpectSameAsHost({"InvertDeepRect " + std::to_string(cols), {deepSrc, deepDst}}, [&](Side& side) {
        // The source stride gets an extra 1, which 16-bit routines must drop; the destination
        // stride stays even.
        side.call<DeepRectFn>(kMemory, kVexelMemorySlotInvertDeepRect)(reinterpret_cast<const uint16_t*>(side.plane(0)),
                                                                       reinterpret_cast<uint16_t*>(side.plane(1)), 3,
                                                                       cols, side.stride(0) + 1, side.stride(1));
      });
    }
    // All offsets are even because the same plane also serves the 16-bit inversion.
    for (int32_t alignment : {0, 2, 6, 30, 34, 62}) {
      PlaneLayout plane{
          .rows = 3, .rowBytes = 2 * cols, .stride = 2 * cols + 2, .alignment = alignment, .written = true};
      // The second plane is the memory of the first, so source and destination are the same bytes
      // and a routine must load a block before it stores over it.
      PlaneLayout alias{.rows = 3, .rowBytes = 2 * cols, .stride = 2 * cols + 2, .written = true, .aliasOf = 0};
      ExpectSameAsHost({Label("in-place inversions", alignment, cols), {plane, alias}}, [&](Side& side) {
        // The calls run one after another on the same bytes, so each one works on what the call
        // before it left. The 8-bit routines get 2 * cols columns and the 16-bit one cols, which
        // is the same width in bytes.
        side.call<RectFn>(kMemory, kVexelMemorySlotInvertRect)(side.plane(0), side.plane(1), 3, 2 * cols,
                                                               side.stride(0), side.stride(1));
        side.call<DeepRectFn>(kMemory, kVexelMemorySlotInvertDeepRect)(reinterpret_cast<const uint16_t*>(side.plane(0)),
                                                                       reinterpret_cast<uint16_t*>(side.plane(1)), 3,
                                                                       cols, side.stride(0), side.stride(1));
        side.call<RectFn>(kMemory, kVexelMemorySlotMoveRect)(side.plane(0), side.plane(1), 3, 2 * cols, side.stride(0),
                                                             side.stride(1));
      });
    }
  }
  // Neither plane is declared written. A zero count, a negative column count and a zero row count
  // must each leave the destination alone.
  PlaneLayout p{.rows = 1, .rowBytes = 16, .alignment = 3};
  ExpectSameAsHost({"empty", {p, p}}, [&](Side& side) {
    side.call<InvertBytesFn>(kMemory, kVexelMemorySlotInvertBytes)(side.plane(0), side.plane(1), 0);
    side.call<RectFn>(kMemory, kVexelMemorySlotInvertRect)(side.plane(0), side.plane(1), 1, -4, 16, 16);
    side.call<RectFn>(kMemory, kVexelMemorySlotMoveRect)(side.plane(0), side.plane(1), 0, 16, 16, 16);
  });
}

// Inversion is 32768 - v in 16-bit arithmetic. 0 and 32768 trade places and 16384 stays. An input
// beyond the range wraps instead of clamping: 32768 - 65535 is -32767, stored as 32769.
TEST(CopyAndInvert, DeepInversionValues) {
  for (Session* s : AllSessions()) {
    uint16_t in[40], out[40];
    for (int i = 0; i < 40; ++i)
      in[i] = static_cast<uint16_t>(i % 4 == 0 ? 0 : i % 4 == 1 ? 32768 : i % 4 == 2 ? 16384 : 65535);
    // One row of 40 samples with strides of 80 bytes. The four inputs alternate, so each of them
    // occurs throughout the row, near its end as well.
    s->liveAs<DeepRectFn>(kMemory, kVexelMemorySlotInvertDeepRect)(in, out, 1, 40, 80, 80);
    for (int i = 0; i < 40; ++i)
      EXPECT_EQ(out[i], (i % 4 == 0 ? 32768 : i % 4 == 1 ? 0 : i % 4 == 2 ? 16384 : 32769)) << s->name;
  }
}

// Calls of several MiB take the cache-bypassing body; rows keep a ragged
// head and tail.
TEST(LargeCalls, StreamingBodiesMatchHost) {
  // 8 * 540000 is 4320000 bytes, a little above 4 MiB, so a whole call is large although a single
  // row is not.
  const int32_t rows = 8, cols = 540000;
  for (int32_t alignment : {0, 3}) {
    // Source and destination start at different offsets, 7 and 0 or 10 and 6, and their strides
    // differ too, so the rows do not share one alignment.
    PlaneLayout src{.rows = rows, .rowBytes = cols, .stride = cols + 5, .alignment = 7 + alignment};
    PlaneLayout dst{.rows = rows, .rowBytes = cols, .stride = cols + 14, .alignment = 2 * alignment, .written = true};
    // Sized for the 16-bit lookup, 4097 entries of two bytes. The 8-bit lookup in the first group
    // uses the same layout and needs just 256 bytes of it.
    PlaneLayout table{.rows = 1, .rowBytes = 2 * 4097};
    PlaneLayout pixels{.rows = rows / 4, .rowBytes = cols * 4, .alignment = 4 * alignment, .written = true};
    ExpectSameAsHost({"large 8-bit " + std::to_string(alignment), {src, dst, table}}, [&](Side& side) {
      side.call<RectFn>(kMemory, kVexelMemorySlotMoveRect)(side.plane(0), side.plane(1), rows, cols, side.stride(0),
                                                           side.stride(1));
      side.call<RectFn>(kMemory, kVexelMemorySlotInvertRect)(side.plane(0), side.plane(1), rows, cols, side.stride(0),
                                                             side.stride(1));
      side.call<MapRectFn>(kMemory, kVexelMemorySlotMapRect8bit)(side.plane(0), side.plane(1), rows, cols,
                                                                 side.stride(0), side.stride(1), side.plane(2));
      side.call<SetRectFn>(kMemory, kVexelMemorySlotSetRect)(side.plane(1), rows, cols, side.stride(1), 0x3D);
    });
    // 4200000 bytes is just over 4 MiB (4194304), here as one row. The 2100000 shorts cover the
    // same length, and the run starts at offset 1 or 4.
    PlaneLayout run{.rows = 1, .rowBytes = 4200000, .alignment = alignment + 1, .written = true};
    ExpectSameAsHost({"large fills " + std::to_string(alignment), {run}}, [&](Side& side) {
      side.call<SetBytesFn>(kMemory, kVexelMemorySlotSetBytes)(side.plane(0), 4200000, 0x4E);
      side.call<SetShortsFn>(kMemory, kVexelMemorySlotSetShorts)(reinterpret_cast<uint16_t*>(side.plane(0)), 2100000,
                                                                 0x1234);
      // With a single row the stride is never stepped, so 0 will do.
      side.call<SetRectFn>(kMemory, kVexelMemorySlotSetRect)(side.plane(0), 1, 4200000, 0, 0x3D);
    });
    // The 16-bit calls see cols / 2 = 270000 samples in the same number of bytes. The offsets are
    // even, and the inputs stay within 0 to 32768 to suit the 4097 table entries.
    PlaneLayout deepSrc{.rows = rows, .rowBytes = cols, .stride = cols + 6, .alignment = 2 * alignment + 4};
    ExpectSameAsHost(
        {"large 16-bit " + std::to_string(alignment), {deepSrc, dst, table}, 1, Deep16Inputs(rows, cols / 2, false)},
        [&](Side& side) {
          side.call<DeepRectFn>(kMemory, kVexelMemorySlotInvertDeepRect)(
              reinterpret_cast<const uint16_t*>(side.plane(0)), reinterpret_cast<uint16_t*>(side.plane(1)), rows,
              cols / 2, side.stride(0), side.stride(1));
          side.call<MapRect16Fn>(kMemory, kVexelMemorySlotMapRect16bit)(
              reinterpret_cast<const uint16_t*>(side.plane(0)), reinterpret_cast<uint16_t*>(side.plane(1)), rows,
              cols / 2, side.stride(0), side.stride(1), reinterpret_cast<const uint16_t*>(side.plane(2)));
        });
    // A quarter of the rows makes two rows of 540000 per plane, which become two rows of 2160000
    // bytes once four planes are joined, again 4320000 bytes for the pixels.
    PlaneLayout plane{.rows = rows / 4, .rowBytes = cols, .alignment = alignment};
    PlaneLayout planeOut{.rows = rows / 4, .rowBytes = cols, .alignment = alignment, .written = true};
    ExpectSameAsHost(
        {"large interleave " + std::to_string(alignment), {plane, plane, plane, plane, pixels}}, [&](Side& side) {
          side.call<Interleave4Fn>(kMemory, kVexelMemorySlotInterleave4to4)(side.plane(0), side.plane(1), side.plane(2),
                                                                            side.plane(3), side.plane(4), rows / 4,
                                                                            cols, cols, 4 * cols);
        });
    // The same layout now serves as input, so its written mark has to be cleared.
    PlaneLayout pixelSource = pixels;
    pixelSource.written = false;
    ExpectSameAsHost({"large de-interleave " + std::to_string(alignment), {pixelSource, planeOut, planeOut, planeOut}},
                     [&](Side& side) {
                       side.call<DeInterleave3Fn>(kMemory, kVexelMemorySlotDeInterleave4to3)(
                           side.plane(0), side.plane(1), side.plane(2), side.plane(3), rows / 4, cols, 4 * cols, cols);
                     });
  }
}

// The interleaves' cache-bypassing bodies (calls of 16 MiB of pixels or
// more): a row of one run or of ragged strides, planes that lie alike in
// their cache lines or not (de-interleave streams only the former), pixels
// off their 4-byte alignment, and a call just below the size.
TEST(LargeCalls, InterleaveBodiesOnBothSidesOfTheStreamingSize) {
  struct Shape {
    const char* what;
    // strideExtra is counted in pixels: it widens a plane's stride by that many bytes and the
    // pixel stride by four times as many.
    int32_t rows, cols, strideExtra;
    int32_t planeAlignment[4];
    int32_t pixelAlignment;
  };
  // 16 MiB is 16777216 bytes of pixels. Two rows of 2097185 make 16777480, three rows of 1398131
  // make 16777572, and two rows of 2097151 make 16777208, which is 8 bytes short. 2097185 is also
  // 2^21 + 33, which leaves an odd tail. Changing a row or column count may move a shape to the
  // other side of the limit.
  const Shape shapes[] = {
      {"one run, ragged tail", 2, 2097185, 0, {0, 0, 0, 0}, 0},
      {"ragged strides, planes alike", 3, 1398131, 5, {9, 9, 9, 9}, 36},
      {"planes not alike", 2, 2097185, 0, {0, 13, 26, 39}, 4},
      {"pixels off 4 bytes", 2, 2097185, 0, {5, 5, 5, 5}, 2},
      {"below the size", 2, 2097151, 0, {0, 0, 0, 0}, 0},
  };
  for (const Shape& shape : shapes) {
    const int32_t rows = shape.rows, cols = shape.cols, planeStride = cols + shape.strideExtra;
    // k picks the plane's alignment from the shape. The same planes serve as inputs of the
    // interleaves and as outputs of the de-interleaves, hence the written flag.
    auto plane = [&](int k, bool written) {
      return PlaneLayout{.rows = rows,
                         .rowBytes = cols,
                         .stride = planeStride,
                         .alignment = shape.planeAlignment[k],
                         .written = written};
    };
    PlaneLayout pixels{.rows = rows,
                       .rowBytes = 4 * cols,
                       .stride = 4 * planeStride,
                       .alignment = shape.pixelAlignment,
                       .written = true};
    PlaneLayout pixelSource = pixels;
    pixelSource.written = false;
    const std::string label = std::string(shape.what) + ": ";
    ExpectSameAsHost(
        {label + "Interleave4to4", {plane(0, false), plane(1, false), plane(2, false), plane(3, false), pixels}},
        [&](Side& side) {
          // The slot is given by number in this test, so the signature type beside it has to be
          // the one belonging to that slot; nothing in the call itself ties them together.
          side.call<Interleave4Fn>(kMemory, 52)(side.plane(0), side.plane(1), side.plane(2), side.plane(3),
                                                side.plane(4), rows, cols, planeStride, 4 * planeStride);
        });
    ExpectSameAsHost({label + "Interleave3to4", {plane(0, false), plane(1, false), plane(2, false), pixels}},
                     [&](Side& side) {
                       side.call<Interleave3Fn>(kMemory, 51)(side.plane(0), side.plane(1), side.plane(2), side.plane(3),
                                                             rows, cols, planeStride, 4 * planeStride);
                     });
    ExpectSameAsHost(
        {label + "DeInterleave4to4", {pixelSource, plane(0, true), plane(1, true), plane(2, true), plane(3, true)}},
        [&](Side& side) {
          // The de-interleaves take their source first, so the pixel stride comes before the plane
          // stride, the reverse of the interleaves.
          side.call<DeInterleave4Fn>(kMemory, 54)(side.plane(0), side.plane(1), side.plane(2), side.plane(3),
                                                  side.plane(4), rows, cols, 4 * planeStride, planeStride);
        });
    // The three outputs take the alignments of planes 1 to 3, since the first byte of each pixel
    // goes to no plane.
    ExpectSameAsHost({label + "DeInterleave4to3", {pixelSource, plane(1, true), plane(2, true), plane(3, true)}},
                     [&](Side& side) {
                       side.call<DeInterleave3Fn>(kMemory, 53)(side.plane(0), side.plane(1), side.plane(2),
                                                               side.plane(3), rows, cols, 4 * planeStride, planeStride);
                     });
  }
}

// ---- lookups

std::function<void(const std::vector<GuardedPlane*>&)> TableOf(int kind) {
  // The filler writes into the last plane, so a case using it must list its table last. kind is
  // captured by value because the filler runs later.
  return [kind](const std::vector<GuardedPlane*>& planes) {
    uint8_t* t = planes.back()->data();
    for (int i = 0; i < 256; ++i) {
      switch (kind) {
        case 0:
          t[i] = static_cast<uint8_t>(i);
          break;
        case 1:
          t[i] = static_cast<uint8_t>(255 - i);
          break;
        case 2:
          // One entry alone is non-zero. An index that loses its top bit turns 128 into 0 and
          // fetches 0 instead of 77.
          t[i] = i == 128 ? 77 : 0;
          break;
        case 3:
          // The same idea lower down: a lookup that keeps just the low five bits takes 32 for 0
          // and misses the 99.
          t[i] = i == 32 ? 99 : 0;
          break;
        default:
          break;  // random
      }
    }
  };
}

TEST(Lookup8, MatchesHostWithTablesAtOddAddresses) {
  for (int kind = 0; kind < 5; ++kind) {
    for (int32_t tableAlignment : {0, 1, 7, 15, 33}) {
      for (int32_t cols : FewLengths()) {
        for (int32_t alignment : {0, 1, 5, 17, 31, 40, 63}) {
          // The source offset is derived from the destination's, so the two mostly differ: 17
          // pairs with 85 % 64 = 21.
          PlaneLayout src{.rows = 3, .rowBytes = cols, .stride = cols + 1, .alignment = (alignment * 5) % 64};
          PlaneLayout dst{.rows = 3, .rowBytes = cols, .stride = cols + 4, .alignment = alignment, .written = true};
          PlaneLayout table{.rows = 1, .rowBytes = 256, .alignment = tableAlignment};
          // Two slots hold an 8-bit map with this signature. Odd destination alignments exercise
          // slot 16 and even ones slot 61, so both are covered without doubling the loop.
          int slot = (alignment & 1) != 0 ? 16 : 61;
          ExpectSameAsHost({Label("MapRect8bit", alignment, cols) + " table " + std::to_string(kind) + " at " +
                                std::to_string(tableAlignment),
                            {src, dst, table},
                            1,
                            TableOf(kind)},
                           [&](Side& side) {
                             side.call<MapRectFn>(kMemory, slot)(side.plane(0), side.plane(1), 3, cols, side.stride(0),
                                                                 side.stride(1), side.plane(2));
                           });
        }
      }
    }
  }
}

// The output overwrites the very bytes that are the next indices, so a routine must have loaded a
// block before storing it. The table has no spare bytes on its guarded side, so a read outside its
// 256 entries is caught there.
TEST(Lookup8, InPlaceAndGuardedTable) {
  for (int32_t cols : FewLengths()) {
    for (Guard guard : {Guard::end, Guard::start}) {
      PlaneLayout plane{.rows = 3, .rowBytes = cols, .stride = cols + 2, .guard = guard, .written = true};
      PlaneLayout alias{.rows = 3, .rowBytes = cols, .stride = cols + 2, .written = true, .aliasOf = 0};
      PlaneLayout table{.rows = 1, .rowBytes = 256, .guard = guard};
      ExpectSameAsHost({"in-place lookup " + std::to_string(cols), {plane, alias, table}, 3, TableOf(4)},
                       [&](Side& side) {
                         side.call<MapRectFn>(kMemory, kVexelMemorySlotMapRect8bit)(
                             side.plane(0), side.plane(1), 3, cols, side.stride(0), side.stride(1), side.plane(2));
                       });
    }
  }
}

// 16-bit samples 0 to 32768 (and some above), tables of 4097 entries ending
// at a no-access page: 32768 must read entry 4096 only.
std::function<void(const std::vector<GuardedPlane*>&)> Deep16Inputs(int32_t rows, int32_t cols, bool wideRange,
                                                                    bool smooth) {
  // Captures the parameters by value, as the filler outlives this call. Plane 0 receives the
  // samples; the other planes are left alone.
  return [=](const std::vector<GuardedPlane*>& planes) {
    GuardedPlane& src = *planes[0];
    (void)smooth;
    // A fixed start value makes the sequence the same on each run, so host and live routines can
    // be given identical samples.
    uint64_t x = 88172645463325252ull;
    for (int32_t r = 0; r < rows; ++r) {
      for (int32_t c = 0; c < cols; ++c) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // Modulo 32769 keeps the top value 32768 possible. The wide range takes all 65536 values.
        uint16_t v = static_cast<uint16_t>(wideRange ? x % 65536 : x % 32769);
        // The divisor is replaced by 1 for a single column, which would otherwise divide by zero.
        // The ramp is reduced modulo 32769, so a later row that climbs past the top starts again
        // near 0.
        if (smooth) {
          // Rows that climb from 0 to the top of the range with a little noise,
          // so whole vectors fall within a few table entries.
          int32_t ramp = static_cast<int32_t>((int64_t{c} * 32768 + r * 977) / (cols > 1 ? cols - 1 : 1)) % 32769;
          // x % 41 becomes signed before 20 is taken off, giving noise from -20 to 20. The clamp
          // keeps the sum within 0 to 32768, so entry 4096 stays the highest one needed.
          v = static_cast<uint16_t>(std::min<int32_t>(32768, std::max<int32_t>(0, ramp + int32_t(x % 41) - 20)));
          std::memcpy(src.row(r) + 2 * c, &v, 2);
          continue;
        }
        // Special values are planted at fixed columns, and a later rule overrides an earlier one:
        // column 54 matches both the first and the last and ends up as 0.
        if (c % 9 == 0) v = 32768;
        // Clearing the low three bits puts the sample exactly on a table entry, where the
        // neighbour has no weight.
        if (c % 11 == 1) v = static_cast<uint16_t>(v & ~7);
        if (c % 13 == 2) v = 0;
        std::memcpy(src.row(r) + 2 * c, &v, 2);
      }
    }
  };
}

TEST(Lookup16, SmoothRowsMatchHostAndReadNoEntryPastTheTable) {
  // With 4097 columns the ramp rises by 8 per sample, which is one table entry per column. With 16
  // columns neighbouring samples lie hundreds of entries apart.
  for (int32_t cols : {16, 17, 40, 200, 1000, 4097}) {
    for (int32_t alignment : {0, 2, 18, 34}) {
      PlaneLayout src{.rows = 4, .rowBytes = 2 * cols, .stride = 2 * cols + 4, .alignment = alignment};
      PlaneLayout dst{.rows = 4,
                      .rowBytes = 2 * cols,
                      .stride = 2 * cols + 2,
                      .alignment = (alignment * 3) % 64 & ~1,
                      .written = true};
      // The table ends right at the guard. 32768 / 8 is 4096, its last entry, so fetching the
      // neighbour of that entry is caught.
      PlaneLayout table{.rows = 1, .rowBytes = 2 * 4097, .guard = Guard::end};
      ExpectSameAsHost(
          {Label("smooth MapRect16bit", alignment, cols), {src, dst, table}, 7, Deep16Inputs(4, cols, false, true)},
          [&](Side& side) {
            side.call<MapRect16Fn>(kMemory, kVexelMemorySlotMapRect16bit)(
                reinterpret_cast<const uint16_t*>(side.plane(0)), reinterpret_cast<uint16_t*>(side.plane(1)), 4, cols,
                side.stride(0), side.stride(1), reinterpret_cast<const uint16_t*>(side.plane(2)));
          });
    }
  }
  // A row that never reaches the last entries: the window must not either.
  PlaneLayout src{.rows = 1, .rowBytes = 2 * 500};
  PlaneLayout dst{.rows = 1, .rowBytes = 2 * 500, .written = true};
  // 101 entries reach index 100. The samples stop at 800, which is exactly entry 100, so neither
  // entry 101 nor a block of the table running past it may be touched.
  PlaneLayout table{.rows = 1, .rowBytes = 2 * 101, .guard = Guard::end};
  auto low = [](const std::vector<GuardedPlane*>& planes) {
    for (int i = 0; i < 500; ++i) {
      // Climbs by about two per sample with a small ripple and stays at 800 from sample 400 on, so
      // the last part of the row sits on the final entry.
      uint16_t v = static_cast<uint16_t>(std::min(800, i * 2 + i % 3));
      std::memcpy(planes[0]->data() + 2 * i, &v, 2);
    }
  };
  ExpectSameAsHost({"short table", {src, dst, table}, 3, low}, [&](Side& side) {
    side.call<MapRect16Fn>(kMemory, kVexelMemorySlotMapRect16bit)(
        reinterpret_cast<const uint16_t*>(side.plane(0)), reinterpret_cast<uint16_t*>(side.plane(1)), 1, 500, 1000,
        1000, reinterpret_cast<const uint16_t*>(side.plane(2)));
  });
  // Zeros name entry 0 only: a plane of zeros, and zeros beside 1s and 8s,
  // through tables of one and two entries that end at a no-access page.
  for (int entries : {1, 2}) {
    PlaneLayout table{.rows = 1, .rowBytes = 2 * entries, .guard = Guard::end};
    auto fill = [entries](const std::vector<GuardedPlane*>& planes) {
      for (int i = 0; i < 500; ++i) {
        // With two entries the samples 0 and 8 land on entries 0 and 1 exactly, and 1 blends the
        // two. Mixed in one row, they stop a routine from treating all samples of a block as
        // zeros. With one entry nothing but 0 is valid.
        uint16_t v = entries == 1 ? 0 : static_cast<uint16_t>(i % 5 == 0 ? 0 : i % 5 == 1 ? 8 : i % 5 == 2 ? 1 : 0);
        std::memcpy(planes[0]->data() + 2 * i, &v, 2);
      }
    };
    ExpectSameAsHost({"zeros, table of " + std::to_string(entries), {src, dst, table}, 3, fill}, [&](Side& side) {
      side.call<MapRect16Fn>(kMemory, kVexelMemorySlotMapRect16bit)(
          reinterpret_cast<const uint16_t*>(side.plane(0)), reinterpret_cast<uint16_t*>(side.plane(1)), 1, 500, 1000,
          1000, reinterpret_cast<const uint16_t*>(side.plane(2)));
    });
  }
}

TEST(Lookup16, MatchesHostAndReadsNoEntryPastTheTable) {
  for (bool wideRange : {false, true}) {
    for (int32_t cols : FewLengths()) {
      for (int32_t alignment : {0, 2, 14, 30, 32, 50}) {
        // Samples up to 32768 need 32768 / 8 + 1 = 4097 entries. The wide range goes up to 65535 /
        // 8 = 8191, so 8192 entries.
        const int entries = wideRange ? 8192 : 4097;
        PlaneLayout src{
            .rows = 3, .rowBytes = 2 * cols, .stride = 2 * cols + 2, .alignment = (alignment * 3) % 64 & ~1};
        PlaneLayout dst{
            .rows = 3, .rowBytes = 2 * cols, .stride = 2 * cols + 6, .alignment = alignment, .written = true};
        PlaneLayout table{.rows = 1, .rowBytes = 2 * entries, .guard = Guard::end};
        // With the wide range the table stops at entry 8191: 65528 and up must not read 8192.
        ExpectSameAsHost({Label("MapRect16bit", alignment, cols) + (wideRange ? " wide range" : ""),
                          {src, dst, table},
                          5,
                          Deep16Inputs(3, cols, wideRange)},
                         [&](Side& side) {
                           // The source stride is passed one too large, and as in the other 16-bit
                           // routines its lowest bit must be ignored.
                           side.call<MapRect16Fn>(kMemory, kVexelMemorySlotMapRect16bit)(
                               reinterpret_cast<const uint16_t*>(side.plane(0)),
                               reinterpret_cast<uint16_t*>(side.plane(1)), 3, cols, side.stride(0) + 1, side.stride(1),
                               reinterpret_cast<const uint16_t*>(side.plane(2)));
                         });
      }
    }
  }
  PlaneLayout plane{.rows = 2, .rowBytes = 200, .written = true};
  // Input and output are the same samples, so each block must be read in full before it is stored.
  // The rows are contiguous, 100 samples in 200 bytes.
  PlaneLayout alias{.rows = 2, .rowBytes = 200, .written = true, .aliasOf = 0};
  PlaneLayout table{.rows = 1, .rowBytes = 2 * 4097, .guard = Guard::end};
  ExpectSameAsHost({"in-place MapRect16bit", {plane, alias, table}, 2, Deep16Inputs(2, 100, false)}, [&](Side& side) {
    side.call<MapRect16Fn>(kMemory, kVexelMemorySlotMapRect16bit)(
        reinterpret_cast<const uint16_t*>(side.plane(0)), reinterpret_cast<uint16_t*>(side.plane(1)), 2, 100, 200, 200,
        reinterpret_cast<const uint16_t*>(side.plane(2)));
  });
}

// The low three bits of a sample weigh the following entry in eighths, and the result is rounded
// to the nearest: 3 * 1/8 gives 0, while 100 * 1/8 = 12.5 gives 13. The falling pairs check that a
// negative difference is handled as well as a positive one.
TEST(Lookup16, InterpolationValues) {
  struct Case {
    uint16_t input, entry0, entry1, expected;
  };
  const Case cases[] = {{0, 5, 9, 5}, {8, 0, 1, 1}, {4, 0, 100, 50}, {1, 0, 3, 0}, {4, 100, 0, 50}, {7, 100, 0, 13}};
  for (Session* s : AllSessions()) {
    for (const Case& c : cases) {
      // Entry k is at index input / 8; its neighbour follows.
      uint16_t table[4] = {c.entry0, c.entry1, 0, 0};
      if (c.input == 8) table[0] = 0, table[1] = 1;
      // All 40 samples are the same, so each position of the row, whether in a full block or in
      // the remainder, has to give the expected value.
      uint16_t in[40], out[40];
      for (uint16_t& v : in) v = c.input;
      s->liveAs<MapRect16Fn>(kMemory, kVexelMemorySlotMapRect16bit)(in, out, 1, 40, 80, 80, table);
      for (uint16_t v : out) EXPECT_EQ(v, c.expected) << s->name << " input " << c.input;
    }
  }
}

// ---- interleave, de-interleave, byte swaps

TEST(Interleave, MatchesHostAtPlaneAlignmentsAndLengths) {
  for (int32_t cols : FewLengths()) {
    for (int32_t alignment : AllAlignments()) {
      // Above 64 columns only multiples of 7 are run, ten alignments from 0 to 63, to bound the
      // cost. Shorter rows get all of them.
      if (alignment % 7 != 0 && cols > 64) continue;
      // Each plane is shifted 13 bytes from the one before, so the planes of one call lie at
      // different alignments: for alignment 60 the second one is at 73 % 64 = 9.
      auto planeAt = [&](int k, bool written) {
        return PlaneLayout{.rows = 2,
                           .rowBytes = cols,
                           .stride = cols + 3,
                           .alignment = (alignment + 13 * k) % 64,
                           .written = written};
      };
      // Pixels stay on 4-byte boundaries here: alignment 17 gives 68 % 64 = 4. The large-call test
      // is the one that places them off that boundary.
      const int32_t pixelAlignment = (alignment * 4) % 64;
      PlaneLayout pixels{
          .rows = 2, .rowBytes = 4 * cols, .stride = 4 * cols + 8, .alignment = pixelAlignment, .written = true};
      PlaneLayout pixelSource = pixels;
      pixelSource.written = false;
      // The pixel stride is rounded down to a multiple of 4.
      ExpectSameAsHost({Label("Interleave4to4", alignment, cols),
                        {planeAt(0, false), planeAt(1, false), planeAt(2, false), planeAt(3, false), pixels}},
                       [&](Side& side) {
                         side.call<Interleave4Fn>(kMemory, kVexelMemorySlotInterleave4to4)(
                             side.plane(0), side.plane(1), side.plane(2), side.plane(3), side.plane(4), 2, cols,
                             side.stride(0), side.stride(4) + 3);
                       });
      ExpectSameAsHost(
          {Label("Interleave3to4", alignment, cols), {planeAt(0, false), planeAt(1, false), planeAt(2, false), pixels}},
          [&](Side& side) {
            side.call<Interleave3Fn>(kMemory, kVexelMemorySlotInterleave3to4)(
                side.plane(0), side.plane(1), side.plane(2), side.plane(3), 2, cols, side.stride(0), side.stride(3));
          });
      ExpectSameAsHost({Label("DeInterleave4to4", alignment, cols),
                        {pixelSource, planeAt(0, true), planeAt(1, true), planeAt(2, true), planeAt(3, true)}},
                       [&](Side& side) {
                         // Adding 2 to the pixel stride must change nothing after rounding, just
                         // as the 3 added for the interleave above.
                         side.call<DeInterleave4Fn>(kMemory, kVexelMemorySlotDeInterleave4to4)(
                             side.plane(0), side.plane(1), side.plane(2), side.plane(3), side.plane(4), 2, cols,
                             side.stride(0) + 2, side.stride(1));
                       });
      ExpectSameAsHost({Label("DeInterleave4to3", alignment, cols),
                        {pixelSource, planeAt(0, true), planeAt(1, true), planeAt(2, true)}},
                       [&](Side& side) {
                         side.call<DeInterleave3Fn>(kMemory, kVexelMemorySlotDeInterleave4to3)(
                             side.plane(0), side.plane(1), side.plane(2), side.plane(3), 2, cols, side.stride(0),
                             side.stride(1));
                       });
    }
  }
}

TEST(Interleave, GuardedRowsAndKnownPixels) {
  for (int32_t cols : {15, 16, 33, 64, 100}) {
    for (Guard guard : {Guard::end, Guard::start}) {
      // There is no padding between rows, so the guard meets the last byte of the last row or the
      // first byte of the first. Sources and outputs are guarded alike, which catches stray loads
      // as well as stray stores.
      PlaneLayout plane{.rows = 2, .rowBytes = cols, .guard = guard};
      PlaneLayout planeOut{.rows = 2, .rowBytes = cols, .guard = guard, .written = true};
      PlaneLayout pixels{.rows = 2, .rowBytes = 4 * cols, .guard = guard, .written = true};
      PlaneLayout pixelSource{.rows = 2, .rowBytes = 4 * cols, .guard = guard};
      ExpectSameAsHost(
          {"guarded interleave " + std::to_string(cols), {plane, plane, plane, plane, pixels}}, [&](Side& side) {
            side.call<Interleave4Fn>(kMemory, kVexelMemorySlotInterleave4to4)(
                side.plane(0), side.plane(1), side.plane(2), side.plane(3), side.plane(4), 2, cols, cols, 4 * cols);
          });
      ExpectSameAsHost(
          {"guarded de-interleave " + std::to_string(cols), {pixelSource, planeOut, planeOut, planeOut, planeOut}},
          [&](Side& side) {
            side.call<DeInterleave4Fn>(kMemory, kVexelMemorySlotDeInterleave4to4)(
                side.plane(0), side.plane(1), side.plane(2), side.plane(3), side.plane(4), 2, cols, 4 * cols, cols);
          });
    }
  }
  for (Session* s : AllSessions()) {
    uint8_t p0[40], p1[40], p2[40], pixels[160];
    // The planes hold 1, 2 and 3, and the interleave puts 0 in the first byte of each pixel. Byte
    // i of the result must therefore be i % 4.
    std::memset(p0, 1, 40), std::memset(p1, 2, 40), std::memset(p2, 3, 40);
    s->liveAs<Interleave3Fn>(kMemory, kVexelMemorySlotInterleave3to4)(p0, p1, p2, pixels, 1, 40, 40, 160);
    for (int i = 0; i < 160; ++i) EXPECT_EQ(pixels[i], i % 4) << s->name;
    // The first byte of each pixel is changed to 9, a value no plane may receive, which shows that
    // the de-interleave drops it.
    for (int i = 0; i < 160; i += 4) pixels[i] = 9;
    // Clearing the planes makes sure the values checked below come from the de-interleave and not
    // from the earlier fill.
    std::memset(p0, 0, 40), std::memset(p1, 0, 40), std::memset(p2, 0, 40);
    s->liveAs<DeInterleave3Fn>(kMemory, kVexelMemorySlotDeInterleave4to3)(pixels, p0, p1, p2, 1, 40, 160, 40);
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(p0[i] == 1 && p1[i] == 2 && p2[i] == 3) << s->name;
  }
}

// The swaps work in place on a single plane and count elements, not bytes. For 3-byte elements the
// boundaries drift against any vector width, so the lengths end at many different positions.
TEST(ByteSwaps, MatchHostAtEveryAlignmentAndLength) {
  struct Routine {
    const char* name;
    int slot, bytes;
  };
  for (Routine r : {Routine{"Swab16", kVexelMemorySlotSwab16, 2}, Routine{"Swab24", kVexelMemorySlotSwab24, 3},
                    Routine{"Swab32", kVexelMemorySlotSwab32, 4}}) {
    for (int32_t alignment : AllAlignments()) {
      for (int32_t count : ThresholdLengths()) {
        PlaneLayout p{.rows = 1, .rowBytes = r.bytes * count, .alignment = alignment, .written = true};
        ExpectSameAsHost({Label(r.name, alignment, count), {p}}, [&](Side& side) {
          side.call<SwabFn>(kMemory, r.slot)(side.plane(0), static_cast<uint32_t>(count));
        });
      }
    }
    for (Guard guard : {Guard::end, Guard::start}) {
      for (int32_t count : {1, 31, 32, 33, 100, 1000}) {
        PlaneLayout p{.rows = 1, .rowBytes = r.bytes * count, .guard = guard, .written = true};
        ExpectSameAsHost({std::string("guarded ") + r.name + " " + std::to_string(count), {p}}, [&](Side& side) {
          side.call<SwabFn>(kMemory, r.slot)(side.plane(0), static_cast<uint32_t>(count));
          // Zero is the one empty count, since the parameter is unsigned. Coming after a real
          // swap, it must leave that result as it is.
          side.call<SwabFn>(kMemory, r.slot)(side.plane(0), 0);
        });
      }
    }
  }
}

// ---- stepped move

struct Steps {
  const char* rule;
  // SR and SC are the byte steps from one row and one column to the next in the source, DR and DC
  // the same in the destination. Byte r * SR + c * SC goes to r * DR + c * DC, so swapped or
  // negative steps express transposes, rotations and mirrors.
  int32_t rows, cols, SR, DR, SC, DC;
};

// Byte offsets reached by r * rowStep + c * colStep, lowest and highest.
std::pair<int64_t, int64_t> Span(int32_t rows, int32_t cols, int32_t rowStep, int32_t colStep) {
  // The offset is linear in r and c, so its extremes lie at the corners of the rectangle and four
  // probes are enough. Three rows by two columns with steps -1 and 3 give 0, 3, -2 and 1, hence -2
  // to 3. The range always holds 0, the first element.
  int64_t lo = 0, hi = 0;
  for (int64_t r : {int64_t{0}, int64_t{rows - 1}})
    for (int64_t c : {int64_t{0}, int64_t{cols - 1}}) {
      int64_t at = r * rowStep + c * colStep;
      lo = std::min(lo, at), hi = std::max(hi, at);
    }
  return {lo, hi};
}

// Lays out source and destination as single rows of exactly the bytes the steps reach, so negative
// steps need no special handling in the callers.
void ExpectStepMoveSameAsHost(const Steps& s, int32_t alignment) {
  auto [srcLo, srcHi] = Span(s.rows, s.cols, s.SR, s.SC);
  auto [dstLo, dstHi] = Span(s.rows, s.cols, s.DR, s.DC);
  // Both ends of the span are inclusive, hence the + 1.
  PlaneLayout src{.rows = 1, .rowBytes = static_cast<int32_t>(srcHi - srcLo + 1), .alignment = (alignment * 3) % 64};
  PlaneLayout dst{
      .rows = 1, .rowBytes = static_cast<int32_t>(dstHi - dstLo + 1), .alignment = alignment, .written = true};
  char label[160];
  std::snprintf(label, sizeof label, "%s: %dx%d SR %d DR %d SC %d DC %d align %d", s.rule, s.rows, s.cols, s.SR, s.DR,
                s.SC, s.DC, alignment);
  // The base pointers are moved up by the negative low end, so that the lowest byte reached is the
  // first byte of the plane. The init captures are there because C++17 lambdas cannot capture
  // structured bindings directly.
  ExpectSameAsHost({label, {src, dst}}, [&, srcLo = srcLo, dstLo = dstLo](Side& side) {
    side.call<StepMoveFn>(kMemory, kVexelMemorySlotStepMoveRect)(side.plane(0) - srcLo, side.plane(1) - dstLo, s.rows,
                                                                 s.cols, s.SR, s.DR, s.SC, s.DC);
  });
}

TEST(StepMove, EveryDispatchRuleMatchesTheMapping) {
  std::vector<Steps> cases;
  // n is the number of rows and m = n + 5 the number of columns, so a routine that mixes up the
  // two dimensions gives a wrong result.
  for (int32_t n : {1, 3, 4, 7, 8, 15, 16, 17, 31, 32, 33, 47, 65}) {
    const int32_t m = n + 5;  // the other dimension
    cases.push_back({"plain copy", n, m, m + 3, m + 7, 1, 1});
    // A source column step of 0 repeats one byte across the whole destination row.
    cases.push_back({"byte fill", n, m, 2, m + 1, 0, 1});
    cases.push_back({"byte fill, wide", n, 40, 3, 45, 0, 1});
    cases.push_back({"replication", n, m, 1, -(2 * m), 0, 2});
    cases.push_back({"mirror", n, m, m, m + 4, 1, -1});
    cases.push_back({"mirror", n, m, -m, m, -1, 1});
    // Here the destination row step is 1 and the column step is large, so each source row becomes
    // a destination column. The cases from "clockwise" on describe the same kind of move with the
    // roles of rows and columns exchanged.
    cases.push_back({"normalised clockwise", n, m, m + 2, 1, 1, n + 3});
    cases.push_back({"normalised counter-clockwise", n, m, m + 2, 1, 1, -(n + 3)});
    cases.push_back({"normalised, rows up", n, m, m + 1, -1, 1, n + 2});
    cases.push_back({"clockwise", n, m, 1, m + 1, n + 4, 1});
    cases.push_back({"clockwise, source up", n, m, 1, m, -(n + 2), 1});
    cases.push_back({"counter-clockwise", n, m, -1, m + 2, n + 1, 1});
    cases.push_back({"pack 3", n, m, m + 1, 3 * m + 2, 1, 3});
    cases.push_back({"pack 4", n, m, m, 4 * m, 1, 4});
    // The destination rows run upwards. The step of 5 * m exceeds the 5 * (m - 1) + 1 bytes a row
    // reaches over, so rows do not overlap.
    cases.push_back({"pack 5", n, m, m + 2, -(5 * m), 1, 5});
    cases.push_back({"unpack 3", n, m, 3 * m, m + 1, 3, 1});
    cases.push_back({"unpack 4", n, m, -(4 * m), m, 4, 1});
    cases.push_back({"unpack 5", n, m, 5 * m + 3, m, 5, 1});
    cases.push_back({"short steps", n, m, 2 * m, 3 * m + 1, 2, 3});
    cases.push_back({"negative short steps", n, m, 3 * m, -(4 * m), -3, -4});
    // The column steps are larger than the whole extent of the rows, 11 * n against n - 1 in the
    // source, so each column forms its own cluster of bytes.
    cases.push_back({"long steps", n, m, 1, 2, 11 * n, 12 * n});
  }
  for (const Steps& s : cases) ExpectStepMoveSameAsHost(s, s.rows % 64);
  // Tile edges: every remainder of 32, 16 and 4 in both dimensions.
  for (int32_t rows : {32, 36, 45, 48, 63, 64, 70, 97})
    for (int32_t cols : {32, 35, 44, 49, 64, 66, 96, 99}) {
      // With a destination row step of -1, source row 0 becomes the last destination column and
      // the last source row the first. The next case turns the other way by making the column step
      // negative.
      ExpectStepMoveSameAsHost({"rotate 90", rows, cols, cols, -1, 1, rows}, rows + cols);
      ExpectStepMoveSameAsHost({"rotate -90", rows, cols, cols, 1, 1, -rows}, rows * cols);
      ExpectStepMoveSameAsHost({"transpose", rows, cols, 1, cols + 16, rows, 1}, rows);
    }
}

// The channel gathers and scatters run 16- or 32-column blocks, the last
// one overlapping the one before, and stop a column short of the row's end.
TEST(StepMove, ChannelStepsOnBothSidesOfEveryBlock) {
  for (int32_t n : {2, 3, 4, 5, 6, 8})
    for (int32_t cols : {16, 17, 18, 31, 32, 33, 34, 47, 48, 49, 63, 64, 65, 66, 95, 97, 130}) {
      // Two to four rows, depending on cols: 17 columns give 4 rows. More than one row is needed
      // to see that the short stop at a row's end does not disturb the next row.
      const int32_t rows = 2 + cols % 3;
      ExpectStepMoveSameAsHost({"unpack", rows, cols, n * cols + 5, cols + 3, n, 1}, cols + n);
      ExpectStepMoveSameAsHost({"pack", rows, cols, cols + 1, n * cols + 7, 1, n}, cols * n);
      // Rows up, and destination rows that share bytes (each row overwrites
      // the one before where they meet).
      ExpectStepMoveSameAsHost({"unpack, rows up", rows, cols, -(n * cols), cols, n, 1}, n);
      // The rows lie 2 bytes apart while each spans far more. For n = 2, column c of row 1 lands
      // on column c + 1 of row 0, so the result depends on the rows being written first to last.
      ExpectStepMoveSameAsHost({"pack, overlapping rows", rows, cols, cols, 2, 1, n}, cols);
    }
}

TEST(StepMove, KnownTranspositionsAndRotations) {
  const uint8_t source[6] = {1, 2, 3, 4, 5, 6};  // 3 rows of 2, SR 2
  for (Session* s : AllSessions()) {
    uint8_t d[6] = {};
    // Row step 1 and column step 3 put source byte (r, c) at r + 3 * c: the first column 1, 3, 5
    // comes out first, then 2, 4, 6.
    s->liveAs<StepMoveFn>(kMemory, kVexelMemorySlotStepMoveRect)(source, d, 3, 2, 2, 1, 1, 3);
    EXPECT_EQ(std::vector<uint8_t>(d, d + 6), (std::vector<uint8_t>{1, 3, 5, 2, 4, 6})) << s->name;
    uint8_t r[6] = {};
    // The base is moved up by 2 because the row step is -1: rows 0, 1, 2 land at 2, 1, 0, which
    // reverses each group of three to 5, 3, 1 and 6, 4, 2.
    s->liveAs<StepMoveFn>(kMemory, kVexelMemorySlotStepMoveRect)(source, r + 2, 3, 2, 2, -1, 1, 3);
    EXPECT_EQ(std::vector<uint8_t>(r, r + 6), (std::vector<uint8_t>{5, 3, 1, 6, 4, 2})) << s->name;
  }
}

// The plain copy and the byte fill go through the live table, so the
// routines installed there (ours or the host's) do that work.
int sMoveCalls = 0, sFillCalls = 0;
// The entries found in the table are kept here, so that the counting routines can pass the work on
// and the test can put them back.
void* sMoveTarget = nullptr;
void* sFillTarget = nullptr;
// Takes the place of a table entry, so its parameters must match RectFn exactly; it is called
// through a pointer of that type. The same holds for CountingFill and SetBytesFn.
void CountingMove(const uint8_t* s, uint8_t* d, int32_t rows, int32_t cols, int32_t sr, int32_t dr) {
  ++sMoveCalls;
  reinterpret_cast<RectFn*>(sMoveTarget)(s, d, rows, cols, sr, dr);
}
void CountingFill(uint8_t* d, int32_t count, uint8_t value) {
  ++sFillCalls;
  reinterpret_cast<SetBytesFn*>(sFillTarget)(d, count, value);
}

TEST(StepMove, PlainCopiesAndFillsGoThroughTheLiveTable) {
  for (Session* s : AllSessions()) {
    // This is the session's live table, changed in place. Entry 1 is the rectangle copy and entry
    // 3 the byte fill, as the casts in the counting routines show.
    void** table = s->host->table(kMemory);
    sMoveTarget = table[1], sFillTarget = table[3];
    table[1] = reinterpret_cast<void*>(&CountingMove);
    table[3] = reinterpret_cast<void*>(&CountingFill);
    sMoveCalls = sFillCalls = 0;
    std::vector<uint8_t> src(4000, 7), dst(4000, 0);
    auto* step = s->liveAs<StepMoveFn>(kMemory, kVexelMemorySlotStepMoveRect);
    // Column steps of 1 on both sides make a plain copy, which must reach the table as one call
    // for all ten rows.
    step(src.data(), dst.data(), 10, 40, 50, 60, 1, 1);
    EXPECT_EQ(sMoveCalls, 1) << s->name;
    // A source column step of 0 with adjacent destination bytes is one fill per row, hence 10
    // calls.
    step(src.data(), dst.data(), 10, 40, 50, 60, 0, 1);
    EXPECT_EQ(sFillCalls, 10) << s->name;
    // Neither of these two calls may use the fill entry: the first has 31 columns, too few, and
    // the second leaves gaps because its destination step is 2. The count has to stay at 10.
    step(src.data(), dst.data(), 10, 31, 50, 60, 0, 1);
    step(src.data(), dst.data(), 10, 40, 50, 200, 0, 2);
    EXPECT_EQ(sFillCalls, 10) << s->name;
    EXPECT_EQ(sMoveCalls, 1) << s->name;
    // The saved entries go back before the next session. The checks above are EXPECTs, which do
    // not leave the function, so a failed one does not skip this line.
    table[1] = sMoveTarget, table[3] = sFillTarget;
  }
}

// The internal transposes and channel routines of every form, in-process.
TEST(StepMove, BlockTransposesAndChannelRoutinesInEveryForm) {
  // n is the side of the square block. The flag selects which of the two mappings below the
  // expected bytes follow.
  struct Block {
    const char* name;
    int n;
    bool counterClockwise;
  };
  const Block blocks[] = {{"Rotate4BlockClockWise90", 4, false},
                          {"Rotate4BlockCounterClockWise90", 4, true},
                          {"Rotate8BlockClockWise90", 8, false},
                          {"Rotate16BlockClockWise90", 16, false}};
  uint8_t src[64 * 40];
  // 7 is odd, so any 256 consecutive bytes are all different and a byte fetched from a nearby
  // wrong place does not look right by chance.
  for (size_t i = 0; i < sizeof src; ++i) src[i] = static_cast<uint8_t>(i * 7 + 3);
  // Runs the machine's own form and each lower one, so the simpler routines are tested on a
  // capable machine too.
  for (int form = 0; form <= MachineForm(); ++form) {
    for (const Block& b : blocks) {
      int found = -1;
      // found reports the form the lookup settled on. Requiring it to equal form ensures that this
      // very form is tested and not another one standing in for it.
      auto* rotate = reinterpret_cast<BlockFn*>(FindRoutine(b.name, form, &found));
      ASSERT_NE(rotate, nullptr) << b.name;
      EXPECT_EQ(found, form) << b.name;
      // Strides are tight, wider than the block, and negative. The blocks start 20 rows of 40
      // bytes into the arrays, so even 15 steps of -40 stay inside.
      for (int32_t srcStride : {b.n, 37, -40}) {
        for (int32_t dstStride : {b.n, 21, -24}) {
          uint8_t dst[64 * 40];
          // Filling the destination first and comparing the whole array afterwards also catches
          // bytes written outside the block.
          std::memset(dst, 0xCC, sizeof dst);
          const uint8_t* s = src + 20 * 40 + 3;
          uint8_t* d = dst + 20 * 40 + 5;
          rotate(s, d, srcStride, dstStride);
          uint8_t expected[64 * 40];
          std::memset(expected, 0xCC, sizeof expected);
          // Destination row j collects source column j from top to bottom, or column n - 1 - j for
          // the counter-clockwise routines: for n = 4, row 0 then holds column 3.
          for (int j = 0; j < b.n; ++j)
            for (int i = 0; i < b.n; ++i)
              expected[20 * 40 + 5 + j * dstStride + i] = s[i * srcStride + (b.counterClockwise ? b.n - 1 - j : j)];
          EXPECT_EQ(0, std::memcmp(dst, expected, sizeof dst))
              << b.name << " form " << form << " strides " << srcStride << ", " << dstStride;
        }
      }
    }
    for (int n = 3; n <= 5; ++n) {
      for (bool packing : {true, false}) {
        // Builds the routine's name from direction and channel count, such as DoPack3 or
        // DoUnPack5.
        std::string name = std::string(packing ? "DoPack" : "DoUnPack") + std::to_string(n);
        int found = -1;
        auto* channel = reinterpret_cast<ChannelFn*>(FindRoutine(name.c_str(), form, &found));
        ASSERT_NE(channel, nullptr) << name;
        EXPECT_EQ(found, form);
        for (int32_t cols : {1, 3, 4, 5, 9, 16, 17, 31, 32, 33, 47, 70}) {
          uint8_t dst[64 * 40], expected[64 * 40];
          std::memset(dst, 0xAB, sizeof dst), std::memset(expected, 0xAB, sizeof expected);
          // The destination steps are shorter than the longer rows: unpacking 70 columns writes 70
          // bytes per row with rows 17 apart, so later rows overwrite parts of earlier ones.
          // Packing goes upwards by 100 with the same effect for wide rows.
          const int32_t SR = packing ? 20 : 90, DR = packing ? -100 : 17;
          channel(src + 100, dst + 1500, 3, cols, SR, DR);
          // The expected bytes are written row by row from the first to the last, so where rows
          // overlap the later one wins. The routines must keep the same order.
          for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < cols; ++c)
              expected[1500 + r * DR + c * (packing ? n : 1)] = src[100 + r * SR + c * (packing ? 1 : n)];
          // Compares the complete arrays, so the gaps between packed samples must still hold the
          // 0xAB fill.
          EXPECT_EQ(0, std::memcmp(dst, expected, sizeof dst)) << name << " form " << form << " cols " << cols;
        }
      }
    }
  }
}

// ---- downsampling

struct DownCase {
  int32_t rows, cols, srcStep, dstStep, rowPhase, colPhase;
};

void ExpectDownSampleSameAsHost(const DownCase& d, int32_t alignment) {
  // Each output takes a pair, rounded up so that an odd last row or column still gives one. Phase
  // 1 shifts the pairs by one and may add an output: 4 columns give 2 at phase 0 and 3 at phase 1,
  // while 5 give 3 either way. Other phase values are counted as 0.
  const int32_t outRows = (d.rows + (d.rowPhase == 1) + 1) / 2, outCols = (d.cols + (d.colPhase == 1) + 1) / 2;
  // Steps are the byte distances between samples: 10 columns at step 4 take 9 * 4 + 1 = 37 bytes.
  // The maximum with 1 keeps the plane from having no width when cols is 0.
  const int32_t srcRowBytes = std::max(1, (d.cols - 1) * d.srcStep + 1);
  const int32_t dstRowBytes = std::max(1, (outCols - 1) * d.dstStep + 1);
  PlaneLayout src{
      .rows = d.rows, .rowBytes = srcRowBytes, .stride = srcRowBytes + 3, .alignment = (alignment * 5) % 64};
  PlaneLayout dst{
      .rows = outRows, .rowBytes = dstRowBytes, .stride = dstRowBytes + 1, .alignment = alignment, .written = true};
  char label[160];
  std::snprintf(label, sizeof label, "DownSample8 %dx%d steps %d/%d phases %d/%d align %d", d.rows, d.cols, d.srcStep,
                d.dstStep, d.rowPhase, d.colPhase, alignment);
  ExpectSameAsHost({label, {src, dst}}, [&](Side& side) {
    // The fields are the base address, the row count, the stride in bytes, the column count and
    // the step between samples.
    Pixel8DataDesc s{side.plane(0), d.rows, side.stride(0), d.cols, d.srcStep};
    // The destination's row and column counts are not read.
    Pixel8DataDesc t{side.plane(1), -1, side.stride(1), -1, d.dstStep};
    side.call<DownSampleFn>(kMemory, kVexelMemorySlotDownSample8)(&s, &t, d.rowPhase, d.colPhase);
  });
}

TEST(DownSample, MatchesHostForPhasesStepsAndLengths) {
  for (int32_t cols : {1, 2, 3, 4, 5, 31, 32, 33, 63, 64, 65, 66, 67, 127, 128, 129, 200}) {
    for (int32_t rows : {1, 2, 3, 4}) {
      // Packs both phases into two bits, the row phase in bit 0 and the column phase in bit 1, so
      // 3 means both are shifted.
      for (int32_t phases : {0, 1, 2, 3}) {
        // A step above 1 reads or writes one channel of interleaved pixels. The pairs cover packed
        // to packed, packed to every fourth byte, fourth to fourth, and every third byte to
        // packed.
        for (auto [srcStep, dstStep] : {std::pair{1, 1}, std::pair{1, 4}, std::pair{4, 4}, std::pair{3, 1}}) {
          ExpectDownSampleSameAsHost({rows, cols, srcStep, dstStep, phases & 1, phases >> 1}, cols + rows);
        }
      }
    }
  }
  for (int32_t alignment : AllAlignments()) ExpectDownSampleSameAsHost({2, 100, 1, 1, 0, 1}, alignment);
  // First no rows, then no columns, the latter with both phases shifted, and last the phases 7 and
  // -3, which are neither 0 nor 1.
  ExpectDownSampleSameAsHost({0, 10, 1, 1, 0, 0}, 0);
  ExpectDownSampleSameAsHost({3, 0, 1, 1, 1, 1}, 0);
  ExpectDownSampleSameAsHost({3, 10, 1, 1, 7, -3}, 0);
}

// The average of four is rounded to the nearest, halves upwards: sums of 100, 101 and 102 are 25,
// 25.25 and 25.5 and give 25, 25 and 26.
TEST(DownSample, KnownAverages) {
  struct Case {
    uint8_t a, b, c, d, expected;
  };
  for (Session* s : AllSessions())
    for (Case k : {Case{10, 20, 30, 40, 25}, Case{10, 20, 30, 41, 25}, Case{10, 21, 30, 41, 26}}) {
      uint8_t in[4] = {k.a, k.b, k.c, k.d}, out = 0;
      // The source is two rows of two samples, which makes a single output byte. The destination's
      // counts are 0, since the source alone decides the size.
      Pixel8DataDesc src{in, 2, 2, 2, 1}, dst{&out, 0, 1, 0, 1};
      s->liveAs<DownSampleFn>(kMemory, kVexelMemorySlotDownSample8)(&src, &dst, 0, 0);
      EXPECT_EQ(out, k.expected) << s->name;
    }
}

}  // namespace
}  // namespace vexel::test
