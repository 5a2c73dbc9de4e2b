// Memory-suite routines against the host's plain routines and glibc, at
// sizes from 64 bytes to 64 MiB, in both processor classes.
//
//   build/memory_bench --benchmark_filter=SetBytes
// Names: Routine/implementation/bytes, implementation one of wide (the
// routines installed on this machine's class), ordinary (the class below),
// host (the plain routine), libc (memset or memcpy on the same buffers) and
// limit-write / limit-copy (bench/limits: the same bytes written, or copied,
// with stores that bypass the cache).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#if defined(VEXEL_HAVE_OPENCV)
#include <opencv2/core.hpp>
#endif

#include "bench/limits/limits.h"
#include "frame/routines.h"
#include "frame/suites.h"
#include "host/bundle.h"
#include "host/host.h"

namespace {

using namespace vexel;
// 64 MiB, the largest case and the size of each buffer; a larger case needs this raised with it.
constexpr size_t kMaxBytes = size_t{64} << 20;

// One loaded, initialised bundle on a host of its own.
struct Loaded {
  std::unique_ptr<host::Bundle> bundle;
  std::unique_ptr<host::Host> host;
};
// Opens a bundle and initialises it on a new host. A failure ends the program, so a returned
// Loaded has both members set.
Loaded load(int cpuType) {
  std::string error;
  Loaded l;
  l.bundle = host::Bundle::Open(host::DefaultBundlePath(), true, &error);
  if (!l.bundle) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  // Zero or a negative type keeps the reported value. A replacement has to come before initialize
  // to be in place when it runs.
  if (cpuType > 0) l.bundle->replaceGestaltValue(kVexelGestaltCpuType, cpuType);
  l.host = std::make_unique<host::Host>();
  if (l.bundle->initialize(l.host->record()) != 0) std::exit(1);
  return l;
}

// Memory shared by the benchmarks: a is the usual source, b the usual destination, c holds 16-bit
// samples. The allocations last until the program exits.
struct Buffers {
  uint8_t* a;
  uint8_t* b;
  uint8_t* c;
  uint8_t* uniform;  // never written: the tests' plane
  uint8_t table8[256];
  uint16_t table16[4097];
  Buffers() {
    // aligned_alloc wants a size that is a multiple of the alignment, which kMaxBytes + 64 is. The
    // alignment of b also meets what the streaming limits ask of their destination. The last 64
    // bytes are not initialised.
    a = static_cast<uint8_t*>(std::aligned_alloc(64, kMaxBytes + 64));
    b = static_cast<uint8_t*>(std::aligned_alloc(64, kMaxBytes + 64));
    c = static_cast<uint8_t*>(std::aligned_alloc(64, kMaxBytes + 64));
    // The product is taken in size_t and then shifted, and the cast keeps its low byte: i = 1
    // gives 2654435761 >> 13 = 324027, stored as 187.
    for (size_t i = 0; i < kMaxBytes; ++i) a[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    std::memset(b, 0x5A, kMaxBytes);
    uniform = static_cast<uint8_t*>(std::aligned_alloc(64, kMaxBytes + 64));
    std::memset(uniform, 0x5A, kMaxBytes);
    // Image-like 16-bit samples within 0..32768.
    auto* samples = reinterpret_cast<uint16_t*>(c);
    // A ramp along each 4096 samples, a slower one from row to row and a scrambled term, reduced
    // modulo 32769 so that 32768 itself can occur. Sample 1 is 5 + 0 + 19 = 24.
    for (size_t i = 0; i < kMaxBytes / 2; ++i)
      samples[i] = static_cast<uint16_t>((i % 4096 * 5 + i / 4096 * 3 + (i * 2654435761u >> 27)) % 32769);
    // Inverting map: 0 becomes 255.
    for (int i = 0; i < 256; ++i) table8[i] = static_cast<uint8_t>(255 - i);
    // 4097 entries, both ends included. The last is 4096 * 7 + 1 = 28673, so the values stay
    // within 16 bits.
    for (int i = 0; i <= 4096; ++i) table16[i] = static_cast<uint16_t>(i * 7 + (i * i) % 13);
  }
};
// Built when the first benchmark body asks for it, before that body's timed loop, so filling the
// buffers is not measured.
Buffers& buffers() {
  static Buffers b;
  return b;
}

// A case: rows x cols bytes (cols at most 4096 a row), the slot and a call.
using Call = std::function<void(void* routine, Buffers& m, int32_t rows, int32_t cols)>;
// One routine and the way to call it. The slot indexes the memory suite's table, live or pristine,
// so the same call runs against each implementation.
struct Case {
  const char* name;
  int slot;
  // Also picks the limit to compare with: streamed writes for "memset", streamed copies for
  // "memcpy". Null registers neither reference.
  const char* libc;  // "memset", "memcpy" or null
  Call call;
};

// Unchecked cast from a table entry: F must match the signature of the routine in that slot, as
// nothing here would catch a mismatch.
template <class F>
F* as(void* r) {
  return reinterpret_cast<F*>(r);
}

using RectFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t);
using StepMoveFn = void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);

