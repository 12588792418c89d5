/*
 * Owns the engine's running parts: plug-in libraries, backlog, input, sound, movie and Flash
 * players, the game and system script threads with their compositors, the built-in menu, log and
 * file screens, and the settings dialog. Setup creates these in dependency order and publishes
 * them into the engine context. The destructor clears those pointers and destroys the parts in a
 * fixed order. Frame waits on the pacer, runs the handler of the current state, draws any stop or
 * error text and presents. Thread requests reach ServeAction, which changes state or runs a label
 * on the system thread.
 */
#include "shell/ruk_system.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "foundation/error_log.h"
#include "foundation/font_lists.h"
#include "foundation/game_file.h"
#include "foundation/random_table.h"
#include "foundation/settings_files.h"
#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/split_string.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/argb8888.h"
#include "graphics/camera.h"
#include "graphics/cell_draw.h"
#include "graphics/dddd7.h"
#include "graphics/directx_pack.h"
#include "graphics/flash_player.h"
#include "graphics/font_slot_setup.h"
#include "graphics/ruk_direct_show.h"
#include "graphics/ruk_graphic.h"
#include "objects/engine.h"
#include "objects/kinds/plugin_object.h"
#include "objects/libraries/script_object_dll.h"
#include "objects/object_space.h"
#include "platform/dialog_host.h"
#include "screen/input_device.h"
#include "screen/quick_load_form.h"
#include "screen/quick_save.h"
#include "screen/ruk_fileselect.h"
#include "screen/ruk_log.h"
#include "screen/ruk_log_data.h"
#include "screen/ruk_menu.h"
#include "screen/ruk_save_data.h"
#include "screen/small_dialogs.h"
#include "script/ruk_script.h"
#include "shell/apply_settings.h"
#include "shell/dialog_forms.h"
#include "shell/frame_pacing.h"
#include "shell/ruk_config.h"
#include "shell/shell_game_parts.h"
#include "shell/shell_messages.h"
#include "shell/shell_run_loop_services.h"
#include "shell/status_text.h"
#include "shell/thread_ops.h"
#include "shell/thread_screen_port.h"
#include "sound/sound.h"

namespace vnrun {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// "\go" to a label of a file, as a line the thread executes at once.
void GoTo(TRukScript& thread, const std::string& label, const std::string& file) {
  // Example: label @@top and file StartUp.s give the line \go,"@@top","StartUp.s".
  thread.ExecuteLine("\\go," + Quoted(label) + "," + Quoted(file));
}

}  // namespace

TRukSystem::TRukSystem(TEngine& engine, TSystemWindow& window, TFramePacer& pacer, TThreadOps& ops)
    : engine_(engine), window_(window), pacer_(pacer), ops_(ops) {}

TRukSystem::~TRukSystem() {
  // Sound is deactivated before anything it plays through is destroyed.
  if (sound_) sound_->SetActive(false);
  // The engine context must not point at what goes now.
  engine_.GameThread = nullptr;
  engine_.SystemThread = nullptr;
  engine_.Sound = nullptr;
  engine_.Input = nullptr;
  engine_.Backlog = nullptr;
  engine_.CellDraw = nullptr;
  engine_.Screen = nullptr;
  engine_.Graphics = nullptr;
  engine_.Camera = nullptr;
  engine_.Movie = nullptr;
  engine_.Flash = nullptr;
  ShowSettings = nullptr;
  // The dialog goes after the ShowSettings hook that captured this has been cleared.
  config_.reset();
  // The screens first: they hold the port to the game thread.
  menu_.reset();
  log_.reset();
  fileSelect_.reset();
  screenPort_.reset();
  // The system thread is the game thread's child: it goes first.
  system_.reset();
  game_.reset();
  // The compositors' transition players and the icons play through the
  // sound layer: they go before it.
  gameParts_.reset();
  services_.reset();
  readLog_.Clear();
  fileLog_.Clear();
  // The movie's sound plays through the device: the players go before the
  // sound layer.
  movie_.reset();
  flash_.reset();
  sound_.reset();
  input_.reset();
  backlog_.reset();
  // Every plug-in object went with the threads; the libraries go last.
  pluginKinds_.reset();
  plugins_.reset();
  // Both image hooks captured this, so they are cleared before the object goes.
  SetSpecialImageNameHandler(nullptr);
  SetSpecialImageLoader(nullptr);
}

