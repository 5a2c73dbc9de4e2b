// `vexel run OP [options] IN OUT`: operations on image files through the
// suite slots of a loaded, initialised bundle. Several operations joined by
// ':' run as a pipeline on one decoding; several inputs with --out-dir run
// as a batch, files side by side.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "host/command.h"
#include "host/command/file_options.h"
#include "host/command/file_planes.h"
#include "host/command/progress_line.h"
#include "host/ops/operations.h"
#include "host/ops/pipeline.h"

namespace vexel::host {

namespace {

using ops::Image;
using ops::Operation;
using ops::OptionSpec;
using ops::Session;
using ops::Step;

constexpr const char* kStandardStream = "-";

struct GlobalOptions {
  std::string bundle = DefaultBundlePath();
  int threads = 0, jobs = 0;
  bool quiet = false, time = false, plain = false, depth8 = false, alphaAsChannel = false;
  std::string outDir, suffix, format;
  FileOptions files;
};

constexpr int kTimedRuns = 3;

void printOperations() {
  std::printf(
      "usage: vexel run OP [options] IN OUT\n"
      "       vexel run OP [options] : OP [options] ... IN OUT\n"
      "       vexel run OP [options] [: OP ...] IN... --out-dir DIR [--suffix TEXT] [--jobs N]\n\n"
      "Runs operations on image files (PNG, JPEG, TIFF, WebP, PGM or PPM; 8 or 16 bit) through\n"
      "the bundle's routines. Operations joined by ':' run one after another on one decoding\n"
      "(the bytes of running them one by one through lossless files). `-` reads standard input\n"
      "or writes standard output. `vexel run OP --help` lists OP's options.\n\n"
      "  %-14s %-14s %s\n",
      "operation", "alpha", "");
  for (const Operation& op : ops::Operations())
    std::printf("  %-14s %-14s %s\n", op.name, ops::AlphaRuleText(op.alpha), op.summary);
  std::printf(
      "\nalpha (gray+alpha and RGBA): premultiplied: the operation mixes neighbouring pixels, so it\n"
      "runs on colour multiplied by alpha and on alpha as coverage, and the colour is divided\n"
      "again; kept: a point operation on the colour, alpha copied; as colour: alpha moved like the\n"
      "colour. --alpha as-channel filters alpha like any colour channel instead.\n");
}

void printOperationHelp(const Operation& op) {
  // The summary is a table cell ("mirror left to right"); here it opens a sentence.
  std::string summary = op.summary;
  if (!summary.empty()) summary[0] = char(std::toupper(static_cast<unsigned char>(summary[0])));
  std::printf("usage: vexel run %s [options] %s%sIN %sOUT\n\n%s.\n", op.name, op.positional ? op.positional : "",
              op.positional ? " " : "", op.takesOther ? "OTHER " : "", summary.c_str());
  switch (op.alpha) {
    case ops::AlphaRule::kPremultiplied:
      std::printf(
          "Alpha: colour premultiplied by alpha, alpha filtered as coverage, colour divided again\n"
          "(--alpha as-channel: alpha filtered like a colour).\n");
      break;
    case ops::AlphaRule::kUntouched:
      std::printf("Alpha: kept as it is (--alpha as-channel gives it to the operation like a colour channel).\n");
      break;
    case ops::AlphaRule::kLikeColour:
      std::printf("Alpha: treated as the colour is.\n");
      break;
  }
  if (!op.sixteenBit) std::printf("8-bit only: 16-bit files need --depth 8.\n");
  if (op.range == ops::SampleRange::kAny) std::printf("16-bit samples are moved as they are.\n");
  if (!op.options.empty()) std::printf("\noptions:\n");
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
      "  --alpha as-channel           filter alpha like a colour channel (the behaviour before alpha rules)\n"
      "  --bundle PATH                the bundle to load (default: vexel.so beside this program)\n"
      "\nbatches (several inputs):\n"
      "  --out-dir DIR                write each output into DIR under its input's name\n"
      "  --suffix TEXT                added to each output's name before its extension\n"
      "  --format EXT                 output format (png, jpg, tif, webp, pgm, ppm) in a batch or on `-`\n"
      "                               (default: the input's)\n"
      "  --jobs N                     files processed at once (default: the machine's cores)\n"
      "\nfile options (OUT's extension picks its format: .png .jpg .tif .webp .pgm .ppm .pnm):\n%s"
      "\n16-bit files map to the host's range 0..32768 by h = (v*32768 + 32767) / 65535 and back\n"
      "by v = (h*65535 + 16384) / 32768 for the operations that compute; those that move samples\n"
      "(flips, rotations, crop, convert) keep them, and invert gives 65535 - v. Images above %lld\n"
      "pixels a side or %lld megapixels are refused.\n",
      kFileOptionsHelp, static_cast<long long>(image::kMaxSide), static_cast<long long>(image::kMaxPixels / 1000000));
}

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

int positiveInteger(const std::string& name, const std::string& value, int high) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || errno != 0 || v < 1 || v > high)
    throw UsageError("run: --" + name + ": '" + value + "' is not a whole number from 1 to " + std::to_string(high));
  return int(v);
}

