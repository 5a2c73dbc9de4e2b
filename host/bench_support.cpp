/*
 * Times routines and prints how the bundle's versions compare with the host's own and with memcpy.
 * The command opens and initialises the bundle on a fresh host, builds the cases, then runs each
 * one through TimeBest twice, once per routine pointer. Initialising must come before the live
 * slots are read, since that is when they can change.
 */
#include "host/bench_support.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vexel::host {

double TimeBest(const std::function<void()>& call, double minSeconds, const std::function<void()>& reset) {
  using Clock = std::chrono::steady_clock;
  // The warm-up call also needs fresh buffers, so reset runs before it too.
  if (reset) reset();
  call();  // warm caches and pages
  double best = 1e30;
  for (int batch = 0; batch < 5; ++batch) {
    int calls = 0;
    auto start = Clock::now();
    double elapsed = 0, timed = 0;
    do {
      if (reset) {
        reset();
        auto begin = Clock::now();
        call();
        timed += std::chrono::duration<double>(Clock::now() - begin).count();
      } else {
        call();
      }
      ++calls;
      // With reset, this includes the reset time and only decides when the batch ends. If reset
      // takes 4 ms and the call 1 ms, a 50 ms batch makes about 10 calls and still reports about 1
      // ms each.
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minSeconds);
    best = std::min(best, (reset ? timed : elapsed) / calls);
  }
  return best;
}

double MemcpySeconds(size_t bytes) {
  std::unique_ptr<uint8_t[]> a(new uint8_t[bytes]), b(new uint8_t[bytes]);
  // Writing both buffers first makes their pages present, which keeps page faults out of the
  // timing.
  std::memset(a.get(), 1, bytes);
  std::memset(b.get(), 2, bytes);
  return TimeBest([&] { std::memcpy(b.get(), a.get(), bytes); });
}

int RunBenchCommand(const std::string& area, const CommandArguments& arguments,
                    const std::function<std::vector<BenchCase>(Host&)>& makeCases) {
  CommandArguments rest = arguments;
  std::string path = TakeBundlePath(rest);
  double minSeconds = 0.05;
  for (const std::string& option : rest) {
    if (option == "--quick")
      minSeconds = 0.005;
    else
      return Fail("bench " + area + ": unknown option '" + option + "'");
  }
  std::string error;
  auto bundle = Bundle::Open(path, false, &error);
  if (!bundle) return Fail(error);
  Host host;
  int16_t result = bundle->initialize(host.record());
  if (result != 0) return Fail("bench " + area + ": initialise returned " + std::to_string(result));
  std::vector<BenchCase> cases = makeCases(host);
  std::printf("%-34s %12s %12s %8s %10s %10s\n", "routine", "ours (ms)", "host (ms)", "ratio", "GB/s", "of memcpy");
  for (BenchCase& c : cases) {
    // Both pointers come from the same slot: the live table may hold the bundle's routine, the
    // pristine one the host's. If they are equal, the row is marked as not patched.
    void* live = host.table(c.suite)[c.slot];
    void* plain = host.pristine(c.suite)[c.slot];
    double ours = TimeBest([&] { c.run(live); }, minSeconds, c.reset);
    double theirs = TimeBest([&] { c.run(plain); }, minSeconds, c.reset);
    // memcpy of the same total: half read, half written.
    double copy = MemcpySeconds(static_cast<size_t>(c.bytesMoved / 2));
    // Bytes per second scaled to GB/s: 12,000,000 bytes in 2 ms is 6. In the printed row, a ratio
    // above 1 means ours is faster.
    double bandwidth = c.bytesMoved / ours / 1e9;
    std::printf("%-34s %12.3f %12.3f %8.2f %10.2f %9.0f%%%s\n", c.name.c_str(), ours * 1e3, theirs * 1e3, theirs / ours,
                bandwidth, 100.0 * copy / ours, live == plain ? "  (not patched)" : "");
  }
  return 0;
}

}  // namespace vexel::host