bool TRukSystem::Setup(TPlatformInput* inputSource, TPlatformClock* inputClock) {
  TSystemData& s = engine_.Settings;
  // The random table, then the actor and font lists, each when its file opens.
  if (auto table = OpenGameFile(kRandomTableName); !table || !RandomTableLoad(table.get())) RandomTableFill();
  if (auto voices = OpenGameFile("system\\voice\\voicedata.dat")) LoadActorLists(s, voices.get());
  if (auto fonts = OpenGameFile("system\\font\\fontdata.dat")) LoadFontLists(s, fonts.get());

  // Special $$$ names are routed to this object: thread pictures, save thumbnails and file
  // imports.
  SetSpecialImageNameHandler([this](const std::string& name) { return IsSpecialImageName(name); });
  SetSpecialImageLoader([this](const std::string& name) { return LoadSpecialImage(name); });

  try {
    plugins_ = std::make_unique<TRukDLLCustomObject>(s);
  } catch (const EDLLObjectError& e) {
    std::string message = SJISToUTF8(e.what());
    for (size_t p; (p = message.find("\r\n")) != std::string::npos;) message.replace(p, 2, " ");
    std::fprintf(stderr, "vnrun: %s: %s\n", message.c_str(), e.LoaderText().c_str());
    return false;
  }
  // Looked up after the built-in kinds.
  pluginKinds_ = std::make_unique<TPluginKindRegistration>(*plugins_);
  backlog_ = std::make_unique<TRukLogData>();
  engine_.Backlog = backlog_.get();
  // Input exists only with both a source and a clock, and later code checks input_ before each
  // use.
  if (inputSource && inputClock) {
    input_ = std::make_unique<TInput>(*inputSource, *inputClock);
    engine_.Input = input_.get();
  }
  if (TDirectXPack* pack = engine_.Display; pack && pack->DDSD7() && pack->DDSD7()->Initialized()) {
    // Sound is made only when the audio device is initialised; a negative stream length becomes 0.
    sound_ = std::make_unique<TSound>(*pack->DDSD7(), static_cast<size_t>(std::max(s.StreamLength, 0)));
    sound_->Effects().LockTime = s.DirectSoundLockTime;
    engine_.Sound = sound_.get();
  }

  // The movie players, before the threads that drive them.
  TMovieServices movieServices;
  if (TDirectXPack* pack = engine_.Display) {
    if (pack->DDDD7()) movieServices.Display = &pack->DDDD7()->Display();
    if (pack->DDSD7() && pack->DDSD7()->Initialized()) movieServices.Audio = pack->DDSD7()->Device();
  }
  // The movie's clock is the frame pacer's clock.
  movieServices.ClockMs = [this] { return static_cast<int64_t>(pacer_.Now()); };
  movieServices.Virtual = VirtualSound;
  movie_ = std::make_unique<TRukDirectShowPlayer>(s, engine_.Display, std::move(movieServices));
  engine_.Movie = movie_.get();
  flash_ = std::make_unique<TRukFlashLib>(s, engine_.Display);
  flash_->OnCommand = [this](const std::string& command, const std::string& arguments) {
    // A Flash command fires on whichever thread is current, as the events @@!command and @@command
    // with its arguments.
    CurrentThread().FireEvent("@@!" + command, "@@" + command, arguments);
  };
  engine_.Flash = flash_.get();

  InstallScriptBindings();
  TScriptInitOptions options = ScriptInitOptions(engine_);
  options.ReadLog = &readLog_;
  options.FileLog = &fileLog_;
  if (engine_.Dialogs) {
    TDialogHost* host = engine_.Dialogs;
    options.ShowMessage = [host](const std::string& text) { ShowMessageDialog(*host, "", text, MessageText("OK")); };
  }
  services_ = std::make_unique<TShellRunLoopServices>(engine_);
  engine_.Graphics = services_.get();
  gameParts_ = std::make_unique<TShellGameParts>(engine_, *services_);
  options.GameParts = gameParts_.get();
  dialogForms_ = std::make_unique<TShellDialogForms>(engine_, gameParts_.get());
  // Each thread composes and presents through its own screen compositor;
  // the engine's Screen and CellDraw are the game thread's.
  auto makeGraphic = [&](TRukScript& thread) -> TRukGraphic& {
    TRukGraphic& graphic = services_->Graphic(thread);
    // A zero or negative screen size becomes 1 in that dimension.
    graphic.SetScreenSize(std::max(s.ScreenWidth, 1), std::max(s.ScreenHeight, 1));
    return graphic;
  };
  game_ = std::make_unique<TRukScript>("GameThread");
  game_->SetRunLoopServices(services_.get());
  engine_.Screen = &makeGraphic(*game_);
  engine_.CellDraw = &engine_.Screen->CellDraw();
  // Setup fails if either thread cannot initialise; the parts made so far stay until the
  // destructor.
  if (!game_->Initialize(options)) return false;
  game_->OnReset = nullptr;
  game_->OnSettingsChanged = [this](TRukScript&) { ApplyConfig(); };
  engine_.GameThread = game_.get();
  // The system thread gets the same options as the game thread, with the game thread as its
  // parent.
  options.Parent = game_.get();
  system_ = std::make_unique<TRukScript>("SystemThread");
  system_->SetRunLoopServices(services_.get());
  makeGraphic(*system_);
  if (!system_->Initialize(options)) return false;
  system_->OnSettingsChanged = [this](TRukScript&) { ApplyConfig(); };
  engine_.SystemThread = system_.get();
  engine_.Camera = &services_->Camera(*game_);

  // Once the threads exist, the settings are applied: fonts, volumes, message opacity, cache sizes
  // and the CRC setting.
  LoadBitmapFonts(s);
  ApplyVolumes(engine_);
  ApplyMessageAlpha(engine_);
  ApplyCacheSizes(engine_);
  ApplyCrcSetting(engine_);
  // The settings dialog, built hidden; a caller that installed its own hook
  // keeps it.
  if (engine_.Dialogs) {
    config_ = std::make_unique<TRukConfig>(engine_);
    if (!ShowSettings)
      ShowSettings = [this](int page) {
        config_->SelectPage(page);
        config_->Execute();
      };
  }

  // The built-in screens reach the game thread only through this port.
  screenPort_ = std::make_unique<TThreadScreenPort>(engine_, *game_, ops_, *services_);
  menu_ = std::make_unique<TRukMenu>(*screenPort_);
  log_ = std::make_unique<TRukLog>(*screenPort_);
  fileSelect_ = std::make_unique<TRukFileselect>(*screenPort_);

  // Starts idle and active, with the caption timers at zero.
  SetState(TRukSystemState::Idle, 0);
  SetActive(true);
  captionTime_ = 0;
  workTime_ = 0;
  setUp_ = true;
  return true;
}

