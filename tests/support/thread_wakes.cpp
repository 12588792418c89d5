/*
 * Sums the voluntary context switches of every thread of this process whose /proc comm equals
 * name.
 */
#include "support/thread_wakes.h"

#include <filesystem>
#include <fstream>

namespace vnrun::test {

int64_t ThreadWakes(const std::string& name) {
  namespace fs = std::filesystem;
  int64_t total = -1;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm != name) continue;
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        total = std::max<int64_t>(total, 0) + std::stoll(line.substr(24));
  }
  return total;
}

}  // namespace vnrun::test
