// Forms on the scripted host, and their trace: the acts a player can do, the
// acts refused on controls out of reach, callbacks that change the form and
// open dialogs over it, and the timer.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/form.h"
#include "platform/scripted_dialog_host.h"

using namespace vnrun;

namespace {

// A settings-like form: a volume bar whose label follows it, a check box
// that shows a hidden page, a reset asked through a yes/no dialog, a memo
// copied by a button, a timer that slows itself down, OK and Cancel.
struct TSample {
  TDialogHost& Host;
  TForm Form;
  int Ticks = 0;
  int Shows = 0;
  std::vector<TFormResult> Closes;
  std::vector<int> Changes;  // TrackBar1 positions seen by OnChange

  explicit TSample(TDialogHost& host) : Host(host) {
    Form.Caption = "Settings";
    TFormPage& sound = Form.AddPage("TabSheet1", "Sound");
    TFormControl& bar = sound.Add(TFormControlKind::TrackBar, "TrackBar1");
    bar.Max = 255;
    sound.Add(TFormControlKind::Label, "Label1", "0");
    TFormControl& combo = sound.Add(TFormControlKind::ComboBox, "ComboBox1");
    combo.Items = {"20 FPS", "30 FPS", "60 FPS"};
    sound.Add(TFormControlKind::CheckBox, "CheckBox1", "Expert");
    TFormPage& info = Form.AddPage("TabSheet2", "Info");
    info.Add(TFormControlKind::Button, "SysResetButton", "Reset");
    TFormControl& memo = info.Add(TFormControlKind::Memo, "Memo1");
    memo.ReadOnly = true;
    info.Add(TFormControlKind::Button, "Button2", "Copy");
    TFormPage& expert = Form.AddPage("TabSheet3", "Expert");
    expert.Visible = false;
    expert.Add(TFormControlKind::Edit, "Edit1").MaxLength = 8;
    Form.Add(TFormControlKind::Button, "OKButton", "OK");
    Form.Add(TFormControlKind::Button, "CancelButton", "Cancel");

    bar.OnChange = [this](TForm& f, TFormControl& c) {
      Changes.push_back(c.Position);
      f.Control("Label1").Caption = std::to_string(c.Position);
    };
    Form.Control("CheckBox1").OnChange = [](TForm& f, TFormControl& c) {
      f.FindPage("TabSheet3")->Visible = c.Checked;
    };
    Form.Control("SysResetButton").OnClick = [this](TForm& f, TFormControl&) {
      TDialogSpec yesNo;
      yesNo.Text = "Reset?";
      yesNo.Buttons.resize(2);
      yesNo.Buttons[0].Caption = "Yes";
      yesNo.Buttons[1].Caption = "No";
      if (Host.Show(yesNo).Button == 0) f.Control("TrackBar1").Position = 128;
    };
    Form.Control("Button2").OnClick = [](TForm& f, TFormControl&) { f.CopyText(f.Control("Memo1").Text); };
    Form.Control("OKButton").OnClick = [](TForm& f, TFormControl&) { f.Close(TFormResult::Ok); };
    Form.Control("CancelButton").OnClick = [](TForm& f, TFormControl&) { f.Close(TFormResult::Cancel); };
    Form.OnShow = [this](TForm& f) {
      ++Shows;
      f.Control("Memo1").Text = "line 1\r\nline 2";
      f.TimerInterval = 30;
    };
    Form.OnTimer = [this](TForm& f) {
      if (++Ticks == 3) f.TimerInterval = 50;
    };
    Form.OnClose = [this](TForm& f) { Closes.push_back(f.Result); };
  }
};

}  // namespace

