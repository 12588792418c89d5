// The run loop of TRukScript: one frame of system keys, play modes, timers
// and animation, then statements until the top routine waits; clicks by
// wait state; the system keys and buttons that leave a pending system
// action for the frame loop.
#include <algorithm>
#include <cmath>

#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "foundation/system_data.h"
#include "script/ruk_script.h"
#include "script/run_loop_services.h"

namespace vnrun {

// The action numbers of the system-key words.
enum class TKeyAction : int {
  None = 0,
  Click = 1,
  KeyClick = 2,
  SkipClick = 3,
  Menu = 4,
  Log = 5,
  Screen = 6,
  Reset = 7,
  Exit = 8,
  Load = 9,
  Save = 10,
  View = 11,
  Config = 12,
  Minimize = 13,
  Auto = 14,
  Skip = 15,
  LogSkip = 16,
  SceneSkipLoad = 17,
  SceneSkipNoLoad = 18,
  QuickSave = 19,
  QuickLoad = 20,
  SelectLoad = 21,
  SceneReturn = 24,
  SelectLeft = 25,
  SelectRight = 26,
  SelectUp = 27,
  SelectDown = 28,
  TabNext = 29,
  TabPrev = 30,
  Tab100Next = 31,
  Tab100Prev = 32,
  Custom = 33,
};

namespace {

// A scene skip runs at most this many statements past the first per frame,
// whatever the budget.
constexpr int kSceneSkipStatements = 10000;

int32_t AddClamped(int32_t a, int64_t b, int32_t max) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, 0, max));
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

TKeyAction KeyActionNumber(std::string_view word) {
  static const struct {
    const char* word;
    TKeyAction number;
  } kWords[] = {
      {"click", TKeyAction::Click},
      {"keyclick", TKeyAction::KeyClick},
      {"skipclick", TKeyAction::SkipClick},
      {"menu", TKeyAction::Menu},
      {"log", TKeyAction::Log},
      {"screen", TKeyAction::Screen},
      {"reset", TKeyAction::Reset},
      {"exit", TKeyAction::Exit},
      {"load", TKeyAction::Load},
      {"save", TKeyAction::Save},
      {"view", TKeyAction::View},
      {"config", TKeyAction::Config},
      {"minimize", TKeyAction::Minimize},
      {"auto", TKeyAction::Auto},
      {"skip", TKeyAction::Skip},
      {"logskip", TKeyAction::LogSkip},
      {"sceneskipload", TKeyAction::SceneSkipLoad},
      {"sceneskipnoload", TKeyAction::SceneSkipNoLoad},
      {"quicksave", TKeyAction::QuickSave},
      {"quickload", TKeyAction::QuickLoad},
      {"selectload", TKeyAction::SelectLoad},
      {"scenereturn", TKeyAction::SceneReturn},
      {"selectleft", TKeyAction::SelectLeft},
      {"selectright", TKeyAction::SelectRight},
      {"selectup", TKeyAction::SelectUp},
      {"selectdown", TKeyAction::SelectDown},
      {"selecttabnext", TKeyAction::TabNext},
      {"selecttabprev", TKeyAction::TabPrev},
      {"selecttab100next", TKeyAction::Tab100Next},
      {"selecttab100prev", TKeyAction::Tab100Prev},
      {"custom", TKeyAction::Custom},
  };
  for (const auto& w : kWords)
    if (SameWord(word, w.word)) return w.number;
  return TKeyAction::None;
}

bool IsSkipMode(TPlayMode m) { return m == TPlayMode::Skip || m == TPlayMode::SkipReadOnly; }

// The services of an interpreter that has none: nothing pressed, playing or drawn.
TRunLoopServices& NeutralServices() {
  static TRunLoopServices neutral;
  return neutral;
}

}  // namespace

TRunLoopServices& TRukScript::RunLoopServices() { return services_ ? *services_ : NeutralServices(); }

