// Forms drawn by the ImGui host under a private Xvfb server. Before any game
// window exists the form opens a window of its own, takes clicks on its
// controls and tabs, runs its timer, shows a question over itself, and its
// window goes when it ends; in the game window it draws over the frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

#include "platform/form.h"
#include "platform/sdl/imgui_dialog_host.h"
#include "platform/sdl/sdl_display.h"
#include "platform/virtual_keys.h"
#include "support/sdl_window.h"
#include "support/xvfb.h"

using namespace vnrun;

namespace {

using TFrame = TImGuiDialogHost::TFrame;

// Clicks named controls (or the top question's buttons) once the window has
// settled, one every few passes; gives up with Escape rather than hang.
struct TFormDriver {
  TImGuiDialogHost& Host;
  std::deque<std::pair<int, std::string>> Clicks;  // depth, control name or "#n" for button n
  int NextPass = 6;
  uint32_t Window = 0;
  int Width = 0, Height = 0;

  void operator()(const TFrame& f) {
    if (f.Depth == 1 && f.WindowId) {
      Window = f.WindowId;
      if (SDL_Window* w = SDL_GetWindowFromID(f.WindowId)) SDL_GetWindowSize(w, &Width, &Height);
    }
    if (f.Pass == 600) Host.PushKey(vk::Escape);
    if (f.Pass == 1) NextPass = 6;
    if (Clicks.empty() || f.Pass < NextPass || Clicks.front().first != f.Depth) return;
    const std::string& name = Clicks.front().second;
    TRect r{};
    if (name[0] == '#') {
      size_t b = std::stoul(name.substr(1));
      if (b < f.Buttons.size()) r = f.Buttons[b];
    } else {
      for (const auto& [n, rect] : f.Controls)
        if (n == name) r = rect;
    }
    if (r.W <= 0) return;
    Host.PushClick(r.X + r.W / 2, r.Y + r.H / 2);
    Clicks.pop_front();
    NextPass = f.Pass + 8;
  }
};

// An own window's pixels, row by row, as the renderer left them.
std::vector<uint8_t> WindowPixels(uint32_t id) {
  std::vector<uint8_t> out;
  SDL_Surface* s = SDL_GetWindowSurface(SDL_GetWindowFromID(id));
  if (!s) return out;
  const auto* p = static_cast<const uint8_t*>(s->pixels);
  out.assign(p, p + static_cast<size_t>(s->pitch) * s->h);
  return out;
}

}  // namespace

TEST(FormWindow, AFormBeforeTheGameWindowHasAWindowOfItsOwn) {
  test::TIgnoreSystemLibraryLeaks ignore;
  test::TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);

  TImGuiDialogHost host(nullptr);
  TFormDriver driver{host, {}};
  host.SetFrameObserver([&driver](const TFrame& f) { driver(f); });

  TForm form;
  form.Caption = "Start";
  form.Width = 420;
  form.Height = 300;
  TFormPage& main = form.AddPage("TabSheet1", "Main");
  main.Add(TFormControlKind::CheckBox, "CheckBox1", "Window");
  main.Add(TFormControlKind::Button, "SysResetButton", "Reset");
  TFormPage& other = form.AddPage("TabSheet2", "Other");
  other.Add(TFormControlKind::Label, "Label1", "other");
  form.Add(TFormControlKind::Button, "Button1", "Start");
  int ticks = 0, answer = -2;
  form.TimerInterval = 20;
  form.OnTimer = [&ticks](TForm&) { ++ticks; };
  form.Control("SysResetButton").OnClick = [&](TForm&, TFormControl&) {
    TDialogSpec yesNo;
    yesNo.Text = "Reset?";
    yesNo.Buttons.resize(2);
    yesNo.Buttons[0].Caption = "Yes";
    yesNo.Buttons[1].Caption = "No";
    answer = host.Show(yesNo).Button;
  };
  form.Control("Button1").OnClick = [](TForm& f, TFormControl&) { f.Close(TFormResult::Ok); };

  driver.Clicks = {{1, "CheckBox1"}, {1, "SysResetButton"}, {2, "#0"}, {1, "page:TabSheet2"}, {1, "Button1"}};
  EXPECT_EQ(host.ShowForm(form), TFormResult::Ok);
  EXPECT_TRUE(driver.Clicks.empty());
  EXPECT_TRUE(form.Control("CheckBox1").Checked);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(form.PageIndex, 1);
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(driver.Width, 420);
  EXPECT_EQ(driver.Height, 300);
  ASSERT_NE(driver.Window, 0u);
  EXPECT_EQ(SDL_GetWindowFromID(driver.Window), nullptr);

  // The window's close box ends the form as its own result.
  host.SetFrameObserver([&driver, &host](const TFrame& f) {
    driver(f);
    if (f.Pass == 8) {
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
      e.window.windowID = f.WindowId;
      SDL_PushEvent(&e);
    }
  });
  EXPECT_EQ(host.ShowForm(form), TFormResult::CloseBox);
  EXPECT_EQ(SDL_GetWindowFromID(driver.Window), nullptr);
}