void TRukSystem::Start() {
  ApplyConfig();
  if (input_) input_->SetCursorHideTime(0);
  Reset();
  // Reset issues its own jump to @@reset in startup.s, and then the game thread is sent to @@top
  // in StartUp.s.
  GoTo(*game_, "@@top", "StartUp.s");
}

void TRukSystem::ApplyConfig() {
  // A failure only sets displayFailed_.
  if (!ApplyAll(engine_)) displayFailed_ = true;
}

// The system thread is current only during a system event; every other state uses the game thread.
TRukScript& TRukSystem::CurrentThread() { return state_ == TRukSystemState::SystemEvent ? *system_ : *game_; }

TRukGraphic* TRukSystem::GraphicOf(const TRukScript& thread) {
  return services_ ? services_->GraphicOf(thread) : nullptr;
}

void TRukSystem::ResetThread(TRukScript& thread) {
  thread.Reset();
  if (TRukGraphic* graphic = GraphicOf(thread)) graphic->Reset();
}

void TRukSystem::SetState(TRukSystemState state, int32_t parameter) {
  // Every state change restarts the frame counters and marks the next screen as not yet opened.
  frameCounter_ = 0;
  state_ = state;
  framesInState_ = 0;
  screenOpened_ = false;
  stateParam_ = parameter;
}

void TRukSystem::SetActive(bool flag) {
  // Repeated calls with the same flag do nothing, so the sound layer is toggled only on a real
  // change.
  if (flag == running_) return;
  if (sound_) sound_->SetActive(flag);
  running_ = flag;
}

int TRukSystem::Frame() {
  if (!setUp_) return 0;
  TSystemData& s = engine_.Settings;
  // The interval depends on whether stop or error text is showing.
  const int interval = FrameInterval(s, displayMode_ != TRukSystemDisplay::None);
  const int elapsed = pacer_.Wait(interval);
  const uint64_t frameStart = pacer_.LastFrameTime();
  // A raised script error switches to error display, which blocks GameStep until Reset clears it.
  if (ScriptErrorFlag()) displayMode_ = TRukSystemDisplay::ScriptError;
  // The settings dialog and the stop or error display do nothing while the window is inactive.
  if ((state_ == TRukSystemState::Config || displayMode_ != TRukSystemDisplay::None) && !window_.IsActive()) return 0;
  if (!running_) return 0;

  ARGBToggleFieldParity();
  // The movie shows its picture of this frame whatever the engine does.
  if (movie_) movie_->Update();
  switch (state_) {
    case TRukSystemState::AskExit:
      DoAskExit();
      break;
    case TRukSystemState::Stop:
      DoStop();
      break;
    case TRukSystemState::AskReset:
      DoAskReset();
      break;
    case TRukSystemState::Game:
    case TRukSystemState::SystemEvent:
      GameStep(elapsed);
      break;
    case TRukSystemState::Menu:
      DoMenu(elapsed);
      break;
    case TRukSystemState::Log:
      DoLogScreen(elapsed);
      break;
    case TRukSystemState::Save:
      DoFileScreen(elapsed, true);
      break;
    case TRukSystemState::Load:
      DoFileScreen(elapsed, false);
      break;
    case TRukSystemState::Config:
      DoConfig();
      break;
    default:
      break;
  }
  DisplayModePart();
  PresentOverlay();

  // Returns the state the handler left behind, as an int.
  const int result = static_cast<int>(state_);
  ++framesInState_;
  // Only a caption template shows the work time: without one the clock is
  // not read again.
  int work = 0;
  if (!engine_.Settings.FormCaption.empty()) {
    const uint64_t now = pacer_.Now();
    // The work time is now - frameStart, capped at 5000 ms and never negative. It is averaged with
    // the previous value: 10 then 20 gives 15.
    work = static_cast<int>(std::min<uint64_t>(now - std::min(frameStart, now), 5000));
    workTime_ = (workTime_ + work) / 2;
  }
  captionTime_ += elapsed;
  // After more than 1000 ms of elapsed time, the caption is refreshed and the average restarts
  // from this frame's work.
  if (captionTime_ > 1000) {
    UpdateCaption(elapsed, interval);
    captionTime_ = 0;
    workTime_ = work;
  }
  return result;
}

void TRukSystem::UpdateCaption(int elapsed, int interval) {
  const TSystemData& s = engine_.Settings;
  // A game without a caption template keeps its title.
  if (s.FormCaption.empty()) return;
  std::string caption = BuildCaption(s.FormCaption, s.FPSLimit, elapsed, workTime_, interval);
  // The window is told only when the text changes.
  if (caption == caption_) return;
  caption_ = std::move(caption);
  window_.SetCaption(caption_);
}

void TRukSystem::Centring(int& x, int& y) const {
  x = y = 0;
  const TDirectXPack* pack = engine_.Display;
  if (!pack || !pack->DDDD7()) return;
  // Offsets that centre the game screen on the display. An 800×600 display and a 640×480 screen
  // give 80 and 60.
  x = (pack->DDDD7()->Width() - engine_.Settings.ScreenWidth) / 2;
  y = (pack->DDDD7()->Height() - engine_.Settings.ScreenHeight) / 2;
}

void TRukSystem::UpdateInput() {
  if (!input_) return;
  int x, y;
  Centring(x, y);
  const TSystemData& s = engine_.Settings;
  // Input is shifted by the offset and clipped to the screen's rectangle on the display.
  input_->SetScreenTransform(static_cast<float>(-x), static_cast<float>(-y), 1.0f);
  input_->SetClipRect(x, y, x + s.ScreenWidth, y + s.ScreenHeight);
  input_->Update();
}

