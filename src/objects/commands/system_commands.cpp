// sys: requests for the frame loop (menus, saves, loads, reset, quit), the
// screen scripts, masks, locks, modes, the statement budget, the save-header
// texts, the frame event label, caption, title and version.
//
// While the object-lookup switch (\srct) is set the settings block and the
// version text are the root interpreter's; the pending action, the frame
// event label and the positions of ?mrd always stay this interpreter's.
#include <string>

#include "foundation/cache.h"
#include "foundation/game_file.h"
#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/system_data.h"
#include "graphics/dddd7.h"
#include "graphics/directx_pack.h"
#include "graphics/image_cache.h"
#include "objects/commands/arguments.h"
#include "objects/commands/system_commands.h"
#include "objects/commands/system_messages.h"
#include "platform/dialog_host.h"
#include "sound/wave_data_manager.h"

namespace vnrun {

namespace {

using R = TRukSystemRequest;
using TCall = TSystemObjectCall;

constexpr size_t kHeaderTextBytes = 63;
constexpr size_t kNameBytes = 127;
constexpr int32_t kMaskAll = 0xFFFFFF;
constexpr int32_t kDefaultBudget = 10000;

// The settings block the commands work on.
TScriptRunState& Block(const TCall& call) { return call.Script.Target().RunState; }

// --- pending actions ---

bool Request(const TCall& call, R action, std::string label) {
  call.Script.RunState.PendingAction = action;
  call.Script.RunState.PendingActionLabel = std::move(label);
  return true;
}

template <R action>
bool Hooked(const TCall& call) {
  return Request(call, action, args::Label(call, 1));
}

bool Quit(const TCall& call) { return Request(call, R::srQuit, {}); }
bool MinimizeWindow(const TCall& call) { return Request(call, R::srMinimize, {}); }

// The label is evaluated before the file (an expression may assign).
bool ResetTo(const TCall& call) {
  std::string target = args::Label(call, 1);
  target += ",";
  target += args::Text(call, 2);
  return Request(call, R::srResetTo, std::move(target));
}

// --- screen scripts and the scene-return label ---

template <int slot>
bool ScreenScript(const TCall& call) {
  Block(call).ScreenScripts[slot] = std::string(CutMBCSBytes(args::Text(call, 1), kNameBytes));
  return true;
}

bool SceneReturnLabel(const TCall& call) {
  Block(call).SceneReturnLabel = std::string(CutMBCSBytes(args::Label(call, 1), kNameBytes));
  return true;
}

bool AskSceneReturnLabel(const TCall& call) {
  args::AnswerStr(call, Block(call).SceneReturnLabel);
  return true;
}

// --- modes, masks, locks, budget ---

bool PlayMode(const TCall& call) {
  const int32_t mode = args::Int(call, 1);
  TRukScript& target = call.Script.Target();
  if (mode == 0) {
    target.CancelAutoSkip(true);
  } else if (args::InRange(mode, 1, 4)) {
    target.RunState.PlayMode = static_cast<TPlayMode>(mode);
  }
  return true;
}

bool AskPlayMode(const TCall& call) {
  args::AnswerInt(call, static_cast<int32_t>(Block(call).PlayMode));
  return true;
}

bool AskSkipping(const TCall& call) {
  args::AnswerInt(call, call.Engine.Settings.Skipping ? 1 : 0);
  return true;
}

// A word of the settings block: set (absent argument: the default) and asked.
template <int32_t TScriptRunState::*field, int32_t absent>
bool SetWord(const TCall& call) {
  Block(call).*field = args::IntOr(call, 1, absent);
  return true;
}

template <int32_t TScriptRunState::*field>
bool TakeWord(const TCall& call) {
  Block(call).*field = args::Int(call, 1);
  return true;
}

template <int32_t TScriptRunState::*field>
bool AskWord(const TCall& call) {
  args::AnswerInt(call, Block(call).*field);
  return true;
}

bool Budget(const TCall& call) {
  const int32_t n = args::Int(call, 1);
  Block(call).CommandBudget = n < 1 ? kDefaultBudget : n;
  return true;
}

bool SceneSkip(const TCall& call) {
  Block(call).SceneSkipAllowed = args::Int(call, 1) != 0 ? 1 : 0;
  return true;
}

bool AskSceneSkip(const TCall& call) {
  args::AnswerInt(call, Block(call).SceneSkipAllowed);
  return true;
}

// --- save-header texts ---

// Drops every bracketed part: "[" raises a depth, "]" lowers it (below 0 as
// well), and only what is met at depth 0 stays.
std::string WithoutBracketedParts(std::string_view text) {
  std::string out;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t width = IsMBCSLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1;
    if (width == 1 && text[i] == '[') {
      ++depth;
    } else if (width == 1 && text[i] == ']') {
      --depth;
    } else if (depth == 0) {
      out.append(text.substr(i, width));
    }
    i += width - 1;
  }
  return out;
}

bool HeaderTexts(const TCall& call) {
  for (size_t i = 0; i < 4; ++i)
    Block(call).SaveHeaders[i] =
        std::string(CutMBCSBytes(WithoutBracketedParts(args::Text(call, i + 1)), kHeaderTextBytes));
  return true;
}

bool HeaderText(const TCall& call) {
  const int32_t index = args::Int(call, 1);
  if (!args::InRange(index, 0, 3)) return true;
  Block(call).SaveHeaders[static_cast<size_t>(index)] =
      std::string(CutMBCSBytes(args::Text(call, 2), kHeaderTextBytes));
  return true;
}

bool AskHeaderTexts(const TCall& call) {
  call.Script.ClearResults();
  for (int i = 0; i < 4; ++i) call.Script.SetGameStr("ResultStr", i, Block(call).SaveHeaders[static_cast<size_t>(i)]);
  return true;
}

// --- events and positions ---

bool IsFrameEvent(const TCall& call) { return NormalizeName(args::Text(call, 1)) == "onframe"; }

bool FrameEvent(const TCall& call) {
  if (!IsFrameEvent(call)) {
    args::Fail(system_msg::kNoSuchEvent);
    return true;
  }
  call.Script.RunState.FrameEventLabel = args::Label(call, 2);
  return true;
}

bool AskFrameEvent(const TCall& call) {
  args::AnswerStr(call, IsFrameEvent(call) ? call.Script.RunState.FrameEventLabel : std::string());
  return true;
}

// n = 0 the reader's position; n = 1 the current routine's base block, 2
// its caller's, and so on.
bool AskPosition(const TCall& call) {
  TRukScript& s = call.Script;
  const int32_t n = args::Int(call, 1);
  s.ClearResults();
  if (n == 0) {
    TRukReader& r = s.Reader();
    s.SetGameStr("ResultStr", 0, r.GetFileName());
    s.SetGameStr("ResultStr", 1, r.GetLabelName());
    s.SetGameInt("ResultInt", 0, r.GetLineInLabel());
    return true;
  }
  TScriptThread& thread = s.Thread();
  if (n < 0 || n > thread.Count()) return true;
  const TScriptRoutine* routine = thread.Items(thread.Count() - n);
  const TScriptBlock* base = routine ? routine->Items(0) : nullptr;
  if (!base) return true;
  s.SetGameStr("ResultStr", 0, base->File);
  s.SetGameStr("ResultStr", 1, base->Label);
  s.SetGameInt("ResultInt", 0, base->LineOffset);
  return true;
}

// --- caption, title, version, timers, caches ---

// The frame loop rebuilds the window's caption from this template and hands
// it to the window only when the result changes.
bool Caption(const TCall& call) {
  call.Engine.Settings.FormCaption = args::Text(call, 1);
  return true;
}

bool AskCaption(const TCall& call) {
  args::AnswerStr(call, call.Engine.Settings.FormCaption);
  return true;
}

// The application title names the game in dialogs and in the task bar. On
// Linux the task bar shows the window's own title, so a game without a
// caption template (whose window shows the title) gets it there too.
bool Title(const TCall& call) {
  TDialogHost* dialogs = call.Engine.Dialogs;
  if (!dialogs) return true;
  const std::string title = args::Text(call, 1);
  if (title == dialogs->ApplicationTitle()) return true;
  dialogs->SetApplicationTitle(title);
  if (call.Engine.Settings.FormCaption.empty() && call.Engine.Display && call.Engine.Display->DDDD7())
    call.Engine.Display->DDDD7()->Display().SetCaption(SJISToUTF8(title));
  return true;
}

bool AskTitle(const TCall& call) {
  args::AnswerStr(call, call.Engine.Dialogs ? call.Engine.Dialogs->ApplicationTitle() : std::string());
  return true;
}

bool Version(const TCall& call) {
  Block(call).VersionText = args::Text(call, 1);
  return true;
}

bool AskVersion(const TCall& call) {
  args::AnswerStr(call, Block(call).VersionText);
  return true;
}

bool AutoPlayTimer(const TCall& call) {
  call.Engine.AutoPlayTimer = args::Int(call, 1);
  return true;
}

bool AskAutoPlayTimer(const TCall& call) {
  args::AnswerInt(call, call.Engine.AutoPlayTimer);
  return true;
}

bool FlushCaches(const TCall& call) {
  if (TARGB8888Manager* images = call.Engine.ImageCache) images->Flush();
  if (TWaveDataManager* sounds = call.Engine.SoundCache) sounds->Flush();
  FlushFileCache();
  return true;
}

bool AskFrameTime(const TCall& call) {
  args::AnswerInt(call, call.Script.RunState.FrameElapsed);
  return true;
}

using S = TScriptRunState;

constexpr auto kRows = MakeVocabulary<TCall>({
    {"e", Quit},
    {"ee", Hooked<R::srAskQuit>},
    {"m", Hooked<R::srMenu>},
    {"h", Hooked<R::srLog>},
    {"s", Hooked<R::srSave>},
    {"l", Hooked<R::srLoad>},
    {"c", Hooked<R::srConfig>},
    {"qs", Hooked<R::srQuickSave>},
    {"ql", Hooked<R::srQuickLoad>},
    {"rr", Hooked<R::srAskReset>},
    {"r", ResetTo},
    {"rsr", Hooked<R::srSceneReturn>},
    {"fm", MinimizeWindow},
    {"sf", ScreenScript<0>},
    {"lf", ScreenScript<1>},
    {"mf", ScreenScript<2>},
    {"hf", ScreenScript<3>},
    {"sr", SceneReturnLabel},
    {"sret", SceneReturnLabel},
    {"?sr", AskSceneReturnLabel},
    {"p", PlayMode},
    {"?p", AskPlayMode},
    {"skp", AskSkipping},
    {"in", SetWord<&S::InputKindMask, kMaskAll>},
    {"out", SetWord<&S::DrawMask, kMaskAll>},
    {"?in", AskWord<&S::InputKindMask>},
    {"?out", AskWord<&S::DrawMask>},
    {"lk", SetWord<&S::LockWord, kAllLocked>},
    {"lkc", TakeWord<&S::CustomLockWord>},
    {"ckc", TakeWord<&S::CustomCheckWord>},
    {"?lk", AskWord<&S::LockWord>},
    {"?lkc", AskWord<&S::CustomLockWord>},
    {"?ckc", AskWord<&S::CustomCheckWord>},
    {"run", Budget},
    {"?run", AskWord<&S::CommandBudget>},
    {"ss", SceneSkip},
    {"?ss", AskSceneSkip},
    {"n", HeaderTexts},
    {"n2", HeaderText},
    {"?n", AskHeaderTexts},
    {"eve", FrameEvent},
    {"?eve", AskFrameEvent},
    {"?mrd", AskPosition},
    {"fc", Caption},
    {"?fc", AskCaption},
    {"tc", Title},
    {"?tc", AskTitle},
    {"v", Version},
    {"?v", AskVersion},
    {"ap", AutoPlayTimer},
    {"?ap", AskAutoPlayTimer},
    {"cr", FlushCaches},
    {"?mt", AskFrameTime},
});

}  // namespace

constinit const TVocabulary<TSystemObjectCall> kSystemVocabulary{"sys", kRows};

}  // namespace vnrun
