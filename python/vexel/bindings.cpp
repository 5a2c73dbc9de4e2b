// The Python module vexel._vexel: the operations of host/ops on NumPy arrays,
// and the image files of host/image. vexel/__init__.py turns the operation
// table into one Python function an operation; this file only converts
// arrays into views and back, option values into the text every front end
// checks, and the library's errors into Python's exceptions.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/command/file_options.h"
#include "host/image/image.h"
#include "host/ops/call.h"
#include "host/ops/operations.h"
#include "host/ops/pipeline.h"
#include "host/ops/split_join.h"

namespace py = pybind11;
using namespace vexel::host;
using ops::ErrorCode;
using ops::Operation;
using ops::OptionSpec;

namespace {

// Sessions between calls, their worker threads kept, on the one bundle the
// module was opened on.
struct Sessions {
  std::mutex mutex;
  std::string bundlePath;
  std::vector<std::unique_ptr<ops::Session>> idle;

  std::unique_ptr<ops::Session> take() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!idle.empty()) {
        std::unique_ptr<ops::Session> session = std::move(idle.back());
        idle.pop_back();
        return session;
      }
    }
    ops::Session::Settings settings;
    settings.bundlePath = bundlePath;
    return std::make_unique<ops::Session>(settings);
  }
  void giveBack(std::unique_ptr<ops::Session> session) {
    std::lock_guard<std::mutex> lock(mutex);
    idle.push_back(std::move(session));
  }
};

Sessions& sessions() {
  static Sessions* all = new Sessions;  // never destroyed: worker threads may outlive interpreter shutdown
  return *all;
}

// Python's exception for a library error; the message names the parameter
// as a Python caller writes it (radius=, not --radius).
[[noreturn]] void raise(const ops::Error& e) {
  std::string message = ops::ForLibraryCaller(e.what());
  // A message about an option may name others beside it ("give --width,
  // --height, --scale or --fit"): each becomes its keyword (width, height).
  if (!e.option.empty() && message.find("--" + e.option) != std::string::npos) {
    for (size_t at = message.find("--"); at != std::string::npos; at = message.find("--", at)) {
      size_t end = at + 2;
      while (end < message.size() && (std::islower(static_cast<unsigned char>(message[end])) ||
                                      std::isdigit(static_cast<unsigned char>(message[end])) || message[end] == '-'))
        ++end;
      if (end == at + 2 || message.compare(at, end - at, "--help") == 0) {  // "try vexel run OP --help" stays
        at = end;
        continue;
      }
      std::string name = message.substr(at + 2, end - at - 2);
      std::replace(name.begin(), name.end(), '-', '_');
      message.replace(at, end - at, name);
      at += name.size();
    }
  }
  switch (e.code) {
    case ErrorCode::kInvalidArgument:
    case ErrorCode::kBadImage:
    case ErrorCode::kTooLarge:
    case ErrorCode::kMismatch:
      throw py::value_error(message);
    case ErrorCode::kUnsupported:
      throw py::type_error(message);
    case ErrorCode::kNoMemory:
      throw std::bad_alloc();
    default:
      throw std::runtime_error(message);
  }
}

// A view of an array of shape (H, W) or (H, W, C) whose pixels are packed
// (samples of a pixel adjacent, pixels of a row adjacent); rows may be any
// positive distance apart. Anything else is copied once into that layout.
struct ArrayView {
  py::array array;  // keeps the samples alive while the view is used
  ops::Interleaved view;
};

