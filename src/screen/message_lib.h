// TMessageLib: the message window. An image object that types Shift-JIS text
// character by character onto a text surface of its own, carrying out the
// inline commands written in square brackets, wrapping lines (hanging and
// push-down lists, bracket indent), writing vertically when asked, setting
// ruby over base text, waiting for a click when its area is full, fading in
// and out, playing the actor's voice and writing finished text to the
// backlog store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "graphics/argb8888.h"
#include "screen/image_lib.h"
#include "screen/message_ports.h"
#include "screen/message_state.h"

namespace vnrun {

class TRukLogData;

// The process-wide line-break lists every window copies at reset.
const std::string& DefaultHangingList();   // list A: may hang past the line end once
const std::string& DefaultPushDownList();  // list B: moves to the next line near its end

// Mask bits of the inline commands (the ignore mask).
namespace msgcmd {
inline constexpr uint32_t kNewLine = 0x1, kNewLineHome = 0x2, kPitch = 0x4, kColour = 0x8, kSize = 0x10,
                          kPosition = 0x20, kFont = 0x40, kWait = 0x80, kSpeed = 0x100, kRubyPitch = 0x200,
                          kRubySize = 0x400, kRuby = 0x800, kRubyOffset = 0x1000, kRubyFont = 0x2000,
                          kRubyColour = 0x4000, kIndent = 0x10000, kCentre = 0x20000, kRight = 0x40000,
                          kLimit = 0x100000;
}

class TMessageLib : public TImageLib {
 public:
  // The settings record and the engine's auto-play timer outlive the window;
  // typing adds to the timer while auto play is on. log may be null
  // (buttons keep no backlog).
  TMessageLib(const TSystemData& settings, int32_t& autoPlayTimer, TSound* sound, TRukLogData* log,
              const TInput* input = nullptr);
  ~TMessageLib() override;

  void Reset() override;
  void Update(int kindMask, int elapsedMs) override;
  void Draw(TARGB8888CellDraw& target, int layerMask, const TViewTransform& view) override;
  void Show() override;
  void Hide() override;
  void Enable(bool force) override;
  void Disable(bool force) override;

  // ---- text ----
  void AddText(std::string_view text);
  void AddCommand(std::string_view command);
  void AddSize(int w, int h);
  void AddColor(uint32_t colour);
  void AddWait(int ms);
  void AddPosition(int x, int y);
  void AddPitch(int pitch, int spacing);
  void AddFont(int font);
  void AddSpeed(int ms);
  void AddRubyColor(uint32_t colour);
  void AddRubyFont(int font);
  void AddRubyPitch(int x, int y);
  void AddRubySize(int w, int h);
  void AddRubyOffset(int x, int y);
  void ClearText();
  void ResetText();
  void Click(int kindMask);
  void Flush();
  int GetTextState() const { return ts_.TextState; }

  // ---- settings ----
  void SetTextArea(int x1, int y1, int x2, int y2);
  void SetTextArea(int w, int h) { SetTextArea(0, 0, w, h); }
  void SetVertical(bool on);
  void SetFadeTime(int ms);
  // Held to -4096..4096, as a loaded game holds it.
  void SetBracketIndent(int px);
  void SetBrackets(std::string_view set);
  void SetAutoScroll(bool on) { ts_.AutoScroll = on; }
  void SetAutoPlay(bool on) { ts_.AutoPlay = on; }
  void SetKeepVoice(bool on) { ts_.KeepVoice = on; }
  void SetOpenOnAdd(bool on) { ts_.OpenOnAdd = on; }
  void SetPaging(bool on) { ts_.Paging = on; }
  void SetDelay(int ms) { ts_.Delay = ms; }
  // Flush mode is otherwise on only while Flush runs; a window made for
  // instant text starts with it on (a flush turns it off again).
  void SetFlushMode(bool on) { ts_.FlushMode = on; }
  void SetUseSettingsSpeed(bool on) { ts_.UseSettingsSpeed = on; }
  void SetIgnoreMask(uint32_t mask) { ts_.IgnoreMask = mask & 0xFFFFFF; }
  void SetLineBreakOff(bool on) { ts_.LineBreakOff = on; }
  void SetHangingList(std::string_view list) { hanging_ = std::string(list); }
  void SetPushDownList(std::string_view list) { pushDown_ = std::string(list); }
  void SetActorName(std::string_view text);
  void SetVoiceVolume(int volume);
  void SetVoiceSeek(int ms) { ts_.VoiceSeek = ms; }
  void SetVoiceSkipSilence(int level) { ts_.VoiceSkipSilence = level; }
  void SetVoiceAGC(int level) { ts_.VoiceAGC = level; }

  // ---- voice and backlog ----
  bool PlayVoice(std::string_view file, bool play);
  void WriteLog();
  bool HasLogText() const;

  // ---- save games ----
  void SaveState(TStream& stream);
  // False for a damaged record: cut short, or a text running past the
  // stream. Text areas and sizes from the record are held to the window's
  // bounds, and the text is replayed with a bounded number of steps.
  bool LoadState(TStream& stream);

  // ---- ports (tests and the engine set them; null returns to the default) ----
  void SetGlyphs(TMessageGlyphs* glyphs) { glyphs_ = glyphs ? glyphs : &SlotGlyphs(); }
  void SetVoicePort(TMessageVoicePort* port) { voice_ = port ? port : ownVoice_.get(); }

  // ---- read-only views ----
  const TMessageTextState& TextState() const { return ts_; }
  const std::string& Text() const { return text_; }
  const std::string& BacklogText() const { return backlog_; }
  const std::string& HangingList() const { return hanging_; }
  const std::string& PushDownList() const { return pushDown_; }
  const TARGB8888& Surface() const { return surface_; }
  int Delay() const;

 private:
  enum class TTake { Taken, Refused, NewLine };
  struct TItem {
    bool command = false;
    std::string text;  // the character, or the command between its brackets
  };

  void ProcessText(bool forced, size_t stopAt = std::string::npos);
  bool NextItem(TItem& item, size_t stopAt);
  // False when the command found no room yet and is to be read again.
  bool RunCommand(const std::string& body);
  TTake DrawChar(const std::string& c);
  TTake CheckRoom(const std::string& c);
  bool NeedLineBreak(const std::string& c);
  bool AreaFull() const;
  void NewLine(int height);
  void NextPage();
  bool Ruby(const std::string& base, const std::string& ruby);
  void DrawRubyChar(const std::string& c, int x, int y);
  int TextWidth(const std::string& text) const;
  void QueueInsert(const std::string& text);
  void ExtendChanged(int x1, int y1, int x2, int y2);
  void ResizeSurface();
  void ClearSurface();
  void ResetTextFields();
  void Replay(size_t readPos, size_t insertPos);
  int AreaWidth() const;
  int AreaHeight() const;
  int& Along() { return ts_.Vertical ? ts_.PenY : ts_.PenX; }
  int LineExtent() const { return ts_.Vertical ? AreaHeight() : AreaWidth(); }
  void AddAutoPlayTime(int32_t ms);

  TRukLogData* log_;
  TMessageGlyphs* glyphs_;
  std::unique_ptr<TMessageVoicePort> ownVoice_;
  TMessageVoicePort* voice_;
  int32_t& autoPlayTimer_;
  TARGB8888 surface_{false};
  TMessageTextState ts_;
  std::string text_, backlog_, insert_;
  std::string hanging_, pushDown_;
};

}  // namespace vnrun
