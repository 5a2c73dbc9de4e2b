#include "host/command/progress_line.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace vexel::host {

struct ProgressLine::Reporter {
  std::string operation;
  ops::Progress state;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  bool shown = false;
  std::thread thread;

  explicit Reporter(std::string name) : operation(std::move(name)) {
    thread = std::thread([this] { report(); });
  }
  ~Reporter() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    thread.join();
    if (shown) std::fprintf(stderr, "\r\033[K");
  }
  // "pass 2 of 6" where the operation states its passes, "pass 2" where not.
  std::string passText() const {
    const int pass = state.pass.load(), passes = state.passes.load();
    std::string text = "pass " + std::to_string(pass);
    if (passes > 0 && pass <= passes) text += " of " + std::to_string(passes);
    return text;
  }
  void report() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop) {
      wake.wait_for(lock, std::chrono::milliseconds(200));
      if (stop) break;
      if (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) continue;
      int64_t t = state.total.load(), d = state.done.load();
      const std::string note = state.note(), step = state.step();
      const std::string& name = step.empty() ? operation : step;
      if (!note.empty())
        std::fprintf(stderr, "\r\033[Kvexel: %s: %s", name.c_str(), note.c_str());
      else if (t > 0)
        std::fprintf(stderr, "\r\033[Kvexel: %s: %s, %3d%%", name.c_str(), passText().c_str(), int(100 * d / t));
      else
        continue;
      std::fflush(stderr);
      shown = true;
    }
  }
};

ProgressLine::ProgressLine(std::string operation, bool enabled) {
  if (enabled && ::isatty(2)) reporter_ = std::make_unique<Reporter>(std::move(operation));
}

ProgressLine::~ProgressLine() = default;

ops::Progress* ProgressLine::progress() { return reporter_ ? &reporter_->state : nullptr; }

void ProgressLine::note(const std::string& text) {
  if (reporter_) reporter_->state.setNote(text);
}

void ProgressLine::stop() { reporter_.reset(); }

}  // namespace vexel::host