// Takes the command's own options out of the words (the operations' options
// stay for ParseSteps); a name that the step's operation has is the step's.
std::vector<std::string> takeGlobals(const CommandArguments& arguments, GlobalOptions& global) {
  std::vector<std::string> words;
  const Operation* op = nullptr;
  bool stepStart = true;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (stepStart) {
      op = ops::FindOperation(arg);
      stepStart = false;
      words.push_back(arg);
      continue;
    }
    if (arg == ":") stepStart = true;
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0 || arg == "--help") {
      words.push_back(arg);
      continue;
    }
    std::string name = arg.substr(2), value;
    bool inlineValue = false;
    if (size_t equals = name.find('='); equals != std::string::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      inlineValue = true;
    }
    if (op != nullptr && ops::FindOption(*op, name) != nullptr) {
      words.push_back(arg);
      continue;
    }
    auto takeValue = [&]() -> std::string {
      if (inlineValue) return value;
      if (i + 1 >= arguments.size()) throw UsageError("run: --" + name + " needs a value");
      return arguments[++i];
    };
    auto flag = [&](bool& target) {
      if (inlineValue) throw UsageError("run: --" + name + " takes no value");
      target = true;
    };
    if (name == "quiet")
      flag(global.quiet);
    else if (name == "time")
      flag(global.time);
    else if (name == "plain")
      flag(global.plain);
    else if (name == "bundle")
      global.bundle = takeValue();
    else if (name == "threads")
      global.threads = positiveInteger(name, takeValue(), 256);
    else if (name == "jobs")
      global.jobs = positiveInteger(name, takeValue(), 256);
    else if (name == "out-dir")
      global.outDir = takeValue();
    else if (name == "suffix")
      global.suffix = takeValue();
    else if (name == "format") {
      global.format = takeValue();
      try {
        image::FormatForName("." + global.format);
      } catch (const image::ImageError&) {
        throw UsageError("run: --format: '" + global.format + "' is not one of png, jpg, tif, webp, pgm, ppm, pnm");
      }
    } else if (name == "depth") {
      std::string v = takeValue();
      if (v != "8") throw UsageError("run: --depth: '" + v + "' (only --depth 8 is offered)");
      global.depth8 = true;
    } else if (name == "alpha") {
      std::string v = takeValue();
      if (v != "as-channel" && v != "premultiplied")
        throw UsageError("run: --alpha: '" + v + "' is not one of as-channel, premultiplied");
      global.alphaAsChannel = v == "as-channel";
    } else {
      bool taken = false;
      try {
        taken = TakeFileOption(name, takeValue, global.files);
      } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("run: ") + e.what());
      }
      if (!taken) words.push_back(arg);  // ParseSteps names the unknown option
    }
  }
  return words;
}