TEST(FormScripted, ActsReachCallbacksThatChangeTheForm) {
  TScriptedDialogHost host;
  TSample s(host);
  host.Push(FormSlide("TrackBar1", 200));
  host.Push(FormChoose("ComboBox1", 2));
  host.Push(FormEdit("Edit1", "x"));  // its page is hidden: refused
  host.Push(FormTick("CheckBox1", true));
  host.Push(FormPage("TabSheet3"));
  host.Push(FormEdit("Edit1", "abcdefghi"));  // past MaxLength: refused
  host.Push(FormEdit("Edit1", "abc"));
  host.Push(FormSlide("TrackBar1", 5));  // on a page not shown: refused
  host.Push(FormPress("OKButton"));
  EXPECT_EQ(host.ShowForm(s.Form), TFormResult::Ok);
  EXPECT_EQ(host.Pending(), 0u);
  EXPECT_EQ(host.RefusedActs(), 3);
  EXPECT_EQ(s.Changes, std::vector<int>{200});
  EXPECT_EQ(s.Form.Control("Label1").Caption, "200");
  EXPECT_EQ(s.Form.Control("ComboBox1").ItemIndex, 2);
  EXPECT_EQ(s.Form.Control("Edit1").Text, "abc");
  EXPECT_EQ(s.Form.ShownPage(), 2);
  EXPECT_EQ(s.Shows, 1);
  EXPECT_EQ(s.Closes, std::vector<TFormResult>{TFormResult::Ok});
  EXPECT_EQ(host.ShownForms(), std::vector<std::string>{"Settings"});
}

TEST(FormScripted, RefusedValuesAndPagesLeaveTheFormAsItWas) {
  TScriptedDialogHost host;
  TSample s(host);
  s.Form.Control("ComboBox1").ItemIndex = -1;
  // Out of range, no selection for a combo, a hidden page, a disabled
  // control, an unknown name, the wrong kind: each refused alone.
  host.Push(FormSlide("TrackBar1", 256));
  host.Push(FormSlide("TrackBar1", -1));
  host.Push(FormChoose("ComboBox1", 3));
  host.Push(FormChoose("ComboBox1", -1));
  host.Push(FormPage("TabSheet3"));
  s.Form.Control("CheckBox1").Enabled = false;
  host.Push(FormTick("CheckBox1", true));
  host.Push(FormPress("NoSuchButton"));
  host.Push(FormPress("TrackBar1"));
  host.Push(FormPage("TabSheet2"));
  host.Push(FormEdit("Memo1", "typed"));                    // read-only
  EXPECT_EQ(host.ShowForm(s.Form), TFormResult::CloseBox);  // the queue ran dry
  EXPECT_EQ(host.RefusedActs(), 9);
  EXPECT_TRUE(s.Changes.empty());
  EXPECT_EQ(s.Form.Control("ComboBox1").ItemIndex, -1);
  EXPECT_EQ(s.Form.Control("Memo1").Text, "line 1\r\nline 2");
  EXPECT_EQ(s.Form.PageIndex, 1);
  EXPECT_EQ(s.Closes, std::vector<TFormResult>{TFormResult::CloseBox});
}

TEST(FormScripted, CallbackDialogsTakeTheNextAnswers) {
  TScriptedDialogHost host;
  TSample s(host);
  s.Form.Control("TrackBar1").Position = 10;
  host.Push(FormPage("TabSheet2"));
  host.Push(FormPress("SysResetButton"));
  host.PushButton(1);  // No
  EXPECT_EQ(host.Pending(), 3u);
  host.Push(FormPress("SysResetButton"));
  host.PushButton(0);  // Yes
  host.Push(FormPress("Button2"));
  host.Push(FormCloseBox());
  EXPECT_EQ(host.ShowForm(s.Form), TFormResult::CloseBox);
  ASSERT_EQ(host.Shown().size(), 2u);
  EXPECT_EQ(host.Shown()[0].Text, "Reset?");
  EXPECT_EQ(s.Form.Control("TrackBar1").Position, 128);
  EXPECT_EQ(host.Clipboard(), "line 1\r\nline 2");
  EXPECT_EQ(host.RefusedActs(), 0);
}