ArrayView viewOf(const Operation& op, const py::handle& object, const char* name) {
  const std::string where = std::string(op.name) + ": " + name;
  if (!py::isinstance<py::array>(object))
    throw py::type_error(where + " must be a NumPy array, not " +
                         std::string(py::str(py::type::of(object).attr("__name__"))));
  py::array array = py::reinterpret_borrow<py::array>(object);
  const bool eight = py::isinstance<py::array_t<uint8_t>>(array);
  const bool sixteen = py::isinstance<py::array_t<uint16_t>>(array);
  if (!eight && !sixteen)
    throw py::type_error(where + ": dtype " + std::string(py::str(array.dtype())) + " (uint8 or uint16 are served)");
  if (array.ndim() != 2 && array.ndim() != 3)
    throw py::value_error(where + ": shape of " + std::to_string(array.ndim()) +
                          " dimensions ((H, W) or (H, W, C) are served)");
  const int64_t height = array.shape(0), width = array.shape(1), channels = array.ndim() == 3 ? array.shape(2) : 1;
  if (channels < 1 || channels > 4)
    throw py::value_error(where + ": " + std::to_string(channels) + " channels (1 to 4 are served)");
  try {
    ops::CheckSize(width, height, where);
  } catch (const ops::Error& e) {
    raise(e);
  }
  const int64_t sampleBytes = eight ? 1 : 2;
  const bool packed = array.strides(1) == channels * sampleBytes &&
                      (array.ndim() == 2 || array.strides(2) == sampleBytes) &&
                      array.strides(0) >= width * channels * sampleBytes && array.strides(0) <= INT32_MAX &&
                      reinterpret_cast<uintptr_t>(array.data()) % sampleBytes == 0;
  if (!packed) array = py::array::ensure(array, py::array::c_style | py::array::forcecast);
  if (!array) throw py::error_already_set();
  ArrayView result{array, {}};
  ops::Interleaved& view = result.view;
  view.data = static_cast<uint8_t*>(const_cast<void*>(array.data()));
  view.width = int32_t(width);
  view.height = int32_t(height);
  view.channels = int32_t(channels);
  view.depth = int32_t(sampleBytes * 8);
  view.pixelBytes = int32_t(channels * sampleBytes);
  view.stride = int32_t(array.strides(0));
  return result;
}

// 0 means the machine's cores.
int checkThreads(const std::string& name, int threads) {
  if (threads < 0 || threads > 256)
    throw ops::Error(ErrorCode::kInvalidArgument,
                     name + ": threads: " + std::to_string(threads) + " is out of range (0 to 256)", "threads");
  return threads == 0 ? int(std::max(1u, std::thread::hardware_concurrency())) : threads;
}

// A session set up for one call. Every setting is made on each call: a
// session comes back from any earlier call, one that failed included.
std::unique_ptr<ops::Session> takeSession(const std::string& operation, int threads, bool alphaAsChannel) {
  std::unique_ptr<ops::Session> session = sessions().take();
  session->setThreads(threads);
  session->usePlain(false);
  session->setAlphaAsChannel(alphaAsChannel);
  session->setOperation(operation);
  session->setReport(nullptr);
  return session;
}

// The result as a new array, the session handed back. A result with the
// input's channels keeps the input's shape ((H, W, 1) in, (H, W, 1) out);
// another count gives (H, W) for one channel (transparency, gray of colour)
// and (H, W, C) for more (gray --to colour of (H, W)).
py::array arrayOf(std::unique_ptr<ops::Session> session, const ops::Image& result, const py::handle& in) {
  const py::array input = py::reinterpret_borrow<py::array>(in);
  const py::ssize_t inputChannels = input.ndim() == 3 ? input.shape(2) : 1;
  const bool keepShape = result.channels() == inputChannels;
  std::vector<py::ssize_t> shape = {result.height, result.width};
  if (keepShape ? input.ndim() == 3 : result.channels() > 1) shape.push_back(result.channels());
  py::array out =
      result.depth == 8 ? py::array(py::dtype::of<uint8_t>(), shape) : py::array(py::dtype::of<uint16_t>(), shape);
  {
    py::gil_scoped_release release;
    ops::Join(*session, result, ops::PackedView(result, static_cast<uint8_t*>(out.mutable_data())));
    sessions().giveBack(std::move(session));
  }
  return out;
}

// One operation: `options` holds the values as the command line gives them
// (flags as "1"), checked here as every front end checks them.
py::array run(const std::string& name, py::handle in, py::handle other, py::handle mask, const std::string& positional,
              const std::map<std::string, std::string>& given, int threads, bool alphaAsChannel) {
  const Operation* op = ops::FindOperation(name);
  if (op == nullptr) throw py::value_error("no operation " + name);
  try {
    const ops::OptionValues values = ops::OptionsOf(*op, given, positional);
    threads = checkThreads(name, threads);
    ArrayView input = viewOf(*op, in, "image");
    ArrayView layer, weights;
    if (op->takesOther) layer = viewOf(*op, other, "other");
    const bool masked = !mask.is_none();
    if (masked) weights = viewOf(*op, mask, "mask");
    ops::CheckInputs(*op, input.view, masked ? &weights.view : nullptr, "uint8");

    std::unique_ptr<ops::Session> session;
    ops::Image result;
    {
      py::gil_scoped_release release;
      session = takeSession(op->name, threads, alphaAsChannel);
      result = ops::RunOnViews(*session, *op, input.view, op->takesOther ? &layer.view : nullptr,
                               masked ? &weights.view : nullptr, positional, values);
    }
    return arrayOf(std::move(session), result, in);
  } catch (const ops::Error& e) {
    raise(e);
  }
}

