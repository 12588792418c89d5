// Handing a file, a folder or an address to the desktop, as a Windows
// program hands one to the shell's "open" verb: the desktop's own opener,
// "xdg-open" (package xdg-utils), picks the application. What may be handed
// over is decided above this layer; this layer only starts the opener.
#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

namespace vnrun {

class TDesktopOpener {
 public:
  virtual ~TDesktopOpener() = default;
  // Starts the opener for one target (UTF-8: an absolute path or a URL).
  // False when it could not be started, with the reason in LastError.
  virtual bool Open(const std::string& target) = 0;
  const std::string& LastError() const { return error_; }

 protected:
  std::string error_;
};

// "xdg-open" found on PATH and started with posix_spawnp: no shell, the
// target as its one argument, standard input from /dev/null, no descriptor
// of ours, a session of its own. It is not waited for; finished openers are
// reaped at the next Open and when the opener goes.
class TXdgOpener : public TDesktopOpener {
 public:
  explicit TXdgOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  ~TXdgOpener() override;
  bool Open(const std::string& target) override;

 private:
  void Reap();
  std::string program_;
  std::vector<pid_t> running_;
};

// Starts nothing: records each target (tests, headless runs). With a
// refusal set, every Open fails with it as the reason.
class TRecordingOpener : public TDesktopOpener {
 public:
  explicit TRecordingOpener(std::string refusal = {}) : refusal_(std::move(refusal)) {}
  bool Open(const std::string& target) override {
    Calls.push_back(target);
    error_ = refusal_;
    return refusal_.empty();
  }
  std::vector<std::string> Calls;

 private:
  std::string refusal_;
};

}  // namespace vnrun