// Each lambda turns rows x cols bytes into the arguments of its routine. Rows are packed, so a
// stride equals the row's bytes, and counts are divided by the element size.
const std::vector<Case>& cases() {
  static const std::vector<Case> list = {
      {"SetBytes", 3, "memset",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // rows * cols is at most 64 MiB, well within int32_t.
         as<void(uint8_t*, int32_t, uint8_t)>(r)(m.b, rows * cols, 0x31);
       }},
      {"SetRect", 4, "memset",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         as<void(uint8_t*, int32_t, int32_t, int32_t, uint8_t)>(r)(m.b, rows, cols, cols, 0x32);
       }},
      {"SetLongs", 5, "memset",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // The count is in groups of four bytes: 1024 bytes make 256.
         as<void(uint8_t*, int32_t, uint8_t, uint8_t, uint8_t, uint8_t)>(r)(m.b, rows * cols / 4, 1, 2, 3, 4);
       }},
      {"SetShorts", 65, "memset",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // The count is in 16-bit values: 1024 bytes make 512.
         as<void(uint16_t*, int32_t, uint16_t)>(r)(reinterpret_cast<uint16_t*>(m.b), rows * cols / 2, 0x1234);
       }},
      {"Set32Bit1", 136, "memset",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         as<void(void*, int32_t, uint32_t)>(r)(m.b, rows * cols / 4, 0xA1B2C3D4);
       }},
      {"MoveRect", 1, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) { as<RectFn>(r)(m.a, m.b, rows, cols, cols, cols); }},
      // The tests read a uniform plane; compared with memcpy of the same bytes.
      {"TestRect", 18, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // The plane holds the value tested for, so no mismatch can end the scan early.
         // DoNotOptimize keeps the result in use.
         benchmark::DoNotOptimize(
             as<uint8_t(const uint8_t*, int32_t, int32_t, int32_t, uint8_t)>(r)(m.uniform, rows, cols, cols, 0x5A));
       }},
      {"ConstRect", 20, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         benchmark::DoNotOptimize(
             as<int32_t(const uint8_t*, int32_t, int32_t, int32_t)>(r)(m.uniform, rows, cols, cols));
       }},
      {"TestRectDeep", 102, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // The width is in 16-bit samples but the stride stays in bytes. 0x5A5A is two of the
         // plane's fill bytes.
         benchmark::DoNotOptimize(as<uint8_t(const uint16_t*, int32_t, int32_t, int32_t, uint16_t)>(r)(
             reinterpret_cast<uint16_t*>(m.uniform), rows, cols / 2, cols, 0x5A5A));
       }},
      {"ConstRect16", 83, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         benchmark::DoNotOptimize(as<int32_t(const uint16_t*, int32_t, int32_t, int32_t)>(r)(
             reinterpret_cast<uint16_t*>(m.uniform), rows, cols / 2, cols));
       }},
      {"InvertRect", 8, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) { as<RectFn>(r)(m.a, m.b, rows, cols, cols, cols); }},
      {"InvertBytes", 7, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // A flat run of bytes, unlike InvertRect, which gets the same bytes as rows.
         as<void(const uint8_t*, uint8_t*, int32_t)>(r)(m.a, m.b, rows * cols);
       }},
      {"InvertDeepRect", 64, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // Only the width is halved; both strides remain in bytes.
         as<void(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t)>(r)(
             reinterpret_cast<uint16_t*>(m.a), reinterpret_cast<uint16_t*>(m.b), rows, cols / 2, cols, cols);
       }},
      {"MapRect8bit", 61, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         as<void(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t, const uint8_t*)>(r)(
             m.a, m.b, rows, cols, cols, cols, m.table8);
       }},
      {"MapRect16bit", 62, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // Reads c, whose samples are bounded to 0..32768, rather than the arbitrary bytes of a.
         as<void(const uint16_t*, uint16_t*, int32_t, int32_t, int32_t, int32_t, const uint16_t*)>(r)(
             reinterpret_cast<uint16_t*>(m.c), reinterpret_cast<uint16_t*>(m.b), rows, cols / 2, cols, cols, m.table16);
       }},
      // Interleave: bytes counts the pixel bytes; four planes of a quarter each.
      {"Interleave4to4", 52, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // Bytes in one plane. For 1 MiB, rows = 256 and cols = 4096 give q = 262144, and the four
         // planes lie end to end in a.
         size_t q = size_t(rows) * cols / 4;
         as<void(const uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, void*, uint32_t, uint32_t, uint32_t,
                 uint32_t)>(r)(m.a, m.a + q, m.a + 2 * q, m.a + 3 * q, m.b, rows, cols / 4, cols / 4, cols);
       }},
      {"Interleave3to4", 51, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         size_t q = size_t(rows) * cols / 4;
         // Three planes are read but four bytes a pixel are still written, so the pixel stride
         // remains cols.
         as<void(const uint8_t*, const uint8_t*, const uint8_t*, void*, uint32_t, uint32_t, uint32_t, uint32_t)>(r)(
             m.a, m.a + q, m.a + 2 * q, m.b, rows, cols / 4, cols / 4, cols);
       }},
      {"DeInterleave4to4", 54, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         size_t q = size_t(rows) * cols / 4;
         // The strides swap places against the interleaving calls: the packed source's comes
         // first, then the planes'.
         as<void(const void*, uint8_t*, uint8_t*, uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t)>(r)(
             m.a, m.b, m.b + q, m.b + 2 * q, m.b + 3 * q, rows, cols / 4, cols, cols / 4);
       }},
      {"DeInterleave4to3", 53, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         size_t q = size_t(rows) * cols / 4;
         // Still four bytes a pixel in the source, with only three planes to receive them.
         as<void(const void*, uint8_t*, uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t)>(r)(
             m.a, m.b, m.b + q, m.b + 2 * q, rows, cols / 4, cols, cols / 4);
       }},
      {"Swab16", 58, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // Works in place on b, so each iteration swaps what the one before left there.
         as<void(void*, uint32_t)>(r)(m.b, uint32_t(rows) * cols / 2);
       }},
      {"Swab24", 59, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // The division rounds down: 64 bytes make 21 groups of three, and the last byte is left
         // out.
         as<void(void*, uint32_t)>(r)(m.b, uint32_t(rows) * cols / 3);
       }},
      {"Swab32", 60, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         as<void(void*, uint32_t)>(r)(m.b, uint32_t(rows) * cols / 4);
       }},
      {"StepMoveMirror", 11, "memcpy",
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // Starts at the last byte of the first destination row and steps by -1, while the row
         // stride stays positive: rows keep their order and each is reversed.
         as<StepMoveFn>(r)(m.a, m.b + cols - 1, rows, cols, cols, cols, 1, -1);
       }},
      {"StepMoveUnpack4", 11, nullptr,
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // Takes one byte in four, so it writes a quarter of the bytes; the reported rate still
         // counts the whole source span.
         as<StepMoveFn>(r)(m.a, m.b, rows, cols / 4, cols, cols / 4, 4, 1);
       }},
      {"DownSample8", 40, nullptr,
       [](void* r, Buffers& m, int32_t rows, int32_t cols) {
         // The descriptors are built in each call, inside the measured time. The destination's
         // gets cols / 2, 2048 for a row of 4096.
         Pixel8DataDesc src{m.a, rows, cols, cols, 1}, dst{m.b, 0, cols / 2, 0, 1};
         as<void(const Pixel8DataDesc*, const Pixel8DataDesc*, int32_t, int32_t)>(r)(&src, &dst, 0, 0);
       }},
  };
  return list;
}

