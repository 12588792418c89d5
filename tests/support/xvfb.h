// A private Xvfb server for tests of the real window, and a guard that keeps
// the leak checker away from the X11 and D-Bus client libraries under SDL:
// they keep small allocations for the life of the process that are not ours
// to free. A test executable that uses them also defines
// __lsan_default_suppressions with "leak:libdbus-1.so".
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// The header is there in every build, the leak checker only in sanitizer builds.
#if defined(__SANITIZE_ADDRESS__)
#define VNRUN_HAVE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VNRUN_HAVE_LSAN 1
#endif
#endif
#ifdef VNRUN_HAVE_LSAN
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

// In a test body, after `TXvfb xvfb;`: skips the test where Xvfb is not
// installed, fails it where the server did not start, and points SDL's X11
// video driver at the server.
#define VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb)                             \
  if ((xvfb).Path.empty()) GTEST_SKIP() << "Xvfb is not installed"; \
  ASSERT_FALSE((xvfb).Display.empty()) << "Xvfb did not start";     \
  setenv("DISPLAY", (xvfb).Display.c_str(), 1);                     \
  setenv("SDL_VIDEODRIVER", "x11", 1)

namespace vnrun::test {

struct TIgnoreSystemLibraryLeaks {
#ifdef VNRUN_HAVE_LSAN
  TIgnoreSystemLibraryLeaks() { __lsan_disable(); }
  ~TIgnoreSystemLibraryLeaks() { __lsan_enable(); }
#endif
};

// Starts Xvfb on a display number it chooses itself (-displayfd) with a
// screen of the given geometry, and stops it again on destruction. The
// server keeps going when its last client leaves (-noreset), unless asked
// to reset then as an X server does by default.
class TXvfb {
 public:
  enum class TOnLastClient { Keep, Reset };

  explicit TXvfb(const std::string& screen = "640x480x24", TOnLastClient last = TOnLastClient::Keep) {
    const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    for (const char* c : candidates)
      if (access(c, X_OK) == 0) Path = c;
    if (Path.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string fd = std::to_string(fds[1]);
    const char* argv[] = {Path.c_str(),   "-displayfd", fd.c_str(), "-screen", "0",
                          screen.c_str(), "-nolisten",  "tcp",      nullptr,   nullptr};
    if (last == TOnLastClient::Keep) argv[8] = "-noreset";
    if (posix_spawn(&Pid, Path.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) Pid = 0;
    close(fds[1]);
    if (Pid > 0) {
      std::string number;
      pollfd p{fds[0], POLLIN, 0};
      char ch;
      while (poll(&p, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
      if (!number.empty()) Display = ":" + number;
    }
    close(fds[0]);
  }
  ~TXvfb() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      int status;
      waitpid(Pid, &status, 0);
    }
  }
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;

  std::string Path;
  std::string Display;
  pid_t Pid = 0;
};

}  // namespace vnrun::test
