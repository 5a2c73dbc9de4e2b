// Every operation of the vector layer behind one array routine per form, so
// that tests can hold each form against the scalar one on the same bytes.
//
// ProbeLayerOperationName(op) names operation op ("add.U16", ...), null past
// the last. ProbeLayerOperation(op, a, b, c, count, out, bytes) loads vectors
// of the operation's lane type from a, b and c at each offset i (bytes is a
// multiple of 64), applies it with shift count `count`, and stores the result
// at out + i (out aligned to 64 bytes). Some operations move other amounts:
// - loadWidenU8 and loadWidenU16ToU32 read a + i/2, loadWidenU8ToU32 a + i/4;
// - storeLowBytes writes out + i/2;
// - deinterleavePairs (reading a + 2i), gatherPairsU32 and gatherU32AtU16 run
//   for i < bytes/2 and write their two results to out + i and out + bytes/2 + i;
// - the all/any tests store, over each vector, allTrue | anyTrue << 1;
// - firstTrue stores, over each vector, the index of its first true lane.
// Gathers read a fixed table at the byte offsets a & 255 (maskedGather32:
// mask b, otherwise c); loadGroups takes each 16-byte group from a whole
// 16-byte group of a chosen by c; loadHalfGroups and loadLanesU16x2 read a
// (and b) at byte offsets chosen by c (for group g the bytes c[16g],
// c[16g + 1]; for 16-bit lane k the byte c[2k]); loadLanesU16x2 runs for
// i < bytes/2 and writes its two results to out + i and out + bytes/2 + i.
#include "kernels/common/simd.h"

namespace vexel::VEXEL_NS {

namespace {

struct ProbeArguments {
  const uint8_t* a;
  const uint8_t* b;
  const uint8_t* c;
  int32_t count;
  uint8_t* out;
  int32_t bytes;
};

struct ProbeOperation {
  const char* name;
  void (*run)(const ProbeArguments&);
};

template <class V, class F>
VEXEL_INLINE void eachVector(const ProbeArguments& p, F f) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes)
    store(p.out + i, f(load<V>(p.a + i), load<V>(p.b + i), load<V>(p.c + i), p.count));
}

// The first lane of each 32 bytes, so that every form splats the same values.
template <class V>
void probeSplat(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes) {
    typename V::Lane x;
    std::memcpy(&x, p.a + i / 32 * 32, sizeof x);
    store(p.out + i, splat<V>(x));
  }
}

void probeLoadWidenU8(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes) store(p.out + i, loadWidenU8(p.a + i / 2));
}

void probeStoreLowBytes(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes) storeLowBytes(p.out + i / 2, load<VecU16>(p.a + i));
}

void probeLoadWidenU8ToU32(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes) store(p.out + i, loadWidenU8ToU32(p.a + i / 4));
}

void probeLoadWidenU16ToU32(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes) store(p.out + i, loadWidenU16ToU32(p.a + i / 2));
}

void probeStoreStream(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes) storeStream(p.out + i, load<VecU8>(p.a + i));
  streamFence();
}

void probeDeinterleavePairs(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes / 2; i += kVectorBytes) {
    VecI32 even, odd;
    deinterleavePairs(reinterpret_cast<const int32_t*>(p.a + 2 * i), even, odd);
    store(p.out + i, even);
    store(p.out + p.bytes / 2 + i, odd);
  }
}

// The groups of each vector from 16-byte groups of a chosen by c's first bytes.
void probeLoadGroups(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes) {
    int32_t groupOffsets[kVectorBytes / 16];
    for (int g = 0; g < kVectorBytes / 16; ++g) groupOffsets[g] = p.c[i + 16 * g] % (p.bytes / 16) * 16;
    store(p.out + i, loadGroups(p.a, groupOffsets));
  }
}

void probeLoadHalfGroups(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes) {
    int32_t offsets[kVectorBytes / 4] = {};
    for (int g = 0; g < kVectorBytes / 16; ++g)
      for (int k = 0; k < 2; ++k) offsets[4 * g + k] = p.c[i + 16 * g + k] % (p.bytes - 8);
    store(p.out + i, loadHalfGroups(p.a, offsets));
  }
}

