// The shell tests' common rig: a temporary game folder standing in for the
// process-wide game state, and the system object started on it over the
// headless platform with a virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/loose_files.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "graphics/dddd7.h"
#include "graphics/directx_pack.h"
#include "objects/engine.h"
#include "platform/audio_device.h"
#include "platform/clock.h"
#include "platform/headless/headless_display.h"
#include "platform/input_state.h"
#include "platform/scripted_dialog_host.h"
#include "script/ruk_script.h"
#include "shell/frame_pacing.h"
#include "shell/ruk_system.h"
#include "shell/run_loop_ops.h"
#include "sound/ddsd.h"
#include "support/game_folder_scope.h"
#include "support/pack_builder.h"

namespace vnrun::test {

// A main window that is always active and shows nothing.
class TQuietSystemWindow : public TSystemWindow {
 public:
  bool IsActive() override { return true; }
  void SetCaption(const std::string&) override {}
  void Minimize() override {}
  void ShowStatusLines(const std::vector<std::string>&) override {}
};

// The input's clock: the frame clock of the rig, in ticks.
class TRigInputClock : public TPlatformClock {
 public:
  explicit TRigInputClock(TManualFrameClock& clock) : clock_(clock) {}
  uint32_t Milliseconds() override { return static_cast<uint32_t>(clock_.Now()); }
  void Sleep(uint32_t ms) override { clock_.Advance(ms); }

 private:
  TManualFrameClock& clock_;
};

// The system object on the headless platform, paced by a manual clock. The
// settings start from their defaults; a test changes them before Start().
// With withInput_ set before Start(), the engine reads the keyboard and
// mouse a test feeds into input_.
template <class TOps = TRunLoopThreadOps, class TWindow = TQuietSystemWindow>
class THeadlessSystem : public TGameFolderScope {
 public:
  THeadlessSystem() { ConfigDefaults(); }
  ~THeadlessSystem() {
    // The system object and the display pack go before the game files.
    system_.reset();
    pack_.reset();
  }

  // Builds the game's pack from `files`, starts the display and the sound at
  // the configured screen size and starts the system object on them.
  void Start(const std::vector<TPackFile>& files) {
    ASSERT_FALSE(BuildPack(folder_.Path() + "/GameData", "data0.pack", files).empty());
    ASSERT_TRUE(OpenPackSet("GameData\\"));
    dddd7_.AutoDisplayModeInitialize = false;
    dddd7_.InitialScreenWidth = GSystemData().ScreenWidth;
    dddd7_.InitialScreenHeight = GSystemData().ScreenHeight;
    ASSERT_TRUE(dddd7_.TryStartUp());
    ASSERT_TRUE(ddsd7_.Initialize());
    pack_ = std::make_unique<TDirectXPack>(&dddd7_, &ddsd7_);
    engine_.Display = pack_.get();
    engine_.Dialogs = &dialogs_;
    system_ = std::make_unique<TRukSystem>(engine_, window_, pacer_, ops_);
    ASSERT_TRUE(system_->Setup(withInput_ ? &input_ : nullptr, withInput_ ? &inputClock_ : nullptr));
    system_->Start();
  }
  TRukScript& Game() { return *system_->GameThread(); }

  THeadlessDisplay display_;
  TSteppedAudioDevice audio_;
  TDDDD7 dddd7_{display_};
  TDDSD7 ddsd7_{&audio_};
  std::unique_ptr<TDirectXPack> pack_;
  TScriptedDialogHost dialogs_;
  TEngine engine_{GSystemData(), GAutoPlayTimer()};
  TManualFrameClock clock_{1000};
  TFramePacer pacer_{clock_};
  bool withInput_ = false;
  TPlatformInput input_;
  TRigInputClock inputClock_{clock_};
  TOps ops_;
  TWindow window_;
  std::unique_ptr<TRukSystem> system_;
};

}  // namespace vnrun::test
