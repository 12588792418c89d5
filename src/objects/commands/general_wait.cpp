// The wait commands: they set the running routine's wait fields and the
// interpreter's pending requests, which the run loop serves.
#include "foundation/system_data.h"
#include "objects/commands/arguments.h"
#include "objects/commands/general.h"
#include "objects/engine.h"
#include "script/command_code.h"
#include "script/ruk_script.h"

namespace vnrun {

namespace {

// A time of 0 means no limit.
int32_t Limit(int32_t ms) { return ms == 0 ? -1 : ms; }

// From the top routine down, the first that is stopped or resumed.
TScriptRoutine* StoppedRoutine(TRukScript& s) {
  // The search starts at the last routine, the top of the thread, and walks down.
  for (int i = s.Thread().Count() - 1; i >= 0; --i) {
    TScriptRoutine* r = s.Thread().Items(i);
    if (r->WaitState == TWaitState::Resumed || r->WaitState == TWaitState::Stopped) return r;
  }
  return nullptr;
}

// A wait that a click can end early: the running routine, with the click
// record ResultClkInt[0] cleared before any argument is read.
TScriptRoutine& ClickableWait(const TGeneralCall& call) {
  // The clear happens before any argument is read, so an argument that reads ResultClkInt[0] sees
  // 0.
  call.Script.SetGameInt("ResultClkInt", 0, 0);
  return call.Script.TopRoutine();
}

bool CmdWait(const TGeneralCall& call) {
  TScriptRoutine& r = ClickableWait(call);
  // A time of 0 is stored as given here; it does not go through Limit.
  r.WaitTime = args::Int(call, 1);
  r.WaitState = TWaitState::Timed;
  return true;
}

bool CmdClk(const TGeneralCall& call) {
  TScriptRoutine& r = ClickableWait(call);
  int32_t ms = args::Int(call, 1);
  // A time of 0 means wait for a click with no limit, and the engine's auto-play timer is credited
  // with the configured click time.
  if (ms == 0) {
    ms = -1;
    call.Engine.AutoPlayTimer += call.Engine.Settings.AutoPlayClickTime;
  }
  r.WaitTime = ms;
  // The default second timer is taken after the 0 to -1 change, so "clk 0" sets both values to -1.
  r.SecondTimer = args::IntOr(call, 2, ms);
  r.JumpLabel = args::Label(call, 3);
  r.WaitState = TWaitState::Click;
  return true;
}

bool CmdTime(const TGeneralCall& call) {
  TScriptRoutine& r = ClickableWait(call);
  // Without an argument, the play time is reset and no wait state is set. The jump label is still
  // taken from argument 3 in both cases.
  if (args::Absent(call, 1)) {
    call.Script.RunState.PlayTime = 0;
  } else {
    r.WaitTime = args::Int(call, 1);
    r.WaitState = TWaitState::PlayTime;
  }
  r.JumpLabel = args::Label(call, 3);
  return true;
}

bool CmdSndt(const TGeneralCall& call) {
  TScriptRoutine& r = ClickableWait(call);
  r.Channel = args::Int(call, 1);
  r.WaitTime = args::Int(call, 2);
  r.JumpLabel = args::Label(call, 3);
  r.WaitState = TWaitState::SoundPosition;
  return true;
}

bool CmdMsg(const TGeneralCall& call) {
  // The msg command only sets the state. It reads no argument and sets no time.
  call.Script.TopRoutine().WaitState = TWaitState::MessageTyping;
  return true;
}

bool CmdBtn(const TGeneralCall& call) {
  TScriptRoutine& r = call.Script.TopRoutine();
  // Through Limit, a time of 0 becomes -1, meaning no limit.
  r.WaitTime = Limit(args::Int(call, 1));
  r.WaitState = TWaitState::Button;
  return true;
}

bool CmdWav(const TGeneralCall& call) {
  TScriptRoutine& r = call.Script.TopRoutine();
  r.Channel = args::Int(call, 1);
  r.WaitState = TWaitState::StreamPlaying;
  return true;
}

bool CmdStop(const TGeneralCall& call) {
  if (args::Absent(call, 1)) {
    // Without arguments, the nearest stopped or resumed routine is set to stopped. If there is
    // none, nothing changes.
    if (TScriptRoutine* stopped = StoppedRoutine(call.Script)) stopped->WaitState = TWaitState::Stopped;
    return true;
  }
  TScriptRoutine& r = call.Script.TopRoutine();
  r.SecondLabel = args::Label(call, 1);
  r.WaitTime = Limit(args::Int(call, 2));
  // The second timer defaults to the wait time after Limit, so "stop L, 0" sets both to -1.
  r.SecondTimer = args::IntOr(call, 3, r.WaitTime);
  r.WaitState = TWaitState::Stopped;
  return true;
}

bool CmdPlay(const TGeneralCall& call) {
  // The play command turns the nearest stopped or resumed routine into resumed. It does nothing
  // when there is none.
  if (TScriptRoutine* stopped = StoppedRoutine(call.Script)) stopped->WaitState = TWaitState::Resumed;
  return true;
}

bool CmdThrd(const TGeneralCall& call) {
  TScriptRunState& rs = call.Script.RunState;
  const int32_t n = args::Int(call, 1);
  rs.PendingActionLabel = args::Label(call, 2);
  // Only 0 and 1 choose a request. Any other number still sets the label but leaves the pending
  // action as it was.
  if (n == 0) rs.PendingAction = TRukSystemRequest::srEndSystemEvent;
  if (n == 1) rs.PendingAction = TRukSystemRequest::srSystemLabel;
  return true;
}

bool CmdDraw(const TGeneralCall& call) {
  // The frame count comes from argument 2. Argument 1 is not read here.
  call.Script.SetFrameWait(args::Int(call, 2));
  return true;
}

bool CmdZero(const TGeneralCall& call) {
  call.Script.DiscardElapsedTime();
  return true;
}

constexpr auto kRows = MakeVocabulary<TGeneralCall>({
    {"wait", CmdWait},
    {"clk", CmdClk},
    {"time", CmdTime},
    {"sndt", CmdSndt},
    {"msg", CmdMsg},
    {"btn", CmdBtn},
    {"wav", CmdWav},
    {"stop", CmdStop},
    {"play", CmdPlay},
    {"thrd", CmdThrd},
    {"draw", CmdDraw},
    {"zero", CmdZero},
});

}  // namespace

constinit const TVocabulary<TGeneralCall> kGeneralWaitVocabulary{"general wait", kRows};

}  // namespace vnrun