// One file through the steps.
struct Job {
  std::string in, out;
};

std::string extensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

std::string stemOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// `format`: the format the bytes are in, where they have one.
image::RawImage readStandardInput(const image::ReadOptions& options, image::Format& format) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw image::ImageError(std::string("standard input: cannot read: ") + std::strerror(errno));
    if (n == 0) break;
    if (int64_t(bytes.size()) + n > image::kMaxFileBytes) throw image::ImageError("standard input: too large");
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  image::FormatOfBytes(bytes.data(), bytes.size(), format);
  return image::Decode(bytes.data(), bytes.size(), "standard input", options);
}

void writeStandardOutput(const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw image::ImageError(std::string("standard output: cannot write: ") + std::strerror(errno));
    done += size_t(n);
  }
}

struct Plan {
  GlobalOptions global;
  std::vector<Step> steps;
  std::vector<std::string> positionals, others;  // per step: rotate's angle, blend's OTHER ("" for none)
  std::string label;                             // "gaussian : resize"
};

// The images steps take besides IN, read and split once a session.
struct StepImages {
  std::vector<image::RawImage> others, masks;
};

StepImages readStepImages(const Plan& plan) {
  StepImages images;
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    images.others.push_back(plan.others[i].empty() ? image::RawImage{}
                                                   : image::ReadImage(plan.others[i], plan.global.files.read));
    const ops::OptionValues& values = plan.steps[i].values;
    images.masks.push_back(values.has("mask") ? image::ReadImage(values.text("mask"), plan.global.files.read)
                                              : image::RawImage{});
    if (values.has("mask") && images.masks.back().channels != 1)
      throw ops::Error(ops::ErrorCode::kMismatch, values.text("mask") + ": a mask must be a gray image");
  }
  return images;
}

// `standardInput`: the format of the bytes read from standard input.
image::Format outputFormat(const Plan& plan, const Job& job, image::Format standardInput = image::Format::kPng) {
  if (job.out != kStandardStream) return image::FormatForName(job.out);
  if (!plan.global.format.empty()) return image::FormatForName("." + plan.global.format);
  if (job.in == kStandardStream) return standardInput;
  if (!extensionOf(job.in).empty()) return image::FormatForName(job.in);
  return image::Format::kPng;
}

// Decodes, runs every step, encodes; throws on the first error.
void runJob(const Plan& plan, const StepImages& stepImages, const Job& job, int threads, ProgressLine* progressLine);

// In a batch every error line names its file.
void runNamedJob(const Plan& plan, const StepImages& stepImages, const Job& job, int threads) {
  try {
    runJob(plan, stepImages, job, threads, nullptr);
  } catch (const ops::Error& e) {
    if (std::string(e.what()).rfind(job.in, 0) == 0) throw;
    throw ops::Error(e.code, job.in + ": " + e.what(), e.option);
  }
}

