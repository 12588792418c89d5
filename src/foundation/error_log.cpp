#include "foundation/error_log.h"

#include <mutex>

#include "foundation/written_files.h"

namespace vnrun {

namespace {

struct TErrorLogState {
  std::mutex mutex;
  TStringList lines;
  bool flag = false;
};

TErrorLogState& State() {
  static TErrorLogState state;
  return state;
}

}  // namespace

void ErrorLog(std::string_view text) {
  {
    TErrorLogState& st = State();
    std::lock_guard lock(st.mutex);
    st.flag = true;
  }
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

bool ScriptErrorFlag() {
  TErrorLogState& st = State();
  std::lock_guard lock(st.mutex);
  return st.flag;
}

void SetScriptErrorFlag(bool value) {
  TErrorLogState& st = State();
  std::lock_guard lock(st.mutex);
  st.flag = value;
}

void ResetErrorLogState() {
  {
    TErrorLogState& st = State();
    std::lock_guard lock(st.mutex);
    st.lines.Clear();
    st.flag = false;
  }
  GMessageTable().Clear();
}

}  // namespace vnrun
