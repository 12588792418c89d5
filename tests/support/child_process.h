// A program started by a test, with its standard output and error in files,
// killed on destruction when it is still running.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vnrun::test {

struct TChildProcess {
  // `env` holds "NAME=value" entries that replace inherited variables of the
  // same name; the output files are "out.txt" and "err.txt" in `folder`.
  TChildProcess(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                const std::string& folder);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // The exit status; -1 when it did not end in time or was killed.
  int Wait(int seconds = 60);
  // Waits until standard error holds text.
  bool WaitForError(const std::string& text, int seconds = 30) const;
  std::string Output() const;
  std::string Error() const;

  pid_t Pid = 0;  // 0 when it could not start or has been waited for
  std::string Out, Err;
};

// The built vnrun, found through the tools folder the test runner names;
// empty when it names none.
std::string BuiltVnrun();

}  // namespace vnrun::test