TEST(FormScripted, TimerRunsOncePerWholeIntervalAndFollowsItsChanges) {
  struct TCase {
    std::vector<int64_t> Steps;
    int Ticks;
  };
  // 30 ms until the third tick, 50 ms after it.
  const TCase cases[] = {
      {{29}, 0}, {{30}, 1}, {{89}, 2}, {{90}, 3}, {{139}, 3}, {{140}, 4}, {{20, 20, 20}, 2}, {{0, -5}, 0}, {{1000}, 21},
  };
  for (const TCase& c : cases) {
    TScriptedDialogHost host;
    TSample s(host);
    for (int64_t ms : c.Steps) host.Push(FormTimer(ms));
    host.ShowForm(s.Form);
    EXPECT_EQ(s.Ticks, c.Ticks) << c.Steps.front();
  }
  // A tick that closes the form runs no more ticks; a stopped timer none.
  TScriptedDialogHost host;
  TSample s(host);
  s.Form.OnTimer = [&s](TForm& f) {
    if (++s.Ticks == 2) f.Close(TFormResult::Cancel);
  };
  host.Push(FormTimer(1000));
  host.Push(FormPress("OKButton"));
  EXPECT_EQ(host.ShowForm(s.Form), TFormResult::Cancel);
  EXPECT_EQ(s.Ticks, 2);
  EXPECT_EQ(host.Pending(), 1u);
  TScriptedDialogHost stopped;
  s.Form.OnShow = nullptr;
  s.Form.TimerInterval = 0;
  stopped.Push(FormTimer(1000));
  stopped.ShowForm(s.Form);
  EXPECT_EQ(s.Ticks, 2);
}

TEST(FormScripted, AnAnswerForAnotherDialogOrNoneClosesTheForm) {
  TScriptedDialogHost host;
  TSample s(host);
  host.PushButton(0);
  s.Form.OnUnanswered = [](TForm& f) { f.Control("OKButton").OnClick(f, f.Control("OKButton")); };
  EXPECT_EQ(host.ShowForm(s.Form), TFormResult::CloseBox);
  EXPECT_EQ(host.Pending(), 1u);  // left for the dialog it was meant for
  // With the queue empty the form's own default answers.
  TScriptedDialogHost empty;
  EXPECT_EQ(empty.ShowForm(s.Form), TFormResult::Ok);
  s.Form.OnUnanswered = [](TForm&) {};
  EXPECT_EQ(empty.ShowForm(s.Form), TFormResult::CloseBox);
}

TEST(FormScripted, FileDialogActsOnAListAndANameBox) {
  TScriptedDialogHost host;
  TForm form;
  TFormControl& folders = form.Add(TFormControlKind::ListBox, "FolderList");
  folders.Items = {"..", "SaveData", "GameData"};
  TFormControl& name = form.Add(TFormControlKind::Edit, "FileNameEdit");
  std::vector<std::string> opened;
  folders.OnChange = [](TForm& f, TFormControl& c) {
    if (c.ItemIndex >= 0) f.Control("FileNameEdit").Text = c.Items[c.ItemIndex];
  };
  folders.OnDoubleClick = [&opened](TForm&, TFormControl& c) { opened.push_back(c.Items[c.ItemIndex]); };
  name.OnEnter = [](TForm& f, TFormControl& c) {
    if (!c.Text.empty()) f.Close(TFormResult::Ok);
  };
  host.Push(FormDoubleClick("FolderList", 1));
  host.Push(FormChoose("FolderList", -1));      // a click beside every line
  host.Push(FormDoubleClick("FolderList", 3));  // no such line: refused
  host.Push(FormEdit("FileNameEdit", ""));
  host.Push(FormEnter("FileNameEdit"));  // stays open: no name
  host.Push(FormEdit("FileNameEdit", "save.txt"));
  host.Push(FormEnter("FolderList"));  // not an edit box: refused
  host.Push(FormEnter("FileNameEdit"));
  EXPECT_EQ(host.ShowForm(form), TFormResult::Ok);
  EXPECT_EQ(opened, std::vector<std::string>{"SaveData"});
  EXPECT_EQ(folders.ItemIndex, -1);
  EXPECT_EQ(name.Text, "save.txt");
  EXPECT_EQ(host.RefusedActs(), 2);
}