void TRukSystem::Redraw() {
  // The screen compositor and the object tree fill the queue; the frame is
  // rendered whatever they queued (the back colour alone without them).
  const bool alternate = engine_.Settings.Interlace == 1;
  if (game_ && services_) CurrentThread().Redraw(alternate, true, 65535);
}

void TRukSystem::PollMovieSound() {
  if (movie_) movie_->PollSound();
}

bool TRukSystem::MovieRunning() { return movie_ && movie_->Running(); }

void TRukSystem::PresentOverlay() {
  // A new movie picture is shown even when the game's frame is unchanged.
  TDirectXPack* pack = engine_.Display;
  if (!pack || !pack->Ready() || !pack->DDDD7() || !pack->DDDD7()->Display().OverlayChanged()) return;
  pack->DDDD7()->PresentRows(0, 0);
  ++presents_;
}

void TRukSystem::Present(bool full) {
  TDirectXPack* pack = engine_.Display;
  if (!pack || !pack->Ready() || !pack->DDDD7() || !game_) return;
  // The current thread's compositor is presented, so during a system event the system thread's
  // screen shows.
  TRukGraphic* graphic = GraphicOf(CurrentThread());
  if (!graphic) return;
  TARGB8888CellDraw& cell = graphic->CellDraw();
  // The built-in screens draw straight into the cell-draw, past the
  // thread's transitions.
  const bool direct = state_ >= TRukSystemState::Menu && state_ <= TRukSystemState::Load;
  if (!full) {
    // Nothing changed and nothing asked for the whole frame: the window keeps
    // what it shows. A transition over everything changes every frame.
    bool changed = !direct && (graphic->Dirty() || &graphic->GetScreenBuffer() != &cell.Screen());
    // Any band with pending presents also counts as a change.
    for (int b = 0; b < cell.BandCount() && !changed; ++b) changed = cell.PresentCounter(b) > 0;
    if (!changed) return;
  }
  int x, y;
  Centring(x, y);
  // A full present sends every line, never the alternate ones.
  const bool alternate = engine_.Settings.Interlace == 1 && !full;
  if (direct)
    cell.PresentToSurface(pack->DDDD7(), x, y, full, alternate);
  else
    graphic->Present(pack->DDDD7(), x, y, full, alternate);
  ++presents_;
}

void TRukSystem::GameStep(int elapsed) {
  if (displayMode_ != TRukSystemDisplay::None) return;
  TRukScript& thread = CurrentThread();
  const TSystemData& s = engine_.Settings;
  // With ScriptFrameSkip k, only every (k+1)-th frame reads input and runs fully, and at least
  // every tenth frame does. For k = 2 those are frames 0, 3 and 6. Skipping mode never drops
  // frames.
  const bool skipFrame =
      s.ScriptFrameSkip >= 1 && frameCounter_ % std::min(s.ScriptFrameSkip + 1, 10) > 0 && !s.Skipping;
  if (skipFrame) {
    ops_.Frame(thread, elapsed, true, false);
  } else {
    UpdateInput();
    ops_.Frame(thread, elapsed, true, true);
  }
  // Wraps at 0xFFFFFF.
  frameCounter_ = (frameCounter_ + 1) % 0xFFFFFF;
  Redraw();
  const TRukSystemRequest action = thread.RunState.PendingAction;
  if (action == TRukSystemRequest::None) {
    Present(false);
    return;
  }
  const std::string label = thread.RunState.PendingActionLabel;
  // The request is cleared from the thread before it is served, so it runs once.
  thread.RunState.PendingAction = TRukSystemRequest::None;
  thread.RunState.PendingActionLabel.clear();
  ServeAction(action, label);
  // A frame that serves an action is not presented; the next one is whole.
  if (TRukGraphic* graphic = GraphicOf(thread)) graphic->CellDraw().InvalidateAll();
}

void TRukSystem::ServeAction(TRukSystemRequest action, const std::string& label) {
  using R = TRukSystemRequest;
  // Most requests can be redirected: a label with one of them runs that label on the system thread
  // instead. Reset-to reads its label as the target, system-label runs it, and end-event and
  // stop-display ignore it.
  const bool hooked = action != R::srResetTo && action != R::srSystemLabel && action != R::srEndSystemEvent &&
                      action != R::srStopDisplay;
  if (hooked && !label.empty()) {
    RunSystemEvent(label);
    return;
  }
  switch (action) {
    case R::srQuit:
      SetState(TRukSystemState::Stop);
      break;
    case R::srAskQuit:
      SetState(TRukSystemState::AskExit);
      break;
    case R::srMenu:
      SetState(TRukSystemState::Menu);
      break;
    case R::srLog:
      SetState(TRukSystemState::Log);
      break;
    case R::srToggleScreen:
      if (engine_.Display) {
        TSystemData& s = engine_.Settings;
        // The display toggles through a copy of the settings, and FullScreen then takes the copy's
        // result.
        TDisplaySettings view{s.ScreenWidth, s.ScreenHeight, s.FullScreen, s.ColorMode, s.Force43AspectMode};
        engine_.Display->ToggleFullScreen(view);
        s.FullScreen = view.FullScreen;
      }
      break;
    case R::srAskReset:
      SetState(TRukSystemState::AskReset);
      break;
    case R::srResetTo: {
      // The label holds label,file. Exactly two items jump there; anything else resets to the
      // default start.
      const TStringList items = SplitString(",", label, false, false, 0);
      if (items.Count() == 2)
        Reset(items[0], items[1]);
      else
        Reset();
      break;
    }
    case R::srSave:
      SetState(TRukSystemState::Save);
      break;
    case R::srLoad:
      SetState(TRukSystemState::Load);
      break;
    case R::srConfig:
      // Page -1 is out of range, so SelectPage keeps the page shown last.
      SetState(TRukSystemState::Config, -1);
      break;
    case R::srToggleMode1:
      ToggleThreadMode(1);
      break;
    case R::srToggleMode2:
      ToggleThreadMode(2);
      break;
    case R::srToggleMode3:
      ToggleThreadMode(3);
      break;
    case R::srToggleMode4:
      ToggleThreadMode(4);
      break;
    case R::srQuickSave:
      QuickSave();
      break;
    case R::srQuickLoad:
      QuickLoad();
      break;
    case R::srSelectLoad:
      SelectLoad();
      break;
    case R::srConfigPage1:
      SetState(TRukSystemState::Config, 1);
      break;
    case R::srConfigPage2:
      SetState(TRukSystemState::Config, 2);
      break;
    case R::srSceneReturn:
      SceneReturn();
      break;
    case R::srSystemLabel:
      RunSystemEvent(label);
      break;
    case R::srEndSystemEvent:
      EndSystemEvent();
      break;
    case R::srMinimize:
      Minimize();
      break;
    case R::srStopDisplay:
      displayMode_ = TRukSystemDisplay::Stopped;
      break;
    default:
      break;
  }
}

