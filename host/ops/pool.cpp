/*
 * Hands one job at a time to a fixed set of threads. run() publishes a pointer to the job and
 * raises the generation; each worker compares that number with the last one it saw, runs the job
 * once outside the lock and counts itself done. run() waits for that count, so the job may live on
 * the caller's stack.
 */
#include "host/ops/pool.h"

namespace vexel::host::ops {

WorkerPool::WorkerPool(int count) {
  for (int i = 0; i < count; ++i) workers_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void WorkerPool::loop() {
  uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Comparing generations ignores stray wakeups and lets a worker that was not yet waiting still
    // find the job.
    wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
    if (stop_) return;
    seen = generation_;
    const std::function<void()>* work = job_;
    lock.unlock();
    (*work)();
    lock.lock();
    if (++done_ == workers_.size()) finished_.notify_all();
  }
}

void WorkerPool::run(const std::function<void()>& work, const std::function<void()>& tick,
                     std::chrono::milliseconds interval) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &work;
    done_ = 0;
    ++generation_;
  }
  wake_.notify_all();
  if (!tick) work();
  std::unique_lock<std::mutex> lock(mutex_);
  // A wait that times out with workers still busy leads to one tick, made without the lock so that
  // workers can finish meanwhile.
  while (!finished_.wait_for(lock, interval, [&] { return done_ == workers_.size(); })) {
    lock.unlock();
    tick();
    lock.lock();
  }
}

}  // namespace vexel::host::ops
