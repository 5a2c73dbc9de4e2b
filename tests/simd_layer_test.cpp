// The vector layer of every form against the scalar form, and lerp255 of
// every form against its plain definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "frame/routines.h"
#include "tests/support/session.h"

namespace vexel::test {
namespace {

using OperationNameFn = const char*(int32_t);
using OperationFn = void(int32_t, const uint8_t*, const uint8_t*, const uint8_t*, int32_t, uint8_t*, int32_t);
using Lerp255Fn = void(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t);

// The form indexes the table directly, so it must be 0, 1 or 2.
const char* FormName(int form) {
#if defined(__aarch64__)
  static const char* names[] = {"scalar", "neon", "256-bit"};
#else
  static const char* names[] = {"scalar", "sse41", "avx2"};
#endif
  return names[form];
}

// The scalar form also counts as 16 bytes wide, because its operations work on 16-byte groups.
int VectorBytes(int form) { return form == kForm256 ? 32 : 16; }

// The forms of a probe this build holds and this machine runs, scalar first.
template <class Function>
std::vector<std::pair<int, Function*>> FormsOf(const char* name) {
  std::vector<std::pair<int, Function*>> forms;
  for (int form = kFormScalar; form <= MachineForm(); ++form) {
    int found = -1;
    void* routine = FindRoutine(name, form, &found);
    // The lookup reports which form it found. Keeping only exact matches stops one routine from
    // being listed under two forms, and the rising loop keeps the scalar form at the front, where
    // callers take it as the reference.
    if (routine != nullptr && found == form) forms.emplace_back(form, reinterpret_cast<Function*>(routine));
  }
  return forms;
}

// ---- inputs: random bytes, and every pair of edge values of each lane width

struct InputSet {
  std::string name;
  // The three operands of an operation. Finish brings them to one common length, which Run and
  // Defined rely on when they take the length from a alone.
  std::vector<uint8_t> a, b, c;
};

std::mt19937& Random() {
  // The fixed seed makes runs repeatable, but the generator is shared, so adding a draw in one
  // input set changes the random bytes of those built after it.
  static std::mt19937 generator(20261223);
  return generator;
}

void PadWithRandom(std::vector<uint8_t>& bytes, size_t size) {
  while (bytes.size() < size) bytes.push_back(static_cast<uint8_t>(Random()()));
}

// Rounds every operand up to a multiple of two 32-byte vectors with random
// bytes (operations that split their output in two need both halves whole).
InputSet Finish(InputSet set) {
  // The 64 keeps even an empty set at one full block. The 169 byte pairs, for example, are rounded
  // up to 192 bytes, and a c left empty becomes wholly random.
  size_t size = std::max({set.a.size(), set.b.size(), set.c.size(), size_t{64}});
  size = (size + 63) / 64 * 64;
  PadWithRandom(set.a, size);
  PadWithRandom(set.b, size);
  PadWithRandom(set.c, size);
  return set;
}

void AppendLane(std::vector<uint8_t>& bytes, uint32_t value, int width) {
  // Stores the low byte first and drops whatever lies above width bytes: 0x7FFE at width 2 gives
  // FE 7F.
  for (int i = 0; i < width; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t FloatBits(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

struct EdgeValues {
  const char* name;
  // Lane size in bytes; only that many low bytes of each entry in values are used.
  int width;
  std::vector<uint32_t> values;
};

const std::vector<EdgeValues>& AllEdgeValues() {
  // Floats are kept as bit patterns so that signed zeros, infinities and particular NaNs reach the
  // lanes unchanged.
  static const std::vector<EdgeValues> edges = {
      {"bytes", 1, {0x00, 0x01, 0x0F, 0x10, 0x7E, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0xF0, 0xFE, 0xFF}},
      {"16-bit",
       2,
       {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFE, 0x7FFF, 0x8000, 0x8001, 0xFF00, 0xFF7F, 0xFF80, 0xFFFE, 0xFFFF}},
      {"32-bit",
       4,
       {0, 1, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFE, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFF0000,
        0xFFFF7FFF, 0xFFFF8000, 0xFFFFFFFE, 0xFFFFFFFF}},
      {"floats",
       4,
       {FloatBits(0.0f),
        FloatBits(-0.0f),
        FloatBits(1.0f),
        FloatBits(-1.0f),
        FloatBits(0.5f),
        FloatBits(-0.5f),
        FloatBits(1.5f),
        FloatBits(2.5f),
        FloatBits(-2.5f),
        FloatBits(255.0f),
        FloatBits(65025.0f),
        0x4EFFFFFF /* largest below 2^31 */,
        0x4F000000 /* 2^31 */,
        0xCF000000 /* -2^31 */,
        0xCF000001,
        0x7F7FFFFF,
        0xFF7FFFFF,
        0x00000001,
        0x80000001,
        0x7F800000,
        0xFF800000,
        0x7FC00000,
        0xFFC00000,
        0x7F800001 /* signalling */,
        0x7FC12345}},
  };
  return edges;
}

const std::vector<InputSet>& AllInputSets() {
  // Built once on first use, so every operation and every form is given identical input.
  static const std::vector<InputSet> sets = [] {
    std::vector<InputSet> list;
    InputSet random{"random bytes", {}, {}, {}};
    PadWithRandom(random.a, 4096);
    PadWithRandom(random.b, 4096);
    PadWithRandom(random.c, 4096);
    list.push_back(Finish(random));

    // Ordinary floats, where conversions, roots and quotients are in range.
    InputSet floats{"ordinary floats", {}, {}, {}};
    std::uniform_real_distribution<float> wide(-3e9f, 3e9f), narrow(-300.0f, 300.0f);
    for (int i = 0; i < 512; ++i) {
      // Even lanes of a stay within 300 of zero and odd lanes range up to 3e9 in size, while b
      // stays in the narrow range.
      AppendLane(floats.a, FloatBits(i % 2 ? wide(Random()) : narrow(Random())), 4);
      AppendLane(floats.b, FloatBits(narrow(Random())), 4);
    }
    list.push_back(Finish(floats));

    for (const EdgeValues& edge : AllEdgeValues()) {
      // Every pair in neighbouring lanes, and every pair across whole vectors
      // (saturating pair sums and all-true masks need whole vectors).
      InputSet lanes{std::string("pairs of ") + edge.name + " by lane", {}, {}, {}};
      InputSet vectors{std::string("pairs of ") + edge.name + " by vector", {}, {}, {}};
      for (uint32_t x : edge.values) {
        for (uint32_t y : edge.values) {
          AppendLane(lanes.a, x, edge.width);
          AppendLane(lanes.b, y, edge.width);
          // Repeats one pair over 32 bytes, which fills one 32-byte vector or two 16-byte ones.
          // For 16-bit lanes that is 16 copies of the pair.
          for (int i = 0; i < 32; i += edge.width)
            AppendLane(vectors.a, x, edge.width), AppendLane(vectors.b, y, edge.width);
        }
      }
      list.push_back(Finish(lanes));
      list.push_back(Finish(vectors));
    }

    // Masks with one byte different from the rest, at every position.
    InputSet masks{"masks with one byte different", {}, {}, {}};
    for (uint8_t fill : {0x00, 0x7F, 0x80, 0xFF}) {
      // Starting at -1 adds a mask with no odd byte. The odd byte differs only in its top bit, so
      // 0x7F becomes 0xFF and 0x00 becomes 0x80.
      for (int odd = -1; odd < 32; ++odd) {
        for (int i = 0; i < 32; ++i) masks.a.push_back(i == odd ? uint8_t(fill ^ 0x80) : fill);
      }
    }
    list.push_back(Finish(masks));
    return list;
  }();
  return sets;
}

bool IsShift(const std::string& name) { return name.rfind("shift", 0) == 0; }
// Answers over whole vectors, per 16 bytes in the scalar form.
bool IsAllAnyTrue(const std::string& name) { return name.rfind("allAnyTrue", 0) == 0 || name == "allGreater.F64"; }
// Float arithmetic, where only the payload of a NaN result may differ by form.
bool IsFloatArithmetic(const std::string& name) {
  for (const char* op : {"add.F32", "sub.F32", "multiply.F32", "divide.F32", "squareRoot.F32", "narrowF32.F64"})
    if (name == op) return true;
  return false;
}
// The same for results in double lanes.
bool IsDoubleResult(const std::string& name) {
  for (const char* op :
       {"add.F64", "sub.F64", "multiply.F64", "divide.F64", "floor.F64", "widenLowF64.F32", "widenHighF64.F32"})
    if (name == op) return true;
  return false;
}

// ---- operations whose lanes cross 16-byte groups on wider vectors, held
// against their definitions at the form's own vector width

template <class T>
T LaneOf(const uint8_t* bytes, int i) {
  T x;
  // Copying avoids reading a T through a byte pointer that may not be aligned for it.
  std::memcpy(&x, bytes + i * sizeof(T), sizeof x);
  return x;
}
template <class T>
void SetLane(uint8_t* bytes, int i, T x) {
  std::memcpy(bytes + i * sizeof(T), &x, sizeof x);
}

template <class T, bool kHigh>
void Zip(const uint8_t* a, const uint8_t* b, const uint8_t*, int width, uint8_t* out) {
  int half = width / int(sizeof(T)) / 2, first = kHigh ? half : 0;
  for (int i = 0; i < half; ++i)
    SetLane<T>(out, 2 * i, LaneOf<T>(a, first + i)), SetLane<T>(out, 2 * i + 1, LaneOf<T>(b, first + i));
}
template <int kOdd>
void Unzip(const uint8_t* a, const uint8_t* b, const uint8_t*, int width, uint8_t* out) {
  for (int i = 0; i < width / 2; ++i) out[i] = a[2 * i + kOdd], out[width / 2 + i] = b[2 * i + kOdd];
}
void ReverseBytes(const uint8_t* a, const uint8_t*, const uint8_t*, int width, uint8_t* out) {
  for (int i = 0; i < width; ++i) out[i] = a[width - 1 - i];
}
// Lanes of each part in turn, saturated to Narrow.
template <class Wide, class Narrow, int kParts>
void NarrowInOrder(const uint8_t* a, const uint8_t* b, const uint8_t* c, int width, uint8_t* out) {
  int lanes = width / int(sizeof(Wide));
  for (int part = 0; part < kParts; ++part) {
    for (int i = 0; i < lanes; ++i) {
      Wide x = part == 0   ? LaneOf<Wide>(a, i)
               : part == 1 ? LaneOf<Wide>(b, i)
               : part == 2 ? LaneOf<Wide>(c, i)
                           : Wide(LaneOf<Wide>(a, i) ^ LaneOf<Wide>(c, i));
      int64_t clamped = std::clamp<int64_t>(x, 0, std::numeric_limits<Narrow>::max());
      SetLane<Narrow>(out, part * lanes + i, static_cast<Narrow>(clamped));
    }
  }
}
void PrefixSum(const uint8_t* a, const uint8_t*, const uint8_t*, int width, uint8_t* out) {
  uint32_t sum = 0;
  for (int i = 0; i < width / 4; ++i) SetLane<uint32_t>(out, i, sum += LaneOf<uint32_t>(a, i));
}
void BroadcastLast(const uint8_t* a, const uint8_t*, const uint8_t*, int width, uint8_t* out) {
  for (int i = 0; i < width / 4; ++i) SetLane<uint32_t>(out, i, LaneOf<uint32_t>(a, width / 4 - 1));
}
// Group g of the result is group g + 1 of a:b.
void NextGroups(const uint8_t* a, const uint8_t* b, const uint8_t*, int width, uint8_t* out) {
  std::memcpy(out, a + 16, width - 16);
  std::memcpy(out + width - 16, b, 16);
}
template <bool kHigh>
void JoinHalves(const uint8_t* a, const uint8_t* b, const uint8_t*, int width, uint8_t* out) {
  const int half = width / 2, from = kHigh ? half : 0;
  std::memcpy(out, a + from, half);
  std::memcpy(out + half, b + from, half);
}
// a's doubles then b's, as single precision.
void NarrowToFloat(const uint8_t* a, const uint8_t* b, const uint8_t*, int width, uint8_t* out) {
  const int lanes = width / 8;
  for (int i = 0; i < lanes; ++i) {
    SetLane<float>(out, i, static_cast<float>(LaneOf<double>(a, i)));
    SetLane<float>(out, lanes + i, static_cast<float>(LaneOf<double>(b, i)));
  }
}
template <bool kHigh>
void WidenToDouble(const uint8_t* a, const uint8_t*, const uint8_t*, int width, uint8_t* out) {
  const int lanes = width / 8, from = kHigh ? lanes : 0;
  for (int i = 0; i < lanes; ++i) SetLane<double>(out, i, static_cast<double>(LaneOf<float>(a, from + i)));
}

using WholeVectorDefinition = void(const uint8_t*, const uint8_t*, const uint8_t*, int, uint8_t*);
WholeVectorDefinition* WholeVectorDefinitionOf(const std::string& name) {
  static const std::pair<const char*, WholeVectorDefinition*> definitions[] = {
      {"zipLow.U8", Zip<uint8_t, false>},
      {"zipHigh.U8", Zip<uint8_t, true>},
      {"zipLow.U16", Zip<uint16_t, false>},
      {"zipHigh.U16", Zip<uint16_t, true>},
      {"unzipEven.U8", Unzip<0>},
      {"unzipOdd.U8", Unzip<1>},
      {"reverseBytes.U8", ReverseBytes},
      {"packInOrderU16.I32", NarrowInOrder<int32_t, uint16_t, 2>},
      {"packInOrderU8.I16", NarrowInOrder<int16_t, uint8_t, 2>},
      {"narrowSaturateU16.I32", NarrowInOrder<int32_t, uint16_t, 2>},
      {"narrowSaturateU8.I32", NarrowInOrder<int32_t, uint8_t, 4>},
      {"prefixSum.U32", PrefixSum},
      {"broadcastLast.U32", BroadcastLast},
      {"nextGroups.U8", NextGroups},
      {"joinLowHalves.U8", JoinHalves<false>},
      {"joinHighHalves.U8", JoinHalves<true>},
      {"narrowF32.F64", NarrowToFloat},
      {"widenLowF64.F32", WidenToDouble<false>},
      {"widenHighF64.F32", WidenToDouble<true>},
  };
  for (auto [n, definition] : definitions)
    if (name == n) return definition;
  return nullptr;
}

// What `form` must produce, from the scalar form's output of the same call.
std::vector<uint8_t> ExpectedForForm(const std::string& name, int form, std::vector<uint8_t> scalar) {
  if (name.rfind("firstTrue", 0) == 0) {
    // Scalar answers per 16 bytes: the first group with a true lane decides.
    const int width = VectorBytes(form), laneBytes = name == "firstTrue.U16" ? 2 : 1, groupLanes = 16 / laneBytes;
    for (size_t block = 0; block < scalar.size(); block += width) {
      int first = width / laneBytes;
      for (int group = width - 16; group >= 0; group -= 16)
        if (scalar[block + group] < groupLanes) first = group / laneBytes + scalar[block + group];
      std::memset(&scalar[block], first, width);
    }
    return scalar;
  }
  if (!IsAllAnyTrue(name)) return scalar;
  // Scalar answers per 16 bytes; a wider vector answers for all its groups.
  int width = VectorBytes(form);
  for (size_t block = 0; block < scalar.size(); block += width) {
    int all = 1, any = 0;
    for (int group = 0; group < width; group += 16) all &= scalar[block + group] & 1, any |= scalar[block + group] & 2;
    std::memset(&scalar[block], all | any, width);
  }
  return scalar;
}

std::string Hex(const uint8_t* bytes, int count) {
  std::string text;
  char digits[4];
  for (int i = 0; i < count; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    text += digits;
    if (i % 4 == 3 && i + 1 < count) text += ' ';
  }
  return text;
}

// Index of the first 16-byte group where `got` differs from `expected`, or -1.
long FirstDifferentGroup(const std::string& name, const std::vector<uint8_t>& expected,
                         const std::vector<uint8_t>& got) {
  // The result is the group's byte offset rather than its ordinal: a difference in bytes 36 to 39
  // returns 32, which the caller uses directly to index the operands.
  for (size_t group = 0; group < expected.size(); group += 16) {
    for (size_t lane = group; lane < group + 16; lane += 4) {
      if (std::memcmp(&expected[lane], &got[lane], 4) == 0) continue;
      if (IsDoubleResult(name)) {
        // The differing four bytes may be either half of a double, so this steps back to its
        // start: lane 12 belongs to the double at byte 8. Two NaNs count as equal whatever their
        // payload.
        const size_t first = lane / 8 * 8;
        double x, y;
        std::memcpy(&x, &expected[first], 8);
        std::memcpy(&y, &got[first], 8);
        if (std::isnan(x) && std::isnan(y)) continue;
      }
      if (IsFloatArithmetic(name)) {
        float x, y;
        std::memcpy(&x, &expected[lane], 4);
        std::memcpy(&y, &got[lane], 4);
        if (std::isnan(x) && std::isnan(y)) continue;
      }
      return static_cast<long>(group);
    }
  }
  return -1;
}

TEST(VectorLayer, EveryFormListsTheSameOperations) {
  auto forms = FormsOf<OperationNameFn>("ProbeLayerOperationName");
  ASSERT_FALSE(forms.empty());
  ASSERT_EQ(forms.front().first, kFormScalar);
  for (auto [form, name] : forms) {
    int32_t op = 0;
    for (; forms.front().second(op) != nullptr; ++op) {
      ASSERT_NE(name(op), nullptr) << FormName(form);
      EXPECT_STREQ(name(op), forms.front().second(op)) << FormName(form);
    }
    // The loop stops at the end of the scalar list, so this catches a form that lists more
    // operations. Equal numbering matters because the next test calls every form with the scalar
    // form's operation numbers.
    EXPECT_EQ(name(op), nullptr) << FormName(form);
  }
}

// An output buffer aligned for the streaming stores of every form, filled
// with a pattern so that bytes an operation leaves alone compare too.
std::vector<uint8_t> Run(OperationFn* probe, int32_t op, const InputSet& set, int count) {
  const size_t bytes = set.a.size();
  // The 64 spare bytes leave room to move the start up to the next multiple of 64.
  std::vector<uint8_t> storage(bytes + 64, 0xA5);
  // An address 16 past a multiple of 64 moves on by 48. The outer remainder turns a step of 64
  // into 0 when the address is already aligned.
  uint8_t* out = storage.data() + (64 - reinterpret_cast<uintptr_t>(storage.data()) % 64) % 64;
  probe(op, set.a.data(), set.b.data(), set.c.data(), count, out, static_cast<int32_t>(bytes));
  return {out, out + bytes};
}

std::vector<uint8_t> Defined(WholeVectorDefinition* definition, const InputSet& set, int width) {
  std::vector<uint8_t> out(set.a.size());
  // Steps by whole vectors, which fit exactly because Finish made every length a multiple of 64.
  for (size_t i = 0; i < out.size(); i += width) definition(&set.a[i], &set.b[i], &set.c[i], width, &out[i]);
  return out;
}

// Runs operation `op` of every form on every input set, against the scalar
// form or, for whole-vector operations, their definition at the form's
// width; reports the first difference, which is enough to find the fault.
void ExpectOperationMatches(int32_t op, const std::string& name,
                            const std::vector<std::pair<int, OperationFn*>>& forms) {
  const int counts[] = {0, 1, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 100, 255, 1000};
  WholeVectorDefinition* definition = WholeVectorDefinitionOf(name);
  for (const InputSet& set : AllInputSets()) {
    for (int count : counts) {
      // Only shifts use the count, so other operations run once, with count 0. The larger counts
      // reach and pass the 8, 16 and 32-bit lane widths.
      if (count != 0 && !IsShift(name)) break;
      const std::vector<uint8_t> scalarOut = Run(forms.front().second, op, set, count);
      for (auto [form, probe] : forms) {
        // Without a definition the scalar form is itself the reference, so comparing it would
        // prove nothing. With a definition it is checked like the others.
        if (definition == nullptr && form == kFormScalar) continue;
        std::vector<uint8_t> expected = definition != nullptr ? Defined(definition, set, VectorBytes(form))
                                                              : ExpectedForForm(name, form, scalarOut);
        std::vector<uint8_t> out = Run(probe, op, set, count);
        long group = FirstDifferentGroup(name, expected, out);
        if (group < 0) continue;
        ADD_FAILURE() << name << " (" << FormName(form) << ", " << set.name << ", count " << count << ") at byte "
                      << group << "\n  a        " << Hex(&set.a[group], 16) << "\n  b        " << Hex(&set.b[group], 16)
                      << "\n  c        " << Hex(&set.c[group], 16) << "\n  "
                      << (definition != nullptr ? "defined  " : "scalar   ") << Hex(&expected[group], 16) << "\n  "
                      << (std::string(FormName(form)) + "         ").substr(0, 9) << Hex(&out[group], 16);
        // Leaves the whole function, so an operation reports at most one failure across its forms,
        // sets and counts.
        return;
      }
    }
  }
}

TEST(VectorLayer, EveryOperationOfEveryFormMatchesScalar) {
  auto names = FormsOf<OperationNameFn>("ProbeLayerOperationName");
  auto forms = FormsOf<OperationFn>("ProbeLayerOperation");
  ASSERT_FALSE(forms.empty());
  for (int32_t op = 0; names.front().second(op) != nullptr; ++op)
    ExpectOperationMatches(op, names.front().second(op), forms);
}

// ---- the shared 8-bit arithmetic over every input (frame_test holds
// divQuotient and mul255 of every form against the table and Mul255)

uint32_t PlainRound255(uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

TEST(VectorArithmetic, Lerp255EqualsThePlainDefinition) {
  std::vector<uint8_t> a(65536), b(65536), w(65536), out(65536);
  // Together b and w run through all 65536 byte pairs: i = 0x1234 gives b 0x12 and w 0x34. The
  // loop over x supplies each value of a, so every input triple is covered.
  for (uint32_t i = 0; i < 65536; ++i) b[i] = static_cast<uint8_t>(i >> 8), w[i] = static_cast<uint8_t>(i);
  auto forms = FormsOf<Lerp255Fn>("ProbeLerp255");
  int failures = 0;
  for (uint32_t x = 0; x < 256 && failures < 5; ++x) {
    std::fill(a.begin(), a.end(), static_cast<uint8_t>(x));
    for (auto [form, probe] : forms) {
      probe(a.data(), b.data(), w.data(), out.data(), 65536);
      // Checks against the rounded quotient by 255. For a 10, b 20, w 128 the sum is 10 * 127 + 20
      // * 128 = 3830, which gives 15. The failure limit ends the comparisons after five mismatches
      // in total.
      for (uint32_t i = 0; i < 65536 && failures < 5; ++i)
        if (out[i] != PlainRound255(x * (255 - w[i]) + b[i] * w[i]))
          ++failures, ADD_FAILURE() << FormName(form) << " a " << x << " b " << int(b[i]) << " w " << int(w[i]) << ": "
                                    << int(out[i]);
    }
  }
}

}  // namespace
}  // namespace vexel::test
