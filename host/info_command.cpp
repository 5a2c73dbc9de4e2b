// `vexel info`: load the bundle as a host does, initialise it, and report.
#include <cstdio>
#include <cstring>

#include "frame/slots.h"
#include "host/bundle.h"
#include "host/command.h"
#include "host/host.h"

namespace vexel::host {

namespace {

// Opens a bundle, runs its initialiser on a fresh Host and prints what that changed. Bad arguments
// or a bundle that will not open end the command before anything is printed. The patch counts
// depend on order: the live tables are compared with their pristine copies only after
// initialisation has had its chance to replace entries. A failed initialisation is still reported
// in full, and shows up in the exit status.
const char* resultText(int16_t result) {
  switch (result) {
    case kVexelNoError:
      return "initialised";
    case kVexelNoVectorUnit:
      return "no vector unit: nothing patched";
    case kVexelSuiteMissing:
      return "a host suite is missing";
    case kVexelPaintMissingOrInstallerStopped:
      return "the paint suite is missing, or an installer stopped";
    case kVexelPropertyQueryFailed:
      return "a host property query failed";
    default:
      return "unknown result";
  }
}

int runInfo(const CommandArguments& arguments) {
  // A working copy, because the arguments are const; whatever remains once the path is taken is an
  // unknown option.
  CommandArguments rest = arguments;
  std::string path = TakeBundlePath(rest);
  if (!rest.empty()) return Fail("info: unknown option '" + rest[0] + "' (try vexel --help)");
  std::string error;
  auto bundle = Bundle::Open(path, false, &error);
  if (!bundle) return Fail(error);

  // The processor check as the bundle sees it: ask before initialising, by
  // standing nothing in; the bundle's own Gestalt answers through its exports
  // only for overrides, so report what the host can read of the processor too.
  Host host;
  int16_t result = bundle->initialize(host.record());
  std::printf("bundle       %s\n", path.c_str());
  std::printf("initialise   %d (%s)\n", result, resultText(result));
  bool wide = false, vector = false;
  int simd = 0;
#if defined(__x86_64__)
  vector = __builtin_cpu_supports("sse4.1");
  wide = __builtin_cpu_supports("avx2");
  // The widest form wins: 2 with AVX2, 1 with only SSE4.1, 0 with neither. On other processors
  // than these two families the initial values stand and the report says scalar.
  simd = wide ? 2 : (vector ? 1 : 0);
#elif defined(__aarch64__)
  vector = true;
  simd = 1;
#endif
  std::printf("processor    vector unit %s; class %s ('cput' %d); widest form %s\n", vector ? "present" : "absent",
              wide ? "wide" : "ordinary", wide ? 313 : 312,
              simd == 2   ? "256-bit"
              : simd == 1 ? "128-bit"
                          : "scalar");
  std::printf("suites       ");
  for (const SuiteInfo& s : Suites()) std::printf("%s %d  ", CodeText(s.code).c_str(), s.version);
  std::printf("\n");
  int totalPatched = 0, totalListed = 0;
  for (const PatchedSuite& suite : kPatchedSuites) {
    void** live = host.table(suite.code);
    const auto& pristine = host.pristine(suite.code);
    int patched = 0;
    // Only slots in the suite's list are compared, so a change to another slot is not counted. A
    // slot counts as patched when its pointer differs from the pristine one.
    for (int i = 0; i < suite.entryCount; ++i)
      if (live[suite.entries[i].slot] != pristine[suite.entries[i].slot]) ++patched;
    totalPatched += patched;
    totalListed += suite.entryCount;
    std::printf("  %s %-2d  %3d of %3d listed slots patched  (%s)\n", CodeText(suite.code).c_str(), suite.version,
                patched, suite.entryCount, suite.installer);
  }
  std::printf("patched      %d of %d listed slots\n", totalPatched, totalListed);
  // Only the initialiser's result decides the exit status; a low patch count does not.
  return result == kVexelNoError ? 0 : 1;
}

CommandRegistrar sInfo("info", "", "load the bundle, initialise it and report the processor check and patched slots",
                       runInfo);

}  // namespace

}  // namespace vexel::host
