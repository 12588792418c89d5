#include "foundation/error_log.h"

#include <atomic>
#include <mutex>

#include "foundation/written_files.h"

namespace vnrun {

// Read around every statement the interpreters run: a lock-free flag, apart
// from the list's mutex.
std::atomic<bool> error_log_detail::gErrorFlag{false};

namespace {

using error_log_detail::gErrorFlag;

struct TErrorLogState {
  std::mutex mutex;
  TStringList lines;
};

TErrorLogState& State() {
  static TErrorLogState state;
  return state;
}

}  // namespace

void ErrorLog(std::string_view text) {
  gErrorFlag.store(true, std::memory_order_release);
  std::string line = "[ERROR]:";
  line.append(text);
  WriteErrorLogLine(line);
}

void WriteErrorLogLine(std::string_view line) {
  TErrorLogState& st = State();
  std::lock_guard lock(st.mutex);
  st.lines.Add(std::string(line));
  bool first = st.lines.Count() == 1;
  std::string path = WritePathFor(kErrorLogFileName);
  if (path.empty()) return;
  // Errors of the log file itself are dropped: the line stays in the list.
  std::string bytes(line);
  bytes += "\r\n";
  WriteLogFile(path, bytes, first);
}

void ClearErrorLog() {
  TErrorLogState& st = State();
  std::lock_guard lock(st.mutex);
  st.lines.Clear();
}

TStringList ScriptErrorList() {
  TErrorLogState& st = State();
  std::lock_guard lock(st.mutex);
  return st.lines;
}

size_t ScriptErrorCount() {
  TErrorLogState& st = State();
  std::lock_guard lock(st.mutex);
  return st.lines.Count();
}

void ResetErrorLogState() {
  {
    TErrorLogState& st = State();
    std::lock_guard lock(st.mutex);
    st.lines.Clear();
    gErrorFlag.store(false, std::memory_order_release);
  }
  GMessageTable().Clear();
}

}  // namespace vnrun
