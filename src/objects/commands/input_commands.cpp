#include "objects/commands/input_commands.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/sjis.h"
#include "objects/commands/arguments.h"
#include "objects/engine.h"
#include "objects/kinds/button_object.h"
#include "objects/kinds/scroll_bar_object.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "screen/input_device.h"
#include "screen/lock_image.h"
#include "script/run_loop_services.h"

namespace vnrun {

namespace {

using TCall = TInputCall;

// The result arrays hold 16 codes.
constexpr size_t kMaxKeyCodes = 16;
constexpr int kUserCount = 4;

TInput* Input(const TCall& call) { return call.Engine.Input; }

// The settings block the frame loop reads: the root's while the
// object-lookup switch is set.
TScriptRunState& Block(const TCall& call) { return call.Script.Target().RunState; }

// \k, code, ...: whether any of the codes is active, each with its own
// modifiers and query mode. Every code is evaluated, in order.
bool AnyKey(const TCall& call) {
  bool active = false;
  const size_t count = args::Count(call);
  for (size_t i = 1; i <= count; ++i) {
    const int32_t code = args::Int(call, i);
    if (TInput* input = Input(call); input && input->Check(code)) active = true;
  }
  args::AnswerInt(call, active ? 1 : 0);
  return true;
}

// \kl, mode, ...: the codes each query mode finds, in order; the first 16.
bool KeyList(const TCall& call) {
  std::vector<int32_t> codes;
  const size_t count = args::Count(call);
  for (size_t i = 1; i <= count; ++i) {
    const int32_t mode = args::Int(call, i);
    TInput* input = Input(call);
    if (!input || codes.size() >= kMaxKeyCodes) continue;
    const std::unique_ptr<TStringList> list = input->GetKeyList(mode);
    for (size_t k = 0; k < list->Count() && codes.size() < kMaxKeyCodes; ++k)
      codes.push_back(static_cast<int32_t>(std::strtol((*list)[k].c_str(), nullptr, 10)));
  }
  call.Script.ClearResults();
  for (size_t i = 0; i < codes.size(); ++i) call.Script.SetGameInt("ResultInt", static_cast<int>(i), codes[i]);
  return true;
}

bool SendKey(const TCall& call) {
  const int32_t code = args::Int(call, 1);
  if (TInput* input = Input(call)) input->InjectKey(code);
  return true;
}

// The mouse on the game screen, as \smp takes it.
bool MousePosition(const TCall& call) {
  const TInput* input = Input(call);
  args::AnswerInts(call, {input ? input->MouseX() : 0, input ? input->MouseY() : 0});
  return true;
}

bool SetMousePosition(const TCall& call) {
  const auto [x, y] = args::Ints<2>(call);
  if (TInput* input = Input(call)) input->LogicalToClient(x, y);
  return true;
}

// The steps this frame's poll took: the reading that accumulates after the
// poll is only complete at the next one.
bool Wheel(const TCall& call) {
  const TInput* input = Input(call);
  args::AnswerInt(call, input ? input->PreviousWheelDelta() : 0);
  return true;
}

bool CursorVisible(const TCall& call) {
  Block(call).CursorVisible = args::Flag(call, 1) ? 1 : 0;
  return true;
}

bool CursorHideTime(const TCall& call) {
  Block(call).CursorHideTime = args::Int(call, 1);
  return true;
}

bool FocusWeights(const TCall& call) {
  const auto [along, cross] = args::Ints<2>(call);
  Block(call).FocusWeightAlong = along;
  Block(call).FocusWeightAcross = cross;
  return true;
}

bool FocusWeightsQuery(const TCall& call) {
  args::AnswerInts(call, {Block(call).FocusWeightAlong, Block(call).FocusWeightAcross});
  return true;
}

// \bs, direction: the focus keys' moves, which place the mouse on the point
// found. Another word does nothing.
bool MoveFocus(const TCall& call) {
  const std::string word = LowerCaseMBCS(args::Text(call, 1));
  TRukScript& target = call.Script.Target();
  TRunLoopServices& services = target.RunLoopServices();
  struct TMove {
    std::string_view Word;
    int Direction;  // a TFocusMove, or -1 for a tab move
    int Step;
  };
  static constexpr TMove kMoves[] = {
      {"up", static_cast<int>(TFocusMove::Up), 0},
      {"down", static_cast<int>(TFocusMove::Down), 0},
      {"left", static_cast<int>(TFocusMove::Left), 0},
      {"right", static_cast<int>(TFocusMove::Right), 0},
      {"tabnext", -1, 1},
      {"tabprev", -1, -1},
      {"tab100next", -1, 100},
      {"tab100prev", -1, -100},
  };
  for (const TMove& m : kMoves) {
    if (m.Word != word) continue;
    if (m.Direction >= 0)
      services.MoveFocus(target, static_cast<TFocusMove>(m.Direction));
    else
      services.MoveTabFocus(target, m.Step);
    break;
  }
  return true;
}

// The four user values and texts of the clicked object, with its name.
void AnswerClicked(const TCall& call, const TRukObjectDataCustom& object, const TImageLib& user) {
  call.Script.ClearResults();
  call.Script.SetGameObj("ResultObj", 0, object.Name());
  for (int i = 0; i < kUserCount; ++i) {
    call.Script.SetGameInt("ResultInt", i, user.UserValue(i));
    call.Script.SetGameStr("ResultStr", i, user.UserText(i));
  }
}

// \gbc: the first button, in the object list's order, whose click still
// shows (its click delay); the results stay cleared when none does.
bool ClickedButton(const TCall& call) {
  call.Script.ClearResults();
  TRukObjectManager* manager = ObjectManagerOf(call.Script.Target());
  for (int i = 0; manager && i < manager->Count(); ++i) {
    auto* button = dynamic_cast<TRukObjectDataButton*>(&manager->Item(i));
    if (!button || button->Lib().ClickDelay() <= 0) continue;
    AnswerClicked(call, *button, button->Lib());
    break;
  }
  return true;
}

// \gsc: the same for the first scroll bar whose value changed lately.
bool ChangedScrollBar(const TCall& call) {
  call.Script.ClearResults();
  TRukObjectManager* manager = ObjectManagerOf(call.Script.Target());
  for (int i = 0; manager && i < manager->Count(); ++i) {
    auto* bar = dynamic_cast<TRukObjectDataScrollBar*>(&manager->Item(i));
    if (!bar || bar->Bar().State().ClickDelay <= 0) continue;
    // The user values live in the bar part (see the scroll-bar commands).
    AnswerClicked(call, *bar, bar->Bar().Bar());
    break;
  }
  return true;
}

// \sc: a click no wait state has used is answered once more at most: the
// cooldown drops to 1 and runs out at the next frame.
bool ClickedRecently(const TCall& call) {
  int32_t& cooldown = call.Script.RunState.ClickCooldown;
  const bool recent = cooldown > 0;
  if (recent) cooldown = 1;
  args::AnswerInt(call, recent ? 1 : 0);
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"k", AnyKey},
    {"kl", KeyList},
    {"sk", SendKey},
    {"mp", MousePosition},
    {"smp", SetMousePosition},
    {"mw", Wheel},
    {"ms", CursorVisible},
    {"mh", CursorHideTime},
    {"bsv", FocusWeights},
    {"?bsv", FocusWeightsQuery},
    {"bs", MoveFocus},
    {"gbc", ClickedButton},
    {"gsc", ChangedScrollBar},
    {"sc", ClickedRecently},
});

}  // namespace

constinit const TVocabulary<TInputCall> kInputVocabulary{"input", kRows};

}  // namespace vnrun