// One operation from a named file to a named file, a strip at a time: the
// writer asks for rows, and the runner reads the input rows they need and
// runs the operation on them, reading and running on threads of its own.
void streamJob(const Plan& plan, const Job& job, int threads, ProgressLine* progressLine) {
  const GlobalOptions& global = plan.global;
  const Step& step = plan.steps[0];
  const Operation& op = *step.op;
  const image::Format format = outputFormat(plan, job);
  image::CheckWritable(job.out);
  std::unique_ptr<image::RowReader> reader = image::OpenRows(job.in, global.files.read);
  image::RawImage shape;
  shape.channels = ops::StepChannels(step, reader->channels);
  shape.depth = global.depth8 ? 8 : reader->depth;
  image::CheckFormatHolds(shape, format, job.out, global.files.write);
  if (reader->depth == 16 && !global.depth8 && !op.sixteenBit)
    throw ops::Error(
        ops::ErrorCode::kUnsupported,
        job.in + ": " + op.name + ": no 16-bit routine serves this operation; add --depth 8 to work on 8 bits");
  Session::Settings settings;
  settings.bundlePath = global.bundle;
  settings.threads = threads;
  settings.operation = plan.label;
  // The progress line tells how much is written: reading, the operation
  // and writing go along together.
  settings.alphaAsChannel = global.alphaAsChannel;
  Session session(settings);
  session.usePlain(global.plain);
  if (progressLine) progressLine->note("reading " + job.in);
  ops::StripRunner runner(session, op, step.values, ops::InputOf(*reader),
                          ops::FileStripSettings(*reader, global.depth8, plan.positionals[0]));
  image::RowSource out = RowsOf(runner);
  out.metadata = reader->metadata;
  // A quarter turn turns the resolution with the picture.
  if (plan.positionals[0] == "90" || plan.positionals[0] == "270") std::swap(out.metadata.xDpi, out.metadata.yDpi);
  if (progressLine) {
    const auto rows = out.fill;
    const int32_t height = out.height;
    out.fill = [rows, height, progressLine, &job](int32_t first, int32_t end, image::RawImage& band) {
      rows(first, end, band);
      progressLine->note("writing " + job.out + " (" + std::to_string(int64_t(end) * 100 / height) + "%)");
    };
    progressLine->note("writing " + job.out);
  }
  image::WriteOptions writeOptions = global.files.write;
  writeOptions.threads = threads;
  image::WriteImage(job.out, out, writeOptions);
}

void runJob(const Plan& plan, const StepImages& stepImages, const Job& job, int threads, ProgressLine* progressLine) {
  const GlobalOptions& global = plan.global;
  if (job.in != kStandardStream && job.out != kStandardStream && plan.steps.size() == 1 && plan.others[0].empty() &&
      stepImages.masks[0].channels == 0) {
    streamJob(plan, job, threads, progressLine);
    return;
  }
  image::Format format = outputFormat(plan, job);
  if (job.out != kStandardStream) image::CheckWritable(job.out);
  image::Format inputFormat = image::Format::kPng;
  image::RawImage raw = job.in == kStandardStream ? readStandardInput(global.files.read, inputFormat)
                                                  : image::ReadImage(job.in, global.files.read);
  if (job.in == kStandardStream) format = outputFormat(plan, job, inputFormat);
  // An output format that cannot hold the result is refused before the work.
  image::RawImage shape;
  shape.channels = raw.channels;
  for (const Step& step : plan.steps) shape.channels = ops::StepChannels(step, shape.channels);
  shape.depth = global.depth8 ? 8 : raw.depth;
  image::CheckFormatHolds(shape, format, job.out == kStandardStream ? "standard output" : job.out, global.files.write);

  Session::Settings settings;
  settings.bundlePath = global.bundle;
  settings.threads = threads;
  settings.operation = plan.label;
  settings.progress = progressLine ? progressLine->progress() : nullptr;
  settings.alphaAsChannel = global.alphaAsChannel;
  Session session(settings);
  session.usePlain(global.plain);
  Image in = Split(session, raw, global.depth8);
  std::vector<Image> others(plan.steps.size()), masks(plan.steps.size());
  std::vector<ops::StepInputs> inputs(plan.steps.size());
  for (size_t i = 0; i < plan.steps.size(); ++i) {
    inputs[i].positional = plan.positionals[i];
    if (!plan.others[i].empty()) {
      others[i] = Split(session, stepImages.others[i], global.depth8);
      inputs[i].other = &others[i];
    }
    if (stepImages.masks[i].channels != 0) {
      masks[i] = Split(session, stepImages.masks[i], global.depth8 || raw.depth == 8);
      inputs[i].mask = &masks[i];
    }
  }
  const std::string inName = job.in == kStandardStream ? "standard input" : job.in;
  Image result;
  try {
    result = ops::RunSteps(session, plan.steps, inputs, in, [&](size_t i) {
      if (settings.progress) settings.progress->pass = 0;  // passes count from each step's first
      if (settings.progress && plan.steps.size() > 1)
        settings.progress->setStep(std::string(plan.steps[i].op->name) + " (step " + std::to_string(i + 1) + " of " +
                                   std::to_string(plan.steps.size()) + ")");
    });
  } catch (const ops::Error& e) {
    // A 16-bit refusal names the file it refuses.
    if (e.code != ops::ErrorCode::kUnsupported || in.depth != 16) throw;
    throw ops::Error(e.code, inName + ": " + e.what());
  }
  if (settings.progress) settings.progress->setStep("");
  image::Metadata metadata = raw.metadata;
  // A quarter turn turns the resolution with the picture.
  for (size_t i = 0; i < plan.steps.size(); ++i)
    if (plan.positionals[i] == "90" || plan.positionals[i] == "270") std::swap(metadata.xDpi, metadata.yDpi);
  image::WriteOptions writeOptions = global.files.write;
  writeOptions.threads = threads;
  if (job.out == kStandardStream) {
    image::RawImage out = Join(session, result);
    out.metadata = metadata;
    if (progressLine) progressLine->note("writing standard output");
    writeStandardOutput(image::Encode(out, format, "standard output", writeOptions));
    return;
  }
  // Written as the writer asks for rows: PNG joins a few strips at a time.
  image::RowSource out = RowsOf(session, result);
  out.metadata = metadata;
  if (progressLine) {
    const auto join = out.fill;
    const int32_t height = out.height;
    out.fill = [join, height, progressLine, &job](int32_t first, int32_t end, image::RawImage& band) {
      join(first, end, band);
      progressLine->note("writing " + job.out + " (" + std::to_string(int64_t(end) * 100 / height) + "%)");
    };
    progressLine->note("writing " + job.out);
  }
  image::WriteImage(job.out, out, writeOptions);
}