TEST(FormWindow, EnterOrSpacePressesTheButtonTheFormOpensOn) {
  test::TIgnoreSystemLibraryLeaks ignore;
  test::TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);

  for (int key : {vk::Return, vk::Space}) {
    SCOPED_TRACE(key);
    TImGuiDialogHost host(nullptr);
    host.SetFrameObserver([&host, key](const TFrame& f) {
      if (f.Pass == 8) host.PushKey(key);
      if (f.Pass == 600) host.PushKey(vk::Escape);
    });
    TForm form;
    form.Caption = "Start";
    form.Add(TFormControlKind::CheckBox, "CheckBox1", "Window");
    form.Add(TFormControlKind::Button, "Button3", "Quit").OnClick = [](TForm& f, TFormControl&) {
      f.Close(TFormResult::Cancel);
    };
    form.Add(TFormControlKind::Button, "Button1", "Start").OnClick = [](TForm& f, TFormControl&) {
      f.Close(TFormResult::Ok);
    };
    form.Focus = "Button1";
    EXPECT_EQ(host.ShowForm(form), TFormResult::Ok);
    EXPECT_FALSE(form.Control("CheckBox1").Checked);
  }
}

TEST(FormWindow, TheGameWindowOpensRightAfterTheFormsOwnWindowOnAServerThatResets) {
  // The form's window is the server's only client: closing it resets the
  // server, and the game window's connection comes while that goes on.
  test::TIgnoreSystemLibraryLeaks ignore;
  test::TXvfb xvfb("640x480x24", test::TXvfb::TOnLastClient::Reset);
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);

  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    {
      TImGuiDialogHost host(nullptr);
      TForm form;
      form.Caption = "Start";
      form.Add(TFormControlKind::Button, "Button1", "Start");
      host.SetFrameObserver([&form](const TFrame& f) {
        if (f.Pass == 3) form.ActCloseBox();
      });
      ASSERT_EQ(host.ShowForm(form), TFormResult::CloseBox);
    }
    TSDLDisplay display;
    ASSERT_TRUE(vnrun::test::ShowWindow(display, 320, 240));
  }
}

