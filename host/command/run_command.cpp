// `vexel run OP [options] IN [OTHER] OUT`: one operation on an image file,
// through the suite slots of a loaded, initialised bundle.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "host/command.h"
#include "host/command/file_options.h"
#include "host/command/file_planes.h"
#include "host/command/progress_line.h"
#include "host/ops/operations.h"

namespace vexel::host {

namespace {

using ops::Image;
using ops::Operation;
using ops::OptionSpec;
using ops::OptionValues;
using ops::Session;

struct GlobalOptions {
  std::string bundle = DefaultBundlePath();
  int threads = 0;
  bool quiet = false, time = false, plain = false, depth8 = false;
  FileOptions files;
};

constexpr int kTimedRuns = 3;

void printOperations() {
  std::printf(
      "usage: vexel run OP [options] IN OUT\n\n"
      "Runs one operation on an image file (PNG, JPEG, TIFF, WebP, PGM or PPM; 8 or 16 bit) through the\n"
      "bundle's routines, on every channel. `vexel run OP --help` lists OP's options.\n\noperations:\n");
  for (const Operation& op : ops::Operations()) std::printf("  %-14s %s\n", op.name, op.summary);
}

void printOperationHelp(const Operation& op) {
  std::printf("usage: vexel run %s [options] %s%sIN %sOUT\n\n%s.\n", op.name, op.positional ? op.positional : "",
              op.positional ? " " : "", op.takesOther ? "OTHER " : "", op.summary);
  if (!op.sixteenBit) std::printf("8-bit only: 16-bit files need --depth 8.\n");
  std::printf("\noptions:\n");
  for (const OptionSpec& o : op.options) {
    std::string name = std::string("--") + o.name;
    if (o.kind == OptionSpec::kChoice)
      name += std::string(" ") + o.choices;
    else if (o.kind != OptionSpec::kFlag)
      name += o.kind == OptionSpec::kText ? " TEXT" : " N";
    std::string range;
    if (o.kind == OptionSpec::kInteger || o.kind == OptionSpec::kNumber) {
      char text[64];
      std::snprintf(text, sizeof text, ", %g to %g", o.low, o.high);
      range = text;
    }
    std::printf("  %-28s %s%s%s%s\n", name.c_str(), o.help, o.fallback ? " (default " : "",
                o.fallback ? o.fallback : "",
                o.fallback ? (range + ")").c_str() : (range.empty() ? "" : (" (" + range.substr(2) + ")").c_str()));
  }
  std::printf(
      "\ncommon options:\n"
      "  --threads N                  threads calling the kernels (default: the machine's cores)\n"
      "  --quiet                      no progress line\n"
      "  --time                       print the time of the kernel calls and of the host's plain routines\n"
      "  --plain                      run the host's plain routines instead of the bundle's\n"
      "  --depth 8                    reduce 16-bit files to 8 bits first\n"
      "  --bundle PATH                the bundle to load (default: vexel.so beside this program)\n"
      "\nfile options (OUT's extension picks its format: .png .jpg .tif .webp .pgm .ppm .pnm):\n%s"
      "\n16-bit files map to the host's range 0..32768 by h = (v*32768 + 32767) / 65535 and back\n"
      "by v = (h*65535 + 16384) / 32768. Images above %lld pixels a side or %lld megapixels are refused.\n",
      kFileOptionsHelp, static_cast<long long>(image::kMaxSide), static_cast<long long>(image::kMaxPixels / 1000000));
}

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A bad value on the command line is a usage error (status 2).
std::string checkValue(const Operation& op, const OptionSpec& spec, const std::string& value) {
  try {
    return ops::CheckValue(op, spec, value);
  } catch (const ops::Error& e) {
    throw UsageError(e.what());
  }
}

bool TakeFileOptionOrFail(const Operation& op, const std::string& name, const std::function<std::string()>& value,
                          FileOptions& files) {
  try {
    return TakeFileOption(name, value, files);
  } catch (const std::invalid_argument& e) {
    throw UsageError(std::string(op.name) + ": " + e.what());
  }
}

int runOperation(const CommandArguments& arguments) {
  if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
    printOperations();
    return arguments.empty() ? 2 : 0;
  }
  const Operation* op = ops::FindOperation(arguments[0]);
  if (op == nullptr) return Fail("run: unknown operation '" + arguments[0] + "' (try vexel run --help)");
  try {
    GlobalOptions global;
    OptionValues values;
    std::vector<std::string> positional;
    for (size_t i = 1; i < arguments.size(); ++i) {
      std::string arg = arguments[i];
      if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
        if (arg.size() > 1 && arg[0] == '-' && arg != "-h")
          throw UsageError(std::string(op->name) + ": unknown option '" + arg + "'");
        if (arg == "-h") {
          printOperationHelp(*op);
          return 0;
        }
        positional.push_back(arg);
        continue;
      }
      std::string name = arg.substr(2), value;
      bool inlineValue = false;
      if (size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
        inlineValue = true;
      }
      auto takeValue = [&]() -> std::string {
        if (inlineValue) return value;
        if (i + 1 >= arguments.size()) throw UsageError(std::string(op->name) + ": --" + name + " needs a value");
        return arguments[++i];
      };
      if (name == "help") {
        printOperationHelp(*op);
        return 0;
      }
      if (name == "quiet")
        global.quiet = true;
      else if (name == "time")
        global.time = true;
      else if (name == "plain")
        global.plain = true;
      else if (name == "bundle")
        global.bundle = takeValue();
      else if (name == "threads") {
        OptionSpec spec{"threads", OptionSpec::kInteger, nullptr, 1, 256, nullptr, ""};
        global.threads = std::atoi(checkValue(*op, spec, takeValue()).c_str());
      } else if (TakeFileOptionOrFail(*op, name, takeValue, global.files)) {
      } else if (name == "depth") {
        std::string v = takeValue();
        if (v != "8") throw UsageError(std::string(op->name) + ": --depth: '" + v + "' (only --depth 8 is offered)");
        global.depth8 = true;
      } else {
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& o : op->options)
          if (name == o.name) spec = &o;
        if (spec == nullptr)
          throw UsageError(std::string(op->name) + ": unknown option '--" + name + "' (try vexel run " + op->name +
                           " --help)");
        if (spec->kind == OptionSpec::kFlag) {
          if (inlineValue) throw UsageError(std::string(op->name) + ": --" + name + " takes no value");
          values.values[name] = "1";
        } else {
          values.values[name] = checkValue(*op, *spec, takeValue());
        }
      }
    }
    ops::ApplyDefaults(*op, values);

