/*
 * Routes std::terminate through a handler that turns an uncaught std::bad_alloc into a fixed
 * message and exit status. Any other cause goes to the handler installed before.
 */
#include "foundation/out_of_memory.h"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <new>

namespace vnrun {

namespace {

std::terminate_handler gPrevious = nullptr;

void OnTerminate() {
  if (std::exception_ptr error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
      ExitOutOfMemory();
    } catch (...) {
    }
  }
  if (gPrevious) gPrevious();
  std::abort();
}

}  // namespace

void ExitOutOfMemory() {
  // write(2) needs no memory.
  static constexpr char kLine[] = "vnrun: out of memory\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
  std::_Exit(kOutOfMemoryStatus);
}

void InstallOutOfMemoryExit() {
  std::terminate_handler previous = std::set_terminate(OnTerminate);
  // Not saving itself as the previous handler means a second install cannot make the handler call
  // itself.
  if (previous != OnTerminate) gPrevious = previous;
}

}  // namespace vnrun
