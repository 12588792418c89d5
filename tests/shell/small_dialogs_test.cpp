// The small dialogs over the scripted dialog host: placeholders, hot keys,
// the text-input checks and the text dialog's saved form.
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/sjis_utf8.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "platform/scripted_dialog_host.h"
#include "screen/small_dialogs.h"
#include "shell/font_dialog.h"
#include "shell/memo_dialog.h"
#include "shell/text_dialog.h"
#include "shell/text_entry_dialog.h"

using namespace vnrun;

namespace {

std::string SJ(const char* utf8) { return UTF8ToSJIS(utf8); }

// An answer that carries only a typed key, given in UTF-8 and stored as Shift JIS.
TScriptedAnswer Key(const char* utf8) {
  TScriptedAnswer a;
  a.Key = SJ(utf8);
  return a;
}

}  // namespace

TEST(SmallDialogs, PlaceholdersExpandInAnyLetterCase) {
  TScriptedDialogHost host;
  host.SetApplicationTitle(SJ("物語"));
  // An empty caption becomes the application title, %%%APP matches in any letter case, and a lone
  // % stays as it is.
  EXPECT_EQ(ExpandDialogCaption(host, ""), SJ("物語"));
  EXPECT_EQ(ExpandDialogCaption(host, "%%%APP - %%%App"), SJ("物語 - 物語"));
  EXPECT_EQ(ExpandDialogCaption(host, "100%"), "100%");
  // %%%n in either case becomes CRLF.
  EXPECT_EQ(ExpandDialogText("a%%%nb%%%Nc"), "a\r\nb\r\nc");
  EXPECT_EQ(ExpandDialogText(SJ("表%%%n")), SJ("表") + "\r\n");  // 0x5C trail byte stays

  // The caption and text a question shows.
  host.PushButton(0);
  // Button 0 of a question answers 1.
  EXPECT_EQ(ShowYesNoDialog(host, "", "Quit?%%%nReally?"), 1);
  ASSERT_EQ(host.Shown().size(), 1u);
  EXPECT_EQ(host.Shown()[0].Caption, SJ("物語"));
  EXPECT_EQ(host.Shown()[0].Text, "Quit?\r\nReally?");
  EXPECT_EQ(host.Shown()[0].Buttons[0].Caption, "Yes");
  EXPECT_EQ(host.Shown()[0].Buttons[1].Caption, "No");
}

TEST(SmallDialogs, HotKeyIsTheCharacterAfterTheFirstParenthesis) {
  EXPECT_EQ(DialogHotKey("Yes(Y)"), "Y");
  // Only the first parenthesis counts. The character after it is returned whole, which is two
  // bytes for a Shift JIS character, and nothing after it gives an empty key.
  EXPECT_EQ(DialogHotKey("a(b(c)"), "b");
  EXPECT_EQ(DialogHotKey(SJ("はい(あ)")), SJ("あ"));
  EXPECT_EQ(DialogHotKey("Yes("), "");
  EXPECT_EQ(DialogHotKey("Yes"), "");
}

TEST(SmallDialogs, HotKeysPressInTheirFormsOrder) {
  struct Case {
    const char* name;
    int buttons;  // 2 or 3
    const char *yes, *no, *cancel;
    const char* typed;
    int expected;
  } cases[] = {
      {"yes, either case", 2, "Yes(Y)", "No(N)", "", "y", 1},
      {"no", 2, "Yes(Y)", "No(N)", "", "N", 0},
      {"no before yes", 2, "Yes(A)", "No(a)", "", "a", 0},
      {"two-byte hot key", 2, "はい(あ)", "いいえ(い)", "", "あ", 1},
      {"caption ending in (", 2, "Yes(", "No(N)", "", "(", 0},
      {"unmatched key presses nothing", 2, "Yes(Y)", "No(N)", "", "x", 0},
      {"three: no first", 3, "Yes(A)", "No(A)", "Cancel(A)", "a", 0},
      {"three: yes before cancel", 3, "Yes(A)", "No(N)", "Cancel(A)", "a", 1},
      {"three: cancel", 3, "Yes(Y)", "No(N)", "Cancel(C)", "c", -1},
  };
  // Keys match hot keys in either letter case. When several buttons share a hot key, the
  // two-button form tries No before Yes, and the three-button form tries No, then Yes, then
  // Cancel. A key that matches nothing, including a key against a caption with no hot key, yields
  // 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedDialogHost host;
    host.Push(Key(c.typed));
    int got = c.buttons == 2 ? ShowYesNoDialog(host, "", "?", SJ(c.yes), SJ(c.no))
                             : ShowYesNoCancelDialog(host, "", "?", SJ(c.yes), SJ(c.no), SJ(c.cancel));
    EXPECT_EQ(got, c.expected);
    // The single queued answer is always taken.
    EXPECT_EQ(host.Pending(), 0u);
  }
}