void probeLoadLanesU16x2(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes / 2; i += kVectorBytes) {
    int32_t offsets[kVectorBytes / 2];
    for (int k = 0; k < kVectorBytes / 2; ++k) offsets[k] = p.c[i + 2 * k] % (p.bytes - 2);
    VecU16 first, second;
    loadLanesU16x2(p.a, p.b, offsets, first, second);
    store(p.out + i, first);
    store(p.out + p.bytes / 2 + i, second);
  }
}

void probeStoreOffsets(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes)
    storeOffsets(reinterpret_cast<int32_t*>(p.out + i), load<VecI32>(p.a + i));
}

// Double lanes from a and b; a result in double lanes is stored as doubles,
// any other vector as it is.
VEXEL_INLINE void storeResult(uint8_t* p, VecF64 v) { storeF64(reinterpret_cast<double*>(p), v); }
template <class V>
VEXEL_INLINE void storeResult(uint8_t* p, V v) {
  store(p, v);
}
template <class F>
VEXEL_INLINE void eachF64(const ProbeArguments& p, F f) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes)
    storeResult(p.out + i, f(loadF64(reinterpret_cast<const double*>(p.a + i)),
                             loadF64(reinterpret_cast<const double*>(p.b + i))));
}
template <bool kHigh>
void probeWidenF64(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes) {
    const VecF32 a = load<VecF32>(p.a + i);
    storeF64(reinterpret_cast<double*>(p.out + i), kHigh ? widenHighF64(a) : widenLowF64(a));
  }
}

struct GatherTable {
  uint8_t bytes[256 + 8];
  constexpr GatherTable() : bytes() {
    for (int i = 0; i < 264; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  }
};
constexpr GatherTable kGatherTable;

VEXEL_INLINE VecI32 gatherOffsets(VecI32 a) { return a & splat<VecI32>(255); }

// Single-precision tables: 256 entries, and 256 pairs.
struct FloatTable {
  float values[512];
  constexpr FloatTable() : values() {
    for (int i = 0; i < 512; ++i) values[i] = static_cast<float>(i * 37 % 1009) / 16.0f - 20.0f;
  }
};
constexpr FloatTable kFloatTable;

// Indices from a: bytes as they are (lookupF32 of bytes reads a + i/4), or
// 16-bit values below 256.
void probeLookupF32U8(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes) store(p.out + i, lookupF32(kFloatTable.values, p.a + i / 4));
}
void probeLookupF32U16(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes) {
    uint16_t indices[kVectorBytes / 4];
    for (int l = 0; l < kVectorBytes / 4; ++l) indices[l] = p.a[i / 2 + 2 * l];
    store(p.out + i, lookupF32(kFloatTable.values, indices));
  }
}
void probeLookupPairsF32(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes; i += kVectorBytes) {
    uint16_t indices[kVectorBytes / 8];
    for (int l = 0; l < kVectorBytes / 8; ++l) indices[l] = p.a[i / 4 + 2 * l];
    store(p.out + i, lookupPairsF32(kFloatTable.values, indices));
  }
}

void probeGatherPairsU32(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes / 2; i += kVectorBytes) {
    VecU32 first, second;
    gatherPairsU32(kGatherTable.bytes, gatherOffsets(load<VecI32>(p.a + i)), first, second);
    store(p.out + i, first);
    store(p.out + p.bytes / 2 + i, second);
  }
}

void probeGatherU32AtU16(const ProbeArguments& p) {
  for (int32_t i = 0; i < p.bytes / 2; i += kVectorBytes) {
    VecU32 low, high;
    gatherU32AtU16(kGatherTable.bytes, load<VecU16>(p.a + i) & splat<VecU16>(255), low, high);
    store(p.out + i, low);
    store(p.out + p.bytes / 2 + i, high);
  }
}

#define VEXEL_OP(label, V, body)                                                                                      \
  ProbeOperation {                                                                                                    \
    label, +[](const ProbeArguments& p) {                                                                             \
      eachVector<V>(p, []([[maybe_unused]] V a, [[maybe_unused]] V b, [[maybe_unused]] V c, [[maybe_unused]] int n) { \
        return body;                                                                                                  \
      });                                                                                                             \
    }                                                                                                                 \
  }