void TRukScript::Frame(int32_t elapsed, bool acceptInput, bool run) {
  TScriptRunState& rs = RunState;
  TSystemData& settings = Settings();
  TRunLoopServices& sv = RunLoopServices();
  elapsed = std::max(elapsed, 0);
  if (rs.FrameCounter < kPlayTimeMax) ++rs.FrameCounter;
  rs.PendingAction = TRukSystemRequest::None;
  rs.PendingActionLabel.clear();
  rs.PendingActionValue.clear();
  sv.BeginFrame(*this);

  settings.Skipping = IsSkipMode(rs.PlayMode);
  settings.SceneSkipping = settings.SceneSkipWithLoad = false;
  if (rs.SceneSkipActive) {
    sv.UpdateSkipIcon(*this, elapsed);
    settings.Skipping = true;
    settings.SceneSkipWithLoad = rs.SceneSkipWithLoad != 0;
    settings.SceneSkipping = true;
    rs.FrameWait = 0;
  }

  if (!run) {
    if (rs.DiscardCounter != 0) {
      elapsed = 0;
      rs.DiscardCounter = 0;
    }
    rs.HeldTime = AddClamped(rs.HeldTime, elapsed, kPlayTimeMax);
    if (rs.PendingAction == TRukSystemRequest::None && elapsed > 0) AnimateObjects(elapsed);
    return;
  }

  // Input: the system keys first, then the play modes they cancel.
  if (rs.ClickCooldown > 0) --rs.ClickCooldown;
  TSystemKeyPress press;
  TKeyAction action = sv.PollSystemKey(*this, press) ? KeyActionNumber(press.Action) : TKeyAction::None;
  if (rs.PlayMode == TPlayMode::View) acceptInput = false;
  if (action != TKeyAction::None) {
    if (settings.OldPlayModeAutoCancel) {
      if (rs.PlayMode == TPlayMode::View || IsSkipMode(rs.PlayMode)) {
        EndPlayMode();
        action = TKeyAction::None;
      } else if (rs.PlayMode == TPlayMode::Auto && action != TKeyAction::Click && action != TKeyAction::KeyClick &&
                 action != TKeyAction::SkipClick) {
        EndPlayMode();
      }
    } else if (rs.PlayMode == TPlayMode::View) {
      EndPlayMode();
      action = TKeyAction::None;
    }
  }
  if (acceptInput) {
    const TWaitState state = TopRoutine().WaitState;
    uint16_t layers = LayerBit(7) | LayerBit(8);
    if (state == TWaitState::Stopped || state == TWaitState::Button) layers |= LayerBit(1) | LayerBit(2) | LayerBit(3);
    sv.MouseInput(*this, layers);
    ApplySystemKey(action, press);
  }

  // Locks end the modes they refuse.
  if ((rs.LockWord & lockbit::kView) && rs.PlayMode == TPlayMode::View) EndPlayMode();
  if ((rs.LockWord & lockbit::kAuto) && rs.PlayMode == TPlayMode::Auto) EndPlayMode();
  if ((rs.LockWord & lockbit::kSkip) && IsSkipMode(rs.PlayMode)) EndPlayMode();

  // Automatic clicks.
  {
    const TScriptRoutine& top = TopRoutine();
    if (rs.PlayMode == TPlayMode::Auto) {
      if (AutoPlayTimer() == 0 && (top.WaitState == TWaitState::Click || top.WaitState == TWaitState::MessageFull) &&
          top.WaitTime < 1 && !sv.VoicePlaying())
        Click(kNoClickPosition, kNoClickPosition, true);
    } else if (IsSkipMode(rs.PlayMode)) {
      if (top.WaitState != TWaitState::Running && top.WaitState != TWaitState::Resumed &&
          top.WaitState != TWaitState::Stopped)
        Click(kNoClickPosition, kNoClickPosition, true);
    }
  }
  if (rs.SceneSkipActive) {
    Click(kNoClickPosition, kNoClickPosition, true);
    settings.Skipping = true;
  }

  // Time.
  int64_t time = int64_t{elapsed} + rs.HeldTime;
  rs.PlayTime = AddClamped(rs.PlayTime, time, kPlayTimeMax);
  if (rs.FrameWait > 0) --rs.FrameWait;
  if (rs.DiscardCounter != 0) {
    rs.DiscardCounter = 0;
    time = 0;
  }
  rs.FrameElapsed = static_cast<int32_t>(std::min<int64_t>(time, kPlayTimeMax));
  time += rs.ExtraTime;
  rs.ExtraTime = 0;
  time = std::clamp<int64_t>(time, 0, kPlayTimeMax);
  const auto ms = static_cast<int32_t>(time);
  // The play-time and sound-position waits hold a target, not a time
  // left: counting it down would end them early.
  if (TScriptRoutine& top = TopRoutine();
      top.WaitTime > 0 && top.WaitState != TWaitState::PlayTime && top.WaitState != TWaitState::SoundPosition) {
    top.WaitTime = std::max(top.WaitTime - ms, 0);
    top.SecondTimer = std::max(top.SecondTimer - ms, 0);
  }
  if (rs.PendingAction == TRukSystemRequest::None && ms - rs.HeldTime > 0) AnimateObjects(ms - rs.HeldTime);
  rs.HeldTime = 0;
  AutoPlayTimer() = std::max(AutoPlayTimer() - ms, 0);

  // The frame event labels, then the statements.
  rs.FrameStartWaitState = TopRoutine().WaitState;
  // Most scripts have neither frame label: the lookup that says so is kept
  // per script file, not made again every frame.
  if (!ScriptErrorFlag() && (reader_->FindLabel("@@!OnFrameEvent", frameEventMemos_[0]) >= 0 ||
                             reader_->FindLabel("@@OnFrameEvent", frameEventMemos_[1]) >= 0))
    FireEvent("@@!OnFrameEvent", "@@OnFrameEvent", {});
  if (!rs.FrameEventLabel.empty() && !ScriptErrorFlag()) FireEvent(rs.FrameEventLabel, {}, {});
  RunStatements();
  if (settings.Skipping) AutoPlayTimer() = 0;
}

