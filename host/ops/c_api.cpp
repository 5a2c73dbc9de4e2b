// The C interface of vexel/ops.h over the operations: parameters into the
// options every front end checks, views into planes and back, errors into
// codes and messages. Nothing is thrown across it.
#include <dlfcn.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>
#include <thread>

#include "host/ops/call.h"
#include "host/ops/operations.h"
#include "host/ops/pipeline.h"
#include "host/ops/split_join.h"
#include "vexel/ops.h"

using namespace vexel::host::ops;

// The context behind the C handle: the caller's settings, the opened bundle, a pool of sessions
// and the last failure of each thread. The mutex guards the pool and the failures. The settings
// are read and written without it, so they must not be changed while another thread is in a call
// on the same context.
struct vexel_ops {
  std::string bundlePath;
  int threads = 1;
  bool plain = false;
  bool alphaAsChannel = false;
  vexel_ops_progress progress = nullptr;
  void* progressUser = nullptr;
  // Null until vexel_ops_open has succeeded, which the calls test before they work. It is declared
  // ahead of the idle sessions, so on destruction the sessions go first and this reference after
  // them.
  std::shared_ptr<LoadedBundle> loaded;

  mutable std::mutex mutex;
  std::vector<std::unique_ptr<Session>> idle;  // sessions between calls, their threads kept
  struct Failure {
    std::string message, option;
  };
  mutable std::map<std::thread::id, Failure> failures;  // the last failure of each calling thread

  // Stores the message for the calling thread, replacing its earlier one, and returns the code so
  // that a caller can report and return in one statement.
  int fail(int code, const std::string& message, const std::string& option = "") {
    std::lock_guard<std::mutex> lock(mutex);
    failures[std::this_thread::get_id()] = {ForLibraryCaller(message), option};
    return code;
  }
  // Drops the calling thread's old failure, so that vexel_ops_error gives an empty text after a
  // call that delivered an image.
  void succeed() {
    std::lock_guard<std::mutex> lock(mutex);
    failures.erase(std::this_thread::get_id());
  }
  // The pointer outlives the lock. That works because entries of a std::map stay in place while
  // other threads add or remove theirs, so it holds until the same thread fails or succeeds again.
  // A container that moves its elements would break this.
  const Failure* failure() const {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = failures.find(std::this_thread::get_id());
    return found == failures.end() ? nullptr : &found->second;
  }
  // Removes the session from the pool, so two calls at once cannot share one. When none is idle a
  // new one is made, outside the lock, and the pool thus grows to the largest number of calls that
  // ran together.
  std::unique_ptr<Session> takeSession() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (!idle.empty()) {
        std::unique_ptr<Session> session = std::move(idle.back());
        idle.pop_back();
        return session;
      }
    }
    Session::Settings settings;
    settings.bundlePath = bundlePath;
    return std::make_unique<Session>(settings);
  }
  // Called from deliver once the result is complete. A call that throws earlier destroys its
  // session instead, so one that stopped midway does not return to the pool.
  void giveBack(std::unique_ptr<Session> session) {
    std::lock_guard<std::mutex> lock(mutex);
    idle.push_back(std::move(session));
  }
};