TEST(FormImage, ChangesGatherUntilABackendTakesThem) {
  TFormControl c;
  c.SetImage({10, 8, std::vector<uint32_t>(80), false});
  const int version = c.ImageVersion;
  EXPECT_EQ(c.TakeImageChange(), (TFormRect{0, 0, 10, 8}));  // all of a new image
  EXPECT_TRUE(c.TakeImageChange().Empty());
  c.ImageChanged({});  // nothing: no new version
  EXPECT_EQ(c.ImageVersion, version);
  c.ImageChanged({2, 3, 2, 1});
  c.ImageChanged({6, 1, 1, 1});
  EXPECT_EQ(c.ImageVersion, version + 2);
  EXPECT_EQ(c.TakeImageChange(), (TFormRect{2, 1, 5, 3}));
  c.ImageChanged({-5, 6, 100, 100});  // kept within the image
  EXPECT_EQ(c.TakeImageChange(), (TFormRect{0, 6, 10, 2}));
  c.ImageChanged({20, 20, 5, 5});  // wholly outside
  EXPECT_TRUE(c.TakeImageChange().Empty());
}

// New pixels change what the form shows but not its layout; anything else
// changes both.
TEST(FormImage, NewPixelsLeaveTheLayoutFingerprint) {
  TForm form;
  TFormPage& page = form.AddPage("TabSheet1", "Main");
  TFormControl& image = page.Add(TFormControlKind::Image, "Image1");
  image.SetImage({4, 4, std::vector<uint32_t>(16), true});
  TFormControl& label = form.Add(TFormControlKind::Label, "Label1", "a");
  const uint64_t all = form.Fingerprint(), layout = form.LayoutFingerprint();
  image.ImageChanged({1, 1, 1, 1});
  EXPECT_NE(form.Fingerprint(), all);
  EXPECT_EQ(form.LayoutFingerprint(), layout);
  label.Caption = "b";
  EXPECT_NE(form.LayoutFingerprint(), layout);
  label.Caption = "a";
  image.Width = 8;
  EXPECT_NE(form.LayoutFingerprint(), layout);
}

TEST(FormTrace, PrintsPagesControlsAndValuesOnOpenAndClose) {
  setenv("VNRUN_DIALOG_TRACE", "1", 1);
  auto scripted = std::make_unique<TScriptedDialogHost>();
  TScriptedDialogHost& inner = *scripted;
  std::unique_ptr<TDialogHost> host = WithDialogTraceIfRequested(std::move(scripted));
  unsetenv("VNRUN_DIALOG_TRACE");
  TSample s(*host);
  s.Form.Control("ComboBox1").ItemIndex = 1;
  s.Form.Control("CancelButton").Enabled = false;
  inner.Push(FormSlide("TrackBar1", 77));
  inner.Push(FormPress("OKButton"));
  testing::internal::CaptureStderr();
  EXPECT_EQ(host->ShowForm(s.Form), TFormResult::Ok);
  std::string trace = testing::internal::GetCapturedStderr();
  const char* expected =
      "form: Settings\n"
      "  * page TabSheet1 \"Sound\"\n"
      "    TrackBar1 track: 0/255\n"
      "    Label1 label \"0\"\n"
      "    ComboBox1 combo: 1 \"30 FPS\" of 3\n"
      "    CheckBox1 check \"Expert\": off\n"
      "  - page TabSheet2 \"Info\"\n"
      "    SysResetButton button \"Reset\"\n"
      "    Memo1 memo: \"line 1\" (2 lines)\n"
      "    Button2 button \"Copy\"\n"
      "  - page TabSheet3 \"Expert\" (hidden)\n"
      "    Edit1 edit: \"\"\n"
      "  below:\n"
      "    OKButton button \"OK\"\n"
      "    CancelButton button \"Cancel\" (disabled)\n"
      "  timer: 30 ms\n"
      "form closes: Settings (ok)\n"
      "  * page TabSheet1 \"Sound\"\n"
      "    TrackBar1 track: 77/255\n"
      "    Label1 label \"77\"\n";
  EXPECT_EQ(trace.substr(0, std::string(expected).size()), expected);
  // The trace hands back the form's own handlers.
  EXPECT_EQ(s.Closes, std::vector<TFormResult>{TFormResult::Ok});
  inner.Push(FormPress("OKButton"));
  testing::internal::CaptureStderr();
  host->ShowForm(s.Form);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.Shows, 2);
  EXPECT_EQ(s.Closes.size(), 2u);
}
