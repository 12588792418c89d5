#include "shell/main_window.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "foundation/error_log.h"
#include "foundation/file_pack.h"
#include "foundation/game_file.h"
#include "foundation/game_folder.h"
#include "foundation/settings_files.h"
#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/system_data.h"
#include "graphics/directx_pack.h"
#include "graphics/font_slots.h"
#include "graphics/icon_reader.h"
#include "graphics/image_cache.h"
#include "graphics/image_loading.h"
#include "objects/libraries/bregexp.h"
#include "objects/libraries/script_replace_dll.h"
#include "objects/libraries/system_info.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/dialog_host.h"
#include "screen/input_device.h"
#include "screen/small_dialogs.h"
#include "script/ruk_script.h"
#include "shell/exit_dialog.h"
#include "shell/shell_messages.h"
#include "shell/startup_menu.h"
#include "sound/wave_data_manager.h"

namespace vnrun {

TMainWindow::TMainWindow(TPlatformDisplay& display, TAudioDevice& audio, TDialogHost& dialogs, TFrameClock& clock,
                         TMainWindowOptions options)
    : display_(display),
      audio_(audio),
      dialogs_(dialogs),
      options_(options),
      pacer_(clock, options.FrameMs),
      dddd7_(display),
      ddsd7_(&audio),
      engine_(GSystemData(), GAutoPlayTimer()) {
  engine_.Dialogs = &dialogs_;
  engine_.Defaults = &GDefaultSystemData();
  engine_.Opener = &opener_;
  engine_.Registry = &registry_;
  // The display component's settings of the main window: halt on error,
  // black, no automatic mode, screen saver off, no vsync in a window.
  dddd7_.DebugOption = ddoHaltOnError;
  dddd7_.BackColor = 0;
  dddd7_.AutoDisplayModeInitialize = false;
  dddd7_.DisableScreenSaver = true;
  dddd7_.VsyncAtWindowed = false;
  ddsd7_.SetDebugOption(kDDSDDebugHalt);
  ddsd7_.ChannelCount = 16;
  if (auto* stepped = dynamic_cast<TSteppedAudioDevice*>(&audio); stepped && pacer_.Virtual()) {
    soundClock_ = std::make_unique<TVirtualSoundClock>(*stepped, ddsd7_);
    soundClock_->OnPoll = [this] {
      if (system_) system_->PollMovieSound();
    };
  }
  dialogs_.SetApplicationTitle("Untitle");
  display_.SetCaption("MainWindow");
  // The input's cursor is the window's.
  input_.ShowCursor = [this](bool shown) { display_.ShowCursor(shown); };
  input_.WarpMouse = [this](int x, int y) { display_.WarpMouse(x, y); };
}

TMainWindow::~TMainWindow() { ShutDown(); }

int TMainWindow::Run() {
  // The process-wide services the units set up before the window exists.
  ConfigDefaults();
  CreateImageCache(0);
  CreateWaveDataManager(0);
  engine_.ImageCache = GImageCache();
  engine_.SoundCache = GWaveDataManager();
  CreateFontSlots();
  SetCrcErrorHandler([this](const std::string& name) { CrcError(name); });

  startUp_ = RunStartUp(*this, &dialogs_);
  if (!startUp_.Started) {
    ShutDown();
    return startUp_.Quit ? 0 : 1;
  }
  while (!terminating_) {
    PumpEvents();
    if (terminating_) break;
    RunDeferredMinimizeLabel();
    PollTray();
    if (!system_->Running()) {
      // Paused (minimised with MinimizeSystemStop): sleep in the event wait.
      // Without one (headless), the paused frame below paces the loop.
      TWindowEvent event;
      if (display_.WaitEvent(event, 100)) {
        HandleEvent(event);
        continue;
      }
    }
    idleGuard_ = true;
    UpdateTrayMode();
    const int state = system_->Frame();
    idleGuard_ = false;
    ++frames_;
    if (soundClock_) soundClock_->Advance(options_.FrameMs);
    if (OnFrame) OnFrame(frames_);
    if (state == static_cast<int>(TRukSystemState::Stop)) terminating_ = true;
    if (!mutedNoted_ && audio_.Mixer().Muted()) {
      // Only a failed sound call or a lost device mutes the output.
      std::fprintf(stderr, "vnrun: the sound failed; the game goes on without it\n");
      mutedNoted_ = true;
    }
    if (system_->DisplayFailed()) {
      // The display cannot go on: say so, keep the player's settings and end
      // as a normal close does.
      std::string text = MessageText("DirectDrawERROR");
      std::fprintf(stderr, "vnrun: %s\n", text.empty() ? "DirectDrawERROR" : SJISToUTF8(text).c_str());
      terminating_ = true;
    }
    if (options_.EndOnScriptError && !statusLines_.empty() &&
        system_->DisplayMode() == TRukSystemDisplay::ScriptError) {
      exitStatus_ = 1;
      terminating_ = true;
    }
    if (options_.FrameLimit > 0 && frames_ >= options_.FrameLimit) terminating_ = true;
    // A script that ran out on a failing statement has not finished: the
    // error display comes on at the next frame and ends the run above.
    if (options_.EndWhenFinished && system_->State() == TRukSystemState::Game &&
        system_->DisplayMode() == TRukSystemDisplay::None && !ScriptErrorFlag() &&
        ops_.Finished(*system_->GameThread()))
      terminating_ = true;
  }
  if (options_.EndOnScriptError && exitStatus_ == 0 && system_ && ScriptErrorFlag()) {
    // The run ended (its frame limit, say) before the error display came
    // on: the error is reported all the same.
    ShowStatusLines(TRukSystem::ScriptErrorLines());
    exitStatus_ = 1;
  }
  std::fprintf(stderr, "vnrun: %d frame(s), %d presented\n", frames_, system_ ? system_->PresentCount() : 0);
  if (OnFrame) OnFrame(-1);
  ShutDown();
  return exitStatus_;
}

void TMainWindow::PumpEvents() {
  TWindowEvent event;
  while (!terminating_ && display_.PollEvent(event)) HandleEvent(event);
  // A dialog's own loop may have taken the request while the frame ran.
  if (display_.QuitRequested()) terminating_ = true;
  if (trayIcon_) trayIcon_->Dispatch();
}

void TMainWindow::UpdateTrayMode() {
  if (tray_) tray_->SetMode(engine_.Settings.TaskTrayMode);
}

void TMainWindow::PollTray() {
  if (!tray_) return;
  const uint64_t now = pacer_.Now();
  if (now < nextTrayPoll_) return;
  nextTrayPoll_ = now + kTaskTrayPollMs;
  tray_->Poll(iconic_);
}

void TMainWindow::ServeTrayInDialog() {
  if (!tray_) return;
  inDialog_ = true;
  if (trayIcon_) trayIcon_->Dispatch();
  // The dialog's pump took the window's minimise events; the display kept
  // the state they carried.
  iconic_ = display_.IsMinimized();
  PollTray();
  inDialog_ = false;
}

void TMainWindow::RunDeferredMinimizeLabel() {
  if (deferredLabel_.empty()) return;
  const std::string label = std::move(deferredLabel_);
  deferredLabel_.clear();
  if (system_ && system_->IsSetUp()) system_->RunSystemEvent(label);
}

void TMainWindow::Show1Click() { display_.RestoreWindow(); }

void TMainWindow::HandleEvent(const TWindowEvent& event) {
  input_.Feed(event);
  dddd7_.HandleWindowEvent(event);
  switch (event.Kind) {
    case TWindowEventKind::Close:
      CloseRequest();
      break;
    case TWindowEventKind::Quit:
      // A signal cannot wait for an answer: no exit question, no close
      // label, but the shut-down a permitted close has.
      terminating_ = true;
      break;
    case TWindowEventKind::Minimized:
      iconic_ = true;  // the tray's poll tells the engine
      break;
    case TWindowEventKind::Restored:
      iconic_ = false;
      break;
    case TWindowEventKind::FocusGained:
      input_.SetWindowActive(true);
      break;
    case TWindowEventKind::FocusLost:
      input_.SetWindowActive(false);
      break;
    case TWindowEventKind::Exposed:
    case TWindowEventKind::DeviceLost:
      if (system_ && system_->IsSetUp()) system_->Paint();
      break;
    default:
      break;
  }
}

void TMainWindow::CloseRequest() {
  if (!system_ || !system_->IsSetUp() || startState_ != 1) {
    terminating_ = true;
    return;
  }
  const TSystemData& s = engine_.Settings;
  const bool takesEvents = system_->Running() && system_->DisplayMode() == TRukSystemDisplay::None &&
                           system_->State() != TRukSystemState::Idle && system_->State() != TRukSystemState::Stop;
  switch (DecideClose(terminating_, s.FormCloseEventLabel, system_->MovieRunning(), takesEvents)) {
    case TCloseDecision::Allow:
      terminating_ = true;
      break;
    case TCloseDecision::Refuse:
      break;
    case TCloseDecision::RunLabel:
      system_->RunSystemEvent(s.FormCloseEventLabel);
      break;
    case TCloseDecision::AskExit: {
      idleGuard_ = true;
      const int answer = ShowAppCloseDialog(dialogs_);
      idleGuard_ = false;
      if (answer == kExitToTitle) {
        // The game starts over: a minimise label told meanwhile is gone
        // with the rest of the game's state.
        deferredLabel_.clear();
        system_->Reset();
      }
      if (answer == kExitQuit) terminating_ = true;
      if (engine_.Input) engine_.Input->Clear();
      break;
    }
  }
}

void TMainWindow::MinimizeChanged(bool minimized) {
  if (minimized == minimized_) return;
  minimized_ = minimized;
  if (!system_ || !system_->IsSetUp()) return;
  const TSystemData& s = engine_.Settings;
  // Pausing only stops the frames and the sound: safe from inside a dialog.
  if (s.MinimizeSystemStop == 1) system_->SetActive(!minimized);
  const std::string& label = minimized ? s.FormMinimizeEnableEventLabel : s.FormMinimizeDisableEventLabel;
  if (label.empty()) return;
  // From inside a dialog: the frame or statement that opened it would
  // overrule a system event started under it (the settings state ends by
  // going back to the game). The label runs once the dialog has closed; a
  // later label replaces it, as a later system event replaces an earlier.
  if (inDialog_)
    deferredLabel_ = label;
  else
    system_->RunSystemEvent(label);
}

void TMainWindow::CrcError(const std::string& name) {
  const std::string text = MessageText("CRCCHECKERROR");
  std::fprintf(stderr, "vnrun: %s %s\n", text.empty() ? "CRCCHECKERROR" : SJISToUTF8(text).c_str(),
               SJISToUTF8(name).c_str());
  ShowMessageDialog(dialogs_, "", (text.empty() ? std::string("CRCCHECKERROR") : text) + "%%%n" + name,
                    MessageText("OK"));
  exitStatus_ = 1;
  terminating_ = true;
}

bool TMainWindow::IsActive() { return pacer_.Virtual() || display_.IsActive(); }

void TMainWindow::SetCaption(const std::string& sjis) {
  if (sjis == caption_) return;
  caption_ = sjis;
  display_.SetCaption(SJISToUTF8(sjis));
}

void TMainWindow::Minimize() { display_.Minimize(); }

void TMainWindow::ShowStatusLines(const std::vector<std::string>& sjisLines) {
  if (sjisLines == statusLines_) return;
  statusLines_ = sjisLines;
  for (const std::string& line : sjisLines) std::fprintf(stderr, "vnrun: %s\n", SJISToUTF8(line).c_str());
}

bool TMainWindow::LoadGameSettings() {
  TSystemData& s = engine_.Settings;
  if (!LoadGameSystemConfigFile(s)) return false;
  NormalizeNameMBCS = !s.OldFilePackMBCSMode;
  LoadDefaultUserConfigFile(GDefaultSystemData());
  dialogs_.SetApplicationTitle(s.GameTitle);
  SetCaption(s.GameTitle);
  if (auto icon = OpenGameFile("system\\etc\\icon.ico")) {
    TStreamBytes bytes(*icon);
    if (std::unique_ptr<TARGBBitmap> picture = DecodeIconBitmap(bytes.Data(), bytes.Size())) {
      std::vector<uint32_t> pixels;
      pixels.reserve(static_cast<size_t>(picture->Width()) * static_cast<size_t>(picture->Height()));
      for (int y = 0; y < picture->Height(); ++y)
        pixels.insert(pixels.end(), picture->ScanLine(y), picture->ScanLine(y) + picture->Width());
      iconPicture_ = TTrayPicture{picture->Width(), picture->Height(), pixels};
      display_.SetIcon(picture->Width(), picture->Height(), pixels);
    }
  }
  return true;
}

bool TMainWindow::Run(TStartUpStep step, bool& quit) {
  if (StepOverride) {
    bool handled = false;
    const bool ok = StepOverride(step, handled);
    if (handled) return ok;
  }
  TSystemData& s = engine_.Settings;
  switch (step) {
    case TStartUpStep::CheckMmx:
      return true;  // every x86-64 processor has it
    case TStartUpStep::OpenPacks:
      return OpenPackSet("GameData\\");
    case TStartUpStep::LoadMessageTable: {
      auto table = OpenGameFile("System\\etc\\Message.dat");
      if (!table) table = OpenGameFile("System\\etc\\Message.txt");
      if (table) LoadStringsFromStream(GMessageTable(), table.get());
      return true;
    }
    case TStartUpStep::LoadGameSettings:
      return LoadGameSettings();
    case TStartUpStep::LoadSystemInfo: {
      // Built in: nothing is loaded, the queries are answered from /proc.
      std::error_code ec;
      return LoadSystemInfoDLL("DLL\\SystemInfo.dll",
                               {std::filesystem::current_path(ec).string(), ExecutablePath(), "0.1"});
    }
    case TStartUpStep::LoadUserSettings:
      LoadUserConfigFile(s);
      if (s.ConfigForceWindowMode) s.FullScreen = 0;
      return true;
    case TStartUpStep::StartupMenu:
      if (s.ConfigStartupSkip) return true;
      if (RunStartupMenu()) return true;
      // Closed without starting: the settings are kept and the program ends.
      if (!SaveUserConfigFile(s)) std::fprintf(stderr, "vnrun: the user settings could not be written\n");
      quit = true;
      return true;
    case TStartUpStep::SaveUserSettings:
      if (!SaveUserConfigFile(s)) std::fprintf(stderr, "vnrun: the user settings could not be written\n");
      return true;
    case TStartUpStep::CrcSwitch:
      GCrcCheckEnabled = s.CRCCheck == 1;
      SetCrcErrorHandler([this](const std::string& name) { CrcError(name); });
      return true;
    case TStartUpStep::PreferredSize:
      TDirectXPack::SetPreferredSize(display_.DesktopWidth(), display_.DesktopHeight());
      return true;
    case TStartUpStep::WindowSize:
      dddd7_.InitialScreenWidth = s.ScreenWidth > 0 ? s.ScreenWidth : 800;
      dddd7_.InitialScreenHeight = s.ScreenHeight > 0 ? s.ScreenHeight : 600;
      return true;
    case TStartUpStep::LoadRegExp:
      return LoadBregExpDLL("DLL\\BREGEXP.dll");  // built in: nothing is read
    case TStartUpStep::LoadLineReplacer:
      // Optional: a library that is missing or cannot be used leaves the
      // game without it (the binding says why on standard error).
      LoadScriptReplaceDLL("DLL\\SCRREP.dll");
      return true;
    case TStartUpStep::LoadVorbis:        // built in
    case TStartUpStep::SurfacePlacement:  // the back buffer always lives in memory
      return true;
    case TStartUpStep::StartDisplay:
      dddd7_.Loaded();
      return dddd7_.TryStartUp();
    case TStartUpStep::StartSound:
      GDuplicateSoundBuffers = false;
      return ddsd7_.Initialize();
    case TStartUpStep::CreateDisplayPack:
      pack_ = std::make_unique<TDirectXPack>(&dddd7_, &ddsd7_);
      pack_->OnFullScreenError = [this] {
        ShowMessageDialog(dialogs_, "", MessageText("FullScreenError"), MessageText("OK"));
      };
      engine_.Display = pack_.get();
      return true;
    case TStartUpStep::SetupSystem:
      system_ = std::make_unique<TRukSystem>(engine_, *this, pacer_, ops_);
      system_->VirtualSound = soundClock_ != nullptr;
      // A virtual frame clock drives the input's timing too (its key-repeat
      // and ignore times), so a run with --frame-ms is the same every time.
      if (pacer_.Virtual()) inputClock_ = std::make_unique<TPacerClock>(pacer_);
      return system_->Setup(&input_, inputClock_ ? inputClock_.get() : &SystemClock());
    case TStartUpStep::CreateTray: {
      TTaskTrayPorts ports;
      ports.Icon = trayIcon_;
      ports.TaskbarButton = [this](bool shown) { display_.SetTaskbarButtonShown(shown); };
      ports.Restore = [this] { Show1Click(); };
      // PopupMenu1 goes to the panel, which draws it at the icon. A panel
      // that asks for it at a point instead gets its one item: nothing
      // here can draw a menu outside the window.
      ports.Menu = {{shell_msg::kShowWindow, [this] { Show1Click(); }}};
      ports.PopupMenu = [this](int, int) { Show1Click(); };
      tray_ = std::make_unique<TTaskTray>(
          s.GameTitle, [this](bool minimised) { MinimizeChanged(minimised); }, std::move(ports));
      tray_->SetPicture(iconPicture_);
      nextTrayPoll_ = pacer_.Now() + kTaskTrayPollMs;
      // A dialog's own loop stops the frame loop, not the tray: a player
      // who minimised the window with the mode's task-bar button gone gets
      // it back through the icon.
      dialogs_.SetWhileOpen([this] { ServeTrayInDialog(); });
      return true;
    }
    case TStartUpStep::ShowWindow:
      display_.Show();
      startState_ = 1;
      return true;
    case TStartUpStep::StartEngine:
      system_->Start();
      return true;
  }
  return true;
}

bool TMainWindow::RunStartupMenu() {
  TStartupMenuServices services;
  services.Now = [] {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
  services.Report = [this] {
    TSystemInfoReportInput input;
    input.Date = ReportDateToday();
    input.Title = engine_.Settings.GameTitle;
    input.ExePath = ExecutablePath();
    input.Settings = &engine_.Settings;
    std::vector<std::string> lines;
    BuildSystemInfoReport(lines, input);
    return lines;
  };
  TStartupMenu menu(engine_.Settings, GDefaultSystemData(), dialogs_, std::move(services));
  return menu.Execute();
}

void TMainWindow::ShutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  if (system_ && pack_) {
    if (!SaveUserConfigFile(engine_.Settings)) std::fprintf(stderr, "vnrun: the user settings could not be written\n");
  }
  if (system_ && system_->GameThread()) ops_.DeleteSaveFile(*system_->GameThread(), "BackUpSaveData.svd");
  dialogs_.SetWhileOpen(nullptr);
  tray_.reset();
  system_.reset();
  engine_.Display = nullptr;
  pack_.reset();
  FreeBregExpDLL();
  FreeSystemInfoDLL();
  FreeScriptReplaceDLL();
  ClosePackSet();
  SetCrcErrorHandler(nullptr);
  FreeFontSlots();
  engine_.ImageCache = nullptr;
  engine_.SoundCache = nullptr;
  FreeWaveDataManager();
  FreeImageCache();
}

}  // namespace vnrun
