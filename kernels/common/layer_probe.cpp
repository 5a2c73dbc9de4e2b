// Every operation of the vector layer behind one array routine per form, so
// that tests can hold each form against the scalar one on the same bytes.
//
// ProbeLayerOperationName(op) names operation op ("add.U16", ...), null past
// the last. ProbeLayerOperation(op, a, b, c, count, out, bytes) loads vectors
// of the operation's lane type from a, b and c at each offset i (bytes is a
// multiple of 32), applies it with shift count `count`, and stores the result
// at out + i. Two operations move other amounts: loadWidenU8 reads a + i/2,
// storeLowBytes writes out + i/2. The all/any tests store, over each vector,
// bytes holding allTrue | anyTrue << 1 of that vector.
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

#define VEXEL_OP(label, V, body)                                                             \
  ProbeOperation {                                                                           \
    label, +[](const ProbeArguments& p) {                                                    \
      eachVector<V>(p, []([[maybe_unused]] V a, [[maybe_unused]] V b, [[maybe_unused]] V c, \
                          [[maybe_unused]] int n) { return body; });                         \
    }                                                                                        \
  }

// Operations every integer lane type has.
#define VEXEL_INTEGER_OPS(V, tag)                                                                      \
  ProbeOperation{"splat." tag, probeSplat<V>}, VEXEL_OP("and." tag, V, a & b),                         \
      VEXEL_OP("or." tag, V, a | b), VEXEL_OP("xor." tag, V, a ^ b),                                   \
      VEXEL_OP("andNot." tag, V, andNot(a, b)), VEXEL_OP("select." tag, V, select(a, b, c)),           \
      VEXEL_OP("add." tag, V, a + b), VEXEL_OP("sub." tag, V, a - b),                                  \
      VEXEL_OP("equalMask." tag, V, equalMask(a, b)), VEXEL_OP("greaterMask." tag, V, greaterMask(a, b)), \
      VEXEL_OP("lessMask." tag, V, lessMask(a, b)), VEXEL_OP("minimum." tag, V, minimum(a, b)),        \
      VEXEL_OP("maximum." tag, V, maximum(a, b)), VEXEL_OP("interleaveLow." tag, V, interleaveLow(a, b)), \
      VEXEL_OP("interleaveHigh." tag, V, interleaveHigh(a, b)),                                        \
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

    VEXEL_OP("multiply.U16", VecU16, a * b),
    VEXEL_OP("multiply.I16", VecI16, a * b),
    VEXEL_OP("multiply.U32", VecU32, a * b),
    VEXEL_OP("multiply.I32", VecI32, a * b),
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

    ProbeOperation{"splat.F32", probeSplat<VecF32>},
    VEXEL_OP("add.F32", VecF32, a + b),
    VEXEL_OP("sub.F32", VecF32, a - b),
    VEXEL_OP("multiply.F32", VecF32, a * b),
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
};
constexpr int32_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

#undef VEXEL_INTEGER_OPS
#undef VEXEL_SHIFT_OPS
#undef VEXEL_OP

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