TEST(FormWindow, AFormInTheGameWindowTakesAComboItemAndUpdatesItsImage) {
  test::TIgnoreSystemLibraryLeaks ignore;
  test::TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);
  TSDLDisplay display;
  ASSERT_TRUE(vnrun::test::ShowWindow(display, 640, 480));
  ASSERT_TRUE(display.Present());
  {
    TImGuiDialogHost host(&display);
    TFormDriver driver{host, {}};
    host.SetFrameObserver([&driver](const TFrame& f) { driver(f); });

    TForm form;
    form.Caption = "Config";
    TFormPage& page = form.AddPage("TabSheet1", "Display");
    TFormControl& combo = page.Add(TFormControlKind::ComboBox, "ComboBox1");
    combo.Items = {"20 FPS", "30 FPS", "60 FPS"};
    TFormControl& image = page.Add(TFormControlKind::Image, "Image1");
    image.Width = image.Height = 32;
    form.Add(TFormControlKind::Button, "OKButton", "OK");
    std::vector<int> chosen;
    combo.OnChange = [&chosen](TForm&, TFormControl& c) { chosen.push_back(c.ItemIndex); };
    form.Control("OKButton").OnClick = [](TForm& f, TFormControl&) { f.Close(TFormResult::Ok); };
    int ticks = 0;
    form.TimerInterval = 15;
    form.OnTimer = [&ticks](TForm& f) {
      ++ticks;
      TFormImage pixels{32, 32, std::vector<uint32_t>(32 * 32, 0xFF000000u | static_cast<uint32_t>(ticks))};
      f.Control("Image1").SetImage(std::move(pixels));
    };

    driver.Clicks = {{1, "ComboBox1"}, {1, "ComboBox1#2"}, {1, "OKButton"}};
    EXPECT_EQ(host.ShowForm(form), TFormResult::Ok);
    EXPECT_TRUE(driver.Clicks.empty());
    EXPECT_EQ(chosen, std::vector<int>{2});
    EXPECT_EQ(driver.Window, SDL_GetWindowID(display.Window()));
    EXPECT_GT(form.Control("Image1").ImageVersion, 1);
  }
}

// Left alone, a form builds no ImGui frames however often its timer runs;
// a change the timer makes is drawn, in a few frames, and reaches the window.
TEST(FormWindow, AnUntouchedFormBuildsNoFramesAndATimerChangeStillShows) {
  test::TIgnoreSystemLibraryLeaks ignore;
  test::TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);

  TImGuiDialogHost host(nullptr);
  TForm form;
  form.Caption = "Preview";
  form.Width = 320;
  form.Height = 200;
  form.Add(TFormControlKind::Label, "Label1", "0");
  form.Add(TFormControlKind::Button, "Button1", "OK");
  int ticks = 0;
  bool change = false;
  form.TimerInterval = 20;
  form.OnTimer = [&](TForm& f) {
    ++ticks;
    if (change) f.Control("Label1").Caption = "WWWWWWWW";
  };

  int64_t settled = -1, changedAt = -1, shown = -1;
  int idleTicks = 0;
  std::vector<uint8_t> before, after;
  TRect label{};
  int pitch = 0, bytes = 0;
  host.SetFrameObserver([&](const TFrame& f) {
    if (f.Pass == 15) {
      settled = f.FramesBuilt;
      idleTicks = ticks;
      before = WindowPixels(f.WindowId);
    } else if (f.Pass == 40) {
      changedAt = f.FramesBuilt;
      idleTicks = ticks - idleTicks;
      change = true;
    } else if (f.Pass == 55) {
      shown = f.FramesBuilt;
      after = WindowPixels(f.WindowId);
      for (const auto& [name, rect] : f.Controls)
        if (name == "Label1") label = rect;
      if (SDL_Surface* s = SDL_GetWindowSurface(SDL_GetWindowFromID(f.WindowId))) {
        pitch = s->pitch;
        bytes = s->format->BytesPerPixel;
      }
      host.PushKey(vk::Escape);
    } else if (f.Pass == 600) {
      host.PushKey(vk::Escape);
    }
  });
  EXPECT_EQ(host.ShowForm(form), TFormResult::CloseBox);

  EXPECT_GT(settled, 0);
  EXPECT_GT(idleTicks, 5);  // the timer ran meanwhile
  EXPECT_EQ(changedAt, settled);
  EXPECT_GT(shown, changedAt);
  EXPECT_LE(shown - changedAt, 6);
  ASSERT_GT(label.W, 0);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(before.size(), after.size());
  size_t differ = 0;
  for (int y = label.Y; y < label.Y + label.H; ++y)
    for (int x = label.X * bytes; x < (label.X + label.W) * bytes; ++x) {
      const size_t i = static_cast<size_t>(y) * pitch + x;
      if (i < before.size()) differ += before[i] != after[i];
    }
  EXPECT_GT(differ, 20u);
}