// Steps as the command line gives them ("gaussian --radius 2 : resize
// --width 1200"), each on the planes the last one made.
py::array runPipeline(py::handle in, const std::string& steps, int threads, bool alphaAsChannel) {
  try {
    std::vector<ops::Step> parsed = ops::ParseSteps(steps);
    const std::vector<ops::StepInputs> inputs = ops::CheckSteps(parsed, "vexel.");
    threads = checkThreads("pipeline", threads);
    ArrayView input = viewOf(*parsed[0].op, in, "image");
    std::unique_ptr<ops::Session> session;
    ops::Image result;
    {
      py::gil_scoped_release release;
      session = takeSession(parsed[0].op->name, threads, alphaAsChannel);
      result = ops::RunSteps(*session, parsed, inputs, ops::Split(*session, input.view, false));
    }
    return arrayOf(std::move(session), result, in);
  } catch (const ops::Error& e) {
    raise(e);
  }
}

// The operation table, for the Python functions and their docstrings.
py::list operations() {
  py::list all;
  for (const Operation& op : ops::Operations()) {
    py::list options;
    for (const OptionSpec& o : op.options) {
      static const char* kinds[] = {"integer", "number", "choice", "flag", "text"};
      py::dict option;
      option["name"] = o.name;
      option["kind"] = kinds[o.kind];
      option["default"] = o.fallback ? py::object(py::str(o.fallback)) : py::object(py::none());
      option["low"] = o.low;
      option["high"] = o.high;
      option["choices"] = o.choices ? py::object(py::str(o.choices)) : py::object(py::none());
      option["help"] = o.help;
      options.append(option);
    }
    py::dict entry;
    entry["name"] = op.name;
    entry["summary"] = op.summary;
    entry["options"] = options;
    entry["positional"] = op.positional ? py::object(py::str(op.positional)) : py::object(py::none());
    entry["takes_other"] = op.takesOther;
    entry["sixteen_bit"] = op.sixteenBit;
    entry["alpha"] = ops::AlphaRuleText(op.alpha);
    all.append(entry);
  }
  return all;
}

// A file that cannot be read or written is an OSError, as Python's own files give.
[[noreturn]] void raiseFileError(const std::string& message) {
  PyErr_SetString(PyExc_OSError, message.c_str());
  throw py::error_already_set();
}

// The command's advice in a file message as write()'s caller acts on it.
std::string asKeywords(std::string message) {
  static const std::pair<const char*, const char*> advice[] = {{"--flatten", "flatten=True"},
                                                               {"add --depth 8", "give a uint8 array"}};
  for (const auto& [command, keyword] : advice)
    if (size_t at = message.find(command); at != std::string::npos) message.replace(at, std::strlen(command), keyword);
  return message;
}

// Files: (H, W) for gray, (H, W, C) for 2 to 4 channels, in the file's range.
py::array readFile(const std::string& path, bool orient) {
  image::ReadOptions options;
  options.orient = orient;
  image::RawImage raw;
  std::string failure;
  {
    py::gil_scoped_release release;
    try {
      raw = image::ReadImage(path, options);
    } catch (const image::ImageError& e) {
      failure = e.what();
    }
  }
  if (!failure.empty()) raiseFileError(failure);
  std::vector<py::ssize_t> shape = {raw.height, raw.width};
  if (raw.channels > 1) shape.push_back(raw.channels);
  py::array out =
      raw.depth == 8 ? py::array(py::dtype::of<uint8_t>(), shape) : py::array(py::dtype::of<uint16_t>(), shape);
  const size_t sampleBytes = size_t(raw.depth / 8), pixelBytes = sampleBytes * size_t(raw.channels);
  // 8-bit RGB keeps a filler byte before R; the samples are the pixel's last bytes.
  const size_t offset = size_t(raw.pixelBytes) - pixelBytes;
  uint8_t* target = static_cast<uint8_t*>(out.mutable_data());
  for (int32_t y = 0; y < raw.height; ++y) {
    const uint8_t* row = raw.data.data() + size_t(y) * raw.rowBytes;
    uint8_t* to = target + size_t(y) * size_t(raw.width) * pixelBytes;
    if (offset == 0) {
      std::memcpy(to, row, size_t(raw.width) * pixelBytes);
    } else {
      for (int32_t x = 0; x < raw.width; ++x)
        std::memcpy(to + size_t(x) * pixelBytes, row + size_t(x) * size_t(raw.pixelBytes) + offset, pixelBytes);
    }
  }
  return out;
}

