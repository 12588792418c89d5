#include "platform/desktop_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

extern char** environ;

namespace vnrun {

namespace {

// The spawn's attributes and file actions, freed on every path.
struct TSpawnSetup {
  posix_spawnattr_t Attributes;
  posix_spawn_file_actions_t Actions;
  TSpawnSetup() {
    posix_spawnattr_init(&Attributes);
    posix_spawn_file_actions_init(&Actions);
  }
  ~TSpawnSetup() {
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attributes);
  }
  TSpawnSetup(const TSpawnSetup&) = delete;
  TSpawnSetup& operator=(const TSpawnSetup&) = delete;
};

}  // namespace

TXdgOpener::~TXdgOpener() { Reap(); }

void TXdgOpener::Reap() {
  std::erase_if(running_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool TXdgOpener::Open(const std::string& target) {
  Reap();
  TSpawnSetup setup;
  // Its own session: the opener and what it starts outlive a Ctrl-C of the
  // game, as an application the desktop started would.
  posix_spawnattr_setflags(&setup.Attributes, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_addopen(&setup.Actions, 0, "/dev/null", O_RDONLY, 0);
  // Standard output and error stay: the opener's complaints belong there.
  posix_spawn_file_actions_addclosefrom_np(&setup.Actions, 3);
  std::string program = program_;
  std::string argument = target;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, program.c_str(), &setup.Actions, &setup.Attributes, argv, environ);
  if (failed != 0) {
    error_ = program_ + ": " + std::strerror(failed);
    return false;
  }
  running_.push_back(pid);
  return true;
}

}  // namespace vnrun