TEST(SmallDialogs, AnEmptyTextShowsNothing) {
  TScriptedDialogHost host;
  host.PushButton(1);
  // With an empty text no form appears and the queued answer stays; both questions then answer 1.
  EXPECT_EQ(ShowYesNoDialog(host, "c", ""), 1);
  EXPECT_EQ(ShowYesNoCancelDialog(host, "c", ""), 1);
  ShowMessageDialog(host, "c", "");
  EXPECT_TRUE(host.Shown().empty());
  EXPECT_EQ(host.Pending(), 1u);
}

TEST(SmallDialogs, ClosedQuestionsAnswerNo) {
  TScriptedDialogHost host;
  // With no queued answer both questions answer 0, and button 2 of three answers -1.
  EXPECT_EQ(ShowYesNoDialog(host, "", "?"), 0);
  EXPECT_EQ(ShowYesNoCancelDialog(host, "", "?"), 0);
  host.PushButton(2);
  EXPECT_EQ(ShowYesNoCancelDialog(host, "", "?"), -1);
  host.PushButton(0);
  // A message given its own button text shows that one button.
  ShowMessageDialog(host, "", "done", "Close");
  EXPECT_EQ(host.Shown().back().Buttons.size(), 1u);
  EXPECT_EQ(host.Shown().back().Buttons[0].Caption, "Close");
}

// Typed UTF-8 goes through the CP932 boundary and then the checks of OK.
TEST(TextDialog, InputChecksOnShiftJISBytes) {
  enum { Accepted, TooLong, Forbidden };
  struct Case {
    const char* typed;
    int32_t maxLength;
    int expected;
    const char* text;  // what the dialog keeps, UTF-8
  } cases[] = {
      {"あいうえお", 10, Accepted, "あいうえお"},
      {"あいうえおか", 10, TooLong, "あいうえおか"},
      {"abcdefghijk", 10, TooLong, "abcdefghijk"},
      {"ソ表", 10, Accepted, "ソ表"},  // trail byte 0x5C
      {"a,b", -1, Forbidden, "a,b"},
      {"{x}", -1, Forbidden, "{x}"},
      {"x}", -1, Forbidden, "x}"},
      {"a\\b", -1, Forbidden, "a\\b"},
      {"say \"hi\"", -1, Forbidden, "say \"hi\""},
      {"a\tb", -1, Forbidden, "a\tb"},
      {"a한b😀", -1, Accepted, "ab"},  // characters outside CP932 never enter
      {"", 0, Accepted, ""},
      {"x", 0, TooLong, "x"},
      {"xyz", -7, Accepted, "xyz"},  // any negative maximum is no limit
  };
  // Lengths are counted in Shift JIS bytes: five kana are 10 bytes and pass a limit of 10, six
  // kana are 12 bytes and fail, and 11 ASCII letters fail too. Commas, braces, backslashes, double
  // quotes and tabs are refused, and characters outside CP932 are dropped on entry. A limit of 0
  // accepts only an empty text, and a negative limit sets no limit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TScriptedDialogHost host;
    TRukTextDialog dialog;
    dialog.SetMaxLength(c.maxLength);
    host.Push(TypeAndPress(c.typed, 0));
    // A refused text raises a second box. Its OK, then the form's Cancel, are queued so that
    // Execute ends and returns false.
    if (c.expected != Accepted) {
      host.PushButton(0);  // the refusal's OK
      host.PushButton(1);  // then Cancel
    }
    EXPECT_EQ(dialog.Execute(host), c.expected == Accepted);
    EXPECT_EQ(dialog.Text(), SJ(c.text));
    EXPECT_EQ(host.Pending(), 0u);
    if (c.expected == TooLong) {
      ASSERT_EQ(host.Shown().size(), 2u);
      char want[128];
      // The refusal states the limit and half of it for two-byte characters; for a limit of 10
      // that is 10 and 5.
      std::snprintf(want, sizeof want, "最大%d文字(2バイト文字は%d文字)までです。", c.maxLength, c.maxLength / 2);
      EXPECT_EQ(host.Shown()[1].Text, SJ(want));
    } else if (c.expected == Forbidden) {
      ASSERT_EQ(host.Shown().size(), 2u);
      EXPECT_EQ(host.Shown()[1].Text, SJ("使用禁止文字が含まれています。"));
    }
  }
}

