// TWorkPool: a few threads that run the tasks of one batch together with
// the caller, for work that splits into independent pieces (the bands of a
// composed frame). The threads sleep between batches.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vnrun {

class TWorkPool {
 public:
  using TTask = std::function<void(int task, int slot)>;

  // threads: how many threads a batch runs on, the caller included; 1 or
  // less runs every batch on the caller alone and starts no thread.
  explicit TWorkPool(int threads);
  ~TWorkPool();
  TWorkPool(const TWorkPool&) = delete;
  TWorkPool& operator=(const TWorkPool&) = delete;

  int ThreadCount() const { return static_cast<int>(workers_.size()) + 1; }

  // Runs fn(task, slot) for every task in [0, count) and returns when all
  // have finished. slot in [0, ThreadCount()) names the running thread (0 is
  // the caller): the tasks of one slot never overlap, so per-slot scratch
  // needs no lock. The first exception a task throws is rethrown here; the
  // tasks not started by then are skipped.
  void Run(int count, const TTask& fn);

  // The processor count, clamped to [1, most].
  static int MachineThreads(int most);

 private:
  void WorkerLoop(int slot);
  void Work(int slot);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  uint64_t generation_ = 0;
  bool stop_ = false;
  int active_ = 0;
  const TTask* fn_ = nullptr;
  int count_ = 0;
  std::atomic<int> next_{0};
  std::exception_ptr error_;
};

}  // namespace vnrun
