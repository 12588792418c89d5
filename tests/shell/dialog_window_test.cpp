// The dialogs in a real window under a private Xvfb server, driven by SDL
// events pushed into the window's queue: clicks, keys and typed text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "foundation/sjis_utf8.h"
#include "foundation/system_data.h"
#include "platform/sdl/imgui_dialog_host.h"
#include "platform/sdl/sdl_display.h"
#include "platform/virtual_keys.h"
#include "screen/small_dialogs.h"
#include "shell/exit_dialog.h"
#include "shell/font_dialog.h"
#include "shell/memo_dialog.h"
#include "shell/text_dialog.h"
#include "support/sdl_window.h"
#include "support/xvfb.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

using namespace vnrun;
using vnrun::test::TIgnoreSystemLibraryLeaks;
using vnrun::test::TXvfb;

namespace {

using TFrame = TImGuiDialogHost::TFrame;

// Watches every pass of the dialog loop: notes the deepest nesting, clicks
// the centre of a button once the dialog has settled (a window that sizes
// itself to its content moves in its first frames), and closes a dialog that
// the test failed to answer rather than hang.
struct TDriver {
  TImGuiDialogHost& Host;
  std::deque<int> Clicks;  // buttons to click, in order, whatever dialog is on top
  int NextClickPass = 4;
  int Deepest = 0;

  void operator()(const TFrame& f) {
    Deepest = std::max(Deepest, f.Depth);
    if (f.Pass == 600) Host.PushKey(vk::Escape);
    if (f.Pass == 1) NextClickPass = 4;
    if (Clicks.empty() || f.Pass < NextClickPass || f.Buttons.size() <= static_cast<size_t>(Clicks.front())) return;
    const TRect& r = f.Buttons[Clicks.front()];
    if (r.W <= 0) return;
    Host.PushClick(r.X + r.W / 2, r.Y + r.H / 2);
    Clicks.pop_front();
    NextClickPass = f.Pass + 6;
  }
};

}  // namespace

