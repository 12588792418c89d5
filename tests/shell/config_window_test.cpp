// The settings dialog drawn by the ImGui host in a game window under a
// private Xvfb server: clicks pushed on a tab, a combo box and its item and
// OK change the setting, and a track bar on another page is reached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "platform/sdl/imgui_dialog_host.h"
#include "platform/sdl/sdl_display.h"
#include "platform/virtual_keys.h"
#include "shell/ruk_config.h"
#include "support/headless_engine.h"
#include "support/sdl_window.h"
#include "support/xvfb.h"

using namespace vnrun;

namespace {

using TFrame = TImGuiDialogHost::TFrame;

// Clicks the named controls once the dialog has settled, one every few
// passes; gives up with Escape rather than hang.
struct TClicker {
  TImGuiDialogHost& Host;
  std::deque<std::string> Clicks;
  int NextPass = 6;
  uint32_t Window = 0;

  void operator()(const TFrame& f) {
    Window = f.WindowId;
    if (f.Pass == 600) Host.PushKey(vk::Escape);
    if (f.Pass == 1) NextPass = 6;
    if (Clicks.empty() || f.Pass < NextPass) return;
    for (const auto& [name, r] : f.Controls) {
      if (name != Clicks.front() || r.W <= 0) continue;
      Host.PushClick(r.X + r.W / 2, r.Y + r.H / 2);
      Clicks.pop_front();
      NextPass = f.Pass + 8;
      return;
    }
  }
};

}  // namespace

TEST(ConfigWindow, PushedClicksOnAComboItemChangeTheSetting) {
  test::TIgnoreSystemLibraryLeaks ignore;
  test::TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);
  TSDLDisplay display;
  ASSERT_TRUE(vnrun::test::ShowWindow(display, 800, 600));
  ASSERT_TRUE(display.Present());
  {
    TImGuiDialogHost host(&display);
    TClicker clicker{host, {}};
    host.SetFrameObserver([&clicker](const TFrame& f) { clicker(f); });
    TSystemData settings;
    ConfigDefaults(settings);
    settings.FPSLimit = 30;
    test::THeadlessEngine engine(&settings);
    engine.Dialogs = &host;
    TRukConfigServices services;
    services.Open = [](std::string_view) -> std::unique_ptr<TStream> { return nullptr; };
    services.ReloadFonts = [] {};
    TRukConfig config(engine, std::move(services));
    clicker.Clicks = {"ComboBox19", "ComboBox19#2", "page:MessageSheet", "Button4"};
    EXPECT_TRUE(config.Execute());
    EXPECT_TRUE(clicker.Clicks.empty());
    EXPECT_EQ(settings.FPSLimit, 60);
    EXPECT_EQ(config.LastPage(), static_cast<int>(TConfigPage::Message));
    EXPECT_NE(clicker.Window, 0u);  // drawn in the game window: no window of its own
  }
}