void TRukSystem::ToggleThreadMode(int mode) {
  SetState(TRukSystemState::Game);
  TPlayMode& current = game_->RunState.PlayMode;
  // Asking for the mode already running cancels it through CancelAutoSkip.
  if (static_cast<int>(current) != mode)
    current = static_cast<TPlayMode>(mode);
  else
    ops_.CancelAutoSkip(*game_, true);
}

void TRukSystem::QuickSave() {
  // Without the quick-save layout, the game's @@QUICKSAVE label runs on the system thread instead,
  // and that sets the state.
  if (ResolveGameFile(kQuickSaveLayoutFile).empty()) {
    RunSystemEvent("@@QUICKSAVE");
    return;
  }
  const std::string file = ChooseQuickSaveFile(engine_.Settings);
  // The slot names its folder; the thread saves under "SaveData\" itself.
  // A failed save shows nothing done.
  const std::string_view folder = "SaveData\\";
  // Example: SaveData\q01.svd is passed as q01.svd, while a name that does not begin with the
  // folder passes whole. An empty choice saves nothing.
  if (!file.empty() && ops_.SaveGame(*game_, file.substr(file.rfind(folder) == 0 ? folder.size() : 0), true))
    ops_.SetWaitIconMotion(*game_, "*OnQuickSave");
  SetState(TRukSystemState::Game);
  game_->DiscardElapsedTime();
}

void TRukSystem::QuickLoad() {
  if (ResolveGameFile(kQuickSaveLayoutFile).empty()) {
    RunSystemEvent("@@QUICKLOAD");
    return;
  }
  if (engine_.Dialogs) {
    TQuickLoadForm form(engine_.Settings);
    const std::string file = form.ShowModal(*engine_.Dialogs);
    const std::string_view folder = "SaveData\\";
    // An empty choice loads nothing, and the game resumes either way.
    if (!file.empty()) {
      ops_.LoadGame(*game_, file.substr(file.rfind(folder) == 0 ? folder.size() : 0));
      ops_.SetWaitIconMotion(*game_, "*OnQuickLoad");
    }
  }
  SetState(TRukSystemState::Game);
  game_->DiscardElapsedTime();
}

void TRukSystem::SelectLoad() {
  const char* file = "SelectSaveData.svd";
  // Nothing happens without the select save file or a dialog host, or when the answer is not yes.
  if (!ops_.SaveFileExists(*game_, file) || !engine_.Dialogs) return;
  if (ShowYesNoDialog(*engine_.Dialogs, "", MessageText("SelectLoad_Text"), MessageText("SelectLoad_Yes"),
                      MessageText("SelectLoad_no")) != 1)
    return;
  ops_.LoadGame(*game_, file);
  SetState(TRukSystemState::Game);
  game_->DiscardElapsedTime();
  ops_.SetWaitIconMotion(*game_, "*OnSelectLoad");
}

void TRukSystem::SceneReturn() {
  if (!ops_.CanSceneReturn(*game_)) return;
  ops_.SceneReturn(*game_);
  SetState(TRukSystemState::Game);
  game_->DiscardElapsedTime();
  ops_.SetWaitIconMotion(*game_, "*OnSceneReturn");
}

void TRukSystem::Minimize() {
  TDirectXPack* pack = engine_.Display;
  TSystemData& s = engine_.Settings;
  // A full-screen display is switched back before minimising, and the setting takes the result.
  if (pack && pack->FullScreen != 0) {
    TDisplaySettings view{s.ScreenWidth, s.ScreenHeight, s.FullScreen, s.ColorMode, s.Force43AspectMode};
    pack->ToggleFullScreen(view);
    s.FullScreen = view.FullScreen;
  }
  window_.Minimize();
}

void TRukSystem::DoStop() {
  if (input_) input_->SetCursorHideTime(0);
  ops_.CancelAutoSkip(*game_, true);
  // Idle has no handler in Frame, so nothing runs until a new state is set.
  SetState(TRukSystemState::Idle);
}

void TRukSystem::DoAskExit() {
  if (input_) input_->SetCursorHideTime(0);
  Present(true);
  // Without a dialog host the question counts as yes.
  const int yes = engine_.Dialogs ? ShowYesNoDialog(*engine_.Dialogs, "", MessageText("EXIT_Text"),
                                                    MessageText("EXIT_Yes"), MessageText("EXIT_no"))
                                  : 1;
  SetState(yes == 1 ? TRukSystemState::Stop : TRukSystemState::Game);
}