void TRukScript::RunStatements() {
  TScriptRunState& rs = RunState;
  for (int n = 0;; ++n) {
    if (rs.SceneSkipActive) {
      const std::string& file = reader_->GetFileName();
      if (CompareNames(file, rs.SceneSkipFile) != 0 || (CompareNames(reader_->GetLabelName(), rs.SceneSkipLabel) == 0 &&
                                                        reader_->GetLineOffset() >= rs.SceneSkipLine))
        EndSceneSkip();
    }
    // The budget is read at every pass: a statement that lowers it stops
    // the frame it runs in.
    if (rs.SceneSkipActive ? n > kSceneSkipStatements : n >= std::max(1, rs.CommandBudget)) return;
    if (rs.FrameWait > 0 || rs.PendingAction != TRukSystemRequest::None) return;
    // One error, one report: nothing runs once the flag is up.
    if (ScriptErrorFlag()) return;
    TScriptRoutine& top = TopRoutine();
    if (top.WaitState == TWaitState::Running) {
      if (reader_->AtEnd()) return;
      ExecuteNext();
    } else if (!ServeWaitState(top)) {
      return;
    }
    // The end of the script is checked before the next statement.
    const TWaitState state = TopRoutine().WaitState;
    if (state != TWaitState::Running && state != TWaitState::Resumed) return;
  }
}