// A window of its own that is too short for its form grows to show it whole,
// rather than scrolling; a tall enough one keeps its size (above).
TEST(FormWindow, AnOwnWindowTooShortForItsFormGrowsToFitIt) {
  test::TIgnoreSystemLibraryLeaks ignore;
  test::TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);

  TImGuiDialogHost host(nullptr);
  TForm form;
  form.Width = 300;
  form.Height = 100;
  for (int i = 0; i < 8; ++i) form.Add(TFormControlKind::Label, "Label" + std::to_string(i), "line");
  form.Add(TFormControlKind::Button, "Button1", "OK");
  int height = 0;
  TRect button{};
  host.SetFrameObserver([&](const TFrame& f) {
    if (f.Pass == 12) {
      int w = 0;
      SDL_GetWindowSize(SDL_GetWindowFromID(f.WindowId), &w, &height);
      for (const auto& [name, rect] : f.Controls)
        if (name == "Button1") button = rect;
      host.PushKey(vk::Escape);
    }
  });
  host.ShowForm(form);
  EXPECT_GT(height, 200);
  ASSERT_GT(button.H, 0);
  EXPECT_LE(button.Y + button.H, height);
}

TEST(FormWindow, AnImageChangedInPartShowsEveryPixelAsTheFormHoldsIt) {
  // A square moves over an opaque picture a few pixels a tick, and only the
  // rectangle it left and entered is named; the window, read back at every
  // pass, shows the picture exactly.
  test::TIgnoreSystemLibraryLeaks ignore;
  test::TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);

  TImGuiDialogHost host(nullptr);
  TForm form;
  form.Caption = "Banner";
  form.Width = 200;
  form.Height = 160;
  TFormControl& image = form.Add(TFormControlKind::Image, "Image1");
  image.Width = image.Height = 96;
  constexpr int n = 96;
  TFormImage picture{n, n, std::vector<uint32_t>(n * n), true};
  for (int i = 0; i < n * n; ++i) picture.Pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  image.SetImage(picture);
  int ticks = 0, compared = 0, wrong = 0;
  form.TimerInterval = 15;
  form.OnTimer = [&](TForm& f) {
    TFormControl& c = f.Control("Image1");
    const int at = ticks % 60 + 4, was = (ticks + 59) % 60 + 4;
    ++ticks;
    for (int y = 10; y < 30; ++y)
      for (int x = 0; x < 20; ++x) {
        c.Image.Pixels[static_cast<size_t>(y) * n + was + x] = picture.Pixels[static_cast<size_t>(y) * n + was + x];
      }
    for (int y = 10; y < 30; ++y)
      for (int x = 0; x < 20; ++x) c.Image.Pixels[static_cast<size_t>(y) * n + at + x] = 0xFF20C040u + ticks;
    c.ImageChanged({was, 10, 20, 20});
    c.ImageChanged({at, 10, 20, 20});
  };
  // What the coming pass draws; the window shows it at the pass after.
  std::vector<uint32_t> drawn;
  host.SetFrameObserver([&](const TFrame& f) {
    TRect r{};
    for (const auto& [name, rect] : f.Controls)
      if (name == "Image1") r = rect;
    SDL_Window* window = SDL_GetWindowFromID(f.WindowId);
    SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
    if (f.Pass > 4 && r.W == n && r.H == n && surface && !drawn.empty() && surface->format->BytesPerPixel == 4) {
      ++compared;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          const uint32_t shown =
              static_cast<const uint32_t*>(surface->pixels)[(r.Y + y) * surface->pitch / 4 + r.X + x] & 0xFFFFFFu;
          wrong += shown != (drawn[static_cast<size_t>(y) * n + x] & 0xFFFFFFu);
        }
    }
    drawn = form.Control("Image1").Image.Pixels;
    if (f.Pass == 90) form.Close(TFormResult::Ok);
  });
  host.ShowForm(form);
  EXPECT_GT(ticks, 20);
  EXPECT_GT(compared, 40);
  EXPECT_EQ(wrong, 0);
}

