/*
 * Runs the backlog screen. LoadLayout runs once: it reads the layout into TLogLayout and each
 * "no[g]" group's colours, picture and actor names, and builds the scroll bar, background and
 * voice icon. Open sets the bar so the last DefaultViewCount positions show, builds a fresh text
 * area and calls Relayout. Relayout clears the entries and starts at the bar's value, and
 * LayoutStep adds entries until the area is full; it continues in later Updates when a frame's
 * step limit is reached. Every bar change relays out through OnChange. Clicking an entry replays
 * its voice on the last stream channel, and Update returns -1 once the screen is closed or closing
 * after the mute.
 */
#include "screen/ruk_log.h"

#include <algorithm>
#include <cstdio>

#include "foundation/game_file.h"
#include "foundation/sjis.h"
#include "foundation/split_string.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "graphics/cell_draw.h"
#include "platform/virtual_keys.h"
#include "screen/image_lib.h"
#include "screen/image_scroll_bar.h"
#include "screen/input_device.h"
#include "screen/lock_image.h"
#include "screen/message_select.h"
#include "screen/ruk_log_data.h"
#include "screen/screen_items.h"
#include "screen/screen_keys.h"
#include "screen/screen_layout.h"
#include "screen/screen_port.h"
#include "screen/small_dialogs.h"
#include "screen/state_labels.h"
#include "sound/sound.h"