namespace {

// The standard library may answer 0 when the count is unknown; that becomes 1.
int machineThreads() { return int(std::max(1u, std::thread::hardware_concurrency())); }

// Looks in this order: a non-empty VEXEL_BUNDLE, the folder of this library, then the vexel folder
// below it.
std::string defaultBundlePath() {
  if (const char* fromEnvironment = std::getenv("VEXEL_BUNDLE"); fromEnvironment != nullptr && *fromEnvironment)
    return fromEnvironment;
  // Beside this library (the build tree), or in its vexel/ folder (an installed tree).
  Dl_info info{};
  // dladdr returns 0 on failure. It is asked for the address of a function of this library and so
  // finds the file the library was loaded from, not the program's.
  if (::dladdr(reinterpret_cast<void*>(&vexel_ops_open), &info) == 0 || info.dli_fname == nullptr) return "vexel.so";
  std::string dir(info.dli_fname);
  size_t slash = dir.find_last_of('/');
  // The slash is kept, so /opt/lib/libops.so gives /opt/lib/ and a name without a folder gives an
  // empty prefix.
  dir = slash == std::string::npos ? "" : dir.substr(0, slash + 1);
  struct stat status;
  // Only the first place is tested. The second is returned untested, so a bundle that is in
  // neither place first shows when it is opened.
  if (::stat((dir + "vexel.so").c_str(), &status) == 0) return dir + "vexel.so";
  return dir + "vexel/vexel.so";
}

// Checks a caller's view; `name` says which image ("IN", "OTHER", "the mask").
Interleaved viewOf(const Operation& op, const vexel_image* image, const char* name) {
  const std::string where = std::string(op.name) + ": " + name;
  if (image->channels < 1 || image->channels > 4)
    throw Error(ErrorCode::kBadImage, where + ": " + std::to_string(image->channels) + " channels (1 to 4 are served)");
  if (image->depth != 8 && image->depth != 16)
    throw Error(ErrorCode::kBadImage, where + ": depth " + std::to_string(image->depth) + " (8 or 16 bits)");
  CheckSize(image->width, image->height, where);
  if (image->data == nullptr) throw Error(ErrorCode::kBadImage, where + ": no samples (a null pointer)");
  // Computed in 64 bits so that the product is not cut to 32. For example 100 pixels of 3 channels
  // at 16 bit need 100 * 3 * 2 = 600 bytes, the smallest stride accepted.
  const int64_t rowBytes = int64_t(image->width) * image->channels * (image->depth / 8);
  // Padding after the row is allowed. The upper limit is there because the view keeps its stride
  // in 32 bits, and a negative stride fails the lower one.
  if (image->stride < rowBytes || image->stride > INT32_MAX)
    throw Error(ErrorCode::kBadImage, where + ": a stride of " + std::to_string(image->stride) + " bytes (" +
                                          std::to_string(rowBytes) + " to " + std::to_string(INT32_MAX) + ")");
  Interleaved view;
  // The view borrows the caller's samples without a copy, so they must stay valid until the call
  // returns.
  view.data = static_cast<uint8_t*>(image->data);
  view.width = image->width;
  view.height = image->height;
  view.channels = image->channels;
  view.depth = image->depth;
  view.pixelBytes = image->channels * (image->depth / 8);
  view.stride = int32_t(image->stride);
  return view;
}

// One call in a form common to the operations. The values travel as text so that OptionsOf checks
// them by the same rules as the command line's. The members are filled by position in places, so
// their order matters.
struct Request {
  const char* name;
  const vexel_image* in;
  const vexel_image* other = nullptr;
  const vexel_image* mask = nullptr;
  std::string positional;
  std::map<std::string, std::string> given;  // option values as the command line gives them
};

// A session from the pool still carries the settings of its last call, so each of them is set
// again here, including the absence of a progress callback.
std::unique_ptr<Session> prepareSession(vexel_ops* ctx, const std::string& name) {
  std::unique_ptr<Session> session = ctx->takeSession();
  session->setThreads(ctx->threads);
  session->usePlain(ctx->plain);
  session->setAlphaAsChannel(ctx->alphaAsChannel);
  session->setOperation(name);
  if (ctx->progress) {
    vexel_ops_progress progress = ctx->progress;
    void* user = ctx->progressUser;
    // The C callback returns 0 to go on, which becomes true here. Function and user pointer are
    // captured by value, so a later vexel_ops_set_progress does not reach a session already
    // prepared.
    session->setReport([progress, user](int pass, double done) { return progress(user, pass, done) == 0; });
  } else {
    session->setReport(nullptr);
  }
  return session;
}

// The result into a new interleaved image the caller frees.
int deliver(vexel_ops* ctx, std::unique_ptr<Session> session, const Image& result, vexel_image* out) {
  // The rows are packed without padding: 100 RGBA pixels at 16 bit take 100 * 4 * 2 = 800 bytes.
  const size_t stride = size_t(result.width) * size_t(result.channels()) * size_t(result.depth / 8);
  // Join writes every byte of the packed rows.
  uint8_t* data = TakeBlock(stride * size_t(result.height));
  // The block is a raw pointer until it is stored in the caller's image, so an error in Join has
  // to release it here, with the same size it was taken with.
  try {
    Join(*session, result, PackedView(result, data));
  } catch (...) {
    GiveBlock(data, stride * size_t(result.height));
    throw;
  }
  // The session can go back now that Join no longer needs it. The caller's image is filled last,
  // so a failed call leaves it untouched.
  ctx->giveBack(std::move(session));
  ctx->succeed();
  *out = vexel_image{result.width, result.height, result.channels(), result.depth, ptrdiff_t(stride), data};
  return VEXEL_OPS_OK;
}

// The path shared by the single operations: options and views are checked, a session is taken, the
// operation runs and deliver packs the result. Exceptions end here as a code and a stored message.
// A null context has no place for a message and gets just the code.
int run(vexel_ops* ctx, const Request& request, vexel_image* out) {
  if (ctx == nullptr) return VEXEL_OPS_INVALID_ARGUMENT;
  const Operation* op = FindOperation(request.name);
  try {
    if (op == nullptr) throw Error(ErrorCode::kInternal, std::string("no operation ") + request.name);
    // OTHER is demanded just from operations that take one; a null mask is allowed and means none.
    if (request.in == nullptr || out == nullptr || (op->takesOther && request.other == nullptr))
      throw Error(ErrorCode::kInvalidArgument, std::string(op->name) + ": an image pointer is null");
    if (!ctx->loaded) throw Error(ErrorCode::kBundle, std::string(op->name) + ": the context has no bundle");
    const OptionValues values = OptionsOf(*op, request.given, request.positional);
    Interleaved in = viewOf(*op, request.in, "IN");
    Interleaved other, mask;
    if (op->takesOther) other = viewOf(*op, request.other, "OTHER");
    if (request.mask) mask = viewOf(*op, request.mask, "the mask");
    // The checks come before a session is taken, so a refused request does not create or occupy
    // one.
    CheckInputs(*op, in, request.mask ? &mask : nullptr);
    std::unique_ptr<Session> session = prepareSession(ctx, op->name);
    Image result = RunOnViews(*session, *op, in, op->takesOther ? &other : nullptr, request.mask ? &mask : nullptr,
                              request.positional, values);
    return deliver(ctx, std::move(session), result, out);
  } catch (const Error& e) {
    return ctx->fail(int(e.code), e.what(), e.option);
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for std::exception, the base class of bad_alloc,
    // which would otherwise catch it and report an internal error.
    return ctx->fail(VEXEL_OPS_NO_MEMORY, std::string(request.name) + ": out of memory");
  } catch (const std::exception& e) {
    return ctx->fail(VEXEL_OPS_INTERNAL, std::string(request.name) + ": " + e.what());
  }
}

std::string number(double value) { return NumberText(value); }

int plainOperation(vexel_ops* ctx, const char* name, const vexel_image* in, vexel_image* out) {
  return run(ctx, Request{name, in}, out);
}

}  // namespace

