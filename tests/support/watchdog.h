// Runs a step that must not block: when it has not returned within the
// time, the test binary ends at once with a message (a blocked open() or an
// endless loop cannot be interrupted from the test).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

namespace vnrun::test {

inline void MustFinishWithin(std::chrono::seconds limit, const char* what, const std::function<void()>& step) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread guard([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, limit, [&] { return done; })) {
      std::fprintf(stderr, "FAILED: %s did not finish within %lld s\n", what, static_cast<long long>(limit.count()));
      std::fflush(stderr);
      std::_Exit(1);
    }
  });
  step();
  {
    std::lock_guard lock(m);
    done = true;
  }
  cv.notify_one();
  guard.join();
}

}  // namespace vnrun::test