// Serves a waiting routine once; false when it still waits (state 2 may
// instead call its second label, which then runs).
bool TRukScript::ServeWaitState(TScriptRoutine& r) {
  switch (r.WaitState) {
    case TWaitState::Resumed:
      SetGameInt("ResultStopInt", 0, r.WaitTime);
      r.WaitTime = 0;
      RunState.ExtraTime = AddClamped(RunState.ExtraTime, std::max(r.SecondTimer, 0), kPlayTimeMax);
      r.SecondTimer = 0;
      break;
    case TWaitState::Stopped:
      if (r.WaitTime != 0) {
        SetGameInt("ResultStopInt", 0, r.WaitTime);
        if (r.SecondLabel.empty() || reader_->FindLabel(r.SecondLabel) < 0) return false;
        const std::string third = r.ThirdLabel;
        const int before = thread_.Count();
        ExecuteCommand("\\sub," + r.SecondLabel);
        if (thread_.Count() == before + 1) thread_.Top().ThirdLabel = third;
        return true;
      }
      break;
    case TWaitState::Timed:
    case TWaitState::Click:
      if (r.WaitTime != 0) return false;
      break;
    case TWaitState::PlayTime:
      if (r.WaitTime > RunState.PlayTime) return false;
      break;
    case TWaitState::SoundPosition: {
      int state = 0;
      double position = 0;
      if (StreamPlaying(r.Channel, state, position) && state >= 2 && position < r.WaitTime) return false;
      break;
    }
    case TWaitState::MessageTyping:
    case TWaitState::MessageFull: {
      const TWaitState m = RunLoopServices().MessageState(*this);
      if (m == TWaitState::MessageTyping || m == TWaitState::MessageFull) {
        r.WaitState = m;
        return false;
      }
      break;
    }
    case TWaitState::Button:
      if (r.WaitTime != 0) return false;
      SetGameObj("ResultBtn", 0, {});
      SetGameInt("ResultBtnInt", 0, 0);
      SetGameStr("ResultBtnStr", 0, {});
      break;
    case TWaitState::StreamPlaying: {
      int state = 0;
      double position = 0;
      if (StreamPlaying(r.Channel, state, position) && (state == 2 || state == 3)) return false;
      break;
    }
    default:
      // A state a damaged save left behind: the routine runs on.
      break;
  }
  r.WaitState = TWaitState::Running;
  return true;
}

// A channel outside the sound layer's range counts as not playing at 0 ms.
bool TRukScript::StreamPlaying(int channel, int& state, double& position) {
  TRunLoopServices& sv = RunLoopServices();
  state = 0;
  position = 0;
  if (channel < 0 || channel >= sv.StreamChannelCount()) return false;
  state = sv.StreamState(channel);
  position = sv.StreamPosition(channel);
  return true;
}

void TRukScript::EndPlayMode() {
  RunState.PlayMode = TPlayMode::Normal;
  Settings().Skipping = false;
}

void TRukScript::CancelAutoSkip(bool force) {
  if (!force && !Settings().OldPlayModeAutoCancel) return;
  EndPlayMode();
}

void TRukScript::SetPendingAction(TRukSystemRequest action, int32_t lockBit, const TSystemKeyPress& press) {
  if (RunState.LockWord & lockBit) return;
  RunState.PendingAction = action;
  RunState.PendingActionLabel = press.Label;
  RunState.PendingActionValue = press.Value;
}

