// The work a dialog host runs while a dialog is open: on each pass of the
// dialog's own loop in the game window, never inside itself, passed through
// the trace, and never in a form's window of its own.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

#include "platform/dialog_host.h"
#include "platform/form.h"
#include "platform/sdl/imgui_dialog_host.h"
#include "platform/sdl/sdl_display.h"
#include "platform/virtual_keys.h"
#include "support/env_scope.h"
#include "support/sdl_window.h"
#include "support/xvfb.h"

using namespace vnrun;

namespace {

// Each dialog runs the work on three passes of its loop.
class TPassingHost : public TDialogHost {
 public:
  TDialogAnswer Show(const TDialogSpec&) override {
    for (int pass = 0; pass < 3; ++pass) RunWhileOpen();
    return {};
  }
  bool ShowFont(TFontDialogSpec&) override { return false; }
  TFormResult ShowForm(TForm& form) override { return form.Result; }
};

TEST(DialogWhileOpen, RunsOnEachPassButNotInADialogItOpensNorOnceCleared) {
  for (bool traced : {false, true}) {
    SCOPED_TRACE(traced ? "through the trace" : "plain");
    std::unique_ptr<TDialogHost> host = std::make_unique<TPassingHost>();
    if (traced) {
      test::TEnvScope trace("VNRUN_DIALOG_TRACE", "1");
      host = WithDialogTraceIfRequested(std::move(host));
    }
    int runs = 0, nestedRuns = -1;
    host->SetWhileOpen([&] {
      ++runs;
      if (runs == 2) {
        // A dialog opened from here: its passes leave the work alone.
        host->Show(TDialogSpec{});
        nestedRuns = runs;
      }
    });
    testing::internal::CaptureStderr();
    host->Show(TDialogSpec{});
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(nestedRuns, 2);
    host->SetWhileOpen(nullptr);
    host->Show(TDialogSpec{});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(runs, 3);
  }
}

TForm ClosingForm() {
  TForm form;
  form.Caption = "Config";
  form.AddPage("TabSheet1", "Main").Add(TFormControlKind::Label, "Label1", "left alone");
  return form;
}

TEST(DialogWhileOpen, TheWindowsHostRunsItWhileAFormIsLeftAloneInTheGameWindowOnly) {
  test::TIgnoreSystemLibraryLeaks ignore;
  test::TXvfb xvfb;
  VNRUN_SDL_ON_XVFB_OR_SKIP(xvfb);

  // Before the game window: a form in a window of its own, closed by the
  // test after a few passes, runs nothing.
  {
    TImGuiDialogHost host(nullptr);
    int runs = 0;
    host.SetWhileOpen([&runs] { ++runs; });
    TForm form = ClosingForm();
    int passes = 0;
    host.SetFrameObserver([&](const TImGuiDialogHost::TFrame& f) {
      passes = f.Pass;
      if (f.Pass == 8) form.ActCloseBox();
    });
    EXPECT_EQ(host.ShowForm(form), TFormResult::CloseBox);
    EXPECT_GE(passes, 8);
    EXPECT_EQ(runs, 0);
  }

  TSDLDisplay display;
  ASSERT_TRUE(vnrun::test::ShowWindow(display, 640, 480));
  ASSERT_TRUE(display.Present());
  {
    TImGuiDialogHost host(&display);
    TForm form = ClosingForm();
    int runs = 0, depthInside = 0;
    // Nothing touches the form: its loop wakes for the work all the same.
    host.SetWhileOpen([&] {
      if (++runs == 3) {
        // A question from inside the work: answered, it leaves the work
        // to the form's loop again.
        TDialogSpec spec;
        spec.Text = "Asked from inside";
        spec.Buttons.resize(1);
        spec.Buttons[0].Caption = "OK";
        host.Show(spec);
      }
      if (runs == 12) form.ActCloseBox();
    });
    host.SetFrameObserver([&](const TImGuiDialogHost::TFrame& f) {
      if (f.Depth == 2) {
        depthInside = 2;
        if (f.Pass == 6) host.PushKey(vk::Escape);
      }
      if (f.Pass == 600) host.PushKey(vk::Escape);
    });
    EXPECT_EQ(host.ShowForm(form), TFormResult::CloseBox);
    EXPECT_EQ(runs, 12);
    EXPECT_EQ(depthInside, 2);
  }
}

}  // namespace