namespace vnrun {

namespace {

constexpr char kLogFolder[] = "System\\Log\\";
constexpr int kAllKinds = -1;
// The text area's inline commands the screen ignores: pen moves, waits,
// speed and ruby offset; and with the layout's locks the entries' own
// colours, sizes, fonts or pitches.
constexpr uint32_t kIgnored = 0x11A0;
constexpr uint32_t kLockColour = 0x4008, kLockSize = 0x410, kLockFont = 0x2040, kLockPitch = 0x204;
// The most entries LayoutStep tries to add in one call. The rest wait for the next Update.
constexpr int kFrameSteps = 4096;
// Positions the page keys move by.
constexpr int kPageStep = 5;
constexpr int kFadeOutMs = 500;
constexpr float kImageDepth = 100, kLineDepth = 50, kIconDepth = 110;

std::string Hex8(uint32_t v) {
  char buf[16];
  // The "$" hex form the text area's commands take, for example 0xFFFFFFFF gives "$FFFFFFFF".
  std::snprintf(buf, sizeof buf, "$%08X", v);
  return buf;
}

template <size_t N>
std::array<int32_t, N> Ints(const TScreenLayout& layout, const char* key, const std::array<int32_t, N>& fallback) {
  return layout.Ints<N>(key, fallback);
}

}  // namespace

// Every field is reset to its default first. Each Ints call and the defaulted Int calls then fall
// back to that default when the layout lacks the key.
void TLogLayout::Read(const TScreenLayout& l) {
  *this = TLogLayout();
  DivideNameText = l.Text("DivideNameText");
  DivideNameIndex = l.Int("DivideNameIndex");
  DivideNameFormat = l.Text("DivideNameFormat");
  // Defaults to 4 and is at least 1, so Open always shows at least one position.
  DefaultViewCount = std::max(l.Int("DefaultViewCount", 4), 1);
  BeginMuteTime = l.Int("BeginMuteTime");
  EmptyText = l.Text("EmptyText");
  BGColor = static_cast<uint32_t>(l.Int("BGColor"));
  BGImage = l.Text("BGImage");
  WheelDownReturnGame = l.Flag("WheelDownReturnGame");
  CharctorImagePosition = Ints(l, "CharctorImagePosition", CharctorImagePosition);
  VoiceIconImage = l.Text("VoiceIconImage");
  VoiceIconImagePosition = Ints(l, "VoiceIconImagePosition", VoiceIconImagePosition);
  BorderLineColor = static_cast<uint32_t>(l.Int("BorderLineColor"));
  LockColor = l.Flag("LockColor");
  LockSize = l.Flag("LockSize");
  LockFontNo = l.Flag("LockFontNo");
  LockPitch = l.Flag("LockPitch");
  MsgPosition = Ints(l, "msg.position", MsgPosition);
  MsgHitSize = Ints(l, "msg.HitSize", MsgHitSize);
  MsgTextSize = Ints(l, "msg.TextSize", MsgTextSize);
  MsgSelectColor = static_cast<uint32_t>(l.Int("msg.SelectColor", static_cast<int32_t>(MsgSelectColor)));
  MsgSpace = l.Int("msg.Space");
  MsgBmpFont = l.Text("msg.BmpFont");
  MsgBmpFontWidth = l.Int("msg.BmpFontWidth", MsgBmpFontWidth);
  MsgBmpFontHeight = l.Int("msg.BmpFontHeight", MsgBmpFontHeight);
  FontPitch = Ints(l, "Font.Pitch", FontPitch);
  FontSize = Ints(l, "Font.Size", FontSize);
  FontNo = l.Int("Font.FontNo");
  FontReturnSpace = l.Int("Font.ReturnSpace");
  RubyPosition = Ints(l, "Ruby.Position", RubyPosition);
  RubyPitch = Ints(l, "Ruby.Pitch", RubyPitch);
  RubySize = Ints(l, "Ruby.Size", RubySize);
  RubyFontNo = l.Int("Ruby.FontNo");
  ScrollBarButton = l.Text("scrollbar.button.filename");
  ScrollBarBar = l.Text("scrollbar.bar.filename");
  ScrollBarType = l.Int("scrollbar.type");
  ScrollBarPosition = Ints(l, "ScrollBar.Position", ScrollBarPosition);
}

TRukLog::TRukLog(TScreenPort& port) : port_(port) {}

TRukLog::~TRukLog() = default;

void TRukLog::Clear() {
  text_.reset();
  bar_.reset();
  background_.reset();
  voiceIcon_.reset();
  for (TLogGroup& g : groups_) g = TLogGroup();
  capture_.Clear();
  loaded_ = false;
  open_ = false;
  closing_ = false;
}

bool TRukLog::IsAvailable() { return !ResolveGameFile(kLogLayoutFile).empty(); }

void TRukLog::LoadLayout() {
  Clear();
  TScreenLayout layout;
  layout.Load(kLogLayoutFile);
  layout_.Read(layout);
  for (int g = 0; g < kGroups; ++g) {
    TLogGroup& group = groups_[static_cast<size_t>(g)];
    const std::string key = "no[" + std::to_string(g) + "]";
    // A missing group entry takes the entry colour 0 and the text and third colours -1, which the
    // cast turns into 0xFFFFFFFF.
    const std::string value = layout.Has(key) ? layout.Text(key) : std::string("0,-1,-1");
    const TStringList fields = SplitString(",", value, false, false, 0);
    // Each field is parsed through a one-line layout, so colours take the same number forms as the
    // layout file. A missing field gives the fallback.
    auto colour = [&](size_t i, uint32_t fallback) {
      if (i >= fields.Count()) return fallback;
      TScreenLayout one;
      one.LoadFromText("v=" + fields[i]);
      return static_cast<uint32_t>(one.Int("v"));
    };
    group.EntryColour = colour(0, 0);
    group.TextColour = colour(1, 0xFFFFFFFF);
    group.ThirdColour = colour(2, 0xFFFFFFFF);
    if (fields.Count() > 3 && !fields[3].empty()) {
      // A still picture under "system\log\" by one of three extensions.
      for (const char* ext : {".bmp", ".jpg", ".png"}) {
        const std::string name = "system\\log\\" + fields[3] + ext;
        std::unique_ptr<TMemoryStream> stream = OpenGameFile(name);
        // The first extension whose file opens ends the search, even if its pixels then fail to
        // decode. A failed decode leaves the group without a picture.
        if (!stream) continue;
        auto image = std::make_unique<TARGB8888>(false);
        try {
          image->LoadFromStream(stream.get(), name);
        } catch (const EARGBLoadError&) {
          image->Clear();
        }
        if (image->HasPixels()) group.Image = std::move(image);
        break;
      }
    }
    // Fields from the fifth on are actor names, stored in lower case so that DisplayGroup can
    // compare them without regard to case.
    for (size_t i = 4; i < fields.Count(); ++i)
      if (!fields[i].empty()) group.Names.push_back(LowerCaseMBCS(fields[i]));
  }

  bar_ = std::make_unique<TImageScrollBar>(port_.Settings(), port_.Sound());
  const std::string thumb = layout_.ScrollBarButton.empty() ? "" : kLogFolder + layout_.ScrollBarButton;
  const std::string barImage = layout_.ScrollBarBar.empty() ? "" : kLogFolder + layout_.ScrollBarBar;
  bar_->Load(thumb, barImage, layout_.ScrollBarType != 0);
  bar_->SetPosition(layout_.ScrollBarPosition[0], layout_.ScrollBarPosition[1], layout_.ScrollBarPosition[2], 0);
  // Any change to the bar's value rebuilds the visible entries from the new position.
  bar_->OnChange = [this](TImageScrollBar&) { Relayout(); };
  if (!layout_.BGImage.empty()) {
    background_ = NewScreenImage(port_);
    background_->LoadImage(kLogFolder + layout_.BGImage, true);
    PlaceScreenObject(*background_, port_, 0, 0, 0);
  }
  if (!layout_.VoiceIconImage.empty()) {
    voiceIcon_ = NewScreenImage(port_);
    voiceIcon_->LoadImage(kLogFolder + layout_.VoiceIconImage, true);
    PlaceScreenObject(*voiceIcon_, port_, 0, 0, static_cast<int32_t>(kIconDepth));
  }
  loaded_ = true;
}

int TRukLog::DisplayGroup(const std::string& actor) const {
  const std::string name = LowerCaseMBCS(actor);
  // Groups are checked in order, and within a group the first name equal to the actor or "*" wins.
  // An actor no group names falls into the last group.
  for (int g = 0; g < kGroups; ++g)
    for (const std::string& n : groups_[static_cast<size_t>(g)].Names)
      if (n == name || n == "*") return g;
  return kGroups - 1;
}

int TRukLog::ReplayChannel() const {
  TSound* sound = port_.Sound();
  // Replays use the last stream channel.
  return sound ? sound->Streams().Count() - 1 : 0;
}

void TRukLog::Open() {
  if (!loaded_) LoadLayout();
  TRukLogData* log = port_.Backlog();
  const int32_t count = log ? log->Count() : 0;
  // The maximum is at least 1. Example: 10 entries with DefaultViewCount 4 give a maximum of 9 and
  // a starting value of 6, so positions 6..9 show first.
  const int32_t maximum = std::max(count - 1, 1);
  bar_->SetMax(maximum);
  // SetValueSilent is used here, while Relayout runs explicitly at the end of Open once the text
  // area exists.
  bar_->SetValueSilent(std::max(maximum + 1 - layout_.DefaultViewCount, 0));
  bar_->Enable(true);
  SwitchLabel(bar_->Thumb(), true, "*Enable");
  SwitchLabel(bar_->Bar(), true, "*Enable");
  if (background_) {
    background_->Enable(true);
    SwitchLabel(*background_, true, "*Enable");
  }
  capture_.Take(port_, layout_.BGColor);

  // A new text area each time: nothing of the last visit stays.
  text_ = std::make_unique<TMessageSelect>(port_.Settings(), port_.AutoPlayTimer(), port_.Sound(), port_.Input());
  TMessageSelect& t = *text_;
  PlaceScreenObject(t, port_, layout_.MsgPosition[0], layout_.MsgPosition[1], 0);
  const auto& area = layout_.MsgTextSize;
  t.SetTextArea(area[0], area[1], area[2], area[3]);
  const auto& hit = layout_.MsgHitSize;
  t.SetHitArea(hit[0], hit[1], hit[2], hit[3]);
  t.SelectColor = layout_.MsgSelectColor;
  t.SetBracketIndent(layout_.FontReturnSpace);
  t.AddOwnCommands("");
  t.AddSize(layout_.FontSize[0], layout_.FontSize[1]);
  t.AddPitch(layout_.FontPitch[0], layout_.FontPitch[1]);
  t.AddColor(0xFFFFFFFF);
  t.AddFont(layout_.FontNo);
  t.AddRubyColor(0xFFFFFFFF);
  t.AddRubySize(layout_.RubySize[0], layout_.RubySize[1]);
  t.AddRubyPitch(layout_.RubyPitch[0], layout_.RubyPitch[1]);
  t.AddRubyFont(layout_.RubyFontNo);
  t.AddRubyOffset(layout_.RubyPosition[0], layout_.RubyPosition[1]);
  t.AddOwnCommands("");
  // The ignored commands are always masked, and each lock the layout sets adds its own bits.
  uint32_t mask = kIgnored;
  if (layout_.LockColor) mask |= kLockColour;
  if (layout_.LockSize) mask |= kLockSize;
  if (layout_.LockFontNo) mask |= kLockFont;
  if (layout_.LockPitch) mask |= kLockPitch;
  t.SetIgnoreMask(mask);
  // With no fade time, the entries appear at once on each relayout.
  t.SetFadeTime(0);
  t.Enable(true);
  t.Show();
  mute_.Start(layout_.BeginMuteTime);
  open_ = true;
  closing_ = false;
  Relayout();
}

void TRukLog::Relayout() {
  if (!text_) return;
  text_->ClearEntries();
  TRukLogData* log = port_.Backlog();
  const int32_t count = log ? log->Count() : 0;
  // A value past the last entry lays out from the last entry, so one entry
  // never scrolls out of sight.
  next_ = std::min(bar_->Value(), std::max(count - 1, 0));
  laidOut_ = false;
  LayoutStep();
}

std::string TRukLog::VoiceFile(const std::string& voice) const {
  if (voice.empty()) return {};
  if (!ResolveGameFile(voice).empty()) return voice;
  // ".ogg" is tried only for a name without a dot. A voice that resolves neither way gives an
  // empty name, so the entry has no voice.
  if (voice.find('.') == std::string::npos && !ResolveGameFile(voice + ".ogg").empty()) return voice + ".ogg";
  return {};
}

bool TRukLog::AddEntry(int position) {
  TRukLogData& log = *port_.Backlog();
  // Positions count backward from the last log index, so position 0 is index count - 1. In the
  // example above, positions 6..9 show indices 3..0.
  const int n = log.Count() - 1 - position;
  const std::string actor = log.GetName(n);
  const TLogGroup& group = groups_[static_cast<size_t>(DisplayGroup(actor))];
  TMessageSelect& t = *text_;
  // A refused entry ends the layout, because LayoutStep treats false as done.
  if (!t.BeginEntry(group.EntryColour, n, VoiceFile(log.GetVoice(n)))) return false;
  // The group's colours and the layout's size and font hold whatever the
  // entry before set.
  t.AddOwnCommands("[c," + Hex8(group.TextColour) + "][rc," + Hex8(group.TextColour) + "][s," +
                   std::to_string(layout_.FontSize[0]) + "," + std::to_string(layout_.FontSize[1]) + "][f," +
                   std::to_string(layout_.FontNo) + "][pi," + std::to_string(layout_.FontPitch[0]) + "," +
                   std::to_string(layout_.FontPitch[1]) + "]");
  if (!actor.empty()) {
    std::string part = actor;
    if (!layout_.DivideNameText.empty()) {
      const TStringList parts = SplitString(layout_.DivideNameText, actor, false, false, 0);
      const int i = layout_.DivideNameIndex;
      // With DivideNameText set, only the piece numbered DivideNameIndex of the split actor name
      // is shown. An index out of range shows an empty name.
      part = i >= 0 && static_cast<size_t>(i) < parts.Count() ? parts[static_cast<size_t>(i)] : std::string();
    }
    const std::string colour = Hex8(group.TextColour);
    const TPlaceholder words[] = {{"%%%name", part}, {"%%%actcolor", colour}};
    // The name line comes from DivideNameFormat, with the name piece and the group's text colour
    // put in.
    t.AddText(ExpandPlaceholders(layout_.DivideNameFormat, words));
  }
  t.AddText(log.GetText(n));
  t.EndEntry(layout_.MsgSpace);
  return true;
}

void TRukLog::LayoutStep() {
  if (!text_ || laidOut_) return;
  TRukLogData* log = port_.Backlog();
  const int32_t count = log ? log->Count() : 0;
  // An empty backlog shows EmptyText once and is marked as laid out.
  if (count == 0) {
    text_->AddText(layout_.EmptyText);
    laidOut_ = true;
    return;
  }
  // The lower edge of the hit area is the larger of its two Y values.
  const int32_t bottom = std::max(layout_.MsgHitSize[1], layout_.MsgHitSize[3]);
  for (int step = 0; step < kFrameSteps; ++step) {
    // The pen's place is checked before each entry, so the last entry added may run past the
    // bottom edge.
    const bool passed = text_->SurfaceTop() + text_->TextState().PenY >= bottom;
    if (next_ >= count || passed || text_->EntryCount() >= TMessageSelect::kMostEntries || !AddEntry(next_)) {
      laidOut_ = true;
      return;
    }
    // Without a stop, next_ carries over, so the next call continues from the entry that follows.
    ++next_;
  }
}

void TRukLog::ReplaySelected() {
  TRukLogData* log = port_.Backlog();
  TSound* sound = port_.Sound();
  const TSystemData& settings = port_.Settings();
  for (int i = 0; i < text_->EntryCount(); ++i) {
    TMessageSelectEntry& e = text_->Entry(i);
    if (!e.Selected) continue;
    // Every selected flag is cleared, including on entries whose voice cannot be played.
    e.Selected = false;
    if (!sound || !log || e.Voice.empty()) continue;
    TSSound& streams = sound->Streams();
    const int channel = ReplayChannel();
    const int group = TRukLogData::NameGroup(settings, log->GetName(e.LogIndex));
    // Example: ActorVolume 200 and a voice volume of 128 give 100, which is then clamped to
    // 0..255.
    const int64_t volume =
        int64_t{settings.ActorVolume[static_cast<size_t>(group)]} * log->GetVoiceVolume(e.LogIndex) / 255;
    // All replays share one channel, so each new voice stops the one before, even within one call.
    streams.Stop(channel);
    if (!streams.Load(channel, e.Voice, group, true, 0)) continue;
    streams.Fade(channel, static_cast<int>(std::clamp<int64_t>(volume, 0, 255)), 0);
    if (const int32_t seek = log->GetVoiceSeek(e.LogIndex); seek > 0) streams.Seek(channel, seek);
    if (const int32_t level = log->GetVoiceSkipSilence(e.LogIndex); level > 0) streams.SkipSilence(channel, level);
    streams.SetAGCLevel(channel, log->GetVoiceAGC(e.LogIndex));
    streams.Play(channel, false);
  }
}

void TRukLog::Scroll(int32_t to) { bar_->SetValue(to); }

void TRukLog::Forward(int32_t to) {
  // With WheelDownReturnGame set, moving forward while already at the end closes the screen
  // instead of scrolling.
  if (layout_.WheelDownReturnGame && bar_->Value() == bar_->Max()) {
    closing_ = true;
    return;
  }
  Scroll(to);
}

void TRukLog::HandleInput() {
  TInput* input = port_.Input();
  if (!input) return;
  const int x = input->MouseX(), y = input->MouseY(), buttons = input->Modifiers();
  text_->Input(kAllKinds, buttons, x, y);
  bar_->Input(kAllKinds, buttons, x, y);
  if (KeyClicked(*input, vk::LButton)) {
    if (text_->ToggleSelectAt(kAllKinds, x, y)) ReplaySelected();
    bar_->Click(kAllKinds, x, y);
  }
  // Read once, so every key in the same frame steps from the same value.
  const int32_t value = bar_->Value();
  const int32_t count = port_.Backlog() ? port_.Backlog()->Count() : 0;
  // A right click closes, as do Escape, Backspace and Return below.
  if (KeyClicked(*input, vk::RButton)) closing_ = true;
  if (KeyPressedOrRepeated(*input, kWheelUpKey) || KeyPressedOrRepeated(*input, vk::Up)) Scroll(value - 1);
  if (KeyPressedOrRepeated(*input, kWheelDownKey) || KeyPressedOrRepeated(*input, vk::Down)) Forward(value + 1);
  if (KeyPressedOrRepeated(*input, vk::End)) Forward(count - 1);
  if (KeyPressedOrRepeated(*input, vk::Next)) Forward(value + kPageStep);
  if (KeyPressedOrRepeated(*input, vk::Home)) Scroll(0);
  if (KeyPressedOrRepeated(*input, vk::Prior)) Scroll(value - kPageStep);
  for (int key : {vk::Escape, vk::Back, vk::Return})
    if (KeyClicked(*input, key)) closing_ = true;
}

int TRukLog::Update(int elapsedMs) {
  if (!open_) return -1;
  mute_.Run(elapsedMs);
  // A close is honoured only after the opening mute, and input is ignored until then.
  if (!mute_.Running() && closing_) return -1;
  if (!mute_.Running()) HandleInput();
  // Continues a layout that an earlier call left unfinished.
  LayoutStep();
  if (background_) background_->Update(kAllKinds, elapsedMs);
  text_->Update(kAllKinds, elapsedMs);
  bar_->Update(elapsedMs);
  if (voiceIcon_) voiceIcon_->Update(kAllKinds, elapsedMs);
  return 0;
}

void TRukLog::Close() {
  // The replayed voice fades out over kFadeOutMs rather than stopping at once.
  if (TSound* sound = port_.Sound()) sound->Streams().Fade(ReplayChannel(), 0, kFadeOutMs);
  open_ = false;
  closing_ = false;
}

void TRukLog::Draw() {
  TARGB8888CellDraw* cell = port_.CellDraw();
  if (!open_ || !capture_.Taken() || !cell || !text_) return;
  capture_.Draw(*cell);
  if (background_) background_->Draw(*cell, kAllKinds, kIdentityView);
  text_->Draw(*cell, kAllKinds, kIdentityView);
  bar_->Draw(*cell, kAllKinds, kIdentityView);
  const int top = text_->SurfaceTop();
  const int left = layout_.MsgPosition[0];
  for (int i = 0; i < text_->EntryCount(); ++i) {
    const TMessageSelectEntry& e = text_->Entry(i);
    const TLogGroup& group = groups_[static_cast<size_t>(DisplayGroup(port_.Backlog()->GetName(e.LogIndex)))];
    if (group.Image) {
      const TARGB8888& image = *group.Image;
      const float w = static_cast<float>(image.GetWidth()), h = static_cast<float>(image.GetHeight());
      const float x = static_cast<float>(left + layout_.CharctorImagePosition[0]);
      // The group's picture is centred on the entry's middle. Example: Y 100, EndY 140 and a
      // height of 60 put its top 90 pixels below the surface top plus the layout's offset.
      const float y = static_cast<float>(layout_.CharctorImagePosition[1] + top) +
                      static_cast<float>(e.Y + e.EndY) / 2.0f - h / 2.0f;
      cell->AddImageRect(&image, 0, x, y, {0, 0, w, h}, kImageDepth, {0, 0xFFFFFF, 255, TBlendMode::Alpha});
    }
    // The border is drawn only when the colour's alpha byte is non-zero. It is a one-pixel line
    // along the entry rectangle's bottom edge.
    if ((layout_.BorderLineColor >> 24) != 0) {
      int x1, y1, x2, y2;
      text_->EntryRect(i, x1, y1, x2, y2);
      cell->AddColourRect(layout_.BorderLineColor, 2, static_cast<float>(x1), static_cast<float>(y2 - 1),
                          static_cast<float>(x2), static_cast<float>(y2), kLineDepth);
    }
    if (voiceIcon_ && !e.Voice.empty()) {
      // The single voice icon is moved to each entry that has a voice and drawn there in turn.
      voiceIcon_->SetPosition(left + layout_.VoiceIconImagePosition[0], top + layout_.VoiceIconImagePosition[1] + e.Y,
                              static_cast<int32_t>(kIconDepth), 100, 100, 0, 0);
      voiceIcon_->Draw(*cell, kAllKinds, kIdentityView);
    }
  }
  cell->Render(0xFF000000u, port_.Settings().Interlace == 1, 0, 0, 1, 1, 65536);
}

}  // namespace vnrun