void TRukSystem::DoAskReset() {
  if (input_) input_->SetCursorHideTime(0);
  Present(true);
  const int yes = engine_.Dialogs ? ShowYesNoDialog(*engine_.Dialogs, "", MessageText("RESET_Text"),
                                                    MessageText("RESET_Yes"), MessageText("RESET_no"))
                                  : 1;
  if (yes == 1) Reset();
  SetState(TRukSystemState::Game);
}

void TRukSystem::DoConfig() {
  if (input_) input_->SetCursorHideTime(0);
  // The frame is presented whole before the dialog, and again after it once the state is Game.
  Present(true);
  ops_.CancelAutoSkip(*game_, false);
  if (ShowSettings) ShowSettings(stateParam_);
  SetState(TRukSystemState::Game);
  Present(true);
}

bool TRukSystem::OpeningFrame() {
  // True only on the first frame after a state change, which also cancels auto or skip play.
  if (screenOpened_) return false;
  screenOpened_ = true;
  ops_.CancelAutoSkip(*game_, false);
  return true;
}

void TRukSystem::LeaveScreen() {
  // The next game present then sends the whole frame over what the screen drew.
  if (TRukGraphic* graphic = GraphicOf(*game_)) graphic->CellDraw().InvalidateAll();
}

void TRukSystem::DoMenu(int elapsed) {
  if (input_) input_->SetCursorHideTime(0);
  UpdateInput();
  // A screen the game does not provide falls back to the game's @@MENU label on the system thread.
  if (!menu_->IsAvailable()) {
    RunSystemEvent("@@MENU");
    return;
  }
  if (OpeningFrame()) {
    menu_->Open();
    pacer_.Restart();
  }
  const int code = menu_->Update(elapsed);
  if (code == 0) {
    menu_->Draw();
    Present(false);
    return;
  }
  ServeMenuResult(code);
  // Closed only when the result left the Menu state.
  if (state_ != TRukSystemState::Menu) {
    menu_->Close();
    LeaveScreen();
  }
}

void TRukSystem::DoLogScreen(int elapsed) {
  if (input_) input_->SetCursorHideTime(0);
  UpdateInput();
  if (!log_->IsAvailable()) {
    RunSystemEvent("@@LOG");
    return;
  }
  if (OpeningFrame()) {
    log_->Open();
    pacer_.Restart();
  }
  // -1 means the log closed; any other value keeps it showing.
  if (log_->Update(elapsed) != -1) {
    log_->Draw();
    Present(false);
    return;
  }
  SetState(TRukSystemState::Game);
  Present(true);
  log_->Close();
  game_->DiscardElapsedTime();
  LeaveScreen();
}

void TRukSystem::DoFileScreen(int elapsed, bool save) {
  if (input_) input_->SetCursorHideTime(0);
  UpdateInput();
  const TFileselectMode mode = save ? TFileselectMode::Save : TFileselectMode::Load;
  if (!fileSelect_->IsAvailable(mode)) {
    RunSystemEvent(save ? "@@SAVE" : "@@LOAD");
    return;
  }
  if (OpeningFrame()) {
    fileSelect_->Open(mode);
    pacer_.Restart();
  }
  const int result = fileSelect_->Update(elapsed);
  // 0 keeps the screen open, -1 closes it, and any other value means a slot was chosen.
  if (result == 0) {
    fileSelect_->Draw();
    Present(false);
    return;
  }
  if (result == -1) {
    SetState(TRukSystemState::Game);
    Present(true);
    fileSelect_->Close();
    game_->DiscardElapsedTime();
    LeaveScreen();
    return;
  }
  // A slot was chosen. A quick button saves or loads as its name says,
  // whichever screen it stands on: a quick load on the save screen must not
  // save over the quick save the player chose.
  const std::string event = fileSelect_->EventText();
  const std::string file = fileSelect_->ResultFile();
  if (event == "*OnQuickLoad")
    save = false;
  else if (event == "*OnQuickSave")
    save = true;
  if (save) {
    if (ops_.SaveGame(*game_, file, true)) ops_.SetWaitIconMotion(*game_, event);
  } else if (ops_.SaveFileExists(*game_, file)) {
    ops_.LoadGame(*game_, file);
    ops_.SetWaitIconMotion(*game_, event);
  }
  SetState(TRukSystemState::Game);
  game_->DiscardElapsedTime();
  LeaveScreen();
}

