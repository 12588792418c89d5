/*
 * Checks TWorkPool through its calls Run, ThreadCount and MachineThreads. Each task runs exactly
 * once, on a slot below the thread count, with at most one task at a time per slot. A
 * single-thread pool runs its tasks on the calling thread. MachineThreads is capped by both its
 * argument and the processors the process may use. A task's exception reaches Run's caller, and
 * the pool still works afterwards.
 */
#include "foundation/work_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace vnrun;

TEST(WorkPool, EveryTaskRunsOnceOnAKnownSlot) {
  for (int threads : {1, 2, 4, 8}) {
    TWorkPool pool(threads);
    EXPECT_EQ(pool.ThreadCount(), threads);
    for (int count : {0, 1, 3, 50}) {
      std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
      // busy[slot] goes above zero while a task holds that slot, so a second entry into the same
      // slot raises overlap.
      std::vector<std::atomic<int>> busy(static_cast<size_t>(threads));
      std::atomic<bool> overlap{false};
      pool.Run(count, [&](int task, int slot) {
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, threads);
        if (busy[slot].fetch_add(1) != 0) overlap = true;  // one task at a time per slot
        runs[task].fetch_add(1);
        busy[slot].fetch_sub(1);
      });
      for (int t = 0; t < count; ++t) EXPECT_EQ(runs[t].load(), 1) << threads << " threads, task " << t;
      EXPECT_FALSE(overlap);
    }
  }
}

TEST(WorkPool, OneThreadRunsOnTheCaller) {
  TWorkPool pool(1);
  const std::thread::id caller = std::this_thread::get_id();
  pool.Run(5, [&](int, int slot) {
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(std::this_thread::get_id(), caller);
  });
  // A requested count of zero still yields one thread.
  EXPECT_EQ(TWorkPool(0).ThreadCount(), 1);
  EXPECT_GE(TWorkPool::MachineThreads(8), 1);
  EXPECT_LE(TWorkPool::MachineThreads(8), 8);
  EXPECT_EQ(TWorkPool::MachineThreads(1), 1);
}

// A process pinned to one processor (taskset, a container's cpuset) gets
// no extra threads, whatever the machine has.
TEST(WorkPool, MachineThreadsFollowTheProcessorsAllowed) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const int pinned = TWorkPool::MachineThreads(8);
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(pinned, 1);
  EXPECT_EQ(TWorkPool::MachineThreads(64), std::min(CPU_COUNT(&before), 64));
}

TEST(WorkPool, ATaskErrorReachesTheCallerAndThePoolGoesOn) {
  TWorkPool pool(4);
  EXPECT_THROW(pool.Run(40,
                        [](int task, int) {
                          if (task == 7) throw std::runtime_error("task 7");
                        }),
               std::runtime_error);
  std::atomic<int> sum{0};
  pool.Run(100, [&](int task, int) { sum += task; });
  // 0 + 1 + … + 99 = 4950, so each task of the second run ran once after the earlier throw.
  EXPECT_EQ(sum.load(), 4950);
}
