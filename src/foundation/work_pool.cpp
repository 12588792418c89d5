#include "foundation/work_pool.h"

#include <algorithm>

namespace vnrun {

TWorkPool::TWorkPool(int threads) {
  const int extra = std::max(threads, 1) - 1;
  Workers_.reserve(static_cast<size_t>(extra));
  for (int slot = 1; slot <= extra; ++slot) Workers_.emplace_back([this, slot] { WorkerLoop(slot); });
}

TWorkPool::~TWorkPool() {
  {
    std::lock_guard<std::mutex> lock(Mutex_);
    Stop_ = true;
  }
  Start_.notify_all();
  for (std::thread& t : Workers_) t.join();
}

int TWorkPool::MachineThreads(int most) {
  const int n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, std::max(most, 1));
}

void TWorkPool::Run(int count, const TTask& fn) {
  if (count <= 0) return;
  if (Workers_.empty() || count == 1) {
    for (int task = 0; task < count; ++task) fn(task, 0);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(Mutex_);
    Fn_ = &fn;
    Count_ = count;
    Next_.store(0, std::memory_order_relaxed);
    Active_ = static_cast<int>(Workers_.size());
    Error_ = nullptr;
    ++Generation_;
  }
  Start_.notify_all();
  Work(0);
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> lock(Mutex_);
    Done_.wait(lock, [this] { return Active_ == 0; });
    Fn_ = nullptr;
    error = std::exchange(Error_, nullptr);
  }
  if (error) std::rethrow_exception(error);
}

void TWorkPool::Work(int slot) {
  for (int task; (task = Next_.fetch_add(1, std::memory_order_relaxed)) < Count_;) {
    try {
      (*Fn_)(task, slot);
    } catch (...) {
      std::lock_guard<std::mutex> lock(Mutex_);
      if (!Error_) Error_ = std::current_exception();
      Next_.store(Count_, std::memory_order_relaxed);
    }
  }
}

void TWorkPool::WorkerLoop(int slot) {
  uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(Mutex_);
      Start_.wait(lock, [&] { return Stop_ || Generation_ != seen; });
      if (Stop_) return;
      seen = Generation_;
    }
    Work(slot);
    std::lock_guard<std::mutex> lock(Mutex_);
    if (--Active_ == 0) Done_.notify_one();
  }
}

}  // namespace vnrun