    const size_t wanted = (op->positional ? 1 : 0) + (op->takesOther ? 3 : 2);
    if (positional.size() != wanted) {
      std::string shape = std::string(op->positional ? op->positional + std::string(" ") : "") + "IN " +
                          (op->takesOther ? "OTHER " : "") + "OUT";
      throw UsageError(std::string(op->name) + ": expected " + shape + " (try vexel run " + op->name + " --help)");
    }
    std::string angle;
    size_t at = 0;
    if (op->positional) {
      angle = positional[at++];
      try {
        ops::CheckPositional(*op, angle);
      } catch (const ops::Error& e) {
        throw UsageError(e.what());
      }
    }
    const std::string inPath = positional[at++];
    const std::string otherPath = op->takesOther ? positional[at++] : "";
    const std::string outPath = positional[at++];
    const image::Format outFormat = image::FormatForName(outPath);
    image::CheckWritable(outPath);

    const image::ReadOptions& readOptions = global.files.read;
    Session::Settings settings;
    settings.bundlePath = global.bundle;
    settings.threads = global.threads > 0 ? global.threads : int(std::max(1u, std::thread::hardware_concurrency()));
    settings.operation = op->name;
    ProgressLine progressLine(op->name, !global.quiet);
    settings.progress = progressLine.progress();
    image::WriteOptions writeOptions = global.files.write;
    writeOptions.threads = settings.threads;

    if (!global.time && !op->takesOther) {
      // From file to file a strip at a time: the writer asks for rows, the
      // runner reads the input rows they need and runs the operation on them.
      std::unique_ptr<image::RowReader> reader = image::OpenRows(inPath, readOptions);
      image::RawImage shape;
      shape.channels = reader->channels;
      shape.depth = global.depth8 ? 8 : reader->depth;
      image::CheckFormatHolds(shape, outFormat, outPath, global.files.write);
      if (reader->depth == 16 && !global.depth8 && !op->sixteenBit)
        throw ops::Error(ops::ErrorCode::kUnsupported,
                         std::string(op->name) + ": " + inPath +
                             " is 16-bit and no 16-bit routine serves this operation; add --depth 8");
      // The progress line tells how much of the file is written: reading,
      // the operation and writing go along together.
      settings.progress = nullptr;
      Session session(settings);
      if (session.noVectorUnit()) std::fprintf(stderr, "vexel: no vector unit: the host's plain routines run\n");
      session.usePlain(global.plain);
      progressLine.note("reading " + inPath);
      ops::StripRunner runner(session, *op, values, ops::InputOf(*reader),
                              ops::FileStripSettings(*reader, global.depth8, angle));
      image::RowSource out = ops::RowsOf(runner);
      out.metadata = reader->metadata;
      if (angle == "90" || angle == "270") std::swap(out.metadata.xDpi, out.metadata.yDpi);
      const auto produce = out.fill;
      out.fill = [&](int32_t first, int32_t end, image::RawImage& band) {
        produce(first, end, band);
        progressLine.note("writing " + outPath + " (" + std::to_string(int64_t(end) * 100 / out.height) + "%)");
      };
      progressLine.note("writing " + outPath);
      image::WriteImage(outPath, out, writeOptions);
      return 0;
    }