// A square rotation by 90 degrees: side x side bytes.
void rotate(void* r, Buffers& m, int32_t side) {
  // Source rows move one column left in the destination and source columns one row down, so byte
  // (y, x) lands at side - 1 - y + x * side, a clockwise turn. With side 64, (0, 1) lands at 127,
  // the end of the second row. The furthest byte written is side * side - 1.
  as<StepMoveFn>(r)(m.a, m.b + side - 1, side, side, side, -1, 1, side);
}

// Registers each routine at each size for the three implementations, followed by its references,
// then the rotations and the split and join runs. The benchmark bodies run after this function
// returns.
void registerAll() {
  // Static because the registered bodies keep pointers to routines of these bundles, which must
  // outlive this call. The -1 leaves the processor type as reported.
  static Loaded wide = load(-1);
  static Loaded ordinary = load(312);
  // memset and memcpy on the same buffers, the references of the bars.
  struct Impl {
    const char* name;
    std::function<void*(int slot)> routine;
  };
  // The plain routines come from the wide load's pristine table. The lambdas need no captures,
  // since both loads are static.
  const Impl impls[] = {
      {"wide", [](int slot) { return wide.host->table(kMemory)[slot]; }},
      {"ordinary", [](int slot) { return ordinary.host->table(kMemory)[slot]; }},
      {"host", [](int slot) { return wide.host->pristine(kMemory)[slot]; }},
  };
  const size_t sizes[] = {64, 1024, size_t{64} << 10, size_t{1} << 20, kMaxBytes};
  for (const Case& c : cases()) {
    for (size_t bytes : sizes) {
      // Up to 4096 bytes make a single row; larger sizes are split into rows of 4096. So 1024 is 1
      // x 1024, 64 KiB is 16 x 4096 and 64 MiB is 16384 x 4096.
      const int32_t cols = bytes < 4096 ? int32_t(bytes) : 4096, rows = int32_t(bytes / size_t(cols));
      for (const Impl& impl : impls) {
        void* routine = impl.routine(c.slot);
        std::string name = std::string(c.name) + "/" + impl.name + "/" + std::to_string(bytes);
        // Captures by value, which copies the Case as well: the loop variables are gone by the
        // time the body runs.
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
          Buffers& m = buffers();
          for (auto _ : state) c.call(routine, m, rows, cols);
          state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
        })->Unit(benchmark::kMicrosecond);
      }
      if (c.libc != nullptr) {
        const bool isSet = std::strcmp(c.libc, "memset") == 0;
        std::string name = std::string(c.name) + "/libc-" + c.libc + "/" + std::to_string(bytes);
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
          Buffers& m = buffers();
          for (auto _ : state) {
            if (isSet)
              std::memset(m.b, 0x31, bytes);
            else
              std::memcpy(m.b, m.a, bytes);
            // Makes the compiler treat the written memory as used, so it can't drop the stores.
            benchmark::ClobberMemory();
          }
          state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
        })->Unit(benchmark::kMicrosecond);
        // The machine's limit for the same bytes: stores that bypass the cache.
        const bench::BandwidthLimits& limits = bench::LimitsOfForm(kForm256);
        std::string limitName =
            std::string(c.name) + (isSet ? "/limit-write/" : "/limit-copy/") + std::to_string(bytes);
        benchmark::RegisterBenchmark(limitName.c_str(), [=, &limits](benchmark::State& state) {
          Buffers& m = buffers();
          for (auto _ : state) {
            if (isSet)
              limits.streamWrite(m.b, bytes, 0x31);
            else
              limits.streamCopy(m.a, m.b, bytes);
            benchmark::ClobberMemory();
          }
          state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
        })->Unit(benchmark::kMicrosecond);
      }
    }
  }
  // Planes of 4 KiB, 256 KiB and 16 MiB. The rotation uses slot 11, the same stepped move as the
  // mirror and unpack cases.
  for (int32_t side : {64, 512, 4096}) {
    for (const Impl& impl : impls) {
      void* routine = impl.routine(11);
      std::string name =
          std::string("StepMoveRotate90/") + impl.name + "/" + std::to_string(side) + "x" + std::to_string(side);
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        Buffers& m = buffers();
        for (auto _ : state) rotate(routine, m, side);
        // The widened iteration count comes first, so the whole product is computed in 64 bits.
        state.SetBytesProcessed(int64_t(state.iterations()) * side * side);
      })->Unit(benchmark::kMicrosecond);
    }
  }
  // Splitting N-byte pixels into N planes (N stepped moves, source step N)
  // and joining them back (destination step N), 1920 pixels a row: a band
  // that stays in cache and a 1080p frame. Bytes counts the pixel bytes.
  // Against memcpy of the same bytes and OpenCV's cv::split and cv::merge
  // into preallocated planes (one thread).
  constexpr int32_t kWidth = 1920;
  for (int32_t n : {2, 3}) {
    for (int32_t rows : {32, 1080}) {
      // For n = 3 the band of 32 rows is 184320 bytes and the full frame 6220800; a plane is a
      // third of that.
      const size_t bytes = size_t(kWidth) * rows * n, plane = size_t(kWidth) * rows;
      const std::string suffix = "/" + std::to_string(kWidth) + "x" + std::to_string(rows);
      for (bool split : {true, false}) {
        const std::string row = std::string(split ? "StepMoveSplit" : "StepMoveJoin") + std::to_string(n);
        for (const Impl& impl : impls) {
          void* routine = impl.routine(11);
          benchmark::RegisterBenchmark((row + "/" + impl.name + suffix).c_str(), [=](benchmark::State& state) {
            Buffers& m = buffers();
            for (auto _ : state)
              for (int32_t k = 0; k < n; ++k) {
                // Pass k handles channel k. Splitting starts at byte k of the pixels, steps by n
                // and fills plane k; joining does the reverse and writes every n-th byte, so a
                // whole pixel row is complete only after n passes. With n = 3 the packed stride is
                // 5760 bytes.
                if (split)
                  as<StepMoveFn>(routine)(m.a + k, m.b + k * plane, rows, kWidth, kWidth * n, kWidth, n, 1);
                else
                  as<StepMoveFn>(routine)(m.a + k * plane, m.b + k, rows, kWidth, kWidth, kWidth * n, 1, n);
              }
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
          })->Unit(benchmark::kMicrosecond);
        }
        // One reference for each split or join row, moving the same number of bytes in a single
        // call.
        benchmark::RegisterBenchmark((row + "/libc-memcpy" + suffix).c_str(), [=](benchmark::State& state) {
          Buffers& m = buffers();
          for (auto _ : state) {
            std::memcpy(m.b, m.a, bytes);
            benchmark::ClobberMemory();
          }
          state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
        })->Unit(benchmark::kMicrosecond);
#if defined(VEXEL_HAVE_OPENCV)
        benchmark::RegisterBenchmark((row + (split ? "/opencv-split" : "/opencv-merge") + suffix).c_str(),
                                     [=](benchmark::State& state) {
                                       // Zero makes OpenCV run its functions sequentially, to
                                       // match the single-threaded routines.
                                       cv::setNumThreads(0);
                                       Buffers& m = buffers();
                                       // Headers over the shared buffers, with no copy. A split
                                       // reads packed pixels from a into planes in b; a join reads
                                       // planes in a and packs into b.
                                       cv::Mat packed(rows, kWidth, CV_8UC(n), split ? m.a : m.b);
                                       std::vector<cv::Mat> planes;
                                       for (int32_t k = 0; k < n; ++k)
                                         planes.emplace_back(rows, kWidth, CV_8UC1, (split ? m.b : m.a) + k * plane);
                                       for (auto _ : state) {
                                         // OpenCV keeps an output Mat whose size and type already
                                         // fit, so these calls write into the buffers set up
                                         // above.
                                         if (split)
                                           cv::split(packed, planes.data());
                                         else
                                           cv::merge(planes.data(), size_t(n), packed);
                                         benchmark::ClobberMemory();
                                       }
                                       // A new allocation would mean that the loop timed a
                                       // different destination, so the run is marked as an error.
                                       // When splitting, packed is the input and its pointer does
                                       // not change.
                                       if (packed.data != (split ? m.a : m.b))
                                         state.SkipWithError("cv::merge reallocated");
                                       state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
                                     })
            ->Unit(benchmark::kMicrosecond);
#endif
      }
    }
  }
}

}  // namespace

// Registration comes first and loads both bundles whatever filter the command line gives; the
// filter takes effect when the benchmarks are selected to run.
int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