TEST(TextDialog, AnUnlimitedTextStopsAtTheSavedFieldsSize) {
  // With no limit the text still stops at 65535 bytes, the most a u16 length field holds, and a
  // larger limit cannot raise this.
  EXPECT_EQ(CheckTextInput(std::string(65535, 'a'), -1), TTextInputCheck::Accepted);
  EXPECT_EQ(CheckTextInput(std::string(65536, 'a'), -1), TTextInputCheck::TooLong);
  EXPECT_EQ(CheckTextInput(std::string(65536, 'a'), 100000), TTextInputCheck::TooLong);
}

TEST(TextDialog, ShowsItsFieldsAndKeepsTheTextOnCancel) {
  TScriptedDialogHost host;
  TRukTextDialog dialog;
  dialog.SetText("old");
  dialog.SetMaxLength(10);
  host.Push(TypeAndPress("new", 1));
  EXPECT_FALSE(dialog.Execute(host));
  EXPECT_EQ(dialog.Text(), "new");
  const TDialogSpec& spec = host.Shown().at(0);
  EXPECT_EQ(spec.Caption, SJ("テキスト入力ダイアログ"));
  EXPECT_EQ(spec.Text, SJ("テキスト入力ダイアログ"));
  EXPECT_EQ(spec.Prompt, SJ("入力してください。"));
  EXPECT_EQ(spec.Hint, SJ("最大10文字(２バイト文字は5文字)までです。"));
  EXPECT_EQ(spec.EditText, "old");

  dialog.SetCaption("c");
  dialog.SetPrompt("p");
  // Reset restores the caption, the prompt and the -1 limit but keeps the text.
  dialog.Reset();
  EXPECT_EQ(dialog.Caption(), SJ("テキスト入力ダイアログ"));
  EXPECT_EQ(dialog.Prompt(), SJ("入力してください。"));
  EXPECT_EQ(dialog.MaxLength(), -1);
  EXPECT_EQ(dialog.Text(), "new");
  host.PushButton(0);
  EXPECT_TRUE(dialog.Execute(host));
  // With no limit the hint is empty.
  EXPECT_EQ(host.Shown().back().Hint, "");
}

TEST(TextDialog, StreamRoundTrip) {
  TRukTextDialog dialog;
  dialog.SetCaption("Cap");
  dialog.SetPrompt(SJ("名前"));
  dialog.SetText(std::string(65535, 'x'));
  dialog.SetMaxLength(-1);
  TMemoryStream stream;
  dialog.SaveToStream(stream);
  // Caption 2 + 3, prompt 2 + 4 (two 2-byte characters), text 2 + 65535 and the 4-byte limit make
  // 65552 bytes.
  EXPECT_EQ(stream.Size(), 2 + 3 + 2 + 4 + 2 + 65535 + 4);

  TRukTextDialog loaded;
  // A limit set before loading is replaced by the saved -1.
  loaded.SetMaxLength(5);
  stream.Seek(0, TSeekOrigin::Begin);
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.Caption(), "Cap");
  EXPECT_EQ(loaded.Prompt(), SJ("名前"));
  EXPECT_EQ(loaded.Text(), dialog.Text());
  EXPECT_EQ(loaded.MaxLength(), -1);

  // The layout: u16 lengths and bytes, then the maximum little-endian.
  TMemoryStream small;
  TRukTextDialog tiny;
  tiny.SetCaption("a");
  tiny.SetPrompt("");
  tiny.SetText("b");
  tiny.SetMaxLength(0x01020304);
  tiny.SaveToStream(small);
  // 2 + 1 for the caption, 2 + 0 for the prompt, 2 + 1 for the text and 4 for the limit give 12
  // bytes.
  const std::string want(
      "\x01\x00"
      "a"
      "\x00\x00"
      "\x01\x00"
      "b"
      "\x04\x03\x02\x01",
      12);
  small.Seek(0, TSeekOrigin::Begin);
  EXPECT_EQ(small.ReadBytes(12), want);

  // A stream cut anywhere fails and leaves the dialog as it was.
  for (int cut = 0; cut < 12; ++cut) {
    TMemoryStream part;
    part.WriteBytes(want.substr(0, cut));
    part.Seek(0, TSeekOrigin::Begin);
    TRukTextDialog target;
    target.SetText("kept");
    // Every prefix from 0 to 11 bytes throws, and the text and the -1 limit stay as they were
    // before the load, so nothing is assigned from a partial read.
    EXPECT_THROW(target.LoadFromStream(part), EStreamError) << cut;
    EXPECT_EQ(target.Text(), "kept");
    EXPECT_EQ(target.MaxLength(), -1);
  }
}