#define VEXEL_F64_OP(label, body)                                                            \
  ProbeOperation {                                                                           \
    label, +[](const ProbeArguments& p) {                                                    \
      eachF64(p, []([[maybe_unused]] VecF64 a, [[maybe_unused]] VecF64 b) { return body; }); \
    }                                                                                        \
  }

// Operations every integer lane type has.
#define VEXEL_INTEGER_OPS(V, tag)                                                                                  \
  ProbeOperation{"splat." tag, probeSplat<V>}, VEXEL_OP("and." tag, V, a& b), VEXEL_OP("or." tag, V, a | b),       \
      VEXEL_OP("xor." tag, V, a ^ b), VEXEL_OP("andNot." tag, V, andNot(a, b)),                                    \
      VEXEL_OP("select." tag, V, select(a, b, c)), VEXEL_OP("add." tag, V, a + b), VEXEL_OP("sub." tag, V, a - b), \
      VEXEL_OP("equalMask." tag, V, equalMask(a, b)), VEXEL_OP("greaterMask." tag, V, greaterMask(a, b)),          \
      VEXEL_OP("lessMask." tag, V, lessMask(a, b)), VEXEL_OP("minimum." tag, V, minimum(a, b)),                    \
      VEXEL_OP("maximum." tag, V, maximum(a, b)), VEXEL_OP("interleaveLow." tag, V, interleaveLow(a, b)),          \
      VEXEL_OP("interleaveHigh." tag, V, interleaveHigh(a, b)),                                                    \
      VEXEL_OP("allAnyTrue." tag, V, splat<VecU8>(static_cast<uint8_t>(allTrue(a) | anyTrue(a) << 1)))

// Shifts exist for 16- and 32-bit lanes.
#define VEXEL_SHIFT_OPS(V, tag) VEXEL_OP("shiftLeft." tag, V, a << n), VEXEL_OP("shiftRight." tag, V, a >> n)

