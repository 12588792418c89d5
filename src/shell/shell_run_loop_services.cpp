/*
 * Gives the frame loop its view of one script's world: input, object layers, system buttons, wait
 * and skip icons, camera, screen graphic and sound streams. Per-script parts (system keys, camera,
 * skip icon, graphic) sit in a map keyed by the script's address, and each part is built when
 * first requested. The screen and cell-draw lookups fall back to the engine's own when the script
 * has no graphic. Most methods read the script's RunState. The constructor installs the engine's
 * SystemKeysOf hook, and the destructor clears it.
 */
#include "shell/shell_run_loop_services.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "foundation/game_file.h"
#include "foundation/sjis.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "graphics/animation_bmp.h"
#include "graphics/camera.h"
#include "graphics/cell_draw.h"
#include "graphics/dddd7.h"
#include "graphics/directx_pack.h"
#include "graphics/ruk_graphic.h"
#include "objects/engine.h"
#include "objects/kinds/button_object.h"
#include "objects/kinds/message_object.h"
#include "objects/object_manager.h"
#include "objects/object_space.h"
#include "screen/image_lib.h"
#include "screen/input_device.h"
#include "screen/quick_save.h"
#include "screen/transition_image.h"
#include "script/ruk_script.h"
#include "sound/sound.h"
#include "sound/ssound.h"

