// A few threads that share out a large frame's pixel work: the rows of one
// frame are cut into parts that the threads, the caller's among them, take
// one at a time. Idle threads sleep on a condition; a frame that is not
// given to them (a cursor's blink, a text row) wakes none of them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace devices::window {

class Workers {
 public:
  // `threads` threads in all, the caller's included (at least 1: then the
  // caller does everything).
  explicit Workers(int threads);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  int threads() const { return static_cast<int>(pool_.size()) + 1; }

  // Calls job(0) .. job(parts - 1), each once, spread over the threads, and
  // returns when all have returned. The parts must touch disjoint memory.
  void run(int parts, const std::function<void(int)>& job);

  // The threads the machine's cores give a window: all of them up to 8.
  static int forThisMachine();

 private:
  void serve();
  // Takes parts of `job` until none is left.
  void takeParts(const std::function<void(int)>& job);

  std::vector<std::thread> pool_;
  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable finished_;
  // Under mutex_: the job being run and which one it is.
  const std::function<void(int)>* job_ = nullptr;
  std::uint64_t generation_ = 0;
  int busy_ = 0;  // threads inside the job, which run() waits for
  bool stopping_ = false;
  // Taken without the lock: the parts of the job, the next one to take, and
  // how many are done.
  std::atomic<int> parts_{0};
  std::atomic<int> next_{0};
  std::atomic<int> done_{0};
};

}  // namespace devices::window
