// Running out of memory ends the process with its status and line whichever
// thread meets it; nothing else changes how the process ends.
#include "foundation/out_of_memory.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "foundation/work_pool.h"

namespace {

// Built so the compiler cannot see that the throw ends in terminate.
void ThrowBadAlloc() { throw std::bad_alloc(); }
void ThrowBadAllocNoexcept() noexcept { ThrowBadAlloc(); }

TEST(OutOfMemoryDeathTest, AnyThreadEndsWithTheStatusAndTheLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        vnrun::InstallOutOfMemoryExit();
        std::thread([] { throw std::bad_alloc(); }).join();
      },
      ::testing::ExitedWithCode(vnrun::kOutOfMemoryStatus), "vnrun: out of memory");
  EXPECT_EXIT(
      {
        vnrun::InstallOutOfMemoryExit();
        ThrowBadAllocNoexcept();
      },
      ::testing::ExitedWithCode(vnrun::kOutOfMemoryStatus), "vnrun: out of memory");
  // The work pool hands a task's exception to its caller, which is where
  // main meets it.
  EXPECT_THROW(vnrun::TWorkPool(3).Run(8,
                                       [](int task, int) {
                                         if (task == 5) throw std::bad_alloc();
                                       }),
               std::bad_alloc);
  // Other escapes abort as they did.
  EXPECT_DEATH(
      {
        vnrun::InstallOutOfMemoryExit();
        std::thread([] { throw std::runtime_error("other"); }).join();
      },
      "");
}

}  // namespace
