/*
 * Builds and runs the start-up settings form. Build makes the pages and the combo rows, each row
 * tying a combo to a TSystemData field through a value mapping. The constructor fills the rows
 * from the settings, sets which pages and controls show, and loads the banner. While the form is
 * shown, its timer calls Tick, which animates the banner at the chosen frame rate and fills the
 * system report once its page is shown. "起動" runs Store, which writes chosen items back and keeps
 * untouched rows at their filled value; Reset refills rows from the defaults after a yes.
 */
#include "shell/startup_menu.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/settings_files.h"
#include "foundation/system_data.h"
#include "platform/dialog_host.h"
#include "screen/small_dialogs.h"
#include "shell/pad_menu.h"
#include "shell/startup_banner.h"
#include "shell/startup_messages.h"

namespace vnrun {

namespace msg = startup_msg;

// The 64-bit value keeps v - 20 from overflowing at the int32 minimum. For the frame rate, 60
// gives (60-20)/20 = 2, the third item; for the stream length, 131072 gives (128-64)/64 = 1. A
// value of 0 gives -1 under either mapping.
int StartupItemOf(TStartupMapping mapping, int32_t value, int itemCount) {
  // Division truncates toward zero, as the menu always computed it: a frame
  // rate of 10 still shows "20 FPS".
  const int64_t v = value;
  int64_t item = v;
  if (mapping == TStartupMapping::FrameRate) item = (v - 20) / 20;
  if (mapping == TStartupMapping::StreamLength) item = (v / 1024 - 64) / 64;
  return item >= 0 && item < itemCount ? static_cast<int>(item) : -1;
}

// Inverts StartupItemOf for valid items: frame-rate item 2 stores 60, and stream item 1 stores
// 131072.
int32_t StartupValueOf(TStartupMapping mapping, int item) {
  switch (mapping) {
    case TStartupMapping::FrameRate:
      return item * 20 + 20;
    case TStartupMapping::StreamLength:
      return (item * 64 + 64) * 1024;
    case TStartupMapping::Identity:
      break;
  }
  return item;
}

// A combo box and the setting it edits. Filled is the value the combo was
// filled with (by the settings or a reset): until the player chooses an
// item, start stores it unchanged, so a value that shows a near item (a
// frame rate of 30 shows "20 FPS") or none at all survives the menu.
struct TStartupMenu::TRow {
  TFormControl* Combo = nullptr;
  // A member pointer into TSystemData that the row both reads and writes.
  int32_t TSystemData::*Field = nullptr;
  TStartupMapping Mapping = TStartupMapping::Identity;
  int32_t Filled = 0;
  bool Chosen = false;
};

namespace {

// Positions in rows_, in the order Build pushes the rows. The game-pad combo gets no row, so
// kMovie follows kStream directly. Reset and BannerInterval index rows_ by these.
enum TRowIndex { kScreen, kColor, kFps, kInterlace, kStream, kMovie, kCrc, kSurface };

}  // namespace

TStartupMenu::TStartupMenu(TSystemData& settings, const TSystemData& defaults, TDialogHost& host,
                           TStartupMenuServices services)
    : settings_(settings), defaults_(defaults), host_(host), services_(std::move(services)) {
  Build();
  // Rows are filled only after Build, so each combo already holds the items that StartupItemOf
  // bounds against.
  for (TRow& row : rows_) FillRow(row, settings_.*row.Field);
  form_.PageIndex = 0;
  ApplyVisibility();
  banner_ = std::make_unique<TStartupBanner>();
  banner_->Load(kStartupBannerName);
  image_ = &form_.Control("Image1");
  memo_ = &form_.Control("Memo1");
  // The control starts with the empty banner, and Tick then keeps this same image up to date.
  image_->SetImage(TStartupBanner::Empty());
  started_ = false;
  // Without a clock, lastTick_ stays 0 and Tick sees no time pass.
  lastTick_ = services_.Now ? services_.Now() : 0;
}

TStartupMenu::~TStartupMenu() = default;

void TStartupMenu::Build() {
  form_.Caption = msg::kMenuCaption;
  auto combo = [this](TFormPage& page, int number, const char* label, std::vector<std::string> items,
                      int32_t TSystemData::*field, TStartupMapping mapping) {
    page.Add(TFormControlKind::Label, "Label" + std::to_string(number), label);
    TFormControl& c = page.Add(TFormControlKind::ComboBox, "ComboBox" + std::to_string(number));
    c.SameLine = true;
    c.Width = 220;
    c.Items = std::move(items);
    // The row is stored as an index taken before the push, so it names this combo's own row. An
    // index is used rather than a pointer because rows_ may reallocate as later rows are pushed.
    const size_t row = rows_.size();
    c.OnChange = [this, row, field](TForm&, TFormControl& changed) {
      // A cleared selection falls back to the first item. Chosen makes Store use the selected item
      // instead of Filled.
      if (changed.ItemIndex < 0 && !changed.Items.empty()) changed.ItemIndex = 0;
      if (field) rows_[row].Chosen = true;
    };
    if (field) rows_.push_back({&c, field, mapping, 0, false});
    return &c;
  };
  using M = TStartupMapping;
  TFormPage& graphic = form_.AddPage("GraphicTab", msg::kGraphicPage);
  combo(graphic, 1, msg::kScreenLabel, {msg::kWindowMode, msg::kFullScreen}, &TSystemData::FullScreen, M::Identity);
  combo(graphic, 4, msg::kColorLabel, {msg::kHighColor, msg::kFullColor}, &TSystemData::ColorMode, M::Identity);
  combo(graphic, 5, msg::kFpsLabel, {msg::kFps20, msg::kFps40, msg::kFps60, msg::kFps80}, &TSystemData::FPSLimit,
        M::FrameRate);
  TFormControl* interlace =
      combo(graphic, 2, msg::kInterlaceLabel, {msg::kNotUsed, msg::kUsed}, &TSystemData::Interlace, M::Identity);
  // The banner draws with it, so it takes effect at once.
  interlace->OnChange = [this, chosen = interlace->OnChange](TForm& f, TFormControl& c) {
    chosen(f, c);
    settings_.Interlace = c.ItemIndex;
  };
  graphic.Add(TFormControlKind::Button, "GraphicResetButton", msg::kReset).OnClick = [this](TForm&, TFormControl&) {
    Reset({kScreen, kColor, kFps, kInterlace});
  };

  TFormPage& sound = form_.AddPage("SoundTab", msg::kSoundPage);
  combo(sound, 6, msg::kStreamLabel, {msg::kShort, msg::kNormal, msg::kLong}, &TSystemData::StreamLength,
        M::StreamLength);
  sound.Add(TFormControlKind::Button, "SoundResetButton", msg::kReset).OnClick = [this](TForm&, TFormControl&) {
    Reset({kStream});
  };

  TFormPage& pad = form_.AddPage("GamePadTab", msg::kGamePadPage);
  // Shown and never stored: nothing reads pad input.
  combo(pad, 3, msg::kGamePadLabel, {msg::kNotUsed, msg::kUsed}, nullptr, M::Identity)->ItemIndex = 0;
  pad.Add(TFormControlKind::Button, "Button2", msg::kPadButtons).OnClick = [this](TForm&, TFormControl&) {
    // Running the dialog through OverMenu pauses the banner while it is open, and the banner's
    // clock is reset when it closes.
    OverMenu([this] {
      TPadMenu menu(host_);
      menu.Execute();
    });
  };

  TFormPage& option = form_.AddPage("OptionTab", msg::kOptionPage);
  combo(option, 7, msg::kMovieLabel, {msg::kMovieNotUsed, msg::kUsed}, &TSystemData::MovieDecoder, M::Identity);
  combo(option, 8, msg::kCrcLabel, {msg::kNotUsed, msg::kUsed}, &TSystemData::CRCCheck, M::Identity);
  combo(option, 9, msg::kSurfaceLabel, {msg::kSurfaceDefault, msg::kSurfaceSystem}, &TSystemData::SurfaceMemory,
        M::Identity);
  option.Add(TFormControlKind::Button, "OptionResetButton", msg::kReset).OnClick = [this](TForm&, TFormControl&) {
    Reset({kMovie, kCrc, kSurface});
  };

  TFormPage& info = form_.AddPage("SystemInfoTab", msg::kInfoPage);
  TFormControl& memo = info.Add(TFormControlKind::Memo, "Memo1");
  memo.ReadOnly = true;
  memo.Width = 360;
  memo.Height = 160;
  info.Add(TFormControlKind::Button, "Button4", msg::kCopy).OnClick = [](TForm& f, TFormControl&) {
    f.CopyText(f.Control("Memo1").Text);
  };

  TFormControl& image = form_.Add(TFormControlKind::Image, "Image1");
  image.Width = image.Height = kBannerShownSize;
  // Store runs before Close, so the caller of Execute finds the settings already stored.
  form_.Add(TFormControlKind::Button, "Button1", msg::kStart).OnClick = [this](TForm& f, TFormControl&) {
    Store();
    started_ = true;
    f.Close(TFormResult::Ok);
  };
  TFormControl& quit = form_.Add(TFormControlKind::Button, "Button3", msg::kQuit);
  quit.SameLine = true;
  // Quit closes the form without Store, and started_ stays false.
  quit.OnClick = [](TForm& f, TFormControl&) { f.Close(TFormResult::Cancel); };

  // The menu opens with the keyboard on "起動": Enter starts the game.
  form_.Focus = "Button1";
  // The timer first fires after kStartupFirstTimerMs; each Tick then sets the interval from
  // BannerInterval, and OnClose stops the timer.
  form_.OnShow = [](TForm& f) { f.TimerInterval = kStartupFirstTimerMs; };
  form_.OnTimer = [this](TForm&) { Tick(); };
  form_.OnClose = [](TForm& f) { f.TimerInterval = 0; };
  form_.OnUnanswered = [](TForm& f) {
    std::fprintf(stderr, "vnrun: no one answers the start-up menu; the game starts\n");
    // When no one answers the form, it runs the start button's own handler, which stores the
    // settings and starts the game.
    f.Control("Button1").OnClick(f, f.Control("Button1"));
  };
}

void TStartupMenu::ApplyVisibility() {
  form_.FindPage("SoundTab")->Visible = settings_.ConfigSoundTab;
  form_.FindPage("GamePadTab")->Visible = settings_.ConfigGamePadTab;
  form_.FindPage("OptionTab")->Visible = settings_.ConfigOptionTab;
  form_.FindPage("SystemInfoTab")->Visible = settings_.ConfigSpecTab;
  const std::pair<const char*, bool> rows[] = {
      {"7", settings_.ConfigMovie}, {"8", settings_.ConfigCRC}, {"9", settings_.ConfigSurfaceMemory}};
  for (const auto& [n, shown] : rows) {
    // Only the option page's rows 7 to 9 have their own visibility switches.
    form_.Control(std::string("ComboBox") + n).Visible = shown;
    form_.Control(std::string("Label") + n).Visible = shown;
  }
  form_.Control("ComboBox1").Enabled = !settings_.ConfigForceWindowMode;
  // Without the defaults file there is nothing to reset to.
  const bool defaults = OpenGameFile(kDefaultUserSettingsName) != nullptr;
  for (const char* name : {"GraphicResetButton", "SoundResetButton", "OptionResetButton"})
    form_.Control(name).Visible = defaults;
}

void TStartupMenu::FillRow(TRow& row, int32_t value) {
  // A value that no item shows leaves the combo without a selection (-1), while Filled still keeps
  // the value.
  row.Combo->ItemIndex = StartupItemOf(row.Mapping, value, static_cast<int>(row.Combo->Items.size()));
  row.Filled = value;
  row.Chosen = false;
}

void TStartupMenu::Store() {
  // For example, an FPSLimit of 30 fills item 0 with Filled set to 30. If left alone, 30 is
  // stored; if the player picks item 1, 40 is stored.
  for (const TRow& row : rows_)
    settings_.*row.Field =
        row.Chosen && row.Combo->ItemIndex >= 0 ? StartupValueOf(row.Mapping, row.Combo->ItemIndex) : row.Filled;
  // A game that plays only in a window stays in one, whatever a reset put
  // into the screen mode.
  if (settings_.ConfigForceWindowMode) settings_.FullScreen = 0;
}

void TStartupMenu::Reset(const std::vector<int>& rows) {
  int answer = 0;
  OverMenu([&] {
    answer = ShowYesNoDialog(host_, "%%%app", MessageText("CONFIGRESET_Text"), MessageText("CONFIGRESET_Yes"),
                             MessageText("CONFIGRESET_No"));
  });
  if (answer != 1) return;
  // FillRow clears Chosen on each refilled row, so Store then writes the default value exactly.
  for (int i : rows) FillRow(rows_[i], defaults_.*rows_[i].Field);
}

template <class F>
void TStartupMenu::OverMenu(F&& show) {
  // A counter rather than a flag, so nested dialogs keep Tick paused until the outermost one ends.
  ++overMenu_;
  show();
  --overMenu_;
  // The time spent under the dialog is not the banner's.
  if (services_.Now) lastTick_ = services_.Now();
}

int TStartupMenu::BannerInterval() const {
  const int item = rows_[kFps].Combo->ItemIndex;
  // For example, item 3 (80 FPS) gives 1000/80 = 12 ms.
  if (item >= 0) return 1000 / (item * 20 + 20);
  // As the frame loop paces a rate no item shows.
  const int32_t fps = settings_.FPSLimit;
  // For example, an FPSLimit of 5 gives 100 ms, 250 gives 10 ms, and 30 gives 33 ms.
  return fps < 10 ? 100 : fps > 100 ? 10 : 1000 / fps;
}

void TStartupMenu::Tick() {
  if (overMenu_ > 0) return;
  const uint64_t now = services_.Now ? services_.Now() : lastTick_;
  // A clock that goes backwards counts as no time passing.
  const uint64_t elapsed = now >= lastTick_ ? now - lastTick_ : 0;
  lastTick_ = now;
  image_->ImageChanged(banner_->Tick(static_cast<int>(std::min<uint64_t>(elapsed, kBannerMostElapsedMs)),
                                     settings_.Interlace == 1, image_->Image));
  form_.TimerInterval = BannerInterval();
  // The report is fetched the first time the info page shows with an empty memo. A report with no
  // lines leaves the memo empty, so it is asked for again on later ticks.
  if (memo_->Text.empty() && services_.Report && form_.ShownPage() >= 0 &&
      form_.Pages[form_.ShownPage()].Name == "SystemInfoTab") {
    std::string text;
    for (const std::string& line : services_.Report()) text += line + "\r\n";
    memo_->Text = text;
  }
}

bool TStartupMenu::Execute() {
  started_ = false;
  // ShowForm returns once the form closes. Only the start button's handler sets started_, whether
  // the player pressed it or the unanswered handler ran it.
  host_.ShowForm(form_);
  return started_;
}

}  // namespace vnrun