extern "C" {

// The block's size is worked out from stride and height, as deliver did, so the caller must not
// alter these fields before. The image is cleared afterwards, which makes a second call on it
// harmless.
void vexel_ops_image_free(vexel_image* image) {
  if (image == nullptr) return;
  if (image->data != nullptr)
    GiveBlock(static_cast<uint8_t*>(image->data), size_t(image->stride) * size_t(image->height));
  *image = vexel_image{};
}

// The context is handed out even when opening fails, so that the caller can read the message from
// it; it must still be closed. The result is null just when the context itself could not be
// allocated.
int vexel_ops_open(const char* bundlePath, int threads, vexel_ops** result) {
  if (result == nullptr) return VEXEL_OPS_INVALID_ARGUMENT;
  // The plain form of new would throw; this one gives null, which becomes a code.
  vexel_ops* ctx = new (std::nothrow) vexel_ops;
  *result = ctx;
  if (ctx == nullptr) return VEXEL_OPS_NO_MEMORY;
  try {
    ctx->bundlePath = bundlePath != nullptr && *bundlePath ? bundlePath : defaultBundlePath();
    // vexel_ops_set_threads has already stored its own message. The bundle is not opened then, and
    // later operations on this context report that it has none.
    if (int code = vexel_ops_set_threads(ctx, threads); code != VEXEL_OPS_OK) return code;
    ctx->loaded = LoadedBundle::Open(ctx->bundlePath);
    return VEXEL_OPS_OK;
  } catch (const Error& e) {
    return ctx->fail(int(e.code), e.what());
  } catch (const std::bad_alloc&) {
    return ctx->fail(VEXEL_OPS_NO_MEMORY, "out of memory");
  }
}

// Null is allowed, as delete ignores it. No other thread may still be in a call on the context,
// and texts from vexel_ops_error end with it.
void vexel_ops_close(vexel_ops* ctx) { delete ctx; }

// Gives the failure of the calling thread, not of others, so it must be asked on the thread that
// made the call. The text belongs to the context and lasts until that thread's next failure or
// next delivered image. A setter that succeeds does not clear it.
const char* vexel_ops_error(const vexel_ops* ctx) {
  if (ctx == nullptr) return "no context (out of memory, or a null pointer)";
  const vexel_ops::Failure* failure = ctx->failure();
  return failure ? failure->message.c_str() : "";
}

const char* vexel_ops_error_option(const vexel_ops* ctx) {
  const vexel_ops::Failure* failure = ctx ? ctx->failure() : nullptr;
  return failure ? failure->option.c_str() : "";
}

// Zero means as many threads as the machine reports, and that number is not held to the limit of
// 256. A refused value leaves the old setting. The new one applies from the next session prepared.
int vexel_ops_set_threads(vexel_ops* ctx, int threads) {
  if (ctx == nullptr) return VEXEL_OPS_INVALID_ARGUMENT;
  if (threads < 0 || threads > 256)
    return ctx->fail(VEXEL_OPS_INVALID_ARGUMENT, "threads: " + std::to_string(threads) + " is out of range (0 to 256)",
                     "threads");
  ctx->threads = threads == 0 ? machineThreads() : threads;
  return VEXEL_OPS_OK;
}

// Gives the number in use, so after a setting of 0 it is the machine's count. It is 0 just for a
// null context.
int vexel_ops_threads(const vexel_ops* ctx) { return ctx ? ctx->threads : 0; }

int vexel_ops_set_plain(vexel_ops* ctx, int plain) {
  if (ctx == nullptr) return VEXEL_OPS_INVALID_ARGUMENT;
  ctx->plain = plain != 0;
  return VEXEL_OPS_OK;
}

int vexel_ops_set_alpha(vexel_ops* ctx, int alpha) {
  if (ctx == nullptr) return VEXEL_OPS_INVALID_ARGUMENT;
  if (alpha != VEXEL_OPS_ALPHA_BY_OPERATION && alpha != VEXEL_OPS_ALPHA_AS_CHANNEL)
    return ctx->fail(VEXEL_OPS_INVALID_ARGUMENT, "alpha: " + std::to_string(alpha) + " is not a VEXEL_OPS_ALPHA_ value",
                     "alpha");
  ctx->alphaAsChannel = alpha == VEXEL_OPS_ALPHA_AS_CHANNEL;
  return VEXEL_OPS_OK;
}

// Works like run, but for a list of steps: the text is parsed and checked as a whole before a
// session is taken, the input is split into planes once, and RunSteps carries them through before
// deliver packs the last result.
int vexel_ops_pipeline(vexel_ops* ctx, const char* steps, const vexel_image* in, vexel_image* out) {
  if (ctx == nullptr) return VEXEL_OPS_INVALID_ARGUMENT;
  try {
    if (steps == nullptr || in == nullptr || out == nullptr)
      throw Error(ErrorCode::kInvalidArgument, "pipeline: a pointer is null");
    if (!ctx->loaded) throw Error(ErrorCode::kBundle, "pipeline: the context has no bundle");
    std::vector<Step> parsed = ParseSteps(std::string(steps));
    const std::vector<StepInputs> inputs = CheckSteps(parsed, "vexel_ops_");
    // The first step's operation gives its name to errors about the input and to the session, so
    // at least one step must be left after the checks.
    Interleaved view = viewOf(*parsed[0].op, in, "IN");
    std::unique_ptr<Session> session = prepareSession(ctx, parsed[0].op->name);
    Image result = RunSteps(*session, parsed, inputs, Split(*session, view, false));
    return deliver(ctx, std::move(session), result, out);
  } catch (const Error& e) {
    return ctx->fail(int(e.code), e.what(), e.option);
  } catch (const std::bad_alloc&) {
    return ctx->fail(VEXEL_OPS_NO_MEMORY, "pipeline: out of memory");
  } catch (const std::exception& e) {
    return ctx->fail(VEXEL_OPS_INTERNAL, std::string("pipeline: ") + e.what());
  }
}

// A null callback turns reports off. The user pointer is passed back as it is and must stay valid
// as long as calls may report.
int vexel_ops_set_progress(vexel_ops* ctx, vexel_ops_progress progress, void* user) {
  if (ctx == nullptr) return VEXEL_OPS_INVALID_ARGUMENT;
  ctx->progress = progress;
  ctx->progressUser = user;
  return VEXEL_OPS_OK;
}

// This and the following wrappers up to vexel_ops_transparency send no options, so their whole job
// is the name, which must be one that FindOperation knows.
int vexel_ops_blur(vexel_ops* ctx, const vexel_image* in, vexel_image* out) {
  return plainOperation(ctx, "blur", in, out);
}
int vexel_ops_blur_more(vexel_ops* ctx, const vexel_image* in, vexel_image* out) {
  return plainOperation(ctx, "blur-more", in, out);
}
int vexel_ops_sharpen(vexel_ops* ctx, const vexel_image* in, vexel_image* out) {
  return plainOperation(ctx, "sharpen", in, out);
}
int vexel_ops_sharpen_more(vexel_ops* ctx, const vexel_image* in, vexel_image* out) {
  return plainOperation(ctx, "sharpen-more", in, out);
}
int vexel_ops_edges(vexel_ops* ctx, const vexel_image* in, vexel_image* out) {
  return plainOperation(ctx, "edges", in, out);
}
int vexel_ops_invert(vexel_ops* ctx, const vexel_image* in, vexel_image* out) {
  return plainOperation(ctx, "invert", in, out);
}
int vexel_ops_flip_h(vexel_ops* ctx, const vexel_image* in, vexel_image* out) {
  return plainOperation(ctx, "flip-h", in, out);
}
int vexel_ops_flip_v(vexel_ops* ctx, const vexel_image* in, vexel_image* out) {
  return plainOperation(ctx, "flip-v", in, out);
}
int vexel_ops_half(vexel_ops* ctx, const vexel_image* in, vexel_image* out) {
  return plainOperation(ctx, "half", in, out);
}
int vexel_ops_transparency(vexel_ops* ctx, const vexel_image* in, vexel_image* out) {
  return plainOperation(ctx, "transparency", in, out);
}

// Null parameters stand for the defaults of the public header, as in most wrappers below.
int vexel_ops_gaussian(vexel_ops* ctx, const vexel_image* in, const vexel_ops_gaussian_params* params,
                       vexel_image* out) {
  const vexel_ops_gaussian_params p = params ? *params : vexel_ops_gaussian_params VEXEL_OPS_GAUSSIAN_DEFAULTS;
  Request request{"gaussian", in};
  request.given["radius"] = std::to_string(p.radius);
  // A sigma of 0 means not given: the option is left out rather than sent as 0.
  if (p.sigma != 0) request.given["sigma"] = number(p.sigma);
  return run(ctx, request, out);
}

int vexel_ops_box(vexel_ops* ctx, const vexel_image* in, const vexel_ops_box_params* params, vexel_image* out) {
  const vexel_ops_box_params p = params ? *params : vexel_ops_box_params VEXEL_OPS_BOX_DEFAULTS;
  Request request{"box", in};
  request.given["radius"] = std::to_string(p.radius);
  return run(ctx, request, out);
}

int vexel_ops_median(vexel_ops* ctx, const vexel_image* in, const vexel_ops_median_params* params, vexel_image* out) {
  const vexel_ops_median_params p = params ? *params : vexel_ops_median_params VEXEL_OPS_MEDIAN_DEFAULTS;
  Request request{"median", in};
  request.given["radius"] = std::to_string(p.radius);
  return run(ctx, request, out);
}

// Maximum and minimum differ just in the operation's name, so they share this.
static int rank(vexel_ops* ctx, const char* name, const vexel_image* in, const vexel_ops_rank_params* params,
                vexel_image* out) {
  const vexel_ops_rank_params p = params ? *params : vexel_ops_rank_params VEXEL_OPS_RANK_DEFAULTS;
  Request request{name, in};
  request.given["radius"] = std::to_string(p.radius);
  // The flag is sent as 1 when it is set and left out otherwise.
  if (p.round) request.given.emplace("round", "1");
  return run(ctx, request, out);
}
int vexel_ops_maximum(vexel_ops* ctx, const vexel_image* in, const vexel_ops_rank_params* params, vexel_image* out) {
  return rank(ctx, "maximum", in, params, out);
}
int vexel_ops_minimum(vexel_ops* ctx, const vexel_image* in, const vexel_ops_rank_params* params, vexel_image* out) {
  return rank(ctx, "minimum", in, params, out);
}

// Both values are sent even when they equal the defaults, and the operation's own ranges decide: a
// radius of 0 is outside 1 to 50, for example.
int vexel_ops_bilateral(vexel_ops* ctx, const vexel_image* in, const vexel_ops_bilateral_params* params,
                        vexel_image* out) {
  const vexel_ops_bilateral_params p = params ? *params : vexel_ops_bilateral_params VEXEL_OPS_BILATERAL_DEFAULTS;
  Request request{"bilateral", in};
  request.given["radius"] = std::to_string(p.radius);
  request.given["spread"] = std::to_string(p.spread);
  return run(ctx, request, out);
}

int vexel_ops_noise(vexel_ops* ctx, const vexel_image* in, const vexel_ops_noise_params* params, vexel_image* out) {
  const vexel_ops_noise_params p = params ? *params : vexel_ops_noise_params VEXEL_OPS_NOISE_DEFAULTS;
  Request request{"noise", in};
  request.given["amount"] = std::to_string(p.amount);
  request.given["seed"] = std::to_string(p.seed);
  return run(ctx, request, out);
}

int vexel_ops_levels(vexel_ops* ctx, const vexel_image* in, const vexel_ops_levels_params* params, vexel_image* out) {
  const vexel_ops_levels_params p = params ? *params : vexel_ops_levels_params VEXEL_OPS_LEVELS_DEFAULTS;
  Request request{"levels", in};
  request.given["black"] = number(p.black);
  request.given["white"] = number(p.white);
  request.given["gamma"] = number(p.gamma);
  return run(ctx, request, out);
}

// There is no defaults structure here: without parameters or points the option is left out, and
// the operation's own rule for a missing one applies.
int vexel_ops_curve(vexel_ops* ctx, const vexel_image* in, const vexel_ops_curve_params* params, vexel_image* out) {
  Request request{"curve", in};
  if (params && params->points) request.given["points"] = params->points;
  return run(ctx, request, out);
}

// Zero and null fields mean not given. A width of 800 with a height of 0 sends the width alone and
// leaves the height to the operation.
int vexel_ops_resize(vexel_ops* ctx, const vexel_image* in, const vexel_ops_resize_params* params, vexel_image* out) {
  const vexel_ops_resize_params p = params ? *params : vexel_ops_resize_params VEXEL_OPS_RESIZE_DEFAULTS;
  Request request{"resize", in};
  if (p.width != 0) request.given["width"] = std::to_string(p.width);
  if (p.height != 0) request.given["height"] = std::to_string(p.height);
  if (p.filter) request.given["filter"] = p.filter;
  if (p.scale != 0) request.given["scale"] = number(p.scale);
  if (p.fit) request.given["fit"] = p.fit;
  return run(ctx, request, out);
}

// The angle is the operation's positional argument, not a named option. Null parameters give an
// empty text, the same as no angle on the command line.
int vexel_ops_rotate(vexel_ops* ctx, const vexel_image* in, const vexel_ops_rotate_params* params, vexel_image* out) {
  Request request{"rotate", in};
  request.positional = params ? std::to_string(params->angle) : "";
  return run(ctx, request, out);
}

// The mask goes along as an image in the request, not as the text option of that name. The opacity
// is sent in any case, so 0 really means 0 percent here, unlike the zeros in vexel_ops_resize.
int vexel_ops_blend(vexel_ops* ctx, const vexel_image* in, const vexel_image* other,
                    const vexel_ops_blend_params* params, vexel_image* out) {
  const vexel_ops_blend_params p = params ? *params : vexel_ops_blend_params VEXEL_OPS_BLEND_DEFAULTS;
  Request request{"blend", in, other, p.mask};
  if (p.mode) request.given["mode"] = p.mode;
  request.given["opacity"] = number(p.opacity);
  return run(ctx, request, out);
}

}  // extern "C"