TEST(TextEntryDialog, EnterConfirmsAndTheTextComesBackEitherWay) {
  TScriptedDialogHost host;
  TTextEntryOptions options;
  options.Text = "start";
  options.Prompt = "Name%%%n";
  options.OkVisible = false;
  options.CancelCaption = "Close";
  // Enter (the hidden OK) confirms.
  TScriptedAnswer enter = TypeAndPress("typed", -1);
  // Enter confirms through the hidden OK, and the spec reports button 0 as the Enter button.
  enter.Enter = true;
  host.Push(enter);
  TTextEntryResult r = ShowTextEntryDialog(host, options);
  EXPECT_TRUE(r.Confirmed);
  EXPECT_EQ(r.Text, "typed");
  // The placeholder in the prompt is expanded.
  EXPECT_EQ(host.Shown()[0].Prompt, "Name\r\n");
  EXPECT_EQ(host.Shown()[0].EnterButton, 0);
  // Closed another way.
  host.Push(TypeAndPress("other", 1));
  // Closed by button 1, the result is not confirmed but still carries the typed text.
  r = ShowTextEntryDialog(host, options);
  EXPECT_FALSE(r.Confirmed);
  EXPECT_EQ(r.Text, "other");
}

TEST(MemoDialog, CopyStaysOpenAndEditingNeedsTheFlag) {
  TScriptedDialogHost host;
  TMemoDialogOptions options;
  options.Text = "line1\r\nline2";
  options.CopyCaption = "Copy";
  options.OkCaption = "OK";
  options.Width = 100;
  options.Height = 900;
  // Button 0 copies the text to the clipboard and the form stays open for the next answer, which
  // closes it with button 1, the OK.
  host.PushButton(0);  // copy
  host.Push(TypeAndPress("changed", 1));
  TMemoDialogResult r = ShowMemoDialog(host, options);
  EXPECT_TRUE(r.Confirmed);
  EXPECT_EQ(r.Text, "line1\r\nline2");  // read-only
  EXPECT_EQ(host.Clipboard(), "line1\r\nline2");
  const TDialogSpec& spec = host.Shown()[0];
  EXPECT_TRUE(spec.ReadOnly);
  EXPECT_FALSE(spec.Buttons[2].Visible);  // no cancel text, no cancel button
  // The width is set to kMemoFormWidth whatever is asked, while the requested height of 900 is
  // kept.
  EXPECT_EQ(spec.Width, kMemoFormWidth);
  EXPECT_EQ(spec.Height, 900);

  options.Editable = true;
  host.Push(TypeAndPress("changed", 1));
  r = ShowMemoDialog(host, options);
  // With Editable set, the typed text comes back.
  EXPECT_EQ(r.Text, "changed");
}