void TRukScript::ApplySystemKey(TKeyAction action, const TSystemKeyPress& press) {
  using R = TRukSystemRequest;
  TRunLoopServices& sv = RunLoopServices();
  switch (action) {
    case TKeyAction::Click: {
      int x = 0, y = 0;
      sv.MousePosition(*this, x, y);
      Click(x, y, false);
      break;
    }
    case TKeyAction::KeyClick:
      Click(kNoClickPosition, kNoClickPosition, false);
      break;
    case TKeyAction::SkipClick:
      Click(kNoClickPosition, kNoClickPosition, false);
      Settings().Skipping = true;
      break;
    case TKeyAction::Menu:
      SetPendingAction(R::srMenu, lockbit::kMenu, press);
      break;
    case TKeyAction::Log:
      SetPendingAction(R::srLog, lockbit::kLog, press);
      break;
    case TKeyAction::Screen:
      SetPendingAction(R::srToggleScreen, lockbit::kScreen, press);
      break;
    case TKeyAction::Reset:
      SetPendingAction(R::srAskReset, lockbit::kReset, press);
      break;
    case TKeyAction::Exit:
      SetPendingAction(R::srAskQuit, lockbit::kReset, press);
      break;
    case TKeyAction::Load:
      SetPendingAction(R::srLoad, lockbit::kLoad, press);
      break;
    case TKeyAction::Save:
      SetPendingAction(R::srSave, lockbit::kSave, press);
      break;
    case TKeyAction::View:
      SetPendingAction(R::srToggleMode1, lockbit::kView, press);
      break;
    case TKeyAction::Config:
      SetPendingAction(R::srConfig, lockbit::kConfig, press);
      break;
    case TKeyAction::Minimize:
      SetPendingAction(R::srMinimize, lockbit::kMinimize, press);
      break;
    case TKeyAction::Auto:
      SetPendingAction(R::srToggleMode2, lockbit::kAuto, press);
      break;
    case TKeyAction::Skip:
      SetPendingAction(R::srToggleMode3, lockbit::kSkip, press);
      break;
    case TKeyAction::LogSkip:
      SetPendingAction(R::srToggleMode4, lockbit::kSkip, press);
      break;
    case TKeyAction::QuickSave:
      SetPendingAction(R::srQuickSave, lockbit::kSave, press);
      break;
    case TKeyAction::QuickLoad:
      SetPendingAction(R::srQuickLoad, lockbit::kLoad, press);
      break;
    case TKeyAction::SelectLoad:
      SetPendingAction(R::srSelectLoad, lockbit::kLoad, press);
      break;
    case TKeyAction::SceneReturn:
      SetPendingAction(R::srSceneReturn, lockbit::kJump, press);
      break;
    case TKeyAction::SelectLeft:
      sv.MoveFocus(*this, TFocusMove::Left);
      break;
    case TKeyAction::SelectRight:
      sv.MoveFocus(*this, TFocusMove::Right);
      break;
    case TKeyAction::SelectUp:
      sv.MoveFocus(*this, TFocusMove::Up);
      break;
    case TKeyAction::SelectDown:
      sv.MoveFocus(*this, TFocusMove::Down);
      break;
    case TKeyAction::TabNext:
      MoveTabFocus(1);
      break;
    case TKeyAction::TabPrev:
      MoveTabFocus(-1);
      break;
    case TKeyAction::Tab100Next:
      MoveTabFocus(100);
      break;
    case TKeyAction::Tab100Prev:
      MoveTabFocus(-100);
      break;
    case TKeyAction::Custom:
      if ((RunState.CustomLockWord & TextToIntReading(press.Value)) == 0) SetPendingAction(R::srSystemLabel, 0, press);
      break;
    default:  // none, and the scene-skip words: nothing in the frame
      break;
  }
}

