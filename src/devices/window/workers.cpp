#include "devices/window/workers.h"

#include <algorithm>

namespace devices::window {

Workers::Workers(int threads) {
  for (int i = 1; i < threads; ++i) pool_.emplace_back([this] { serve(); });
}

Workers::~Workers() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  for (std::thread& t : pool_) t.join();
}

int Workers::forThisMachine() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

void Workers::run(int parts, const std::function<void(int)>& job) {
  if (parts <= 0) return;
  if (pool_.empty() || parts == 1) {
    for (int i = 0; i < parts; ++i) job(i);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    parts_.store(parts);
    next_.store(0);
    done_.store(0);
    ++generation_;
  }
  started_.notify_all();
  takeParts(job);
  std::unique_lock<std::mutex> lock(mutex_);
  // Done when every part is, and no thread still holds the job.
  finished_.wait(lock, [&] { return done_.load() == parts && busy_ == 0; });
  job_ = nullptr;
}

void Workers::takeParts(const std::function<void(int)>& job) {
  const int parts = parts_.load();
  for (int part = next_.fetch_add(1); part < parts; part = next_.fetch_add(1)) {
    job(part);
    if (done_.fetch_add(1) + 1 == parts) {
      // The last part: the caller may be waiting for it.
      std::lock_guard<std::mutex> lock(mutex_);
      finished_.notify_all();
    }
  }
}

void Workers::serve() {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(int)>* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      started_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      job = job_;
      // A job that ended before this thread woke has nothing left for it.
      if (job == nullptr) continue;
      // Counted as running: run() cannot end the job under this thread
      // before it has looked at what is left.
      ++busy_;
    }
    takeParts(*job);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
    }
    finished_.notify_all();
  }
}

}  // namespace devices::window
