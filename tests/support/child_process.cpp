/*
 * Starts a test's child program with posix_spawn, sending its standard output and error to files
 * in a given folder, and reads those files back on demand. The constructor builds argv and an
 * environment that lists the given entries first and keeps each inherited entry whose name none of
 * them shares. Wait and WaitForError poll every 50 ms, and the destructor kills and reaps a child
 * that Wait has not collected.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vnrun::test {

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the name with its '=', so "PATH=/bin" gives "PATH=" and never matches "PATHX=1"; an entry
// without '=' gives npos + 1 = 0 and so the empty string.
std::string NameOf(const std::string& entry) { return entry.substr(0, entry.find('=') + 1); }

}  // namespace

std::string BuiltVnrun() {
  const char* dir = std::getenv("VNRUN_TOOLS_DIR");
  return dir ? std::string(dir) + "/../src/vnrun" : std::string();
}

TChildProcess::TChildProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, const std::string& folder)
    : Out(folder + "/out.txt"), Err(folder + "/err.txt") {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers point into all and environment, which must outlive the posix_spawn call below;
  // data() gives the non-const char* it takes.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment(env.begin(), env.end());
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& v : env) replaced = replaced || NameOf(entry) == NameOf(v);
    if (!replaced) environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // argv[0] is used as the path as given, with no PATH search; on failure Pid is 0, so Wait
  // returns -1 and the destructor signals nothing.
  if (posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) Pid = 0;
  posix_spawn_file_actions_destroy(&actions);
}

TChildProcess::~TChildProcess() {
  if (Pid > 0) {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
}

int TChildProcess::Wait(int seconds) {
  if (Pid <= 0) return -1;
  // Makes seconds * 20 polls 50 ms apart, so Wait(60) checks 1200 times.
  for (int i = 0; i < seconds * 20; ++i) {
    int status;
    if (waitpid(Pid, &status, WNOHANG) == Pid) {
      // Clearing Pid keeps the destructor from signalling an id that has already been reaped and
      // may be reused.
      Pid = 0;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return -1;
}

bool TChildProcess::WaitForError(const std::string& text, int seconds) const {
  for (int i = 0; i < seconds * 20; ++i) {
    // Rereads the whole error file each time, so text written in several pieces still matches once
    // all of it is in.
    if (Error().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::string TChildProcess::Output() const { return ReadText(Out); }
std::string TChildProcess::Error() const { return ReadText(Err); }

}  // namespace vnrun::test