void TRukSystem::ServeMenuResult(int code) {
  TRukScript& g = *game_;
  // A mode is set only when allowed, but the menu returns to the game either way.
  auto mode = [&](bool can, TPlayMode m) {
    if (can) g.RunState.PlayMode = m;
    SetState(TRukSystemState::Game);
  };
  // Only the low seven bits select the action. Code 5 and codes above 17 fall to the default,
  // which returns to the game.
  switch (code & 0x7F) {
    case 0:
      Present(false);
      return;
    case 1:
      SetState(TRukSystemState::Game);
      break;
    case 2:
      SetState(TRukSystemState::Load);
      break;
    case 3:
      SetState(TRukSystemState::Save);
      break;
    case 4:
      SetState(TRukSystemState::Log);
      break;
    case 6:
      mode(ops_.CanView(g), TPlayMode::View);
      break;
    case 7:
      mode(ops_.CanSkip(g), TPlayMode::Skip);
      break;
    case 8:
      mode(ops_.CanAuto(g), TPlayMode::Auto);
      break;
    case 9:
      mode(ops_.CanLogSkip(g), TPlayMode::SkipReadOnly);
      break;
    case 10:
      ServeAction(TRukSystemRequest::srToggleScreen, {});
      SetState(TRukSystemState::Game);
      break;
    case 11:
      SetState(TRukSystemState::Config, -1);
      break;
    case 12:
      SetState(TRukSystemState::AskExit);
      break;
    case 13:
      SetState(TRukSystemState::AskReset);
      break;
    // Each sets the state itself: without the quick-save layout it runs the
    // game's label on the system thread, which must not be cut off here.
    case 14:
      QuickSave();
      break;
    case 15:
      QuickLoad();
      break;
    case 16:
      SelectLoad();
      // SelectLoad leaves the state alone when declined, so the game is restored here.
      SetState(TRukSystemState::Game);
      break;
    case 17:
      SceneReturn();
      SetState(TRukSystemState::Game);
      break;
    default:
      SetState(TRukSystemState::Game);
      g.DiscardElapsedTime();
      break;
  }
}

void TRukSystem::FireEvent(TRukScript& thread, const char* name) {
  ops_.FireEvent(thread, std::string("@@!") + name, std::string("@@") + name);
}

void TRukSystem::RunSystemEvent(const std::string& label) {
  frameCounter_ = 0;
  TRukScript& current = CurrentThread();
  ops_.CancelAutoSkip(current, false);
  // Only the game thread is told it stops. An event started during another event just restarts the
  // system thread at the new label.
  if (&current == game_.get()) FireEvent(*game_, "OnThreadStopEvent");
  SetState(TRukSystemState::SystemEvent);
  ResetThread(*system_);
  // System labels are looked up in SysStartUp.s.
  GoTo(*system_, label, "SysStartUp.s");
  if (TRukGraphic* graphic = GraphicOf(*system_)) graphic->CellDraw().InvalidateAll();
  FireEvent(*system_, "OnThreadResumeEvent");
}

void TRukSystem::EndSystemEvent() {
  frameCounter_ = 0;
  ResetThread(*system_);
  // The system thread is reset first, then told it stops, then the game thread resumes with its
  // whole frame invalidated.
  FireEvent(*system_, "OnThreadStopEvent");
  SetState(TRukSystemState::Game);
  if (TRukGraphic* graphic = GraphicOf(*game_)) graphic->CellDraw().InvalidateAll();
  FireEvent(*game_, "OnThreadResumeEvent");
}

void TRukSystem::Reset(const std::string& label, const std::string& fileName) {
  // Reactivates and clears every error, thread, camera, screen and player, applies the settings
  // and flushes caches before jumping.
  SetActive(true);
  ClearErrorLog();
  SetScriptErrorFlag(false);
  ResetThread(*system_);
  ResetThread(*game_);
  services_->Camera(*system_).Reset();
  services_->Camera(*game_).Reset();
  backlog_->Clear();
  menu_->Reset();
  fileSelect_->Reset();
  log_->Reset();
  if (sound_) sound_->StopAll();
  if (movie_) movie_->Reset();
  if (flash_) flash_->Reset();
  ApplyConfig();
  FlushCaches();
  SetState(TRukSystemState::Game);
  Present(true);
  // Both a label and a file are needed; otherwise the jump is to @@reset in startup.s.
  if (!label.empty() && !fileName.empty())
    GoTo(*game_, label, fileName);
  else
    GoTo(*game_, "@@reset", "startup.s");
  // The display mode returns to normal last, so a stop or error display ends with the reset.
  displayMode_ = TRukSystemDisplay::None;
}

std::vector<std::string> TRukSystem::ScriptErrorLines() {
  std::vector<std::string> lines{shell_msg::kScriptError};
  const TStringList errors = ScriptErrorList();
  // At most 21 error lines follow the header.
  for (size_t i = 0; i < errors.Count() && i < 21; ++i) lines.push_back(errors[i]);
  return lines;
}

void TRukSystem::DisplayModePart() {
  if (displayMode_ == TRukSystemDisplay::None) return;
  UpdateInput();
  pacer_.Restart();
  Redraw();
  std::vector<std::string> lines;
  if (displayMode_ == TRukSystemDisplay::Stopped) {
    lines.push_back(shell_msg::kStopped);
    lines.push_back(shell_msg::kPosition + CurrentThread().Reader().GetPositionText());
  } else {
    // The flag is cleared once the text is taken, while displayMode_ stays ScriptError until
    // Reset.
    SetScriptErrorFlag(false);
    lines = ScriptErrorLines();
  }
  // The text goes over the frame the thread presents (a transition's
  // buffer or the composed screen), so the whole frame is sent with it.
  if (TRukGraphic* graphic = GraphicOf(CurrentThread())) {
    // The text is drawn into the thread's screen buffer and the whole frame is invalidated, then
    // presented and also handed to the window.
    DrawStatusLines(graphic->GetScreenBuffer(), lines);
    graphic->CellDraw().InvalidateAll();
  }
  Present(true);
  window_.ShowStatusLines(lines);
}

