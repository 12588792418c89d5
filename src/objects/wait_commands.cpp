// The wait commands: they set the running routine's wait fields and the
// interpreter's pending requests, which the run loop serves.
#include "foundation/system_data.h"
#include "objects/general_commands.h"
#include "script/command_code.h"
#include "script/ruk_script.h"

namespace vnrun {

namespace {

// A time of 0 means no limit.
int32_t Limit(int32_t ms) { return ms == 0 ? -1 : ms; }

// From the top routine down, the first that is stopped or resumed.
TScriptRoutine* StoppedRoutine(TRukScript& s) {
  // Counts down from the last index, so the routine nearest the top of the thread is found before
  // any below it.
  for (int i = s.Thread().Count() - 1; i >= 0; --i) {
    TScriptRoutine* r = s.Thread().Items(i);
    if (r->WaitState == wsResumed || r->WaitState == wsStopped) return r;
  }
  return nullptr;
}

}  // namespace

// Each handled command only sets fields and returns true; the waiting itself happens later in the
// run loop. An unhandled code returns false, leaving r untouched.
bool WaitCommand(TRukScript& s, const TScriptCommand& c) {
  TScriptRoutine& r = s.TopRoutine();
  switch (c.Code) {
    case CommandCode("wait"):
      s.SetGameInt("ResultClkInt", 0, 0);
      r.WaitTime = s.EvalInt(c.Arg(1));
      r.WaitState = wsTimed;
      return true;
    case CommandCode("clk"): {
      s.SetGameInt("ResultClkInt", 0, 0);
      int32_t ms = s.EvalInt(c.Arg(1));
      // A zero time means no limit (-1), and that click also adds AutoPlayClickTime to the
      // auto-play timer.
      if (ms == 0) {
        ms = -1;
        GAutoPlayTimer() += GSystemData().AutoPlayClickTime;
      }
      r.WaitTime = ms;
      // Without a second argument, the second timer copies the first; after "clk 0" both are -1.
      r.SecondTimer = c.Arg(2).empty() ? ms : s.EvalInt(c.Arg(2));
      r.JumpLabel.clear();
      if (!c.Arg(3).empty()) s.EvalLabelArgument(c.Arg(3), r.JumpLabel);
      r.WaitState = wsClick;
      return true;
    }
    case CommandCode("time"):
      s.SetGameInt("ResultClkInt", 0, 0);
      // With no time given, only PlayTime is reset and no wait state is set, but the label
      // argument is still read.
      if (c.Arg(1).empty()) {
        s.PlayTime = 0;
      } else {
        r.WaitTime = s.EvalInt(c.Arg(1));
        r.WaitState = wsPlayTime;
      }
      r.JumpLabel.clear();
      if (!c.Arg(3).empty()) s.EvalLabelArgument(c.Arg(3), r.JumpLabel);
      return true;
    case CommandCode("sndt"):
      s.SetGameInt("ResultClkInt", 0, 0);
      r.Channel = s.EvalInt(c.Arg(1));
      r.WaitTime = s.EvalInt(c.Arg(2));
      r.JumpLabel.clear();
      s.EvalLabelArgument(c.Arg(3), r.JumpLabel);
      r.WaitState = wsSoundPosition;
      return true;
    case CommandCode("msg"):
      r.WaitState = wsMessageTyping;
      return true;
    case CommandCode("btn"):
      // Limit maps 0 to -1, so "btn 0" waits without a limit while "btn 500" waits 500 ms.
      r.WaitTime = Limit(s.EvalInt(c.Arg(1)));
      r.WaitState = wsButton;
      return true;
    case CommandCode("wav"):
      r.Channel = s.EvalInt(c.Arg(1));
      r.WaitState = wsStreamPlaying;
      return true;
    case CommandCode("stop"): {
      // Without a label, the current routine is left as it is: the topmost stopped or resumed
      // routine is set back to stopped, and nothing happens if there is none.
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
    case CommandCode("play"):
      if (TScriptRoutine* stopped = StoppedRoutine(s)) stopped->WaitState = wsResumed;
      return true;
    case CommandCode("thrd"): {
      const int32_t n = s.EvalInt(c.Arg(1));
      s.EvalLabelArgument(c.Arg(2), s.PendingActionLabel);
      // Any n other than 0 or 1 leaves PendingAction unchanged, though PendingActionLabel has
      // already been overwritten.
      if (n == 0) s.PendingAction = 22;
      if (n == 1) s.PendingAction = 21;
      return true;
    }
    case CommandCode("draw"):
      s.SetFrameWait(s.EvalInt(c.Arg(2)));
      return true;
    case CommandCode("zero"):
      s.DiscardElapsedTime();
      return true;
    default:
      return false;
  }
}

}  // namespace vnrun