// `given`: the command's file options by name, their values as it takes them
// (flags as "1"), checked as the command checks them.
void writeFile(const std::string& path, py::handle object, const std::map<std::string, std::string>& given) {
  FileOptions options;
  for (const auto& [name, value] : given) {
    try {
      if (!TakeFileOption(
              name, [&value = value] { return value; }, options))
        throw py::type_error("write: no parameter " + name);
    } catch (const std::invalid_argument& e) {
      std::string message = std::string("write: ") + e.what();
      if (size_t at = message.find("--" + name); at != std::string::npos) message.erase(at, 2);
      throw py::value_error(message);
    }
  }
  static const Operation writer = {"write", "", {}, nullptr, false, true, nullptr};
  ArrayView input = viewOf(writer, object, "the array");
  const ops::Interleaved& view = input.view;
  image::Format format;
  try {
    format = image::FormatForName(path);
  } catch (const image::ImageError& e) {
    throw py::value_error(e.what());
  }
  image::RawImage raw;
  raw.allocate(view.width, view.height, view.channels, view.depth);
  const size_t pixelBytes = size_t(view.pixelBytes), offset = size_t(raw.pixelBytes) - pixelBytes;
  for (int32_t y = 0; y < view.height; ++y) {
    const uint8_t* row = view.data + size_t(y) * size_t(view.stride);
    uint8_t* to = raw.data.data() + size_t(y) * raw.rowBytes;
    if (offset == 0) {
      std::memcpy(to, row, size_t(view.width) * pixelBytes);
    } else {
      for (int32_t x = 0; x < view.width; ++x)
        std::memcpy(to + size_t(x) * size_t(raw.pixelBytes) + offset, row + size_t(x) * pixelBytes, pixelBytes);
    }
  }
  // A name whose format cannot hold the array is a bad value, as an unknown
  // extension is; only the file system's refusals are OSErrors.
  try {
    image::CheckFormatHolds(raw, format, path, options.write);
  } catch (const image::ImageError& e) {
    throw py::value_error(asKeywords(e.what()));
  }
  std::string failure;
  {
    py::gil_scoped_release release;
    try {
      image::WriteImage(path, raw, options.write);
    } catch (const image::ImageError& e) {
      failure = e.what();
    }
  }
  if (!failure.empty()) raiseFileError(failure);
}

}  // namespace

PYBIND11_MODULE(_vexel, module) {
  module.doc() = "The operations of vexel run on NumPy arrays (see the vexel package).";
  module.def(
      "open", [](const std::string& bundlePath) { sessions().bundlePath = bundlePath; }, py::arg("bundle"),
      "Sets the bundle the operations load (before the first call).");
  module.def("operations", &operations, "The operation table: names, options, defaults and help.");
  module.def("run", &run, py::arg("name"), py::arg("image"), py::arg("other"), py::arg("mask"), py::arg("positional"),
             py::arg("options"), py::arg("threads"), py::arg("alpha_as_channel"));
  module.def("pipeline", &runPipeline, py::arg("image"), py::arg("steps"), py::arg("threads"),
             py::arg("alpha_as_channel"));
  module.def("read", &readFile, py::arg("path"), py::arg("orient"));
  module.def("write", &writeFile, py::arg("path"), py::arg("array"), py::arg("options"));
  module.attr("MAX_SIDE") = image::kMaxSide;
  module.attr("MAX_PIXELS") = image::kMaxPixels;
}
