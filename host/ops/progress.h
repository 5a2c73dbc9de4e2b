// How far an operation has come: the pass under way and its bands done,
// updated by Session::parallel from any thread, read by whoever reports it
// (the command's progress line).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace vexel::host::ops {

class Progress {
 public:
  std::atomic<int> pass{0};    // from 1
  std::atomic<int> passes{0};  // the passes of the operation under way, when known up front (else 0)
  std::atomic<int64_t> done{0}, total{0};

  // What the reporter says while no kernels run ("writing out.png"); a new pass clears it.
  void setNote(const std::string& note) {
    std::lock_guard<std::mutex> lock(mutex_);
    note_ = note;
  }
  std::string note() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return note_;
  }
  // The step of a pipeline under way ("resize (step 2 of 3)"), or empty.
  void setStep(const std::string& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    step_ = step;
  }
  std::string step() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return step_;
  }

 private:
  mutable std::mutex mutex_;
  std::string note_, step_;
};

}  // namespace vexel::host::ops
