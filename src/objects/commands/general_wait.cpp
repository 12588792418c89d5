// The wait commands: they set the running routine's wait fields and the
// interpreter's pending requests, which the run loop serves.
#include "foundation/system_data.h"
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
  for (int i = s.Thread().Count() - 1; i >= 0; --i) {
    TScriptRoutine* r = s.Thread().Items(i);
    if (r->WaitState == wsResumed || r->WaitState == wsStopped) return r;
  }
  return nullptr;
}

bool CmdWait(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TScriptRoutine& r = call.Script.TopRoutine();
  s.SetGameInt("ResultClkInt", 0, 0);
  r.WaitTime = s.EvalInt(c.Arg(1));
  r.WaitState = wsTimed;
  return true;
}

bool CmdClk(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TScriptRoutine& r = call.Script.TopRoutine();
  s.SetGameInt("ResultClkInt", 0, 0);
  int32_t ms = s.EvalInt(c.Arg(1));
  if (ms == 0) {
    ms = -1;
    call.Engine.AutoPlayTimer += call.Engine.Settings.AutoPlayClickTime;
  }
  r.WaitTime = ms;
  r.SecondTimer = c.Arg(2).empty() ? ms : s.EvalInt(c.Arg(2));
  r.JumpLabel.clear();
  if (!c.Arg(3).empty()) s.EvalLabelArgument(c.Arg(3), r.JumpLabel);
  r.WaitState = wsClick;
  return true;
}

bool CmdTime(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TScriptRoutine& r = call.Script.TopRoutine();
  s.SetGameInt("ResultClkInt", 0, 0);
  if (c.Arg(1).empty()) {
    s.RunState.PlayTime = 0;
  } else {
    r.WaitTime = s.EvalInt(c.Arg(1));
    r.WaitState = wsPlayTime;
  }
  r.JumpLabel.clear();
  if (!c.Arg(3).empty()) s.EvalLabelArgument(c.Arg(3), r.JumpLabel);
  return true;
}

bool CmdSndt(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TScriptRoutine& r = call.Script.TopRoutine();
  s.SetGameInt("ResultClkInt", 0, 0);
  r.Channel = s.EvalInt(c.Arg(1));
  r.WaitTime = s.EvalInt(c.Arg(2));
  r.JumpLabel.clear();
  s.EvalLabelArgument(c.Arg(3), r.JumpLabel);
  r.WaitState = wsSoundPosition;
  return true;
}

bool CmdMsg(const TGeneralCall& call) {
  TScriptRoutine& r = call.Script.TopRoutine();
  r.WaitState = wsMessageTyping;
  return true;
}

bool CmdBtn(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TScriptRoutine& r = call.Script.TopRoutine();
  r.WaitTime = Limit(s.EvalInt(c.Arg(1)));
  r.WaitState = wsButton;
  return true;
}

bool CmdWav(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TScriptRoutine& r = call.Script.TopRoutine();
  r.Channel = s.EvalInt(c.Arg(1));
  r.WaitState = wsStreamPlaying;
  return true;
}

bool CmdStop(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  TScriptRoutine& r = call.Script.TopRoutine();
  if (c.Arg(1).empty()) {
    if (TScriptRoutine* stopped = StoppedRoutine(s)) stopped->WaitState = wsStopped;
    return true;
  }
  s.EvalLabelArgument(c.Arg(1), r.SecondLabel);
  r.WaitTime = Limit(s.EvalInt(c.Arg(2)));
  r.SecondTimer = c.Arg(3).empty() ? r.WaitTime : s.EvalInt(c.Arg(3));
  r.WaitState = wsStopped;
  return true;
}

bool CmdPlay(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  if (TScriptRoutine* stopped = StoppedRoutine(s)) stopped->WaitState = wsResumed;
  return true;
}

bool CmdThrd(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  const int32_t n = s.EvalInt(c.Arg(1));
  s.EvalLabelArgument(c.Arg(2), s.RunState.PendingActionLabel);
  if (n == 0) s.RunState.PendingAction = TRukSystemRequest::srEndSystemEvent;
  if (n == 1) s.RunState.PendingAction = TRukSystemRequest::srSystemLabel;
  return true;
}

bool CmdDraw(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  const TScriptCommand& c = call.Command;
  s.SetFrameWait(s.EvalInt(c.Arg(2)));
  return true;
}

bool CmdZero(const TGeneralCall& call) {
  TRukScript& s = call.Script;
  s.DiscardElapsedTime();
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
