#include "objects/commands/extension_commands.h"

#include <string>

#include "objects/commands/arguments.h"

namespace vnrun {

namespace {

using TCall = TExtensionCall;

// \s, text: the text waits as the pending action's label (no action is set)
// for whoever installed the send hook; the shell installs none, so the label
// just stays. Then two frames pass.
bool Send(const TCall& call) {
  call.Script.RunState.PendingActionLabel = args::Value(call, 1).Text();
  if (call.Script.OnExtensionSend) call.Script.OnExtensionSend(call.Script);
  call.Script.SetFrameWait(0);
  return true;
}

// \i: the interpreter's reset hook, as a reset calls it, and two frames.
bool Reset(const TCall& call) {
  if (call.Script.OnReset) call.Script.OnReset(call.Script);
  call.Script.SetFrameWait(0);
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"s", Send},
    {"i", Reset},
});

}  // namespace

constinit const TVocabulary<TExtensionCall> kExtensionVocabulary{"extension", kRows};

}  // namespace vnrun
