// A headless script runner for tests: a game folder whose pack holds the
// given scripts, a root interpreter "GameThread" and its child
// "SystemThread" bound to the general commands and the object kinds, and a
// loop that runs statements from "@@top" of "StartUp.s".
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"

#include "objects/game_parts.h"
#include "script/return_value.h"
#include "script/ruk_script.h"
#include "script/run_loop_services.h"
#include "support/headless_engine.h"
#include "support/pack_builder.h"

namespace vnrun::test {

// The run loop's view of the engine, scripted by a test: keys pressed one
// per frame, the mouse, what clicks on each layer answer, the stream
// channels and the message windows; it records what the loop asked for.
struct TFakeRunLoop : TRunLoopServices {
  struct TStreamChannel {
    int State = 0;  // 2 playing, 3 pausing
    double Position = 0;
  };

  bool PollSystemKey(TRukScript& script, TSystemKeyPress& press) override;
  void MousePosition(TRukScript&, int& x, int& y) override {
    x = MouseX;
    y = MouseY;
  }
  void Animate(TRukScript&, const TAnimateRequest& request) override { Animations.push_back(request); }
  bool ClickSystemButton(TRukScript&, int x, int y, TSystemButtonHit& hit) override;
  void SetSystemButtonChecked(TRukScript&, const std::string& name, bool checked) override {
    CheckedButtons[name] = checked;
  }
  TObjectClick ClickObjects(TRukScript&, int layer, int x, int y) override;
  void MoveFocus(TRukScript&, TFocusMove move) override { FocusMoves.push_back(static_cast<int>(move)); }
  void MoveTabFocus(TRukScript&, int step) override { FocusMoves.push_back(1000 + step); }
  TWaitState MessageState(TRukScript&) override { return Message; }
  int StreamChannelCount() override;
  int StreamState(int channel) override;
  double StreamPosition(int channel) override;
  bool VoicePlaying() override { return Voice; }
  void Draw(TRukScript&, const TDrawRequest& request) override { Draws.push_back(request); }

  // Inputs.
  std::deque<TSystemKeyPress> Keys;  // one is pressed per frame
  int MouseX = 0, MouseY = 0;
  std::map<int, TObjectClick> LayerAnswers;  // what a click on a layer gives
  bool HasSystemButton = false;              // a click with a position hits it
  TSystemButtonHit SystemButton;
  TWaitState Message = TWaitState::Running;
  std::vector<TStreamChannel> Streams = std::vector<TStreamChannel>(16);
  // When set, the stream channels are this sound facade's instead of Streams.
  TSound* Sound = nullptr;
  bool Voice = false;
  // Records.
  std::vector<TAnimateRequest> Animations;
  std::vector<std::pair<int, std::pair<int, int>>> Clicks;  // layer, point
  std::vector<int> FocusMoves;
  std::map<std::string, bool> CheckedButtons;
  std::vector<TDrawRequest> Draws;
};

class TScriptRunner {
 public:
  // files: script names and their Shift-JIS texts (lines end in CR LF).
  // With a sound facade, the sound objects command it and the run loop's
  // stream channels are its own. With a settings record the engine reads
  // that one (the test's), else one of its own.
  explicit TScriptRunner(const std::vector<TPackFile>& files, TSound* sound = nullptr, TSystemData* settings = nullptr);
  ~TScriptRunner();
  TScriptRunner(const TScriptRunner&) = delete;
  TScriptRunner& operator=(const TScriptRunner&) = delete;

  // Jumps to "@@top" of "StartUp.s" without running: frames run it.
  void Start();
  // Jumps to "@@top" of "StartUp.s" and runs; see Continue.
  int Run(int maxStatements = 1000000);
  // Runs statements until the top routine waits, the script ends or fails,
  // or maxStatements ran; gives the number of statements run.
  int Continue(int maxStatements = 1000000);

  // Frames on the manual clock: the clock moves by ms and the game thread
  // runs one frame with the time since the last frame.
  void Step(uint32_t ms = 10, bool acceptInput = true, bool run = true);
  void Steps(int frames, uint32_t ms = 10) {
    for (int i = 0; i < frames; ++i) Step(ms);
  }
  // A system key bound to action is pressed in the next frame.
  void PushKey(const std::string& action, const std::string& label = {}, const std::string& value = {}) {
    loop_.Keys.push_back({action, label, value});
  }
  // A mouse click at (x, y) in the next frame (the "click" binding).
  void PushClick(int x, int y) {
    loop_.MouseX = x;
    loop_.MouseY = y;
    PushKey("click");
  }
  TRukSystemRequest PendingAction() const { return game_->RunState.PendingAction; }
  const std::string& PendingActionLabel() const { return game_->RunState.PendingActionLabel; }
  TWaitState WaitState() { return game_->TopRoutine().WaitState; }
  TFakeRunLoop& Loop() { return loop_; }
  TManualClock& Clock() { return clock_; }

  TRukScript& Game() { return *game_; }
  TRukScript& System() { return *system_; }
  TEngine& Engine() { return engine_; }
  // The engine parts of the game's saves.
  TEngineGameParts& GameParts() { return parts_; }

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
  TEngineGameParts parts_{engine_};
  TFakeRunLoop loop_;
  TManualClock clock_;
  uint32_t lastFrame_ = 0;
  std::unique_ptr<TRukScript> game_;
  std::unique_ptr<TRukScript> system_;
};

// While it lives, declarations of the class "stub" make objects that take
// every command of up to four characters and record it (Received): tests of
// the dispatch then do not depend on which kinds are built. The kind has the
// number no built kind uses.
class TStubKind {
 public:
  TStubKind();
  ~TStubKind();
  TStubKind(const TStubKind&) = delete;
  TStubKind& operator=(const TStubKind&) = delete;
};

// "\r\n" after each line.
std::string Lines(const std::vector<std::string>& lines);

}  // namespace vnrun::test