namespace vnrun {

namespace {

// Passed wherever a kind mask is taken, to select every kind.
constexpr int32_t kAllKinds = -1;
constexpr uint16_t kObjectLayers = 0xFFE;  // layers 1..11
// TInput's modifier bit of the left button; the objects take it as bit 0.
constexpr uint8_t kLeftButtonModifier = 8;
// The sound group of the voices (the settings' VOICE volume).
constexpr int kVoiceGroup = 1;
// A system button waits this long after it took a click, so its pressed
// state shows before the frame loop acts on it.
constexpr int kSystemButtonPauseMs = 10;
// How long the buttons of the quick and select loads trust what the disk
// said about the save files.
constexpr int32_t kSaveLookupMs = 500;

// Tried in order; the first file the game data resolves is the only one loaded.
const char* const kSkipIconFiles[] = {"System\\etc\\DebugSkip.b", "System\\SceneSkip\\SceneSkip.b"};

TImageLib* WaitIcon(TRukScript& script, int index) { return WaitIconOf(script, index); }

// The kinds of input the script lets reach its objects (`sys in`).
int32_t InputKinds(const TRukScript& script) { return script.RunState.InputKindMask; }

// The camera's values as the objects take them: angle and zooms in
// thousandths, the position in pixels.
TViewTransform CameraView(const TCamera& camera) {
  // Each angle and zoom value is divided by 1000, so a zoom of 1500 becomes 1.5. The values go in
  // the order angle, vertical zoom, horizontal zoom, Y, X.
  return {static_cast<float>(camera.Angle()) / 1000.0f, static_cast<float>(camera.ZoomY()) / 1000.0f,
          static_cast<float>(camera.ZoomX()) / 1000.0f, static_cast<float>(camera.Y()), static_cast<float>(camera.X())};
}

// Shows the motion, or "*Default" when the icon's animation lacks it.
void ShowMotion(TImageLib& icon, const std::string& motion, bool force) {
  icon.SetLabel(icon.FindLabel(motion) >= 0 ? std::string_view(motion) : std::string_view("*Default"), force);
}

}  // namespace

// One script's parts; each pointer stays null until its accessor first asks for it.
struct TShellRunLoopServices::TScriptParts {
  std::unique_ptr<TRukSystemKey> Keys;
  std::unique_ptr<TCamera> Camera;
  std::unique_ptr<TImageLib> SkipIcon;
  std::unique_ptr<TRukGraphic> Graphic;
};

TShellRunLoopServices::TShellRunLoopServices(TEngine& engine) : engine_(engine) {
  // Defaults for the two hooks. ClickSystemButton skips its pause when Sleep is empty, and
  // RefreshSystemButtons asks SaveFileExists about the load buttons.
  Sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  SaveFileExists = [](const std::string& file) { return !ReadPathFor("SaveData\\" + file).empty(); };
  // The engine reaches system keys through this hook, which captures this. The destructor resets
  // it so the engine is not left calling into a destroyed object.
  engine_.SystemKeysOf = [this](TRukScript& script) { return &SystemKeys(script); };
}

TShellRunLoopServices::~TShellRunLoopServices() { engine_.SystemKeysOf = nullptr; }

TShellRunLoopServices::TScriptParts& TShellRunLoopServices::Parts(TRukScript& script) {
  // operator[] adds a null entry for a new script, and it is filled here. Entries are not erased
  // in this file, so a script's parts last as long as the services object.
  auto& parts = parts_[&script];
  if (!parts) parts = std::make_unique<TScriptParts>();
  return *parts;
}

TRukSystemKey& TShellRunLoopServices::SystemKeys(TRukScript& script) {
  TScriptParts& parts = Parts(script);
  // The keys are bound to the engine's input as it stands when they are first asked for.
  if (!parts.Keys) parts.Keys = std::make_unique<TRukSystemKey>(engine_.Input);
  return *parts.Keys;
}

TCamera& TShellRunLoopServices::Camera(TRukScript& script) {
  TScriptParts& parts = Parts(script);
  if (!parts.Camera) parts.Camera = std::make_unique<TCamera>();
  return *parts.Camera;
}

TImageLib& TShellRunLoopServices::SkipIcon(TRukScript& script) {
  TScriptParts& parts = Parts(script);
  if (!parts.SkipIcon) {
    parts.SkipIcon = std::make_unique<TImageLib>(engine_.Settings, engine_.Sound, engine_.Input);
    for (const char* file : kSkipIconFiles) {
      // A file the game lacks is skipped. The first file present ends the search whether it loads
      // or not, and only a successful load shows the icon.
      if (ResolveGameFile(file).empty()) continue;
      if (parts.SkipIcon->LoadImage(file, true)) parts.SkipIcon->Show();
      break;
    }
  }
  return *parts.SkipIcon;
}

TRukGraphic& TShellRunLoopServices::Graphic(TRukScript& script) {
  TScriptParts& parts = Parts(script);
  if (!parts.Graphic) {
    parts.Graphic =
        std::make_unique<TRukGraphic>(std::make_unique<TImageTransitionPlayer>(engine_.Settings, engine_.Sound));
    // A frozen picture is the frame as it stands: drawn, never advanced.
    parts.Graphic->RedrawCallback = [&script](int priority) { script.Redraw(false, true, priority); };
  }
  return *parts.Graphic;
}

TRukGraphic* TShellRunLoopServices::GraphicOf(const TRukScript& thread) {
  auto found = parts_.find(&thread);
  // Only looks and never creates: a script with no entry, or an entry without a graphic, gives
  // null.
  return found != parts_.end() && found->second ? found->second->Graphic.get() : nullptr;
}

TRukGraphic* TShellRunLoopServices::ScreenOf(const TRukScript& script) {
  TRukGraphic* graphic = GraphicOf(script);
  // The script's own graphic once Graphic() has built one, otherwise the engine's screen, which
  // may also be null.
  return graphic ? graphic : engine_.Screen;
}

TARGB8888CellDraw* TShellRunLoopServices::CellDrawOf(const TRukScript& script) {
  // Uses the same fallback as ScreenOf, but for the cell drawer.
  if (TRukGraphic* graphic = GraphicOf(script)) return &graphic->CellDraw();
  return engine_.CellDraw;
}

void TShellRunLoopServices::BeginFrame(TRukScript& script) {
  const TScriptRunState& rs = script.RunState;
  // Only the low 24 bits of the back colour are copied, so 0x80112233 becomes 0x112233.
  if (TRukGraphic* screen = ScreenOf(script); screen && engine_.Display && engine_.Display->DDDD7())
    engine_.Display->DDDD7()->BackColor = screen->State().BackColour & 0xFFFFFFu;
  if (engine_.Input) {
    // The cursor state is pushed from RunState on every call, so a script's change shows at the
    // next BeginFrame.
    engine_.Input->SetCursorVisible(rs.CursorVisible != 0);
    engine_.Input->SetCursorHideTime(rs.CursorHideTime);
  }
  if (TRukObjectManager* manager = ObjectManagerOf(script))
    manager->SetFocusWeights(rs.FocusWeightAlong, rs.FocusWeightAcross);
}

bool TShellRunLoopServices::PollSystemKey(TRukScript& script, TSystemKeyPress& press) {
  if (!engine_.Input) return false;
  // Only the binding reported as pressed becomes a press. When nothing is pressed, press is left
  // untouched and false is returned.
  const TSystemKeyData* binding = SystemKeys(script).PressedBinding();
  if (!binding) return false;
  press.Action = binding->Action;
  press.Label = binding->Target;
  press.Value = binding->Value;
  return true;
}

void TShellRunLoopServices::MousePosition(TRukScript&, int& x, int& y) {
  // Without input, both coordinates read 0.
  x = engine_.Input ? engine_.Input->MouseX() : 0;
  y = engine_.Input ? engine_.Input->MouseY() : 0;
}

void TShellRunLoopServices::MouseInput(TRukScript& script, uint16_t layers) {
  TRukObjectManager* manager = ObjectManagerOf(script);
  if (!manager || !engine_.Input) return;
  const TInput& input = *engine_.Input;
  // Only the left button is passed on: its modifier bit becomes a buttons value of 1, and anything
  // else gives 0.
  const int32_t buttons = (input.Modifiers() & kLeftButtonModifier) ? 1 : 0;
  manager->MouseInputAll(InputKinds(script), buttons, layers, input.MouseX(), input.MouseY());
}

void TShellRunLoopServices::UpdateSkipIcon(TRukScript& script, int32_t elapsed) {
  // A negative elapsed time is clamped to 0, so the icon is never stepped backwards.
  SkipIcon(script).Update(kAllKinds, std::max(elapsed, 0));
}

void TShellRunLoopServices::RefreshSystemButtons(TRukScript& script, int32_t elapsed) {
  TRukObjectManager* manager = ObjectManagerOf(script);
  if (!manager) return;
  const TScriptRunState& rs = script.RunState;
  bool loadsAsked = false;
  // When the manager counts no system buttons, the scan is skipped entirely; otherwise every index
  // is scanned and filtered by kind.
  const int count = manager->CountOf(TObjectKindNumber::SysButton) > 0 ? manager->Count() : 0;
  for (int i = 0; i < count; ++i) {
    // The kind first, from the manager's own list: a failed cast, or even a
    // visit, per object and frame is most of what a waiting frame spends here.
    if (manager->KindAt(i) != TObjectKindNumber::SysButton) continue;
    auto* button = dynamic_cast<TRukObjectDataSysButton*>(&manager->Item(i));
    if (!button) continue;
    TButtonLib& lib = button->Lib();
    // The button's first user text, lower-cased, picks the rule below. A word that is in neither
    // table and is not "custom" leaves the button untouched.
    const std::string word = LowerCaseMBCS(lib.UserText(0));
    // The words that name a lock bit, and the quick and select loads that
    // also need a save to load.
    static const struct {
      const char* word;
      int32_t lock;
    } kLocked[] = {
        {"screen", lockbit::kScreen},      {"log", lockbit::kLog},
        {"config", lockbit::kConfig},      {"configvolume", lockbit::kConfig},
        {"configvoice", lockbit::kConfig}, {"menu", lockbit::kMenu},
        {"save", lockbit::kSave},          {"load", lockbit::kLoad},
        {"reset", lockbit::kReset},        {"exit", lockbit::kReset},
        {"minimize", lockbit::kMinimize},  {"quicksave", lockbit::kSave},
        {"quickload", lockbit::kLoad},     {"selectload", lockbit::kLoad},
    };
    bool handled = false;
    for (const auto& k : kLocked) {
      if (word != k.word) continue;
      bool locked = (rs.LockWord & k.lock) != 0;
      // The two load buttons also lock when their save is missing. The disk is asked at most once
      // per refresh, and only when the cached age is negative or has reached kSaveLookupMs.
      if (word == "quickload" || word == "selectload") {
        if (!loadsAsked) {
          loadsAsked = true;
          if (saveLookupAge_ < 0 || saveLookupAge_ >= kSaveLookupMs) {
            saveLookupAge_ = 0;
            quickLoadExists_ = QuickLoadExists(engine_.Settings, SaveFileExists);
            selectLoadExists_ = SaveFileExists("SelectSaveData.svd");
          }
        }
        // For example, quickload with its lock bit clear but no quick save found ends up locked.
        locked = locked || !(word == "quickload" ? quickLoadExists_ : selectLoadExists_);
      }
      lib.SetLock(locked);
      handled = true;
      break;
    }
    if (handled) continue;
    static const struct {
      const char* word;
      TPlayMode mode;
    } kModes[] = {{"view", TPlayMode::View},
                  {"auto", TPlayMode::Auto},
                  {"skip", TPlayMode::Skip},
                  {"logskip", TPlayMode::SkipReadOnly}};
    for (const auto& m : kModes) {
      if (word != m.word) continue;
      bool can = true;
      // logskip falls into the default branch, so CanLogSkip decides it.
      switch (m.mode) {
        case TPlayMode::View:
          can = script.CanView();
          break;
        case TPlayMode::Auto:
          can = script.CanAuto();
          break;
        case TPlayMode::Skip:
          can = script.CanSkip();
          break;
        default:
          can = script.CanLogSkip();
          break;
      }
      lib.SetLock(!can);
      // A button shows checked while the play mode is the one it names, such as the auto button
      // during TPlayMode::Auto.
      lib.SetCheck(rs.PlayMode == m.mode);
      handled = true;
      break;
    }
    if (handled) continue;
    if (word == "custom") {
      // Custom buttons test their own user values against the script's words. A button locks if
      // UserValue(0) shares any bit with CustomLockWord, and is checked if UserValue(1) shares any
      // bit with CustomCheckWord.
      lib.SetLock((lib.UserValue(0) & rs.CustomLockWord) != 0);
      lib.SetCheck((lib.UserValue(1) & rs.CustomCheckWord) != 0);
    }
  }
  // A negative age is left as it is. Otherwise the age grows by the non-negative elapsed time and
  // stops at kSaveLookupMs: 480 plus 30 elapsed gives 500, so the next load button asks the disk
  // again.
  if (saveLookupAge_ >= 0) saveLookupAge_ = std::min(saveLookupAge_ + std::max(elapsed, 0), kSaveLookupMs);
}

void TShellRunLoopServices::Animate(TRukScript& script, const TAnimateRequest& request) {
  TRukObjectManager* manager = ObjectManagerOf(script);
  // In view mode the system buttons see the mouse away from the screen.
  if (manager && request.ViewMode)
    manager->MouseInputAll(InputKinds(script), 0, LayerBit(8), TRukObjectManager::kHiddenPoint,
                           TRukObjectManager::kHiddenPoint);
  // Buttons are refreshed before the camera and objects advance, and this frame's elapsed time
  // also ages the save lookup.
  RefreshSystemButtons(script, request.Elapsed);
  TCamera& camera = Camera(script);
  camera.Advance(request.Elapsed);
  if (TImageLib* first = WaitIcon(script, 0)) {
    // The first icon gets its motion each frame without force. The second icon is set, with force,
    // only when a second motion is named; both icons still update.
    ShowMotion(*first, request.WaitMotion, false);
    first->Update(kAllKinds, request.Elapsed);
  }
  if (TImageLib* second = WaitIcon(script, 1)) {
    if (!request.SecondWaitMotion.empty()) ShowMotion(*second, request.SecondWaitMotion, true);
    second->Update(kAllKinds, request.Elapsed);
  }
  if (manager) {
    // The camera, just advanced, is handed to the objects before they update.
    manager->SetCamera(CameraView(camera));
    // In view mode layer 8 (the system buttons) stays still.
    const uint16_t layers = request.ViewMode ? static_cast<uint16_t>(kObjectLayers & ~LayerBit(8)) : kObjectLayers;
    manager->UpdateAll(InputKinds(script), request.Elapsed, layers);
  }
  // The screen, either the script's graphic or the engine's, is advanced last.
  if (TRukGraphic* screen = ScreenOf(script)) screen->Update(request.Elapsed);
}

bool TShellRunLoopServices::ClickSystemButton(TRukScript& script, int x, int y, TSystemButtonHit& hit) {
  TRukObjectManager* manager = ObjectManagerOf(script);
  if (!manager) return false;
  // Only layer 8 is hit-tested, and the hit must be a system button; anything else reports no
  // click and leaves hit unfilled.
  auto* button = dynamic_cast<TRukObjectDataSysButton*>(manager->ClickAt(InputKinds(script), x, y, LayerBit(8)));
  if (!button) return false;
  const TButtonLib& lib = button->Lib();
  hit.Name = button->Name();
  hit.Action = lib.UserText(0);
  hit.Label = lib.UserText(1);
  hit.Checked = lib.Checked();
  // Only layer 8 is updated by the pause length, and then the thread sleeps for the same time. hit
  // is already filled by then.
  manager->UpdateAll(InputKinds(script), kSystemButtonPauseMs, LayerBit(8));
  if (Sleep) Sleep(kSystemButtonPauseMs);
  return true;
}

void TShellRunLoopServices::SetSystemButtonChecked(TRukScript& script, const std::string& name, bool checked) {
  TRukObjectManager* manager = ObjectManagerOf(script);
  if (!manager) return;
  // A missing name, or an object that is not a system button, is ignored.
  if (auto* button = dynamic_cast<TRukObjectDataSysButton*>(manager->Find(name))) button->Lib().SetCheck(checked);
}

TObjectClick TShellRunLoopServices::ClickObjects(TRukScript& script, int layer, int x, int y) {
  TObjectClick click;
  TRukObjectManager* manager = ObjectManagerOf(script);
  // A layer outside 0..15 returns the empty click, with Taken false.
  if (!manager || layer < 0 || layer > 15) return click;
  TRukObjectDataCustom* taken = manager->ClickAt(InputKinds(script), x, y, LayerBit(layer));
  if (!taken) return click;
  click.Taken = true;
  click.Name = taken->Name();
  // Only plain buttons fill Values and Texts with their four user values and texts; other objects
  // report just their name.
  if (taken->Kind() == TObjectKindNumber::Button) {
    if (auto* button = dynamic_cast<TRukObjectDataButton*>(taken)) {
      click.Button = true;
      for (int i = 0; i < 4; ++i) {
        click.Values[static_cast<size_t>(i)] = button->Lib().UserValue(i);
        click.Texts[static_cast<size_t>(i)] = button->Lib().UserText(i);
      }
    }
  }
  return click;
}

void TShellRunLoopServices::MoveFocus(TRukScript& script, TFocusMove move) {
  TRukObjectManager* manager = ObjectManagerOf(script);
  if (!manager || !engine_.Input) return;
  int dx = 0, dy = 0;
  // Each move is a unit step on one axis. The manager takes them as dy then dx, after the screen
  // height and width. The point it returns goes to the input's LogicalToClient.
  switch (move) {
    case TFocusMove::Left:
      dx = -1;
      break;
    case TFocusMove::Right:
      dx = 1;
      break;
    case TFocusMove::Up:
      dy = -1;
      break;
    case TFocusMove::Down:
      dy = 1;
      break;
  }
  TInput& input = *engine_.Input;
  const TSystemData& s = engine_.Settings;
  const TFocusPoint p =
      manager->MoveFocus(input.MouseX(), input.MouseY(), InputKinds(script), s.ScreenHeight, s.ScreenWidth, dy, dx);
  input.LogicalToClient(p.X, p.Y);
}

void TShellRunLoopServices::MoveTabFocus(TRukScript& script, int step) {
  TRukObjectManager* manager = ObjectManagerOf(script);
  if (!manager || !engine_.Input) return;
  TInput& input = *engine_.Input;
  // Works like MoveFocus, but passes step to the manager's tab-order move instead of a direction.
  const TFocusPoint p = manager->MoveTabFocus(input.MouseX(), input.MouseY(), InputKinds(script), step);
  input.LogicalToClient(p.X, p.Y);
}

TWaitState TShellRunLoopServices::MessageState(TRukScript& script) {
  TRukObjectManager* manager = ObjectManagerOf(script);
  // With no manager, or with no window typing or full, the thread counts as running.
  TWaitState state = TWaitState::Running;
  if (!manager) return state;
  // The kind is checked before the cast, so non-message objects are passed over cheaply.
  for (int i = 0; i < manager->Count(); ++i) {
    if (manager->Item(i).Kind() != TObjectKindNumber::Message) continue;
    auto* window = dynamic_cast<TRukObjectDataMessage*>(&manager->Item(i));
    if (!window) continue;
    const int text = window->Lib().GetTextState();
    if (text == 2) return TWaitState::MessageFull;  // a full window wins
    if (text == 1) state = TWaitState::MessageTyping;
  }
  return state;
}

// Without sound there are zero channels, and StreamState and StreamPosition read 0 for any
// channel.
int TShellRunLoopServices::StreamChannelCount() { return engine_.Sound ? engine_.Sound->Streams().Count() : 0; }

int TShellRunLoopServices::StreamState(int channel) {
  return engine_.Sound ? engine_.Sound->Streams().GetState(channel) : 0;
}

double TShellRunLoopServices::StreamPosition(int channel) {
  return engine_.Sound ? engine_.Sound->Streams().GetPosition(channel) : 0;
}

bool TShellRunLoopServices::VoicePlaying() {
  if (!engine_.Sound) return false;
  TSSound& streams = engine_.Sound->Streams();
  for (int c = 0; c < streams.Count(); ++c) {
    const TStreamRecord* record = streams.Record(c);
    // True as soon as a channel with a record in the voice group has a state that reads 2; false
    // when no channel matches.
    if (record && record->group == kVoiceGroup && streams.GetState(c) == 2) return true;
  }
  return false;
}

void TShellRunLoopServices::EndSceneSkip(TRukScript& script, bool withLoad) {
  // withLoad also runs the after-load steps for the objects, both wait icons, sound and the screen
  // transition. Input is cleared and the whole cell drawer is invalidated in either case.
  if (withLoad) {
    if (TRukObjectManager* manager = ObjectManagerOf(script)) manager->AfterLoadAll();
    for (int i = 0; i < 2; ++i)
      if (TImageLib* icon = WaitIcon(script, i)) icon->AfterLoad();
    if (engine_.Sound) engine_.Sound->Restore();
    if (TRukGraphic* screen = ScreenOf(script)) screen->EndTransition();
  }
  if (engine_.Input) engine_.Input->Clear();
  if (TARGB8888CellDraw* cellDraw = CellDrawOf(script)) cellDraw->InvalidateAll();
}

void TShellRunLoopServices::Draw(TRukScript& script, const TDrawRequest& request) {
  TARGB8888CellDraw* cellDraw = CellDrawOf(script);
  if (!cellDraw) return;
  TRukObjectManager* manager = ObjectManagerOf(script);
  const bool cameraOverride = request.OverridesCamera();
  // During a scene skip only the skip icon is drawn, with the identity view; wait icons and
  // objects are left out.
  if (request.SceneSkip) {
    SkipIcon(script).Draw(*cellDraw, kAllKinds, kIdentityView);
  } else {
    if (request.WaitIcons) {
      for (int i = 0; i < 2; ++i)
        if (TImageLib* icon = WaitIcon(script, i)) icon->Draw(*cellDraw, request.DrawMask, kIdentityView);
    }
    if (manager) {
      // A request camera replaces the script's own for this draw. Otherwise the script's camera is
      // set again, because an earlier draw may have left an override in the manager.
      if (cameraOverride) {
        manager->SetCamera(request.Camera);
      } else {
        manager->SetCamera(CameraView(Camera(script)));
      }
      manager->DrawAll(*cellDraw, request.DrawMask, kObjectLayers, request.WaitIcons);
    }
  }
  // A scale of 0 in an overriding camera counts as unset and falls back to 1; with no override,
  // both scales are 1.
  const float scaleX = cameraOverride && request.Camera.ScaleX != 0 ? request.Camera.ScaleX : 1.0f;
  const float scaleY = cameraOverride && request.Camera.ScaleY != 0 ? request.Camera.ScaleY : 1.0f;
  // Renders through the script's or the engine's screen when there is one. Otherwise it renders
  // straight from the cell drawer, whose Render takes AlternateLine as its second argument.
  if (TRukGraphic* screen = ScreenOf(script))
    screen->Render(request.AlternateLine, 0, 0, scaleX, scaleY, request.DepthLimit);
  else
    cellDraw->Render(0, request.AlternateLine, 0, 0, scaleX, scaleY, request.DepthLimit);
}

// Alpha is clamped to 0..255 first, so 300 becomes 255 and -5 becomes 0.
void TShellRunLoopServices::SetMessageAlpha(int alpha) { TAnimationBMP::SetMessageAlpha(std::clamp(alpha, 0, 255)); }

}  // namespace vnrun