const ProbeOperation kOperations[] = {
    VEXEL_INTEGER_OPS(VecU8, "U8"),
    VEXEL_SHIFT_OPS(VecU16, "U16"),
    VEXEL_SHIFT_OPS(VecI16, "I16"),
    VEXEL_SHIFT_OPS(VecU32, "U32"),
    VEXEL_SHIFT_OPS(VecI32, "I32"),
    VEXEL_INTEGER_OPS(VecU16, "U16"),
    VEXEL_INTEGER_OPS(VecI16, "I16"),
    VEXEL_INTEGER_OPS(VecU32, "U32"),
    VEXEL_INTEGER_OPS(VecI32, "I32"),

    VEXEL_OP("multiply.U16", VecU16, a* b),
    VEXEL_OP("multiply.I16", VecI16, a* b),
    VEXEL_OP("multiply.U32", VecU32, a* b),
    VEXEL_OP("multiply.I32", VecI32, a* b),
    VEXEL_OP("addSaturate.U8", VecU8, addSaturate(a, b)),
    VEXEL_OP("addSaturate.U16", VecU16, addSaturate(a, b)),
    VEXEL_OP("addSaturate.I16", VecI16, addSaturate(a, b)),
    VEXEL_OP("subSaturate.U8", VecU8, subSaturate(a, b)),
    VEXEL_OP("subSaturate.U16", VecU16, subSaturate(a, b)),
    VEXEL_OP("subSaturate.I16", VecI16, subSaturate(a, b)),
    VEXEL_OP("average.U8", VecU8, average(a, b)),
    VEXEL_OP("average.U16", VecU16, average(a, b)),
    VEXEL_OP("absoluteDifference.U8", VecU8, absoluteDifference(a, b)),
    VEXEL_OP("absoluteDifference.U16", VecU16, absoluteDifference(a, b)),
    VEXEL_OP("mulHigh.U16", VecU16, mulHigh(a, b)),
    VEXEL_OP("mulHigh.I16", VecI16, mulHigh(a, b)),
    VEXEL_OP("mulAddPairs.I16", VecI16, mulAddPairs(a, b)),
    VEXEL_OP("mulAddBytePairs.U8", VecU8, mulAddBytePairs(a, b)),
    VEXEL_OP("mulHighRound.I16", VecI16, mulHighRound(a, b)),

    ProbeOperation{"splat.F32", probeSplat<VecF32>},
    VEXEL_OP("add.F32", VecF32, a + b),
    VEXEL_OP("sub.F32", VecF32, a - b),
    VEXEL_OP("multiply.F32", VecF32, a* b),
    VEXEL_OP("divide.F32", VecF32, a / b),
    VEXEL_OP("minimum.F32", VecF32, minimum(a, b)),
    VEXEL_OP("maximum.F32", VecF32, maximum(a, b)),
    VEXEL_OP("equalMask.F32", VecF32, equalMask(a, b)),
    VEXEL_OP("greaterMask.F32", VecF32, greaterMask(a, b)),
    VEXEL_OP("select.F32", VecF32, select(bitCast<VecI32>(a), b, c)),
    VEXEL_OP("squareRoot.F32", VecF32, squareRoot(a)),
    VEXEL_OP("toFloat.I32", VecI32, toFloat(a)),
    VEXEL_OP("truncateToInt.F32", VecF32, truncateToInt(a)),

    VEXEL_OP("widenLow.U8", VecU8, widenLow(a)),
    VEXEL_OP("widenHigh.U8", VecU8, widenHigh(a)),
    VEXEL_OP("widenLow.U16", VecU16, widenLow(a)),
    VEXEL_OP("widenHigh.U16", VecU16, widenHigh(a)),
    VEXEL_OP("widenLow.I16", VecI16, widenLow(a)),
    VEXEL_OP("widenHigh.I16", VecI16, widenHigh(a)),
    VEXEL_OP("packSaturateU8.I16", VecI16, packSaturateU8(a, b)),
    VEXEL_OP("packSaturateI16.I32", VecI32, packSaturateI16(a, b)),
    VEXEL_OP("packSaturateU16.I32", VecI32, packSaturateU16(a, b)),
    VEXEL_OP("packLowBytes.U16", VecU16, packLowBytes(a, b)),
    VEXEL_OP("packHighBytes.U16", VecU16, packHighBytes(a, b)),
    VEXEL_OP("packLowHalves.U32", VecU32, packLowHalves(a, b)),
    VEXEL_OP("shuffleBytes.U8", VecU8, shuffleBytes(a, b)),
    ProbeOperation{"loadWidenU8", probeLoadWidenU8},
    ProbeOperation{"storeLowBytes", probeStoreLowBytes},

    ProbeOperation{"storeStream.U8", probeStoreStream},
    ProbeOperation{"loadWidenU8ToU32", probeLoadWidenU8ToU32},
    ProbeOperation{"loadWidenU16ToU32", probeLoadWidenU16ToU32},
    ProbeOperation{"deinterleavePairs", probeDeinterleavePairs},
    ProbeOperation{"loadGroups", probeLoadGroups},
    ProbeOperation{"loadHalfGroups", probeLoadHalfGroups},
    ProbeOperation{"loadLanesU16x2", probeLoadLanesU16x2},
    ProbeOperation{"storeOffsets", probeStoreOffsets},
    VEXEL_OP("gatherU32", VecI32, gatherU32(kGatherTable.bytes, gatherOffsets(a))),
    VEXEL_OP("gatherU16", VecI32, gatherU16(kGatherTable.bytes, gatherOffsets(a))),
    ProbeOperation{"gatherPairsU32", probeGatherPairsU32},
    VEXEL_OP("gatherU8", VecI32, gatherU8(kGatherTable.bytes, gatherOffsets(a))),
    VEXEL_OP("maskedGather32", VecI32, maskedGather32(kGatherTable.bytes, gatherOffsets(a), b, bitCast<VecU32>(c))),
    // Whole-vector operations: lanes cross 16-byte groups on wider vectors.
    VEXEL_OP("zipLow.U8", VecU8, zipLow(a, b)),
    VEXEL_OP("zipHigh.U8", VecU8, zipHigh(a, b)),
    VEXEL_OP("zipLow.U16", VecU16, zipLow(a, b)),
    VEXEL_OP("zipHigh.U16", VecU16, zipHigh(a, b)),
    VEXEL_OP("unzipEven.U8", VecU8, unzipEven(a, b)),
    VEXEL_OP("unzipOdd.U8", VecU8, unzipOdd(a, b)),
    VEXEL_OP("reverseBytes.U8", VecU8, reverseBytes(a)),
    VEXEL_OP("packInOrderU16.I32", VecI32, packInOrderU16(a, b)),
    VEXEL_OP("packInOrderU8.I16", VecI16, packInOrderU8(a, b)),
    VEXEL_OP("narrowSaturateU16.I32", VecI32, narrowSaturateU16(a, b)),
    VEXEL_OP("narrowSaturateU8.I32", VecI32, narrowSaturateU8(a, b, c, a ^ c)),
    VEXEL_OP("prefixSum.U32", VecU32, prefixSum(a)),
    VEXEL_OP("firstTrue.U8", VecU8, splat<VecU8>(static_cast<uint8_t>(firstTrue(a)))),
    VEXEL_OP("firstTrue.U16", VecU16, bitCast<VecU16>(splat<VecU8>(static_cast<uint8_t>(firstTrue(a))))),
    VEXEL_OP("broadcastLast.U32", VecU32, broadcastLast(a)),
    ProbeOperation{"gatherU32AtU16", probeGatherU32AtU16},
    VEXEL_OP("nextGroups.U8", VecU8, nextGroups(a, b)),
    VEXEL_OP("alignGroups0.U8", VecU8, alignGroups<0>(a, b)),
    VEXEL_OP("alignGroups1.U8", VecU8, alignGroups<1>(a, b)),
    VEXEL_OP("alignGroups7.U8", VecU8, alignGroups<7>(a, b)),
    VEXEL_OP("alignGroups15.U8", VecU8, alignGroups<15>(a, b)),
    VEXEL_OP("alignGroups16.U8", VecU8, alignGroups<16>(a, b)),
    VEXEL_OP("joinLowHalves.U8", VecU8, joinLowHalves(a, b)),
    VEXEL_OP("joinHighHalves.U8", VecU8, joinHighHalves(a, b)),
    VEXEL_F64_OP("zero.F64", zeroF64()),
    VEXEL_F64_OP("divide.F64", a / b),
    VEXEL_F64_OP("floor.F64", floorF64(a)),
    VEXEL_F64_OP("allGreater.F64", splat<VecU8>(static_cast<uint8_t>(allGreaterF64(a, b)))),
    VEXEL_F64_OP("narrowF32.F64", narrowF32(a, b)),
    ProbeOperation{"lookupF32.U8", probeLookupF32U8},
    ProbeOperation{"lookupF32.U16", probeLookupF32U16},
    ProbeOperation{"lookupPairsF32", probeLookupPairsF32},
    VEXEL_F64_OP("add.F64", a + b),
    VEXEL_F64_OP("sub.F64", a - b),
    VEXEL_F64_OP("multiply.F64", a* b),
    ProbeOperation{"widenLowF64.F32", probeWidenF64<false>},
    ProbeOperation{"widenHighF64.F32", probeWidenF64<true>},
};
constexpr int32_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

#undef VEXEL_INTEGER_OPS
#undef VEXEL_SHIFT_OPS
#undef VEXEL_OP
#undef VEXEL_F64_OP

const char* ProbeLayerOperationName(int32_t operation) {
  return operation >= 0 && operation < kOperationCount ? kOperations[operation].name : nullptr;
}

void ProbeLayerOperation(int32_t operation, const uint8_t* a, const uint8_t* b, const uint8_t* c, int32_t count,
                         uint8_t* out, int32_t bytes) {
  if (operation >= 0 && operation < kOperationCount) kOperations[operation].run({a, b, c, count, out, bytes});
}

}  // namespace

VEXEL_REGISTER_ROUTINES(VEXEL_ROUTINE(ProbeLayerOperationName), VEXEL_ROUTINE(ProbeLayerOperation))

}  // namespace vexel::VEXEL_NS