// --time: the one operation again on the same image, best of a few runs with
// each table, so that neither side pays for cold caches.
void printTimes(const Plan& plan, const Job& job, int threads) {
  const GlobalOptions& global = plan.global;
  const Operation& op = *plan.steps[0].op;
  image::RawImage raw = image::ReadImage(job.in, global.files.read);
  StepImages stepImages = readStepImages(plan);
  Session::Settings settings;
  settings.bundlePath = global.bundle;
  settings.threads = threads;
  settings.operation = op.name;
  settings.alphaAsChannel = global.alphaAsChannel;
  Session session(settings);
  Image in = Split(session, raw, global.depth8), other, mask;
  if (!plan.others[0].empty()) other = Split(session, stepImages.others[0], global.depth8);
  if (stepImages.masks[0].channels != 0) mask = Split(session, stepImages.masks[0], global.depth8 || raw.depth == 8);
  ops::OperationInputs inputs{in, plan.others[0].empty() ? nullptr : &other,
                              stepImages.masks[0].channels ? &mask : nullptr, plan.positionals[0]};
  auto best = [&](bool plain, std::string& failure) {
    session.usePlain(plain);
    double seconds = 0;
    try {
      for (int repeat = 0; repeat < kTimedRuns; ++repeat) {
        session.resetKernelSeconds();
        ops::RunOperation(session, op, inputs, plan.steps[0].values);
        seconds = repeat == 0 ? session.kernelSeconds() : std::min(seconds, session.kernelSeconds());
      }
    } catch (const ops::Error& e) {
      failure = std::string("not run (") + e.what() + ")";
      return -1.0;
    }
    return seconds;
  };
  std::string oursFailure, plainFailure;
  const double ours = best(global.plain, oursFailure);
  const double plain = best(!global.plain, plainFailure);
  auto milliseconds = [](double seconds, const std::string& failure) {
    if (seconds < 0) return failure;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
    return std::string(text);
  };
  const double kernels = global.plain ? plain : ours, host = global.plain ? ours : plain;
  std::printf("%s %dx%d, %d channel%s, %d-bit, %d thread%s: kernels %s, host plain routines %s", op.name, in.width,
              in.height, in.channels(), in.channels() == 1 ? "" : "s", in.depth, session.threads(),
              session.threads() == 1 ? "" : "s",
              milliseconds(kernels, global.plain ? plainFailure : oursFailure).c_str(),
              milliseconds(host, global.plain ? oursFailure : plainFailure).c_str());
  if (kernels > 0 && host >= 0) std::printf(" (%.2fx)", host / kernels);
  std::printf("\n");
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The words into steps, their own arguments and the files.
Plan makePlan(const CommandArguments& arguments, std::vector<Job>& jobs, const Operation*& help) {
  Plan plan;
  std::vector<std::string> words = takeGlobals(arguments, plan.global);
  try {
    plan.steps = ops::ParseSteps(words);
  } catch (const ops::Error& e) {
    throw UsageError(std::string(e.what()).rfind("unknown operation", 0) == 0 ? "run: " + std::string(e.what())
                                                                              : e.what());
  }
  for (const Step& step : plan.steps)
    if (step.help) {
      help = step.op;
      return plan;
    }
  const GlobalOptions& global = plan.global;
  std::vector<std::string> files;
  const size_t count = plan.steps.size();
  for (size_t i = 0; i < count; ++i) {
    const Operation& op = *plan.steps[i].op;
    std::vector<std::string> given = plan.steps[i].positionals;
    plan.label += (i ? " : " : "") + std::string(op.name);
    std::string angle, other;
    size_t at = 0;
    if (op.positional && at < given.size()) angle = given[at++];
    if (count == 1 && op.takesOther) {
      // One blend: IN OTHER OUT, as it always was.
      if (given.size() != at + 3)
        throw UsageError(std::string(op.name) + ": expected " +
                         (op.positional ? op.positional + std::string(" ") : "") + "IN OTHER OUT (try vexel run " +
                         op.name + " --help)");
      files = {given[at], given[at + 2]};
      other = given[at + 1];
    } else {
      if (op.takesOther && at < given.size()) other = given[at++];
      const bool last = i + 1 == count;
      const bool missing = (op.positional && angle.empty()) || (op.takesOther && other.empty());
      if (!missing && !last && at != given.size())
        throw UsageError(std::string(op.name) + ": unexpected '" + given[at] +
                         "' before ':' (the files come after the last step; try vexel run " + op.name + " --help)");
      if (missing)
        throw UsageError(std::string(op.name) + ": expected " +
                         (op.positional ? op.positional + std::string(" ") : "") + (op.takesOther ? "OTHER " : "") +
                         (last ? "IN OUT" : "before ':'") + " (try vexel run " + op.name + " --help)");
      if (last) files.assign(given.begin() + long(at), given.end());
    }
    if (op.positional) {
      try {
        ops::CheckPositional(op, angle);
      } catch (const ops::Error& e) {
        throw UsageError(e.what());
      }
    }
    plan.positionals.push_back(angle);
    plan.others.push_back(other);
  }
  const std::string shape = count == 1 ? plan.label : "the pipeline";
  if (global.outDir.empty()) {
    if (!global.suffix.empty()) throw UsageError("run: --suffix names the outputs of --out-dir");
    if (files.size() != 2)
      throw UsageError(shape + ": expected IN OUT" +
                       (files.size() > 2 ? " (several inputs need --out-dir DIR)" : std::string("")) +
                       " (try vexel run --help)");
    jobs.push_back({files[0], files[1]});
  } else {
    if (files.empty()) throw UsageError(shape + ": expected IN... --out-dir DIR");
    struct stat info {};
    if (::stat(global.outDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      throw UsageError("run: --out-dir: no folder " + global.outDir);
    std::set<std::string> outputs;
    for (const std::string& in : files) {
      if (in == kStandardStream) throw UsageError("run: standard input has no name for --out-dir; give IN OUT");
      std::string extension = global.format.empty() ? extensionOf(in) : global.format;
      if (extension.empty()) throw UsageError("run: " + in + " has no extension; give --format");
      std::string out = global.outDir + "/" + stemOf(in) + global.suffix + "." + extension;
      if (!outputs.insert(out).second)
        throw UsageError("run: two inputs would both write " + out + " (rename one, or give --suffix)");
      if (sameFile(in, out)) throw UsageError("run: " + out + " would overwrite its input (give --suffix)");
      jobs.push_back({in, out});
    }
  }
  if (global.time && (count != 1 || jobs.size() != 1 || jobs[0].in == kStandardStream))
    throw UsageError("run: --time times one operation on one named file");
  return plan;
}

int runOperation(const CommandArguments& arguments) {
  if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
    printOperations();
    return arguments.empty() ? 2 : 0;
  }
  std::vector<Job> jobs;
  Plan plan;
  try {
    const Operation* help = nullptr;
    plan = makePlan(arguments, jobs, help);
    if (help) {
      printOperationHelp(*help);
      return 0;
    }
  } catch (const UsageError& e) {
    return Fail(e.what());
  }
  const GlobalOptions& global = plan.global;
  const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
  const int jobCount = std::min<int>(int(jobs.size()), global.jobs > 0 ? global.jobs : cores);
  const int threads = global.threads > 0 ? global.threads : std::max(1, cores / jobCount);
  auto failure = [&](const std::string& message) { Fail(message); };
  auto attempt = [&](const std::function<void()>& body) {
    try {
      body();
      return true;
    } catch (const ops::Error& e) {
      failure(e.what());
    } catch (const image::ImageError& e) {
      failure(e.what());
    } catch (const std::bad_alloc&) {
      failure(plan.label + ": out of memory");
    }
    return false;
  };

  StepImages stepImages;
  if (!attempt([&] { stepImages = readStepImages(plan); })) return 1;
  if (jobs.size() == 1) {
    ProgressLine progressLine(plan.label, !global.quiet);
    bool done = attempt([&] {
      {
        // Without a vector unit nothing is patched, and the host runs its own routines.
        Session::Settings settings;
        settings.bundlePath = global.bundle;
        if (Session(settings).noVectorUnit())
          std::fprintf(stderr, "vexel: no vector unit: the host's plain routines run\n");
      }
      runJob(plan, stepImages, jobs[0], threads, &progressLine);
      if (global.time) {
        progressLine.note("timing against the host's plain routines");
        progressLine.stop();
        printTimes(plan, jobs[0], threads);
      }
    });
    return done ? 0 : 1;
  }

  // A batch: each file on its own, a bad one reported in a line of its own.
  ProgressLine progressLine(plan.label, !global.quiet);
  std::atomic<size_t> next{0};
  std::atomic<int> finished{0}, failed{0};
  std::mutex printing;
  auto worker = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      const bool done = attempt([&] { runNamedJob(plan, stepImages, jobs[i], threads); });
      if (!done) ++failed;
      const int count = ++finished;
      std::lock_guard<std::mutex> lock(printing);
      progressLine.note(std::to_string(count) + " of " + std::to_string(jobs.size()) + " files done");
    }
  };
  std::vector<std::thread> workers;
  for (int w = 1; w < jobCount; ++w) workers.emplace_back(worker);
  worker();
  for (std::thread& t : workers) t.join();
  progressLine.stop();
  if (failed > 0) std::fprintf(stderr, "vexel: %d of %zu files failed\n", failed.load(), jobs.size());
  return failed > 0 ? 1 : 0;
}

CommandRegistrar sRun("run", "", "run operations on image files (vexel run --help lists them)", runOperation);

}  // namespace

}  // namespace vexel::host