    image::RawImage raw = image::ReadImage(inPath, readOptions);
    // Refused before the work rather than after it.
    image::RawImage shape;
    shape.channels = raw.channels;
    shape.depth = global.depth8 ? 8 : raw.depth;
    image::CheckFormatHolds(shape, outFormat, outPath, global.files.write);
    image::RawImage rawOther, rawMask;
    if (op->takesOther) rawOther = image::ReadImage(otherPath, readOptions);
    if (values.has("mask")) rawMask = image::ReadImage(values.text("mask"), readOptions);
    if (raw.depth == 16 && !global.depth8 && !op->sixteenBit)
      throw ops::Error(ops::ErrorCode::kUnsupported,
                       std::string(op->name) + ": " + inPath +
                           " is 16-bit and no 16-bit routine serves this operation; add --depth 8");

    Session session(settings);
    // Without a vector unit nothing is patched, and the host runs its own routines.
    if (session.noVectorUnit()) std::fprintf(stderr, "vexel: no vector unit: the host's plain routines run\n");
    session.usePlain(global.plain);
    Image in = Split(session, raw, global.depth8);
    Image other, mask;
    if (op->takesOther) other = Split(session, rawOther, global.depth8);
    if (values.has("mask")) {
      if (rawMask.channels != 1)
        throw ops::Error(ops::ErrorCode::kMismatch, values.text("mask") + ": a mask must be a gray image");
      mask = Split(session, rawMask, global.depth8 || raw.depth == 8);
    }
    ops::OperationInputs inputs{in, op->takesOther ? &other : nullptr, values.has("mask") ? &mask : nullptr, angle};

    session.resetKernelSeconds();
    Image result = ops::RunOperation(session, *op, inputs, values);
    double firstSeconds = session.kernelSeconds();
    // Written as the writer asks for rows: PNG joins a few strips at a time.
    image::RowSource out = RowsOf(session, result);
    out.metadata = raw.metadata;
    // A quarter turn turns the resolution with the picture.
    if (angle == "90" || angle == "270") std::swap(out.metadata.xDpi, out.metadata.yDpi);
    const auto join = out.fill;
    out.fill = [&](int32_t first, int32_t end, image::RawImage& band) {
      join(first, end, band);
      progressLine.note("writing " + outPath + " (" + std::to_string(int64_t(end) * 100 / out.height) + "%)");
    };
    progressLine.note("writing " + outPath);
    image::WriteImage(outPath, out, writeOptions);
    if (global.time) progressLine.note("timing against the host's plain routines");

    if (global.time) {
      // The same operation on the same image with the other table.
      std::string second;
      session.usePlain(!global.plain);
      session.resetKernelSeconds();
      // Best of a few runs each, so that neither side pays for cold caches.
      bool ran = true;
      double secondSeconds = 0;
      try {
        for (int repeat = 0; repeat < kTimedRuns; ++repeat) {
          session.resetKernelSeconds();
          ops::RunOperation(session, *op, inputs, values);
          secondSeconds = repeat == 0 ? session.kernelSeconds() : std::min(secondSeconds, session.kernelSeconds());
        }
      } catch (const ops::Error& e) {
        ran = false;
        second = std::string("not run (") + e.what() + ")";
      }
      session.usePlain(global.plain);
      for (int repeat = 1; repeat < kTimedRuns; ++repeat) {
        session.resetKernelSeconds();
        ops::RunOperation(session, *op, inputs, values);
        firstSeconds = std::min(firstSeconds, session.kernelSeconds());
      }
      auto milliseconds = [](double seconds) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
        return std::string(text);
      };
      progressLine.stop();
      if (ran) second = milliseconds(secondSeconds);
      const std::string first = milliseconds(firstSeconds);
      std::printf("%s %dx%d, %d channel%s, %d-bit, %d thread%s: kernels %s, host plain routines %s", op->name, in.width,
                  in.height, in.channels(), in.channels() == 1 ? "" : "s", in.depth, session.threads(),
                  session.threads() == 1 ? "" : "s", global.plain ? second.c_str() : first.c_str(),
                  global.plain ? first.c_str() : second.c_str());
      const double ours = global.plain ? secondSeconds : firstSeconds;
      const double plain = global.plain ? firstSeconds : secondSeconds;
      if (ran && ours > 0) std::printf(" (%.2fx)", plain / ours);
      std::printf("\n");
    }
    return 0;
  } catch (const UsageError& e) {
    return Fail(e.what());
  } catch (const ops::Error& e) {
    Fail(e.what());
    return 1;
  } catch (const image::ImageError& e) {
    Fail(e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    Fail(std::string(op->name) + ": out of memory");
    return 1;
  }
}

CommandRegistrar sRun("run", "", "run one operation on an image file (vexel run --help lists them)", runOperation);

}  // namespace

}  // namespace vexel::host
