// A private session bus for tests of the notification-area icon: a
// dbus-daemon of its own (what dbus-run-session starts), stopped again on
// destruction. Address is empty when no daemon could be started.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace vnrun::test {

class TSessionBus {
 public:
  TSessionBus() {
    for (const char* c : {"/usr/bin/dbus-daemon", "/usr/local/bin/dbus-daemon"})
      if (access(c, X_OK) == 0) Path = c;
    if (Path.empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string print = "--print-address=" + std::to_string(fds[1]);
    const char* argv[] = {Path.c_str(), "--session", "--nofork", print.c_str(), nullptr};
    // Its complaints (no rights to raise its file limit) are not the test's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&Pid, Path.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) Pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (Pid > 0) {
      std::string address;
      pollfd p{fds[0], POLLIN, 0};
      char ch;
      while (poll(&p, 1, 10000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n') address += ch;
      Address = address;
    }
    close(fds[0]);
  }
  ~TSessionBus() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      int status;
      waitpid(Pid, &status, 0);
    }
  }
  TSessionBus(const TSessionBus&) = delete;
  TSessionBus& operator=(const TSessionBus&) = delete;

  std::string Path;
  std::string Address;
  pid_t Pid = 0;
};

}  // namespace vnrun::test