void TRukScript::Click(int x, int y, bool automatic) {
  TScriptRunState& rs = RunState;
  TRunLoopServices& sv = RunLoopServices();
  AutoPlayTimer() = 0;
  rs.ClickCooldown = 4;
  if (!automatic) EndSceneSkip();
  if (x != kNoClickPosition || y != kNoClickPosition) {
    TSystemButtonHit hit;
    if (sv.ClickSystemButton(*this, x, y, hit)) {
      rs.ClickCooldown = 0;
      SystemButtonClicked(hit);
      return;
    }
  }
  TScriptRoutine& r = TopRoutine();
  const bool sceneSkip = rs.SceneSkipActive != 0;
  auto endWait = [&r] {
    r.WaitTime = r.SecondTimer = 0;
    r.WaitState = TWaitState::Running;
  };
  // Play-time and sound waits: the click records where it came and jumps
  // when the wait names a label.
  auto recordAndJump = [&](int32_t clickValue) {
    SetGameInt("ResultClkInt", 0, clickValue);
    rs.ClickCooldown = 0;
    if (!r.JumpLabel.empty()) {
      r.WaitState = TWaitState::Running;
      const std::string label = r.JumpLabel;
      ExecuteCommand("\\jmp," + label);
    } else if (sceneSkip) {
      endWait();
    }
  };
  switch (r.WaitState) {
    case TWaitState::Stopped:
      if (sceneSkip) {
        endWait();
      } else if (sv.ClickObjects(*this, 3, x, y).Taken) {
        rs.ClickCooldown = 0;
      }
      break;
    case TWaitState::Timed:
      rs.ClickCooldown = 0;
      if (sceneSkip) endWait();
      break;
    case TWaitState::Click:
      if (r.SecondTimer > 0) rs.ExtraTime = AddClamped(rs.ExtraTime, r.SecondTimer, kPlayTimeMax);
      SetGameInt("ResultClkInt", 0, r.WaitTime);
      endWait();
      rs.ClickCooldown = 0;
      break;
    case TWaitState::PlayTime:
      recordAndJump(rs.PlayTime);
      break;
    case TWaitState::SoundPosition: {
      int state = 0;
      double position = 0;
      StreamPlaying(r.Channel, state, position);
      recordAndJump(static_cast<int32_t>(std::clamp(std::round(position), -2147483648.0, 2147483647.0)));
      break;
    }
    case TWaitState::MessageTyping:
    case TWaitState::MessageFull:
      sv.ClickObjects(*this, 2, x, y);
      rs.ClickCooldown = 0;
      break;
    case TWaitState::Button: {
      EndSceneSkip();
      CancelAutoSkip(false);
      const TObjectClick click = sv.ClickObjects(*this, 3, x, y);
      if (click.Button) {
        SetGameObj("ResultBtn", 0, click.Name);
        for (int i = 0; i < 4; ++i) {
          SetGameInt("ResultBtnInt", i, click.Values[static_cast<size_t>(i)]);
          SetGameStr("ResultBtnStr", i, click.Texts[static_cast<size_t>(i)]);
        }
        TopRoutine().WaitState = TWaitState::Running;
        rs.ClickCooldown = 0;
      }
      break;
    }
    case TWaitState::StreamPlaying:
      r.WaitState = TWaitState::Running;
      rs.ClickCooldown = 0;
      break;
    default:  // running and resumed routines ignore clicks
      break;
  }
}

void TRukScript::SystemButtonClicked(const TSystemButtonHit& hit) {
  using R = TRukSystemRequest;
  static const struct {
    const char* word;
    R action;
  } kActions[] = {
      {"custom", R::srSystemLabel},
      {"screen", R::srToggleScreen},
      {"log", R::srLog},
      {"config", R::srConfig},
      {"configvolume", R::srConfigPage1},
      {"configvoice", R::srConfigPage2},
      {"menu", R::srMenu},
      {"save", R::srSave},
      {"load", R::srLoad},
      {"reset", R::srAskReset},
      {"exit", R::srAskQuit},
      {"minimize", R::srMinimize},
      {"quicksave", R::srQuickSave},
      {"quickload", R::srQuickLoad},
      {"selectload", R::srSelectLoad},
      {"scenereturn", R::srSceneReturn},
      {"view", R::srToggleMode1},
      {"auto", R::srToggleMode2},
      {"skip", R::srToggleMode3},
      {"logskip", R::srToggleMode4},
  };
  for (const auto& a : kActions) {
    if (!SameWord(hit.Action, a.word)) continue;
    const bool mode = a.action >= R::srToggleMode1 && a.action <= R::srToggleMode4;
    if (mode && Settings().OldPlayModeAutoCancel && hit.Checked) {
      CancelAutoSkip(true);
      RunLoopServices().SetSystemButtonChecked(*this, hit.Name, false);
      return;
    }
    RunState.PendingAction = a.action;
    RunState.PendingActionLabel = hit.Label;
    RunState.PendingActionValue.clear();
    if (mode && Settings().OldPlayModeAutoCancel) RunLoopServices().SetSystemButtonChecked(*this, hit.Name, true);
    return;
  }
}