// Ticks that change only an image's pixels build no frame: the new pixels
// are drawn from the last frame's lists where they changed. After many such
// ticks the window holds what a whole redraw of the form draws, for an image
// copied (opaque) and one blended over the window.
TEST(FormWindow, ImagePixelsShownWithoutAFrameLeaveWhatAWholeRedrawLeaves) {
  test::TIgnoreSystemLibraryLeaks ignore;
  test::TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);

  for (const bool opaque : {true, false}) {
    SCOPED_TRACE(opaque ? "opaque" : "blended");
    TImGuiDialogHost host(nullptr);
    TForm form;
    form.Caption = "Banner";
    form.Width = 240;
    form.Height = 200;
    form.Add(TFormControlKind::Label, "Label1", "Frame rate");
    TFormControl& image = form.Add(TFormControlKind::Image, "Image1");
    constexpr int n = 96;
    image.Width = image.Height = n;
    form.Add(TFormControlKind::Button, "Button1", "Start");
    const uint32_t alpha = opaque ? 0xFF000000u : 0x80000000u;
    TFormImage picture{n, n, std::vector<uint32_t>(n * n), opaque};
    for (int i = 0; i < n * n; ++i) picture.Pixels[i] = alpha | static_cast<uint32_t>(i * 2654435761u >> 8);
    image.SetImage(picture);
    int ticks = 0;
    bool frozen = false;
    form.TimerInterval = 15;
    form.OnTimer = [&](TForm& f) {
      if (frozen) return;
      TFormControl& c = f.Control("Image1");
      // A square that steps a few pixels right and down, as a banner's would.
      const int was = ticks % 25 * 3, at = (ticks + 1) % 25 * 3;
      ++ticks;
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
          const size_t old = static_cast<size_t>(was + y) * n + was + x;
          c.Image.Pixels[old] = picture.Pixels[old];
        }
      for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) c.Image.Pixels[static_cast<size_t>(at + y) * n + at + x] = alpha | 0x20C040u;
      c.ImageChanged({was, was, 20, 20});
      c.ImageChanged({at, at, 20, 20});
    };

    int64_t settled = -1, atFreeze = -1;
    int freezePass = -1;
    std::vector<uint8_t> fromLists, whole;
    host.SetFrameObserver([&](const TFrame& f) {
      if (f.Pass == 10) settled = f.FramesBuilt;
      if (f.Pass > 10 && !frozen && ticks >= 30) {
        frozen = true;
        freezePass = f.Pass;
        atFreeze = f.FramesBuilt;
      }
      if (frozen && f.Pass == freezePass + 3) {
        fromLists = WindowPixels(f.WindowId);
        // An exposed window is drawn again whole, from a new frame.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        e.window.windowID = f.WindowId;
        SDL_PushEvent(&e);
      }
      if (frozen && f.Pass == freezePass + 12) {
        whole = WindowPixels(f.WindowId);
        form.Close(TFormResult::Ok);
      }
      if (f.Pass == 600) form.Close(TFormResult::Cancel);
    });
    EXPECT_EQ(host.ShowForm(form), TFormResult::Ok);

    EXPECT_GE(ticks, 30);
    EXPECT_GT(settled, 0);
    EXPECT_EQ(atFreeze, settled);  // no frame for the ticks' pixels
    ASSERT_FALSE(fromLists.empty());
    ASSERT_EQ(fromLists.size(), whole.size());
    size_t differ = 0;
    for (size_t i = 0; i < whole.size(); ++i) differ += fromLists[i] != whole[i];
    EXPECT_EQ(differ, 0u);
  }
}
