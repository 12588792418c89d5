// TRukLog: the built-in backlog screen. Over a frozen picture of the game
// it shows the newest backlog entries in a text area with a scroll bar,
// scrolls with the wheel, the keys and the bar, and replays the voice of a
// clicked entry on the last stream channel. Without "System\Log\Layout.dat"
// the system object runs "@@LOG" instead.
//
// The scroll value names the oldest entry shown, counted from the oldest
// entry; the entries are laid out from there towards the newest until the
// text passes the bottom of the text area's hit area.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/argb8888.h"
#include "screen/mute_timer.h"
#include "screen/screen_capture.h"

namespace vnrun {

class TImageLib;
class TImageScrollBar;
class TMessageSelect;
class TScreenLayout;
class TScreenPort;

inline constexpr char kLogLayoutFile[] = "System\\Log\\Layout.dat";

// The layout's values, with their defaults.
struct TLogLayout {
  std::string DivideNameText;
  int32_t DivideNameIndex = 0;
  std::string DivideNameFormat;
  int32_t DefaultViewCount = 4;  // at least 1
  int32_t BeginMuteTime = 0;
  std::string EmptyText;
  uint32_t BGColor = 0;
  std::string BGImage;
  bool WheelDownReturnGame = false;
  std::array<int32_t, 2> CharctorImagePosition{};
  std::string VoiceIconImage;
  std::array<int32_t, 2> VoiceIconImagePosition{};
  uint32_t BorderLineColor = 0;
  bool LockColor = false, LockSize = false, LockFontNo = false, LockPitch = false;
  std::array<int32_t, 2> MsgPosition{};
  std::array<int32_t, 4> MsgHitSize{0, 0, 800, 600};
  std::array<int32_t, 4> MsgTextSize{0, 0, 800, 600};
  uint32_t MsgSelectColor = 0x88FFFFFF;
  int32_t MsgSpace = 0;
  std::string MsgBmpFont;
  int32_t MsgBmpFontWidth = 32, MsgBmpFontHeight = 32;
  std::array<int32_t, 2> FontPitch{};
  std::array<int32_t, 2> FontSize{24, 24};
  int32_t FontNo = 0;
  int32_t FontReturnSpace = 0;
  std::array<int32_t, 2> RubyPosition{};
  std::array<int32_t, 2> RubyPitch{};
  std::array<int32_t, 2> RubySize{24, 24};
  int32_t RubyFontNo = 0;
  std::string ScrollBarButton, ScrollBarBar;
  int32_t ScrollBarType = 0;
  std::array<int32_t, 3> ScrollBarPosition{};

  void Read(const TScreenLayout& layout);
};

// A display group of "no[%d]": the colours, the character image and the
// actor names that belong to it.
struct TLogGroup {
  uint32_t EntryColour = 0;
  uint32_t TextColour = 0xFFFFFFFF;
  uint32_t ThirdColour = 0xFFFFFFFF;
  std::unique_ptr<TARGB8888> Image;
  std::vector<std::string> Names;  // lower case
};

class TRukLog {
 public:
  static constexpr int kGroups = 32;

  explicit TRukLog(TScreenPort& port);
  ~TRukLog();

  // Frees the layout's objects.
  void Clear();
  void Reset() { Clear(); }
  bool IsAvailable();
  void Open();
  // -1 once closed, else 0.
  int Update(int elapsedMs);
  // The replay channel fades out over 500 ms; the screen is closed.
  void Close();
  void Draw();

  // The display group of an actor: the first group listing the name (any
  // case) or "*"; 31 when none does.
  int DisplayGroup(const std::string& actor) const;

  bool IsOpen() const { return open_; }
  const TLogLayout& Layout() const { return layout_; }
  TMessageSelect* Text() { return text_.get(); }
  TImageScrollBar* ScrollBar() { return bar_.get(); }

 private:
  void LoadLayout();
  // Clears the text area; the entries are laid out again from the scroll
  // value.
  void Relayout();
  void LayoutStep();
  bool AddEntry(int position);
  // The voice as a file exists, else with ".ogg".
  std::string VoiceFile(const std::string& voice) const;
  void ReplaySelected();
  void Scroll(int32_t to);
  void Forward(int32_t to);
  void HandleInput();
  int ReplayChannel() const;

  TScreenPort& port_;
  TLogLayout layout_;
  bool loaded_ = false;
  std::array<TLogGroup, kGroups> groups_;
  TScreenCapture capture_;
  std::unique_ptr<TMessageSelect> text_;
  std::unique_ptr<TImageScrollBar> bar_;
  std::unique_ptr<TImageLib> background_;
  std::unique_ptr<TImageLib> voiceIcon_;
  bool open_ = false;
  bool closing_ = false;
  TMuteTimer mute_;
  // Laying out: the next entry (counted from the oldest), and whether the
  // empty backlog's text was shown.
  int next_ = 0;
  bool laidOut_ = false;
};

}  // namespace vnrun