std::string TRukScript::WaitIconMotion() {
  const TScriptRoutine& r = TopRoutine();
  const TPlayMode mode = RunState.PlayMode;
  const bool endless = r.WaitTime == -1;
  if (r.WaitState == TWaitState::Button) return "*OnButton";
  if (mode == TPlayMode::Normal) {
    switch (r.WaitState) {
      case TWaitState::Timed:
        return "*OnWait";
      case TWaitState::Click:
        return endless ? "*OnClick" : "*Default";
      case TWaitState::MessageTyping:
        return "*OnMessage";
      case TWaitState::MessageFull:
        return "*OnScroll";
      case TWaitState::StreamPlaying:
        return "*OnWave";
      default:
        break;
    }
  } else if (mode == TPlayMode::Auto) {
    if ((r.WaitState == TWaitState::Click && endless) || r.WaitState == TWaitState::MessageFull) return "*OnAuto";
  }
  return "*Default";
}

void TRukScript::AnimateObjects(int32_t elapsed) {
  TAnimateRequest request;
  request.Elapsed = elapsed;
  request.ViewMode = RunState.PlayMode == TPlayMode::View;
  request.WaitMotion = WaitIconMotion();
  request.SecondWaitMotion = std::move(RunState.SecondWaitMotion);
  RunState.SecondWaitMotion.clear();
  RunLoopServices().Animate(*this, request);
}

void TRukScript::Draw(bool alternateLine, bool waitIcons, const TViewTransform& cameraOverride, int32_t depthLimit) {
  TDrawRequest request;
  request.AlternateLine = alternateLine;
  request.SceneSkip = RunState.SceneSkipActive != 0;
  request.WaitIcons = waitIcons && RunState.PlayMode != TPlayMode::View;
  request.DrawMask = RunState.DrawMask;
  request.Camera = cameraOverride;
  request.DepthLimit = depthLimit;
  RunLoopServices().Draw(*this, request);
}

void TRukScript::Redraw(bool alternateLine, bool waitIcons, int32_t depthLimit) {
  Draw(alternateLine, waitIcons, kNoCameraOverride, depthLimit);
}

void TRukScript::EndSceneSkip() {
  TScriptRunState& rs = RunState;
  if (!rs.SceneSkipActive) return;
  TSystemData& settings = Settings();
  const bool withLoad = rs.SceneSkipWithLoad != 0 && settings.SceneSkipWithLoad;
  if (withLoad) settings.SceneSkipping = settings.SceneSkipWithLoad = false;
  rs.SceneSkipActive = 0;
  RunLoopServices().EndSceneSkip(*this, withLoad);
}

bool TRukScript::CanAuto() const { return (RunState.LockWord & lockbit::kAuto) == 0; }
bool TRukScript::CanView() const { return (RunState.LockWord & lockbit::kView) == 0; }
bool TRukScript::CanSkip() {
  return TopRoutine().WaitState != TWaitState::Button && (RunState.LockWord & lockbit::kSkip) == 0;
}
bool TRukScript::CanLogSkip() { return CanSkip() && CurrentPositionRead(); }
bool TRukScript::CanSceneSkip() const {
  return (RunState.LockWord & lockbit::kJump) == 0 && RunState.SceneSkipAllowed != 0;
}

bool TRukScript::CanSceneReturn() {
  const std::string& label = RunState.SceneReturnLabel;
  if ((RunState.LockWord & lockbit::kJump) != 0 || label.empty()) return false;
  if (CompareNames(label, reader_->GetLabelName()) == 0) return false;
  return thread_.FindRoutineByLabel(label) >= 1;
}

bool TRukScript::SceneReturn() {
  if (!CanSceneReturn()) return false;
  ExecuteLine("\\ret," + RunState.SceneReturnLabel);
  TScriptRoutine& r = TopRoutine();
  r.WaitState = TWaitState::Running;
  r.WaitTime = r.SecondTimer = 0;
  return true;
}

void TRukScript::SetMessageAlpha(int value) { RunLoopServices().SetMessageAlpha(std::clamp(value, 0, 255)); }

void TRukScript::MoveTabFocus(int step) { RunLoopServices().MoveTabFocus(*this, step); }

}  // namespace vnrun
