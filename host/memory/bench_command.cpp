// `vexel bench memory`: the memory-suite routines on 64 MiB buffers (a
// 4096 x 4096 plane for the rotation), ours against the host's plain
// routine, with memcpy of the same bytes and memset for the fills.
#include <cstdio>
#include <cstring>
#include <memory>

#include "frame/suites.h"
#include "host/bench_support.h"
#include "host/memory/signatures.h"

namespace vexel::host {

namespace {

constexpr size_t kBytes = size_t{64} << 20;
constexpr int32_t kSide = 8192;  // kSide * kSide = kBytes

using namespace memory;

template <class F>
F* as(void* routine) {
  return reinterpret_cast<F*>(routine);
}

// Buffers shared by every case: 64 MiB planes (the second also holds four
// 16 MiB planes, the third 16-bit samples and then pixels), a uniform plane
// for the tests, and the tables.
struct Buffers {
  std::unique_ptr<uint8_t[]> a{new uint8_t[kBytes]}, b{new uint8_t[kBytes]}, c{new uint8_t[kBytes]};
  std::unique_ptr<uint8_t[]> uniform{new uint8_t[kBytes]};  // never written: the tests' plane
  uint8_t table8[256];
  std::unique_ptr<uint16_t[]> table16{new uint16_t[4097]};
  Buffers() {
    for (size_t i = 0; i < kBytes; ++i) a[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    std::memset(b.get(), 0x5A, kBytes);
    std::memset(c.get(), 0x77, kBytes);
    std::memset(uniform.get(), 0x5A, kBytes);
    for (int i = 0; i < 256; ++i) table8[i] = static_cast<uint8_t>(255 - i);
    for (int i = 0; i <= 4096; ++i) table16[i] = static_cast<uint16_t>(i * 7 + (i * i) % 13);
    // 16-bit samples for the lookup: an image-like plane (two gradients and
    // a little noise) within the host's range 0..32768.
    auto* samples = reinterpret_cast<uint16_t*>(c.get());
    for (size_t i = 0; i < kBytes / 2; ++i) {
      size_t x = i % 4096, y = i / 4096;
      samples[i] = static_cast<uint16_t>((x * 5 + y * 3 + (i * 2654435761u >> 27)) % 32769);
    }
  }
};

std::vector<BenchCase> makeCases(Buffers& m) {
  const double n = kBytes;
  uint8_t* a = m.a.get();
  uint8_t* b = m.b.get();
  uint8_t* c = m.c.get();
  uint8_t* u = m.uniform.get();
  const int32_t q = kSide / 2;  // a quarter plane: 4096 rows of 4096
  std::vector<BenchCase> cases = {
      // Fills: bytesMoved is twice the bytes written, so "of memcpy" is memcpy of the same bytes.
      {"SetBytes 64 MiB", 2 * n, [=](void* r) { as<SetBytesFn>(r)(b, int32_t(kBytes), 0x31); }, kMemory,
       kVexelMemorySlotSetBytes},
      {"SetRect 8192x8192", 2 * n, [=](void* r) { as<SetRectFn>(r)(b, kSide, kSide, kSide, 0x32); }, kMemory,
       kVexelMemorySlotSetRect},
      {"SetLongs 64 MiB", 2 * n, [=](void* r) { as<SetLongsFn>(r)(b, int32_t(kBytes / 4), 1, 2, 3, 4); }, kMemory,
       kVexelMemorySlotSetLongs},
      {"SetShorts 64 MiB", 2 * n,
       [=](void* r) { as<SetShortsFn>(r)(reinterpret_cast<uint16_t*>(b), int32_t(kBytes / 2), 0x1234); }, kMemory,
       kVexelMemorySlotSetShorts},
      {"Set32Bit 64 MiB", 2 * n, [=](void* r) { as<Set32BitFn>(r)(b, int32_t(kBytes / 4), 0xA1B2C3D4); }, kMemory,
       kVexelMemorySlotSet32Bit1},
      {"MoveRect 8192x8192", 2 * n, [=](void* r) { as<RectFn>(r)(a, b, kSide, kSide, kSide, kSide); }, kMemory,
       kVexelMemorySlotMoveRect},
      {"MoveRect 8192x8191 (strided)", 2 * n, [=](void* r) { as<RectFn>(r)(a + 1, b, kSide, kSide - 1, kSide, kSide); },
       kMemory, kVexelMemorySlotMoveRect},
      // Tests and queries read a uniform plane: "of memcpy" is memcpy of the bytes read.
      {"TestRect 8192x8192", 2 * n, [=](void* r) { as<TestRectFn>(r)(u, kSide, kSide, kSide, 0x5A); }, kMemory,
       kVexelMemorySlotTestRect},
      {"ConstRect 8192x8192", 2 * n, [=](void* r) { as<ConstRectFn>(r)(u, kSide, kSide, kSide); }, kMemory,
       kVexelMemorySlotConstRect},
      {"TestRectDeep 8192x4096", 2 * n,
       [=](void* r) { as<TestRectDeepFn>(r)(reinterpret_cast<uint16_t*>(u), kSide, q, kSide, 0x5A5A); }, kMemory,
       kVexelMemorySlotTestRectDeep},
      {"ConstRect16 8192x4096", 2 * n,
       [=](void* r) { as<ConstRect16Fn>(r)(reinterpret_cast<uint16_t*>(u), kSide, q, kSide); }, kMemory,
       kVexelMemorySlotConstRect16},
      {"InvertRect 8192x8192", 2 * n, [=](void* r) { as<RectFn>(r)(a, b, kSide, kSide, kSide, kSide); }, kMemory,
       kVexelMemorySlotInvertRect},
      {"InvertBytes 64 MiB", 2 * n, [=](void* r) { as<InvertBytesFn>(r)(a, b, int32_t(kBytes)); }, kMemory,
       kVexelMemorySlotInvertBytes},
      {"InvertDeepRect 8192x4096", 2 * n,
       [=](void* r) {
         as<DeepRectFn>(r)(reinterpret_cast<uint16_t*>(a), reinterpret_cast<uint16_t*>(b), kSide, q, kSide, kSide);
       },
       kMemory, kVexelMemorySlotInvertDeepRect},
      {"MapRect8bit 8192x8192", 2 * n,
       [=, &m](void* r) { as<MapRectFn>(r)(a, b, kSide, kSide, kSide, kSide, m.table8); }, kMemory,
       kVexelMemorySlotMapRect8bit},
      {"MapRect 8192x8192", 2 * n, [=, &m](void* r) { as<MapRectFn>(r)(a, b, kSide, kSide, kSide, kSide, m.table8); },
       kMemory, kVexelMemorySlotMapRect},
      {"MapRect16bit 8192x4096", 2 * n,
       [=, &m](void* r) {
         as<MapRect16Fn>(r)(reinterpret_cast<uint16_t*>(c), reinterpret_cast<uint16_t*>(b), kSide, q, kSide, kSide,
                            m.table16.get());
       },
       kMemory, kVexelMemorySlotMapRect16bit},
      // Interleave: four 16 MiB planes into 64 MiB of pixels and back.
      {"Interleave4to4 64 MiB", 2 * n,
       [=](void* r) { as<Interleave4Fn>(r)(b, b + kBytes / 4, b + kBytes / 2, b + 3 * kBytes / 4, c, q, q, q, 4 * q); },
       kMemory, kVexelMemorySlotInterleave4to4},
      {"Interleave3to4 64 MiB", 2 * n,
       [=](void* r) { as<Interleave3Fn>(r)(b, b + kBytes / 4, b + kBytes / 2, c, q, q, q, 4 * q); }, kMemory,
       kVexelMemorySlotInterleave3to4},
      {"DeInterleave4to4 64 MiB", 2 * n,
       [=](void* r) {
         as<DeInterleave4Fn>(r)(a, b, b + kBytes / 4, b + kBytes / 2, b + 3 * kBytes / 4, q, q, 4 * q, q);
       },
       kMemory, kVexelMemorySlotDeInterleave4to4},
      {"DeInterleave4to3 64 MiB", 2 * n,
       [=](void* r) { as<DeInterleave3Fn>(r)(a, b, b + kBytes / 4, b + kBytes / 2, q, q, 4 * q, q); }, kMemory,
       kVexelMemorySlotDeInterleave4to3},
      {"Swab16 64 MiB", 2 * n, [=](void* r) { as<SwabFn>(r)(b, uint32_t(kBytes / 2)); }, kMemory,
       kVexelMemorySlotSwab16},
      {"Swab24 64 MiB", 2 * n, [=](void* r) { as<SwabFn>(r)(b, uint32_t(kBytes / 3)); }, kMemory,
       kVexelMemorySlotSwab24},
      {"Swab32 64 MiB", 2 * n, [=](void* r) { as<SwabFn>(r)(b, uint32_t(kBytes / 4)); }, kMemory,
       kVexelMemorySlotSwab32},
      // A 90-degree rotation of a 4096 x 4096 plane: bytes moved 2 x 16 MiB.
      {"StepMoveRect rotate 4096x4096", n / 2, [=](void* r) { as<StepMoveFn>(r)(a, b + q - 1, q, q, q, -1, 1, q); },
       kMemory, kVexelMemorySlotStepMoveRect},
      {"StepMoveRect mirror 8192x8192", 2 * n,
       [=](void* r) { as<StepMoveFn>(r)(a, b + kSide - 1, kSide, kSide, kSide, kSide, 1, -1); }, kMemory,
       kVexelMemorySlotStepMoveRect},
      {"StepMoveRect unpack 4 (16 MiB)", n / 2, [=](void* r) { as<StepMoveFn>(r)(a + 1, b, q, q, 4 * q, q, 4, 1); },
       kMemory, kVexelMemorySlotStepMoveRect},
      {"DownSample8 8192x8192", n * 1.25,
       [=](void* r) {
         Pixel8DataDesc src{a, kSide, kSide, kSide, 1}, dst{b, q, q, q, 1};
         as<DownSampleFn>(r)(&src, &dst, 0, 0);
       },
       kMemory, kVexelMemorySlotDownSample8},
  };
  return cases;
}

int runBenchMemory(const CommandArguments& arguments) {
  auto buffers = std::make_unique<Buffers>();
  int status = RunBenchCommand("memory", arguments, [&](Host&) { return makeCases(*buffers); });
  if (status != 0) return status;
  uint8_t* b = buffers->b.get();
  double memsetSeconds = TimeBest([&] { std::memset(b, 0x31, kBytes); });
  double memcpySeconds = TimeBest([&] { std::memcpy(b, buffers->a.get(), kBytes); });
  std::printf("\nreference on the same buffers: memset 64 MiB %.3f ms, memcpy 64 MiB %.3f ms\n", memsetSeconds * 1e3,
              memcpySeconds * 1e3);
  return 0;
}

CommandRegistrar sBenchMemory("bench", "memory", "time the memory-suite routines against the host's plain ones",
                              runBenchMemory);

}  // namespace

}  // namespace vexel::host
