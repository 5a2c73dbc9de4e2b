#include "host/bundle.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vexel::host {

namespace {

// Copies the file into an anonymous memory file, so that dlopen sees a new
// object with its own statics.
int copyToMemoryFile(const std::string& path, std::string* error) {
  int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  int out = ::memfd_create("vexel-bundle", MFD_CLOEXEC);
  if (out < 0) {
    *error = std::string("cannot make a private copy of the bundle: ") + std::strerror(errno);
    ::close(in);
    return -1;
  }
  char buffer[1 << 16];
  ssize_t n;
  while ((n = ::read(in, buffer, sizeof buffer)) > 0) {
    // A short write counts as a failure; setting n to -1 sends it down the same exit as a failed
    // read.
    if (::write(out, buffer, static_cast<size_t>(n)) != n) {
      n = -1;
      break;
    }
  }
  ::close(in);
  if (n < 0) {
    *error = "cannot copy " + path;
    ::close(out);
    return -1;
  }
  // The descriptor now belongs to the caller, which has to close it.
  return out;
}

}  // namespace

std::unique_ptr<Bundle> Bundle::Open(const std::string& path, bool privateCopy, std::string* error) {
  std::unique_ptr<Bundle> bundle(new Bundle);
  std::string loadPath = path;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    *error = "no bundle at " + path + " (build it with `make build`)";
    return nullptr;
  }
  if (privateCopy) {
    bundle->memoryFile_ = copyToMemoryFile(path, error);
    if (bundle->memoryFile_ < 0) return nullptr;
    loadPath = "/proc/self/fd/" + std::to_string(bundle->memoryFile_);
  }
  bundle->handle_ = ::dlopen(loadPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (bundle->handle_ == nullptr) {
    *error = std::string("cannot load the bundle: ") + ::dlerror();
    return nullptr;
  }
  bundle->main_ = reinterpret_cast<VexelMainFunction>(::dlsym(bundle->handle_, "main"));
  bundle->replace_ =
      reinterpret_cast<VexelReplaceGestaltValueFunction>(::dlsym(bundle->handle_, "ReplaceGestaltValue"));
  bundle->delete_ = reinterpret_cast<VexelDeleteGestaltValueFunction>(::dlsym(bundle->handle_, "DeleteGestaltValue"));
  if (bundle->main_ == nullptr || bundle->replace_ == nullptr || bundle->delete_ == nullptr) {
    *error = path + " is not a vexel bundle: it lacks main, ReplaceGestaltValue or DeleteGestaltValue";
    return nullptr;
  }
  return bundle;
}

// After this, the entry points and any pointer obtained from symbol() are dangling.
Bundle::~Bundle() {
  if (handle_ != nullptr) ::dlclose(handle_);
  if (memoryFile_ >= 0) ::close(memoryFile_);
}

int16_t Bundle::call(int16_t selector, void* record) {
  // The caller sees 0x7777 if main_ returns without storing a result.
  int16_t result = 0x7777;
  main_(selector, record, nullptr, &result);
  return result;
}

void* Bundle::symbol(const char* name) const { return ::dlsym(handle_, name); }

std::string DefaultBundlePath() {
  // A variable that is set but empty counts as unset.
  if (const char* fromEnvironment = std::getenv("VEXEL_BUNDLE"); fromEnvironment != nullptr && *fromEnvironment)
    return fromEnvironment;
  char self[4096];
  // readlink adds no terminator, hence the byte kept free for it.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "build/vexel.so";
  self[n] = '\0';
  std::string dir(self);
  // Keeps the trailing slash: /a/b/tool gives /a/b/vexel.so.
  dir.resize(dir.find_last_of('/') + 1);
  return dir + "vexel.so";
}

}  // namespace vexel::host
