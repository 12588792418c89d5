// The settings dialog on the scripted host: what each control shows of its
// setting and writes back (with several track-bar maxima), OK and Cancel,
// the reset buttons, the pages that data files show or hide, the message
// preview, the information page and the voice rows.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>

#include "foundation/error_log.h"
#include "foundation/sjis_utf8.h"
#include "foundation/stream.h"
#include "platform/scripted_dialog_host.h"
#include "shell/config_data.h"
#include "shell/config_mappings.h"
#include "shell/ruk_config.h"
#include "support/headless_engine.h"

using namespace vnrun;

namespace {

std::string Lower(std::string s) {
  // The cast through unsigned char keeps high Shift-JIS bytes out of std::tolower, which is
  // undefined for negative values other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The dialog's captions are compared in Shift-JIS, so expected UTF-8 text is converted first.
std::string S(std::string_view utf8) { return UTF8ToSJIS(utf8); }

// A 24-bit bottom-up bitmap of one colour.
std::string Bmp(int w, int h, uint32_t rgb) {
  // Rows are padded to a multiple of four bytes: width 6 gives 18 bytes padded to 20, and width 3
  // gives 9 padded to 12.
  const int stride = (w * 3 + 3) & ~3;
  // The 54 bytes are the 14-byte file header plus the 40-byte info header, followed by every
  // padded row.
  std::string b(54 + static_cast<size_t>(stride) * h, '\0');
  // Writes the low n bytes of v in little-endian order, as every BMP header field is stored.
  auto put = [&b](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  // A positive height marks the rows as stored bottom-up.
  put(18, static_cast<uint32_t>(w), 4);
  put(22, static_cast<uint32_t>(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) put(54 + static_cast<size_t>(y) * stride + x * 3, rgb, 3);
  return b;
}

// Row 0 has every field, and its second picture is the muted one. Row 1 has no name, so it makes
// no row. Row 3's "$10" reads as 16 and names a .gif. Row 31 has an empty colour, a missing
// picture and a broken one, and its last text keeps the commas that follow.
constexpr const char* kVoiceData =
    "show=Enable\r\n"
    "gui[0]=255,Alice,hello,a.bmp,a_off.bmp,bye\r\n"
    "gui[1]=x,,nameless\r\n"
    "gui[3]=$10,Bob,,b.gif\r\n"
    "gui[31]=,Last,t1,missing.png,broken.png,t2,more,fields\r\n";

// The dialog over a headless engine whose game files are a map.
struct TRig {
  // The live settings, which the dialog edits and Cancel must restore.
  TSystemData settings;
  // The values the reset buttons copy back; tests change them so a reset is visible.
  TSystemData defaults;
  // Declared after settings, so the pointer it is given refers to a member that is already
  // constructed.
  test::THeadlessEngine engine{&settings};
  TScriptedDialogHost host;
  // Keys are lower case with backslashes, matching the lookup in Make.
  std::map<std::string, std::string> files;
  // These count calls of the services installed by Make.
  int reloads = 0;
  int samples = 0;
  int reports = 0;

  TRig() {
    ConfigDefaults(settings);
    ConfigDefaults(defaults);
    settings.FontNameList[0].Add("Alpha");
    settings.FontNameList[0].Add("Beta");
    settings.FontName[0] = "Alpha";
    // The engine raises its dialogs on the scripted host, which replays queued answers instead of
    // waiting for a user.
    engine.Dialogs = &host;
    engine.Defaults = &defaults;
    // The presence of this file is what makes the reset buttons appear.
    files["system\\etc\\config.txt"] = "FPSLimit=60\r\n";
    // "enable" shows the font page. The voice file's "Enable" shows the voice page too, so the
    // word is read without regard to case.
    files["system\\font\\fontdata.dat"] = "show=enable\r\n";
    files["system\\voice\\voicedata.dat"] = kVoiceData;
    // A 6 by 4 picture that the voice page scales to 60 by 40; its muted partner differs in both
    // size and colour.
    files["system\\voice\\a.bmp"] = Bmp(6, 4, 0x102030);
    files["system\\voice\\a_off.bmp"] = Bmp(3, 2, 0x405060);
    files["system\\voice\\b.gif"] = Bmp(6, 4, 0x102030);
    // The PNG signature is correct but the body is not, so decoding must fail.
    files["system\\voice\\broken.png"] = "\x89PNG\r\n\x1a\nnot really";
  }

  std::unique_ptr<TRukConfig> Make(TConfigBarMax max = {}) {
    TRukConfigServices services;
    services.Open = [this](std::string_view name) -> std::unique_ptr<TStream> {
      // Names are lowered so a file is found whatever case the data file uses; a name not in the
      // map yields no stream.
      auto it = files.find(Lower(std::string(name)));
      if (it == files.end()) return nullptr;
      // The stream reads the map's string in place, so the rig must outlive the dialog.
      return std::make_unique<TMemoryStream>(it->second.data(), it->second.size());
    };
    services.ReloadFonts = [this] { ++reloads; };
    services.DrawSample = [this] {
      ++samples;
      // A 2 by 1 opaque black sample; only the number of draws is checked.
      return TFormImage{2, 1, {0xFF000000, 0xFF000000}};
    };
    services.Report = [this] {
      ++reports;
      // The information page joins these lines with CRLF after each one.
      return std::vector<std::string>{"line one", "line two"};
    };
    // A default TConfigBarMax gives the full ranges, for example 0 to 255 on the volume bars.
    services.Max = max;
    return std::make_unique<TRukConfig>(engine, std::move(services));
  }
};

// The reset question is asked only when the message table has its text.
struct TResetTexts {
  TResetTexts() { GMessageTable().SetValue("CONFIGRESET_Text", "reset?"); }
  // Clearing the table on exit keeps the reset question out of later tests.
  ~TResetTexts() { GMessageTable().Clear(); }
};

const TConfigBarMax kSmallMax{
    .Volume = 10, .Alpha = 100, .MessageSpeed = 10, .AutoWait = 20, .AutoClick = 50, .Voice = 10};

// Returns the state each kind of control shows. -1 means a list with nothing selected, and -99
// marks a kind with no such state.
int Shown(TForm& form, const std::string& name) {
  const TFormControl& c = form.Control(name);
  switch (c.Kind) {
    case TFormControlKind::ComboBox:
      return c.ItemIndex;
    case TFormControlKind::TrackBar:
      return c.Position;
    case TFormControlKind::CheckBox:
      return c.Checked ? 1 : 0;
    default:
      return -99;
  }
}

}  // namespace

TEST(ConfigDialog, ControlsShowTheirSettings) {
  struct TCase {
    const char* Control;
    std::function<void(TSystemData&)> Set;
    bool Small;  // the small maxima
    int Expected;
  };
  // Lists select the item matching the setting exactly: 80 MiB is item 2, while 12345 bytes, 100
  // fps and 0 fps match none. Bars clamp, so 300 shows 255 and -4 shows 0, and they rescale to
  // small maxima: 128 on a bar of 10 shows 5, alpha 200 on 100 shows 78, and a click time of 3000
  // on 50 shows 30. Only 1 ticks a mute box, and style bit 2 ticks the shadow box while bit 8 does
  // not tick the outline box.
  const TCase cases[] = {
      {"ComboBox2", [](TSystemData& s) { s.CacheSize = 0; }, false, 0},
      {"ComboBox2", [](TSystemData& s) { s.CacheSize = 80 * 1048576; }, false, 2},
      {"ComboBox2", [](TSystemData& s) { s.CacheSize = 12345; }, false, -1},
      {"ComboBox3", [](TSystemData& s) { s.FullScreen = 1; }, false, 1},
      {"ComboBox3", [](TSystemData& s) { s.FullScreen = 2; }, false, -1},
      {"ComboBox18", [](TSystemData& s) { s.ColorMode = 0; }, false, 0},
      {"ComboBox17", [](TSystemData& s) { s.Interlace = 1; }, false, 1},
      {"ComboBox19", [](TSystemData& s) { s.FPSLimit = 30; }, false, 0},
      {"ComboBox19", [](TSystemData& s) { s.FPSLimit = 60; }, false, 2},
      {"ComboBox19", [](TSystemData& s) { s.FPSLimit = 100; }, false, -1},
      {"ComboBox19", [](TSystemData& s) { s.FPSLimit = 0; }, false, -1},
      {"TrackBar1", [](TSystemData& s) { s.BGMVolume = 128; }, false, 128},
      {"TrackBar1", [](TSystemData& s) { s.BGMVolume = 128; }, true, 5},
      {"TrackBar2", [](TSystemData& s) { s.VOICEVolume = 300; }, false, 255},
      {"TrackBar3", [](TSystemData& s) { s.SEVolume = -4; }, true, 0},
      {"TrackBar4", [](TSystemData& s) { s.MessageSpeed = 20; }, false, 20},
      {"TrackBar4", [](TSystemData& s) { s.MessageSpeed = 25; }, true, 3},
      {"TrackBar5", [](TSystemData& s) { s.MessageAlpha = 200; }, true, 78},
      {"TrackBar6", [](TSystemData& s) { s.AutoPlayWaitTime = 100; }, true, 10},
      {"TrackBar7", [](TSystemData& s) { s.AutoPlayClickTime = 3000; }, true, 30},
      {"TrackBar7", [](TSystemData& s) { s.AutoPlayClickTime = 3000; }, false, 3000},
      {"VoiceVolume0", [](TSystemData& s) { s.ActorVolume[0] = 51; }, true, 2},
      {"VoiceVolume31", [](TSystemData& s) { s.ActorVolume[31] = 51; }, false, 51},
      {"VoiceMute3", [](TSystemData& s) { s.ActorMute[3] = 1; }, false, 1},
      {"VoiceMute3", [](TSystemData& s) { s.ActorMute[3] = 2; }, false, 0},
      {"FontNameBox", [](TSystemData& s) { s.FontName[0] = "Beta"; }, false, 1},
      {"FontNameBox", [](TSystemData& s) { s.FontName[0] = "Gamma"; }, false, -1},
      {"FontAABox", [](TSystemData& s) { s.FontAA[0] = 2; }, false, 2},
      {"FontCheckShadow", [](TSystemData& s) { s.FontStyle[0] = 2; }, false, 1},
      {"FontCheckOutline", [](TSystemData& s) { s.FontStyle[0] = 8; }, false, 0},
  };
  for (const TCase& c : cases) {
    TRig rig;
    c.Set(rig.settings);
    // The settings are copied before the dialog exists, so anything the showing wrote back would
    // show up as a difference.
    const TSystemData before = rig.settings;
    auto config = rig.Make(c.Small ? kSmallMax : TConfigBarMax{});
    config->Execute();  // no answers: closed by the close box
    EXPECT_EQ(Shown(config->Form(), c.Control), c.Expected) << c.Control;
    // Showing writes nothing back, whatever the control could not show.
    EXPECT_EQ(rig.settings.FPSLimit, before.FPSLimit) << c.Control;
    EXPECT_EQ(rig.settings.CacheSize, before.CacheSize) << c.Control;
    EXPECT_EQ(rig.settings.FullScreen, before.FullScreen) << c.Control;
  }
  // The labels beside the bars.
  TRig rig;
  rig.settings.BGMVolume = 128;
  rig.settings.MessageSpeed = 25;
  auto config = rig.Make(kSmallMax);
  config->Execute();
  // 128 shown as position 5 of 10 reads as half.
  EXPECT_EQ(config->Form().Control("TrackBar1Label").Caption, S("50 ％"));
  // This label gives the speed setting, 25, not the bar position 3.
  EXPECT_EQ(config->Form().Control("TrackBar4Label").Caption, S("25 ミリ秒"));
}

TEST(ConfigDialog, MovedControlsWriteTheirSettings) {
  struct TCase {
    const char* Page;
    TScriptedAnswer Act;
    bool Small;
    std::function<int32_t(const TSystemData&)> Get;
    int32_t Expected;
  };
  // Items map to values, for example cache item 5 to 200 MiB and fps item 3 to 80. Small bars map
  // back to settings: volume 5 of 10 gives 127 and 10 of 10 gives 255, speed 3 gives 30, alpha 7
  // of 100 gives 17, wait 7 gives 70, click 7 gives 700, and voice 3 of 10 gives 77.
  const TCase cases[] = {
      {"SystemSheet", FormChoose("ComboBox2", 5), false, [](auto& s) { return s.CacheSize; }, 200 * 1048576},
      {"SystemSheet", FormChoose("ComboBox2", 0), false, [](auto& s) { return s.CacheSize; }, 0},
      {"SystemSheet", FormChoose("ComboBox3", 1), false, [](auto& s) { return s.FullScreen; }, 1},
      {"SystemSheet", FormChoose("ComboBox18", 0), false, [](auto& s) { return s.ColorMode; }, 0},
      {"SystemSheet", FormChoose("ComboBox17", 1), false, [](auto& s) { return s.Interlace; }, 1},
      {"SystemSheet", FormChoose("ComboBox19", 3), false, [](auto& s) { return s.FPSLimit; }, 80},
      {"VolumeSheet", FormSlide("TrackBar1", 5), true, [](auto& s) { return s.BGMVolume; }, 127},
      {"VolumeSheet", FormSlide("TrackBar2", 200), false, [](auto& s) { return s.VOICEVolume; }, 200},
      {"VolumeSheet", FormSlide("TrackBar3", 10), true, [](auto& s) { return s.SEVolume; }, 255},
      {"MessageSheet", FormSlide("TrackBar4", 3), true, [](auto& s) { return s.MessageSpeed; }, 30},
      {"MessageSheet", FormSlide("TrackBar5", 7), true, [](auto& s) { return s.MessageAlpha; }, 17},
      {"MessageSheet", FormSlide("TrackBar6", 7), true, [](auto& s) { return s.AutoPlayWaitTime; }, 70},
      {"MessageSheet", FormSlide("TrackBar7", 7), true, [](auto& s) { return s.AutoPlayClickTime; }, 700},
      {"VoiceSheet", FormSlide("VoiceVolume0", 3), true, [](auto& s) { return s.ActorVolume[0]; }, 77},
      {"VoiceSheet", FormTick("VoiceMute31", true), false, [](auto& s) { return s.ActorMute[31]; }, 1},
      {"FontSheet", FormChoose("FontAABox", 0), false, [](auto& s) { return s.FontAA[0]; }, 0},
      {"FontSheet", FormTick("FontCheckBold", true), false, [](auto& s) { return s.FontStyle[0]; }, 1},
      {"FontSheet", FormColor("Button1", 0x123456), false, [](auto& s) { return s.FontStyleColor[0]; }, 0x123456},
  };
  for (const TCase& c : cases) {
    TRig rig;
    // The fps list shows this value, so a write triggered only by showing the dialog would still
    // leave it unchanged.
    rig.settings.FPSLimit = 30;
    auto config = rig.Make(c.Small ? kSmallMax : TConfigBarMax{});
    rig.host.Push(FormPage(c.Page));
    rig.host.Push(c.Act);
    // Button4 is OK; it ends Execute with true and keeps the edits.
    rig.host.Push(FormPress("Button4"));
    EXPECT_TRUE(config->Execute()) << c.Act.Form[0].Control;
    // RefusedActs counts queued acts the host could not carry out, such as a control that is
    // hidden or absent, so zero means each act landed.
    EXPECT_EQ(rig.host.RefusedActs(), 0) << c.Act.Form[0].Control;
    EXPECT_EQ(c.Get(rig.settings), c.Expected) << c.Act.Form[0].Control;
    // A list never touched keeps a value it could not show.
    if (std::string(c.Act.Form[0].Control) != "ComboBox19") {
      EXPECT_EQ(rig.settings.FPSLimit, 30);
    }
  }
}

TEST(ConfigDialog, OkKeepsEveryChangeAndCancelRestoresAll) {
  for (const bool ok : {true, false}) {
    TRig rig;
    const TSystemData before = rig.settings;
    auto config = rig.Make();
    // One change on each of several pages, so a single OK or Cancel must cover them all.
    rig.host.Push(FormChoose("ComboBox19", 2));
    rig.host.Push(FormPage("VolumeSheet"));
    rig.host.Push(FormSlide("TrackBar1", 10));
    rig.host.Push(FormPage("VoiceSheet"));
    rig.host.Push(FormTick("VoiceMute0", true));
    rig.host.Push(FormPage("MessageSheet"));
    rig.host.Push(FormSlide("TrackBar5", 100));
    rig.host.Push(FormPage("FontSheet"));
    rig.host.Push(FormChoose("FontNameBox", 1));
    // Button5 is Cancel.
    rig.host.Push(ok ? FormPress("Button4") : FormPress("Button5"));
    EXPECT_EQ(config->Execute(), ok);
    // Result is 1 after OK and 0 after Cancel.
    EXPECT_EQ(config->Result(), ok ? 1 : 0);
    const TSystemData& s = rig.settings;
    if (ok) {
      EXPECT_EQ(s.FPSLimit, 60);
      EXPECT_EQ(s.BGMVolume, 10);
      EXPECT_EQ(s.ActorMute[0], 1);
      EXPECT_EQ(s.MessageAlpha, 100);
      EXPECT_EQ(s.FontName[0], "Beta");
    } else {
      EXPECT_EQ(s.FPSLimit, before.FPSLimit);
      EXPECT_EQ(s.BGMVolume, before.BGMVolume);
      EXPECT_EQ(s.ActorMute[0], 0);
      EXPECT_EQ(s.MessageAlpha, before.MessageAlpha);
      EXPECT_EQ(s.FontName[0], "Alpha");
    }
    // The font page reloads the fonts at each change and after the close.
    EXPECT_GE(rig.reloads, 1);
    // The page shown last is the one the next showing opens on.
    EXPECT_EQ(config->LastPage(), static_cast<int>(TConfigPage::Font));
  }
  // The close box is a cancel.
  TRig rig;
  auto config = rig.Make();
  rig.host.Push(FormPage("VolumeSheet"));
  rig.host.Push(FormSlide("TrackBar2", 0));
  rig.host.Push(FormCloseBox());
  EXPECT_FALSE(config->Execute());
  // The voice volume goes back to its default of 255 although the bar was moved to 0.
  EXPECT_EQ(rig.settings.VOICEVolume, 255);
}

TEST(ConfigDialog, ResetButtonsAskAndRestoreTheirPage) {
  // Without this text the reset buttons ask nothing, and no question would be shown.
  TResetTexts texts;
  struct TCase {
    const char* Page;
    const char* Button;
    std::function<void(TSystemData&)> Change;  // the live settings before
    std::function<int32_t(const TSystemData&)> Get;
    const char* Control;  // shows the restored value
    int Shows;
  };
  const TCase cases[] = {
      {"SystemSheet", "SysResetButton", [](TSystemData& s) { s.CacheSize = 40 * 1048576; },
       [](const TSystemData& s) { return s.CacheSize; }, "ComboBox2", 3},
      {"VolumeSheet", "VolResetButton", [](TSystemData& s) { s.SEVolume = 3; },
       [](const TSystemData& s) { return s.SEVolume; }, "TrackBar3", 200},
      {"VoiceSheet", "CharaResetButton", [](TSystemData& s) { s.ActorVolume[3] = 3; },
       [](const TSystemData& s) { return s.ActorVolume[3]; }, "VoiceVolume3", 100},
      {"MessageSheet", "MesResetButton", [](TSystemData& s) { s.AutoPlayClickTime = 3; },
       [](const TSystemData& s) { return s.AutoPlayClickTime; }, "TrackBar7", 1234},
      {"FontSheet", "FontResetButton", [](TSystemData& s) { s.FontAA[0] = 0; },
       [](const TSystemData& s) { return s.FontAA[0]; }, "FontAABox", 2},
  };
  for (const TCase& c : cases) {
    for (const bool yes : {true, false}) {
      TRig rig;
      // Each default differs from the changed live value, so a restore is visible in both the
      // setting and its control.
      rig.defaults.CacheSize = 120 * 1048576;
      rig.defaults.SEVolume = 200;
      rig.defaults.ActorVolume[3] = 100;
      rig.defaults.AutoPlayClickTime = 1234;
      rig.defaults.FontAA[0] = 2;
      c.Change(rig.settings);
      const int32_t before = c.Get(rig.settings);
      auto config = rig.Make();
      rig.host.Push(FormPage(c.Page));
      rig.host.Push(FormPress(c.Button));
      // The answer to the question: button 0 agrees and button 1 declines.
      rig.host.PushButton(yes ? 0 : 1);
      rig.host.Push(FormPress("Button4"));
      EXPECT_TRUE(config->Execute()) << c.Button;
      // Exactly one question per reset press, with the table's text.
      ASSERT_EQ(rig.host.Shown().size(), 1u) << c.Button;
      EXPECT_EQ(rig.host.Shown()[0].Text, "reset?");
      // A reset copies only its own page's values from the defaults, and declining leaves the live
      // value as it was.
      EXPECT_EQ(c.Get(rig.settings), yes ? c.Get(rig.defaults) : before) << c.Button << yes;
      if (yes) {
        // The control follows at once: 120 MiB is cache item 3, and the bars show the restored
        // numbers.
        EXPECT_EQ(Shown(config->Form(), c.Control), c.Shows) << c.Button;
      }
    }
  }
  // Without the defaults' file the buttons are hidden.
  TRig rig;
  // Removing config.txt hides the reset buttons.
  rig.files.erase("system\\etc\\config.txt");
  auto config = rig.Make();
  EXPECT_FALSE(config->HasResetButtons());
  rig.host.Push(FormPress("SysResetButton"));
  config->Execute();
  // The press on the hidden button is refused, and no question appears.
  EXPECT_EQ(rig.host.RefusedActs(), 1);
  EXPECT_TRUE(rig.host.Shown().empty());
}

TEST(ConfigDialog, PagesFollowTheDataFilesAndSelectPageSkipsHiddenOnes) {
  TRig rig;
  // With no voice file and a font file saying "disable", both of those pages are hidden.
  rig.files.erase("system\\voice\\voicedata.dat");
  rig.files["system\\font\\fontdata.dat"] = "show=disable\r\n";
  auto config = rig.Make();
  EXPECT_FALSE(config->HasVoicePage());
  EXPECT_FALSE(config->HasFontPage());
  EXPECT_TRUE(config->VoiceRows().empty());
  struct TStep {
    int Ask;
    int Stays;
  };
  // From the first page: volume, the hidden voice page, out of range, the
  // hidden font page, the information page, -1.
  for (const TStep s : {TStep{1, 1}, TStep{2, 1}, TStep{6, 1}, TStep{4, 1}, TStep{5, 5}, TStep{-1, 5}}) {
    // A hidden or out-of-range page leaves the selection where it was rather than moving to a
    // neighbour.
    config->SelectPage(s.Ask);
    EXPECT_EQ(config->LastPage(), s.Stays) << s.Ask;
  }
  // Button3 is a control on the information page, so a refusal here would mean the dialog opened
  // elsewhere.
  rig.host.Push(FormPress("Button3"));  // on the information page
  config->Execute();
  EXPECT_EQ(rig.host.RefusedActs(), 0);
  // The dialog opens on the page selected before Execute.
  EXPECT_EQ(config->Form().ShownPage(), 5);
  // No sample is drawn, because the font page is hidden.
  EXPECT_EQ(rig.samples, 0);  // no font page, no sample drawn
}

TEST(ConfigDialog, VoiceRowsFromTheVoiceFile) {
  TRig rig;
  auto config = rig.Make();
  ASSERT_TRUE(config->HasVoicePage());
  const std::vector<TVoiceRow>& rows = config->VoiceRows();
  ASSERT_EQ(rows.size(), 3u);  // gui[1] has no name
  EXPECT_EQ(rows[0].Index, 0);
  EXPECT_EQ(rows[0].CaptionColor, 255);
  EXPECT_EQ(rows[0].Text1, "hello");
  EXPECT_EQ(rows[0].Text2, "bye");
  EXPECT_EQ(rows[1].Name, "Bob");
  // "$10" is read as hexadecimal, giving 16.
  EXPECT_EQ(rows[1].CaptionColor, 16);
  EXPECT_EQ(rows[2].Index, 31);
  // Everything after the fifth field is kept as the second text, commas included.
  EXPECT_EQ(rows[2].Text2, "t2,more,fields");
  TForm& form = config->Form();
  EXPECT_EQ(form.Control("VoicePanel0").Caption, "Alice");
  // The nameless row gets no controls, so the row numbers follow the data indices.
  EXPECT_EQ(form.Find("VoiceVolume1"), nullptr);
  rig.host.Push(FormPage("VoiceSheet"));
  rig.host.Push(FormTick("VoiceMute0", true));
  rig.host.Push(FormPress("Button5"));
  uint32_t mutedPixel = 0;
  TFormControl& mute = form.Control("VoiceMute0");
  // Wraps the mute box handler to sample the picture while the dialog is open, because Cancel
  // restores the first picture before Execute returns.
  mute.OnChange = [old = mute.OnChange, &mutedPixel](TForm& f, TFormControl& c) {
    old(f, c);
    // The mask drops the alpha byte, leaving only the colour to compare.
    mutedPixel = f.Control("VoiceImage0").Image.Pixels.at(0) & 0xFFFFFF;
  };
  config->Execute();
  // Scaled to 60 x 40; the muted row shows its second picture, and the
  // next showing (after the cancel) the first again.
  EXPECT_EQ(mutedPixel, 0x405060u);
  // Showing the dialog again after the cancel reloads the unmuted picture.
  config->Execute();
  const TFormImage& image = form.Control("VoiceImage0").Image;
  EXPECT_EQ(image.Width, 60);
  EXPECT_EQ(image.Height, 40);
  // 60 by 40 gives 2400 pixels, and the last one still carries a.bmp's colour, so the whole
  // picture was scaled.
  ASSERT_EQ(image.Pixels.size(), 2400u);
  EXPECT_EQ(image.Pixels[2399] & 0xFFFFFF, 0x102030u);
  // A ".gif", a missing and a broken picture are empty.
  EXPECT_TRUE(form.Control("VoiceImage3").Image.Pixels.empty());
  EXPECT_TRUE(form.Control("VoiceImage31").Image.Pixels.empty());
}

TEST(ConfigDialog, MessagePreviewAtChosenCounters) {
  struct TCase {
    int32_t Speed, Wait;
    int64_t Counter;
    const char* Text;
  };
  // Speed 20 and wait 100: the marks fill at 300 ms, the longest wait ends
  // at 1500 ms.
  const TCase cases[] = {
      {20, 100, 0, ""},
      {20, 100, 40, ">>"},
      {20, 100, 299, ">>>>>>>>>>>>>>"},
      {20, 100, 300, ">>>>>>>>>>>>>>>"},    // counter mod 500 >= 250: no dot
      {20, 100, 1200, ">>>>>>>>>>>>>>>."},  // blinking dot while waiting
      {20, 100, 1500, ">>>>>>>>>>>>>>>."},  // r = 0 still
      {20, 100, 1501, ">>>>>>>>>>>>>>>"},   // r = 1: neither
      {20, 100, 1502, ">>>>>>>>>>>>>>>_"},  // the click wait's cursor
      {20, 100, 1800, ">>>>>>>>>>>>>>>"},   // r mod 500 >= 250
      {0, 0, 7, ">>>>>>>"},                 // speed 0 counts as 1
      {100, 20, 1499, ">>>>>>>>>>>>>>"},
  };
  for (const TCase& c : cases) EXPECT_EQ(MessagePreviewText(c.Counter, c.Speed, c.Wait), c.Text) << c.Counter;
  // The marks and the longest wait end at 1500 ms, and the 3000 ms click time makes the period
  // 4500.
  EXPECT_EQ(MessagePreviewPeriod(20, 100, 3000), 4500);
  // Zero or negative inputs still give a period of 1, never 0.
  EXPECT_EQ(MessagePreviewPeriod(0, 0, -100), 1);

  // On the form: the timer runs the counter only on the message page, wraps
  // it at the period, and a moved speed starts it again.
  TRig rig;
  rig.settings.MessageSpeed = 20;
  rig.settings.AutoPlayWaitTime = 100;
  rig.settings.AutoPlayClickTime = 3000;
  auto config = rig.Make();
  // On the system page the timer does not advance the counter.
  rig.host.Push(FormTimer(500));  // system page: nothing
  rig.host.Push(FormPage("MessageSheet"));
  rig.host.Push(FormTimer(1200));
  TForm& form = config->Form();
  std::vector<std::string> seen;
  // OK's handler is replaced so each press records the preview, and the third press closes the
  // dialog.
  form.Control("Button4").OnClick = [&seen, &config](TForm& f, TFormControl&) {
    seen.push_back(config->PreviewText());
    if (seen.size() == 3) f.Close(TFormResult::Ok);
  };
  rig.host.Push(FormPress("Button4"));
  // (1200 + 3350) mod 4500 is 50, which shows two marks at speed 20.
  rig.host.Push(FormTimer(3350));  // (1200 + 3350) mod 4500
  rig.host.Push(FormPress("Button4"));
  // Moving the speed to 50 restarts the counter, so 100 ms later two marks show again.
  rig.host.Push(FormSlide("TrackBar4", 50));
  rig.host.Push(FormTimer(100));
  rig.host.Push(FormPress("Button4"));
  config->Execute();
  EXPECT_EQ(seen, (std::vector<std::string>{">>>>>>>>>>>>>>>.", ">>", ">>"}));
}

TEST(ConfigDialog, InformationPageReportAndCopy) {
  TRig rig;
  auto config = rig.Make();
  // Selecting the page before Execute lets the timer fill the memo.
  config->SelectPage(static_cast<int>(TConfigPage::Info));
  rig.host.Push(FormTimer(50));  // the empty memo is filled by the timer
  rig.host.Push(FormTimer(50));  // once
  // Button2 runs the report again, which is the second call counted below.
  rig.host.Push(FormPress("Button2"));
  // Button3 copies the memo to the clipboard unchanged.
  rig.host.Push(FormPress("Button3"));
  rig.host.Push(FormPress("Button4"));
  config->Execute();
  EXPECT_EQ(rig.reports, 2);
  EXPECT_EQ(rig.host.Clipboard(), "line one\r\nline two\r\n");
  EXPECT_EQ(config->Form().Control("Memo1").Text, "line one\r\nline two\r\n");
}

TEST(ConfigDialog, FontPageWritesTheSlotAndRedrawsTheSample) {
  TRig rig;
  // Outline with its thick variant, to check that thick survives while the outline box stays
  // ticked.
  rig.settings.FontStyle[0] = kConfigStyleOutline | kConfigStyleThick;
  auto config = rig.Make();
  rig.host.Push(FormPage("FontSheet"));
  rig.host.Push(FormChoose("FontNameBox", 1));
  rig.host.Push(FormTick("FontCheckShadow", true));
  rig.host.Push(FormPress("Button4"));
  config->Execute();
  EXPECT_EQ(rig.settings.FontName[0], "Beta");
  // The thick outline stays while the outline is ticked.
  EXPECT_EQ(rig.settings.FontStyle[0], kConfigStyleOutline | kConfigStyleThick | kConfigStyleShadow);
  EXPECT_EQ(rig.reloads, 2);
  EXPECT_EQ(rig.samples, 3);  // shown, then after each change
  // With only the first box ticked and outline unticked, the thick bit goes too, leaving bold
  // alone.
  EXPECT_EQ(FontStyleOfBoxes(kConfigStyleThick | kConfigStyleOutline, true, false, false), kConfigStyleBold);
}
