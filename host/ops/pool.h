// Worker threads kept for a whole session, so that every pass does not pay
// for starting threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vexel::host::ops {

class WorkerPool {
 public:
  explicit WorkerPool(int workers);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int workers() const { return int(workers_.size()); }
  // Runs `work` on every worker, and on the calling thread too unless
  // `tick` is given: then the calling thread calls tick() every `interval`
  // until the workers are done. Returns when all are done.
  void run(const std::function<void()>& work, const std::function<void()>& tick = {},
           std::chrono::milliseconds interval = std::chrono::milliseconds(100));

 private:
  void loop();
  std::mutex mutex_;
  std::condition_variable wake_, finished_;
  const std::function<void()>* job_ = nullptr;
  uint64_t generation_ = 0;
  size_t done_ = 0;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace vexel::host::ops