TEST(DialogWindow, QuestionsAndTextEntryAnswerFromTheWindow) {
  TIgnoreSystemLibraryLeaks ignore;
  TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);
  {
    TSDLDisplay display;
    ASSERT_TRUE(vnrun::test::ShowWindow(display, 640, 480));
    TSurfaceDesc desc;
    ASSERT_TRUE(display.Lock(desc));
    for (int y = 0; y < desc.Height; ++y)
      for (int x = 0; x < desc.Width; ++x) reinterpret_cast<uint32_t*>(desc.Bits + y * desc.Pitch)[x] = 0x336699;
    display.Unlock();
    ASSERT_TRUE(display.Present());

    TImGuiDialogHost host(&display);
    host.SetApplicationTitle("vnrun");
    TDriver driver{host, {}};
    host.SetFrameObserver([&driver](const TFrame& f) { driver(f); });

    // A click on "No", then on "Yes".
    driver.Clicks = {1};
    EXPECT_EQ(ShowYesNoDialog(host, "", "Quit?", "Yes(Y)", "No(N)"), 0);
    driver.Clicks = {0};
    EXPECT_EQ(ShowYesNoDialog(host, "", "Quit?", "Yes(Y)", "No(N)"), 1);
    EXPECT_TRUE(driver.Clicks.empty());

    // The hot key, typed in the other letter case.
    host.PushText("y");
    EXPECT_EQ(ShowYesNoDialog(host, "", "Quit?", "Yes(Y)", "No(N)"), 1);

    // Japanese text with a character CP932 lacks, then Enter.
    TRukTextDialog text;
    text.SetMaxLength(10);
    host.PushText("ソ表한x");
    host.PushKey(vk::Return);
    EXPECT_TRUE(text.Execute(host));
    EXPECT_EQ(text.Text(), UTF8ToSJIS("ソ表x"));
    EXPECT_EQ(driver.Deepest, 1);

    // A refused comma: the message opens over the entry; Escape closes the
    // message, then the entry, which keeps what was typed.
    text.SetText("");
    host.PushText("a,b");
    host.PushKey(vk::Return);
    host.PushKey(vk::Escape);
    host.PushKey(vk::Escape);
    EXPECT_FALSE(text.Execute(host));
    EXPECT_EQ(text.Text(), "a,b");
    EXPECT_EQ(driver.Deepest, 2);

    // The memo viewer: Copy keeps it open, OK confirms.
    TMemoDialogOptions memo;
    memo.Text = "line 1\r\nline 2";
    memo.CopyCaption = "Copy";
    memo.OkCaption = "OK";
    memo.CancelCaption = "Cancel";
    driver.Clicks = {0, 1};
    TMemoDialogResult memoResult = ShowMemoDialog(host, memo);
    EXPECT_TRUE(memoResult.Confirmed);
    EXPECT_EQ(memoResult.Text, memo.Text);
    EXPECT_TRUE(driver.Clicks.empty());

    // The font-slot dialog with its preview, cancelled and confirmed.
    TSystemData settings;
    settings.FontNameList[0].Add("Alpha");
    settings.FontName[0] = "Alpha";
    TFontDialogServices services;
    int previews = 0;
    services.DrawPreview = [&previews](const TFontPreviewRequest&) {
      ++previews;
      return TFontPreview{64, 32, std::vector<uint32_t>(64 * 32, 0xFF000000)};
    };
    TRukFontDialog font(settings, services);
    font.Setup(0, "", 0x888888, 0x1000000, 32, 32);
    driver.Clicks = {1};
    EXPECT_FALSE(font.Execute(host, ""));
    driver.Clicks = {0};
    EXPECT_TRUE(font.Execute(host, ""));
    EXPECT_EQ(previews, 2);

    // The exit dialog: its hot keys typed, and Escape.
    host.PushText("q");
    EXPECT_EQ(ShowExitDialog(host, "", "Quit?", "Quit(Q)", "Title(T)", "Cancel(C)"), kExitQuit);
    host.PushText("T");
    EXPECT_EQ(ShowExitDialog(host, "", "Quit?", "Quit(Q)", "Title(T)", "Cancel(C)"), kExitToTitle);
    host.PushKey(vk::Escape);
    EXPECT_EQ(ShowExitDialog(host, "", "Quit?", "Quit(Q)", "Title(T)", "Cancel(C)"), kExitCancel);

    // A list: OK is disabled while the second line is selected, so the
    // first click on it does nothing; the first line and OK answer.
    TDialogSpec list;
    list.Caption = "Quick load";
    list.ListItems = {"1 saved", "2 -"};
    list.Buttons.resize(2);
    list.Buttons[0].Caption = "OK";
    list.Buttons[1].Caption = "Cancel";
    list.ButtonEnabled = [](int button, int selected) { return button != 0 || selected == 0; };
    std::deque<std::pair<bool, size_t>> steps = {{true, 1}, {false, 0}, {true, 0}, {false, 0}};
    int nextPass = 4;
    host.SetFrameObserver([&](const TFrame& f) {
      if (f.Pass == 600) host.PushKey(vk::Escape);
      if (steps.empty() || f.Pass < nextPass) return;
      const std::vector<TRect>& rects = steps.front().first ? f.Lines : f.Buttons;
      size_t i = steps.front().second;
      if (rects.size() <= i || rects[i].W <= 0) return;
      host.PushClick(rects[i].X + rects[i].W / 2, rects[i].Y + rects[i].H / 2);
      steps.pop_front();
      nextPass = f.Pass + 6;
    });
    TDialogAnswer chosen = host.Show(list);
    EXPECT_EQ(chosen.Button, 0);
    EXPECT_EQ(chosen.Selected, 0);
    EXPECT_TRUE(steps.empty());
  }
  unsetenv("DISPLAY");
}

TEST(DialogWindow, WithoutAWindowDialogsGoToStandardError) {
  // No display to reach: SDL's own message box fails at once.
  const char* display = std::getenv("DISPLAY");
  std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  {
    TImGuiDialogHost host(nullptr);
    host.SetApplicationTitle("Game");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowYesNoDialog(host, "", "Start-up failed"), 0);
    TRukTextDialog text;
    text.SetText("kept");
    EXPECT_FALSE(text.Execute(host));
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("vnrun: Game: Start-up failed\n"), std::string::npos) << printed;
    EXPECT_EQ(text.Text(), "kept");
  }
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}
