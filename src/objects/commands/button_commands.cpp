// The button commands: lock, check and a scripted click of a button.
#include "objects/commands/arguments.h"
#include "objects/commands/message_commands.h"

namespace vnrun {

namespace {

TButtonLib& Button(const TButtonCall& call) { return call.Target.Lib(); }

bool CmdLock(const TButtonCall& call) {
  Button(call).SetLock(args::Flag(call, 1));
  return true;
}

bool QueryLock(const TButtonCall& call) {
  args::AnswerInt(call, Button(call).Locked() ? 1 : 0);
  return true;
}

bool CmdCheck(const TButtonCall& call) {
  Button(call).SetCheck(args::Flag(call, 1));
  return true;
}

bool QueryCheck(const TButtonCall& call) {
  args::AnswerInt(call, Button(call).Checked() ? 1 : 0);
  return true;
}

// Clicks at the button's click point with the interpreter's input kinds, so
// the button answers as it would to the mouse there.
bool CmdClick(const TButtonCall& call) {
  TButtonLib& b = Button(call);
  b.Click(call.Script.RunState.InputKindMask, b.X() + b.State().ClickX, b.Y() + b.State().ClickY);
  return true;
}

// The frames the last click still shows for (4 right after it, then down to 0).
bool QueryClick(const TButtonCall& call) {
  args::AnswerInt(call, Button(call).ClickDelay());
  return true;
}

constexpr auto kRows = MakeVocabulary<TButtonCall>({
    {"lk", CmdLock},
    {"?lk", QueryLock},
    {"ck", CmdCheck},
    {"?ck", QueryCheck},
    {"bc", CmdClick},
    {"?bc", QueryClick},
});

}  // namespace

constinit const TVocabulary<TButtonCall> kButtonVocabulary{"button", kRows};

}  // namespace vnrun
