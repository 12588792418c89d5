// A headless script runner for tests: a game folder whose pack holds the
// given scripts, a root interpreter "GameThread" and its child
// "SystemThread" bound to the general commands and the object kinds, and a
// loop that runs statements from "@@top" of "StartUp.s".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/return_value.h"
#include "script/ruk_script.h"
#include "support/headless_engine.h"
#include "support/pack_builder.h"

namespace vnrun::test {

class TScriptRunner {
 public:
  // files: script names and their Shift-JIS texts (lines end in CR LF).
  explicit TScriptRunner(const std::vector<TPackFile>& files);
  ~TScriptRunner();
  TScriptRunner(const TScriptRunner&) = delete;
  TScriptRunner& operator=(const TScriptRunner&) = delete;

  // Jumps to "@@top" of "StartUp.s" and runs; see Continue.
  int Run(int maxStatements = 1000000);
  // Runs statements until the top routine waits, the script ends or fails,
  // or maxStatements ran; gives the number of statements run.
  int Continue(int maxStatements = 1000000);

  TRukScript& Game() { return *game_; }
  TRukScript& System() { return *system_; }
  TEngine& Engine() { return engine_; }

  // An expression evaluated in the game thread at its current level.
  TReturnValue Eval(const std::string& expression);
  int32_t Int(const std::string& expression) { return Eval(expression).Int; }
  std::string Str(const std::string& expression) { return Eval(expression).Text(); }

  // The error lines of the run without their "[ERROR]:" prefix.
  std::vector<std::string> Errors() const;
  // The contents of "ERRORLOG.txt" (empty when it was not written).
  std::string ErrorLogFile() const;
  // The commands a stand-in object received (empty for a missing object).
  std::vector<std::string> Received(const std::string& objectName, bool system = false);

  const TTempFolder& Folder() const { return folder_; }
  TLabelLog& ReadLog() { return readLog_; }
  TLabelLog& FileLog() { return fileLog_; }

 private:
  TTempFolder folder_;
  std::string previousFolder_;
  TLabelLog readLog_;
  TLabelLog fileLog_;
  THeadlessEngine engine_;
  std::unique_ptr<TRukScript> game_;
  std::unique_ptr<TRukScript> system_;
};

// "\r\n" after each line.
std::string Lines(const std::vector<std::string>& lines);

}  // namespace vnrun::test
