/*
 * Runs a batch of numbered tasks on the caller plus sleeping worker threads. Run publishes the
 * task function, count and a new generation under the mutex, then wakes the workers. Every thread,
 * the caller included, then claims task numbers from the shared atomic counter until they pass the
 * count. Each worker decrements active_ when its claims run out, and the last one wakes the caller
 * waiting on done_. The destructor sets stop_ and joins every worker.
 */
#include "foundation/work_pool.h"

#include <sched.h>

#include <algorithm>

#include "foundation/thread_name.h"
namespace vnrun {

TWorkPool::TWorkPool(int threads) {
  // A threads value of 0 or less starts no worker, the same as 1.
  const int extra = std::max(threads, 1) - 1;
  workers_.reserve(static_cast<size_t>(extra));
  for (int slot = 1; slot <= extra; ++slot)
    workers_.emplace_back([this, slot] {
      NameThisThread("vnrun-pool");
      WorkerLoop(slot);
    });
}

TWorkPool::~TWorkPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  start_.notify_all();
  for (std::thread& t : workers_) t.join();
}

int TWorkPool::MachineThreads(int most) {
  // The processors this process may run on, not all the machine has: a game
  // pinned to one core (taskset, a container's cpuset) gains nothing from
  // threads that can only take turns with the caller.
  int n = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  return std::clamp(n, 1, std::max(most, 1));
}

void TWorkPool::Run(int count, const TTask& fn) {
  if (count <= 0) return;
  if (workers_.empty() || count == 1) {
    for (int task = 0; task < count; ++task) fn(task, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fn_ = &fn;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    active_ = static_cast<int>(workers_.size());
    error_ = nullptr;
    ++generation_;
  }
  start_.notify_all();
  Work(0);
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting for every worker, not just every task, keeps fn alive until no thread can still read
    // fn_ or count_.
    done_.wait(lock, [this] { return active_ == 0; });
    fn_ = nullptr;
    error = std::exchange(error_, nullptr);
  }
  if (error) std::rethrow_exception(error);
}

void TWorkPool::Work(int slot) {
  for (int task; (task = next_.fetch_add(1, std::memory_order_relaxed)) < count_;) {
    try {
      (*fn_)(task, slot);
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
      // Pushing next_ to count_ makes every later claim fail, so tasks not yet started are
      // skipped.
      next_.store(count_, std::memory_order_relaxed);
    }
  }
}

void TWorkPool::WorkerLoop(int slot) {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A worker runs each batch once: it sleeps until the generation differs from the one it last
      // ran.
      start_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
    }
    Work(slot);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--active_ == 0) done_.notify_one();
  }
}

}  // namespace vnrun