namespace {

// The parameters of a "$$$" name after its prefix: the extension removed,
// then split at ",".
TStringList SpecialParameters(const std::string& name, size_t prefixLength) {
  // Example: after the prefix $$$gamethreadimagez, the rest 5.png becomes 5, giving one item. The
  // extension is removed only when no backslash follows the dot.
  std::string rest = name.substr(std::min(prefixLength, name.size()));
  if (size_t dot = rest.rfind('.'); dot != std::string::npos && rest.find('\\', dot) == std::string::npos)
    rest.erase(dot);
  return SplitString(",", rest, false, false, 0);
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The disk path of "$$$fileimport" + path: the name reaches us with its
// slashes turned into backslashes, so they are turned back after the
// conversion to UTF-8 (a Shift-JIS trail byte may be a backslash).
std::string ImportPath(const std::string& name) {
  // 13 is the length of $$$fileimport. The raw name is used here, not the normalised one.
  std::string path = SJISToUTF8(name.substr(std::min<size_t>(13, name.size())));
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

int NumberOr(const TStringList& items, size_t index, int fallback) {
  if (index >= items.Count()) return fallback;
  const std::optional<int32_t> v = ParseSettingInt(items[index]);
  return v ? *v : fallback;
}

constexpr const char* kThreadPrefixes[] = {"$$$gamethreadimagecam,", "$$$systemthreadimagecam,",
                                           "$$$gamethreadimagez,",   "$$$systemthreadimagez,",
                                           "$$$gamethreadimage,",    "$$$systemthreadimage,"};

}  // namespace

bool TRukSystem::IsSpecialImageName(const std::string& name) {
  const std::string n = NormalizeName(name);
  if (!StartsWith(n, "$$$")) return false;
  for (const char* prefix : kThreadPrefixes)
    if (StartsWith(n, prefix)) return true;
  if (StartsWith(n, "$$$saveimage")) {
    const TStringList items = SpecialParameters(n, 12);
    // A save image counts only when its save file exists.
    return items.Count() > 0 && ops_.SaveFileExists(*game_, items[0]);
  }
  if (StartsWith(n, "$$$fileimport")) {
    const std::string path = ImportPath(name);
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
  }
  return false;
}

std::unique_ptr<TMemoryStream> TRukSystem::LoadSpecialImage(const std::string& name) {
  if (!IsSpecialImageName(name)) return nullptr;
  const std::string n = NormalizeName(name);
  auto out = std::make_unique<TMemoryStream>();
  if (StartsWith(n, "$$$fileimport")) {
    std::ifstream in(ImportPath(name), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out->Write(bytes.data(), bytes.size());
  } else if (StartsWith(n, "$$$saveimage")) {
    // The save is read with the game's code key; a save without a thumbnail gives no image.
    TRukSaveData save(static_cast<uint32_t>(engine_.Settings.CodeKey));
    const TStringList items = SpecialParameters(n, 12);
    if (!save.LoadFromFile("SaveData\\" + items[0], false, true) || save.Thumbnail().empty()) return nullptr;
    out->Write(save.Thumbnail().data(), save.Thumbnail().size());
  } else if (!PictureThread(n, *out)) {
    return nullptr;
  }
  out->SetPosition(0);
  return out;
}

bool TRukSystem::PictureThread(const std::string& n, TMemoryStream& out) {
  size_t prefix = 0;
  for (const char* p : kThreadPrefixes)
    if (StartsWith(n, p)) {
      prefix = std::strlen(p);
      break;
    }
  // Names beginning $$$system take the system thread; all others take the game thread.
  TRukScript* thread = StartsWith(n, "$$$system") ? system_.get() : game_.get();
  TRukGraphic* graphic = thread ? GraphicOf(*thread) : nullptr;
  if (!graphic) return false;
  const TStringList items = SpecialParameters(n, prefix);
  const TSystemData& s = engine_.Settings;
  graphic->CellDraw().InvalidateAll();
  if (n.find("imagecam,") != std::string::npos) {
    // The parameters are x, y, scale x and scale y in percent, the layer limit, and the angle in
    // degrees turned into fractions of a turn. Missing ones take the screen centre, 100, 65535 and
    // 0. An x of 400 on a 640-wide screen offsets the view by 80.
    const int x = NumberOr(items, 0, s.ScreenWidth / 2), y = NumberOr(items, 1, s.ScreenHeight / 2);
    const float sx = static_cast<float>(NumberOr(items, 2, 100)) / 100.0f;
    const float sy = static_cast<float>(NumberOr(items, 3, 100)) / 100.0f;
    const int limit = NumberOr(items, 4, 65535);
    const float angle = static_cast<float>(NumberOr(items, 5, 0)) / 360.0f;
    const TViewTransform view{angle, sy, sx, static_cast<float>(y - s.ScreenHeight / 2),
                              static_cast<float>(x - s.ScreenWidth / 2)};
    thread->Draw(false, true, view, limit);
  } else if (n.find("imagez,") != std::string::npos) {
    thread->Redraw(false, true, NumberOr(items, 0, 65535));
  } else {
    // The second flag is off only when the first parameter is 0.
    thread->Redraw(false, items.Count() == 0 || items[0] != "0", 65535);
  }
  // After the special draw is captured, the frame is invalidated and redrawn normally, so the next
  // present shows the real scene.
  const bool saved = graphic->SaveScreenshot(&out);
  graphic->CellDraw().InvalidateAll();
  thread->Redraw(s.Interlace == 1, true, 65535);
  return saved;
}

TCloseDecision DecideClose(bool terminating, const std::string& closeLabel, bool movieRunning, bool engineTakesEvents) {
  // Example: not terminating, with a close label and the engine taking events, gives Refuse during
  // a movie and RunLabel otherwise. With no label the answer is AskExit.
  if (terminating) return TCloseDecision::Allow;
  if (!closeLabel.empty() && engineTakesEvents) return movieRunning ? TCloseDecision::Refuse : TCloseDecision::RunLabel;
  return TCloseDecision::AskExit;
}

}  // namespace vnrun