TEST(FontDialog, ChangesApplyAtOnceAndCancelRestoresThem) {
  TSystemData settings;
  settings.FontNameList[2].Add("Alpha");
  settings.FontNameList[2].Add("Beta");
  settings.FontName[2] = "Alpha";
  settings.FontStyle[2] = 0;
  settings.FontAA[2] = 1;
  settings.FontStyleColor[2] = 0x102030;
  std::vector<std::pair<std::string, int32_t>> reloads;  // face and style at each reload
  TFontDialogServices services;
  services.ReloadFonts = [&] { reloads.emplace_back(settings.FontName[2], settings.FontStyle[2]); };
  // Beta counts as a bitmap font, which disables the style controls for it.
  services.IsBitmapFont = [](std::string_view name) { return name == "Beta"; };
  TFontPreviewRequest seen;
  services.DrawPreview = [&](const TFontPreviewRequest& r) {
    seen = r;
    return TFontPreview{};
  };
  TRukFontDialog dialog(settings, services);
  dialog.Setup(2, "", 0x888888, 0x1000000, 0, 24);

  TFontDialogState changed;
  changed.Name = "Beta";
  changed.Quality = 2;
  changed.Bold = true;
  changed.Outline = true;
  changed.Thickness = 1;
  changed.Color = 0xABCDEF;
  TScriptedDialogHost host;
  TScriptedAnswer cancel;
  cancel.Font = changed;
  cancel.Button = 1;
  host.Push(cancel);
  EXPECT_FALSE(dialog.Execute(host, ""));
  const TFontDialogSpec& spec = host.ShownFonts().at(0);
  EXPECT_EQ(spec.Names, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(spec.State.Name, "Alpha");
  EXPECT_TRUE(spec.StyleEnabled(TFontDialogState{.Name = "Alpha"}));
  EXPECT_FALSE(spec.StyleEnabled(TFontDialogState{.Name = "Beta"}));
  ASSERT_EQ(reloads.size(), 3u);  // on show, on the change, on cancel
  // Bold, outline and thickness 1 give style 1 | 4 | 8, which is 13. Thickness 0 drops the 8, as
  // the confirmed case shows.
  EXPECT_EQ(reloads[1], (std::pair<std::string, int32_t>("Beta", 1 | 4 | 8)));
  // After cancel, every changed setting is back at its starting value.
  EXPECT_EQ(settings.FontName[2], "Alpha");
  EXPECT_EQ(settings.FontStyle[2], 0);
  EXPECT_EQ(settings.FontAA[2], 1);
  EXPECT_EQ(settings.FontStyleColor[2], 0x102030);

  TScriptedAnswer confirm;
  changed.Thickness = 0;  // a thick outline needs the second thickness
  confirm.Font = changed;
  confirm.Button = 0;
  host.Push(confirm);
  EXPECT_TRUE(dialog.Execute(host, ""));
  EXPECT_EQ(settings.FontName[2], "Beta");
  EXPECT_EQ(settings.FontStyle[2], 1 | 4);
  // The chosen quality is stored as FontAA.
  EXPECT_EQ(settings.FontAA[2], 2);
  EXPECT_EQ(settings.FontStyleColor[2], 0xABCDEF);
  EXPECT_EQ(seen.Slot, 2);
  // With empty sample arguments, the preview draws a built-in sample.
  EXPECT_EQ(seen.Sample, SJ("０１あい亜永翳麒―「」"));
  EXPECT_EQ(seen.CellWidth, 24);
  EXPECT_EQ(seen.CellHeight, 32);
}

TEST(DialogTrace, PrintsTheDialogInUTF8) {
  // The variable is read when the host is wrapped, so it is unset right after and no later dialog
  // is traced through it.
  setenv("VNRUN_DIALOG_TRACE", "1", 1);
  auto scripted = std::make_unique<TScriptedDialogHost>();
  // A raw pointer keeps access to the scripted host after ownership moves into the wrapper.
  TScriptedDialogHost* answers = scripted.get();
  std::unique_ptr<TDialogHost> host = WithDialogTraceIfRequested(std::move(scripted));
  unsetenv("VNRUN_DIALOG_TRACE");
  host->SetApplicationTitle(SJ("物語"));
  answers->Push(Key("n"));
  testing::internal::CaptureStderr();
  int answer = ShowYesNoDialog(*host, "", SJ("終了しますか？%%%nセーブしていません"), SJ("はい(Y)"), SJ("いいえ(N)"));
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, 0);
  // The trace prints the Shift JIS texts as UTF-8 and puts the text's second line on its own
  // indented line. It gives the pressed button's index, 1 for No, while the question returns 0.
  EXPECT_EQ(printed,
            "dialog: 物語\n"
            "  text: 終了しますか？\n"
            "    セーブしていません\n"
            "  buttons: [はい(Y)] [いいえ(N)]\n"
            "  answer: 1\n");
}
