// The message window's typing: items taken from the text, inline commands,
// line breaking, paging, ruby, fading and the frame update.
#include "screen/message_lib.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/sjis.h"
#include "foundation/system_data.h"
#include "graphics/animation_bmp.h"
#include "graphics/cell_draw.h"
#include "screen/message_text.h"
#include "screen/message_texts.h"
#include "screen/ruk_log_data.h"
#include "sound/sound.h"

namespace vnrun {
namespace {

// Fill colour for cleared and scrolled-in surface pixels; ClearSurface and NextPage both use it,
// so a scrolled page matches a cleared one.
constexpr uint32_t kBlank = 0x00888888;
// Text-area extents and character sizes are kept in these bounds whatever a
// script or a saved record asks for, so a surface never grows without end.
constexpr int kMaxAreaExtent = 2048;
constexpr int kMaxGlyphSize = 2048;
// Caps on items typed per Flush and per Update, so text that keeps being refused or requeued
// cannot loop for ever.
constexpr int kFlushSteps = 4097;
constexpr int kFrameSteps = 4096;

// Character sizes, pitches and ruby values from commands are kept within ±2048 here.
int ClampSize(int v) { return std::clamp(v, -kMaxGlyphSize, kMaxGlyphSize); }

// Writes a dollar sign and eight lower-case hex digits, e.g. 0xFF0000 gives "$00ff0000", the form
// the "c" and "rc" commands are queued with.
std::string Hex8(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08x", v);
  return buf;
}

}  // namespace

// Built once, on first use, from message_text::kHangingList; ResetTextFields copies it into
// hanging_.
const std::string& DefaultHangingList() {
  static const std::string list = message_text::kHangingList;
  return list;
}

const std::string& DefaultPushDownList() {
  static const std::string list = message_text::kPushDownList;
  return list;
}

// The voice port is created only when a sound object is given; otherwise voice_ is null here,
// which ClearText checks. ResetText runs before SetSize(8, 8), so the surface ends at 8×8 until
// the next ResizeSurface.
TMessageLib::TMessageLib(const TSystemData& settings, int32_t& autoPlayTimer, TSound* sound, TRukLogData* log,
                         const TInput* input)
    : TImageLib(settings, sound, input), log_(log), glyphs_(&SlotGlyphs()), autoPlayTimer_(autoPlayTimer) {
  if (sound) ownVoice_ = std::make_unique<TSoundVoicePort>(*sound);
  voice_ = ownVoice_.get();
  Animation().SetMessageSurface(&surface_);
  Animation().MessageSurfacePresent = true;
  ResetText();
  surface_.SetSize(8, 8);
  ClearSurface();
}

// Unregisters the surface registered in the constructor, so the animation keeps no pointer to the
// destroyed surface_.
TMessageLib::~TMessageLib() { Animation().SetMessageSurface(nullptr); }

// The absolute difference lets the corners come in either order: AreaX1 300 and AreaX2 100 give
// 200. Any extent is capped at 2048.
int TMessageLib::AreaWidth() const { return std::min(std::abs(ts_.AreaX2 - ts_.AreaX1), kMaxAreaExtent); }
int TMessageLib::AreaHeight() const { return std::min(std::abs(ts_.AreaY2 - ts_.AreaY1), kMaxAreaExtent); }

// A non-negative SpeedOverride (from "spd") wins, then the settings speed when UseSettingsSpeed is
// on, else Delay. Example: override -1, settings on, MessageSpeed 30 gives 30 ms per item. A
// negative result counts as 0.
int TMessageLib::Delay() const {
  int d = ts_.Delay;
  if (ts_.SpeedOverride >= 0)
    d = ts_.SpeedOverride;
  else if (ts_.UseSettingsSpeed)
    d = Settings().MessageSpeed;
  return std::max(d, 0);
}

void TMessageLib::AddAutoPlayTime(int32_t ms) { autoPlayTimer_ += ms; }

// ---- text in ----

void TMessageLib::AddText(std::string_view text) {
  // Each CR LF pair becomes an "[n]" command, so line breaks run through RunCommand; a lone CR or
  // LF stays a character.
  std::string t;
  t.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      t += "[n]";
      ++i;
    } else {
      t += text[i];
    }
  }
  // The backlog gets the same converted text; ClearText empties both.
  text_ += t;
  backlog_ += t;
  ts_.TextState = 1;
  // An already enabled window is enabled again, which resets its fade step to fade in.
  if (ts_.OpenOnAdd || Enabled()) Enable(false);
  // With no delay, the new text types at once instead of over frames.
  if (Delay() == 0) Flush();
}

void TMessageLib::AddCommand(std::string_view command) {
  // Commands are stored lower-cased, so RunCommand compares names only in lower case.
  text_ += "[" + LowerCaseMBCS(command) + "]";
  ts_.TextState = 1;
}

void TMessageLib::AddSize(int w, int h) { AddCommand("s," + std::to_string(w) + "," + std::to_string(h)); }
void TMessageLib::AddColor(uint32_t colour) { AddCommand("c," + Hex8(colour)); }
void TMessageLib::AddWait(int ms) {
  // During a flush a wait would only be cleared again, so none is queued.
  if (!ts_.FlushMode) AddCommand("w," + std::to_string(ms));
}
void TMessageLib::AddPosition(int x, int y) { AddCommand("p," + std::to_string(x) + "," + std::to_string(y)); }
void TMessageLib::AddPitch(int pitch, int spacing) {
  AddCommand("pi," + std::to_string(pitch) + "," + std::to_string(spacing));
}
void TMessageLib::AddFont(int font) { AddCommand("f," + std::to_string(font)); }
void TMessageLib::AddSpeed(int ms) { AddCommand("spd," + std::to_string(ms)); }
void TMessageLib::AddRubyColor(uint32_t colour) { AddCommand("rc," + Hex8(colour)); }
void TMessageLib::AddRubyFont(int font) { AddCommand("rf," + std::to_string(font)); }
void TMessageLib::AddRubyPitch(int x, int y) { AddCommand("rpi," + std::to_string(x) + "," + std::to_string(y)); }
void TMessageLib::AddRubySize(int w, int h) { AddCommand("rs," + std::to_string(w) + "," + std::to_string(h)); }
void TMessageLib::AddRubyOffset(int x, int y) { AddCommand("rp," + std::to_string(x) + "," + std::to_string(y)); }

// ---- typing ----

bool TMessageLib::NextItem(TItem& item, size_t stopAt) {
  // Text queued by QueueInsert is read before text_ while any of it remains; stopAt limits only
  // text_, so the queue always drains.
  const bool fromQueue = static_cast<size_t>(ts_.InsertPos) < insert_.size();
  const std::string& src = fromQueue ? insert_ : text_;
  size_t pos = static_cast<size_t>(fromQueue ? ts_.InsertPos : ts_.ReadPos);
  if (!fromQueue && (pos >= src.size() || pos >= stopAt)) return false;
  size_t end = 0;
  // A command item runs from '[' to its matching bracket, and its body excludes both brackets,
  // e.g. "[w,100]" yields "w,100". When end is the string's end and the last character is not ']',
  // nothing is cut off at the end.
  item.command = src[pos] == '[';
  if (item.command) {
    end = MatchingBracket(src, pos);
    const size_t close = end < src.size() || src.back() == ']' ? end - 1 : end;
    item.text = src.substr(pos + 1, close > pos ? close - pos - 1 : 0);
  } else {
    // A character item is one character as CharLength measures it.
    end = pos + CharLength(src, pos);
    item.text = src.substr(pos, end - pos);
  }
  (fromQueue ? ts_.InsertPos : ts_.ReadPos) = static_cast<int32_t>(end);
  return true;
}

void TMessageLib::ProcessText(bool forced, size_t stopAt) {
  // With both sources used up, state 0 marks typing idle; Update calls again to pick up text added
  // later.
  if (static_cast<size_t>(ts_.ReadPos) >= text_.size() && static_cast<size_t>(ts_.InsertPos) >= insert_.size()) {
    ts_.TextState = 0;
    return;
  }
  ts_.TextState = 1;
  // A pending wait blocks typing; only a forced call, from Flush or ClearText, cancels it.
  if (ts_.WaitRemaining > 0) {
    if (!forced) return;
    ts_.WaitRemaining = 0;
  }
  TItem item;
  for (;;) {
    // The positions before each item are kept, so an item that cannot be placed yet is read again
    // on the next call.
    const int32_t readPos = ts_.ReadPos, insertPos = ts_.InsertPos;
    if (!NextItem(item, stopAt)) return;
    // Commands run back to back within one call, and the call ends after one character, so one
    // delay step types at most one character.
    if (item.command) {
      if (!RunCommand(item.text)) {
        // A ruby that found no room yet: read again later.
        ts_.ReadPos = readPos;
        ts_.InsertPos = insertPos;
        return;
      }
      continue;
    }
    int& along = Along();
    const int before = along;
    // An opening bracket at the start of a line is pulled back by BracketIndent (never below 0),
    // so it hangs left of the indented text.
    if (ts_.CharsOnLine == 0 && ContainsChar(ts_.Brackets, item.text)) along = std::max(along - ts_.BracketIndent, 0);
    const TTake take = DrawChar(item.text);
    // Refused (a wait is pending) undoes that pull-back; NewLine keeps the pen where the break or
    // page put it. In both cases the character is read again next time.
    if (take != TTake::Taken) {
      if (take == TTake::Refused) along = before;
      ts_.ReadPos = readPos;
      ts_.InsertPos = insertPos;
    }
    return;
  }
}

void TMessageLib::Flush() {
  ts_.FlushMode = true;
  // Each pass types at most one character; the loop stops early once all text is read.
  for (int i = 0; i < kFlushSteps; ++i) {
    ts_.WaitRemaining = 0;
    ProcessText(true);
    if (ts_.TextState == 0) break;
  }
  ts_.FlushMode = false;
  // Leftover typing time is dropped, so Update does not type a burst after the flush.
  ts_.Accumulator = 0;
}

// Decides whether the next character may go where the pen is: Refused while a wait runs, NewLine
// after breaking the line or page (the character is then read again), Taken otherwise.
TMessageLib::TTake TMessageLib::CheckRoom(const std::string& c) {
  if (ts_.WaitRemaining > 0) return TTake::Refused;
  if (NeedLineBreak(c)) {
    NewLine(std::max(ts_.Tallest, ts_.CharH) + ts_.Spacing);
    return TTake::NewLine;
  }
  if (AreaFull()) {
    if (ts_.FlushMode || ts_.AutoScroll) {
      NextPage();
    } else {
      // State 2 holds typing until a click calls NextPage; in auto-play, the click time is added
      // to the timer.
      ts_.TextState = 2;
      if (ts_.AutoPlay) AddAutoPlayTime(Settings().AutoPlayClickTime);
    }
    return TTake::NewLine;
  }
  return TTake::Taken;
}

TMessageLib::TTake TMessageLib::DrawChar(const std::string& c) {
  // With no area, or a limit that the next step would pass, the character is consumed undrawn.
  // Example: Limit 100, LimitUsed 60, step 32 gives 60 + 48 = 108, past 100, so it is dropped.
  if (AreaWidth() == 0 || AreaHeight() == 0) return TTake::Taken;
  const int step = ts_.CharW + ts_.Pitch;
  if (ts_.Limit > 0 && int64_t{ts_.Limit} < int64_t{ts_.LimitUsed} + int64_t{step} * 3 / 2) return TTake::Taken;
  const TTake room = CheckRoom(c);
  if (room != TTake::Taken) return room;

  const bool v = ts_.Vertical;
  // Vertical text swaps width and height for drawing and measuring.
  const int cw = v ? ts_.CharH : ts_.CharW, ch = v ? ts_.CharW : ts_.CharH;
  glyphs_->DrawText(surface_, ts_.PenX, ts_.PenY, c, cw, ch, ts_.Colour, ts_.Font, v);
  int mw = 0, mh = 0;
  glyphs_->TextExtent(c, cw, ch, ts_.Font, v, mw, mh);
  // The measured extent, not the nominal size, marks the changed rectangle and advances the pen.
  ExtendChanged(ts_.PenX, ts_.PenY, ts_.PenX + mw, ts_.PenY + mh);
  ++ts_.CharsTotal;
  ++ts_.CharsOnLine;
  const int advance = (v ? mh : mw) + ts_.Pitch;
  Along() += advance;
  ts_.LimitUsed += advance;
  // The tallest character on the line sets the next line's height in CheckRoom and "n".
  ts_.Tallest = std::max(ts_.Tallest, v ? mw : mh);
  if (ts_.AutoPlay) AddAutoPlayTime(std::max(Settings().AutoPlayWaitTime, Settings().MessageSpeed));
  return TTake::Taken;
}

// The reach is half a step per byte plus one step: a two-byte character with CharW 24 and Pitch 0
// reaches 48 px, so at pen 200 with an extent of 240, a plain character breaks.
bool TMessageLib::NeedLineBreak(const std::string& c) {
  const int b = static_cast<int>(c.size());
  const double reach = std::round((b + 2) * static_cast<double>(ts_.CharW + ts_.Pitch) * 0.5);
  const int along = ts_.Vertical ? ts_.PenY : ts_.PenX;
  // The reach may end exactly on the edge: "pr" leaves room for the last
  // character that way.
  if (static_cast<double>(along) + reach <= LineExtent()) return false;
  // A new line would give no more room than this one: the character is
  // taken here (drawn clipped) so that a narrow window cannot loop on new
  // lines for ever.
  if (along <= ts_.BracketIndent) return false;
  // LineBreakOff disables both lists. A push-down character always moves to the next line, a space
  // never breaks, and one hanging character per line may stay past the edge.
  const bool lists = !ts_.LineBreakOff;
  if (lists && ContainsChar(pushDown_, c)) return true;
  if (c == " " || c == message_text::kWideSpace) return false;
  // Hanging counts those characters; NewLine and "p" reset it, so a second one on the same line
  // breaks.
  if (lists && ts_.Hanging == 0 && ContainsChar(hanging_, c)) {
    ++ts_.Hanging;
    return false;
  }
  return true;
}

// With paging off the area never fills and text runs on past the end. Horizontal example: CharH
// 24, AreaHeight 100, PenY 80 gives 104 > 100 with 80 > 0, so the area is full.
bool TMessageLib::AreaFull() const {
  if (!ts_.Paging) return false;
  // As with new lines: a page that the next page could not improve on takes
  // the character where it is.
  if (ts_.Vertical) return ts_.PenX < 0 && ts_.PenX < AreaWidth() - ts_.CharH - ts_.Spacing;
  return ts_.PenY + ts_.CharH > AreaHeight() && ts_.PenY > std::max(0, ts_.Spacing);
}

void TMessageLib::NewLine(int height) {
  // Line breaks of any height from the text keep the pen within a few area
  // extents: past the area it pages all the same, and its sums never wrap.
  auto step = [](int pen, int64_t by) {
    return static_cast<int>(std::clamp<int64_t>(pen + by, -kMaxAreaExtent * 4, kMaxAreaExtent * 4));
  };
  // Vertical lines advance leftwards and horizontal lines downwards; the pen along the line
  // returns to the bracket indent.
  if (ts_.Vertical) {
    ts_.PenX = step(ts_.PenX, -int64_t{height});
    ts_.PenY = ts_.BracketIndent;
  } else {
    ts_.PenX = ts_.BracketIndent;
    ts_.PenY = step(ts_.PenY, height);
  }
  // These per-line counters drive the bracket pull-back, hanging characters and the next line
  // height.
  ts_.CharsOnLine = 0;
  ts_.Hanging = 0;
  ts_.Tallest = 0;
}

// Scrolls by one line (CharH plus Spacing) in the direction that brings the pen back inside.
// Horizontal example: CharH 24, Spacing 4, AreaHeight 100, PenY 104 is past 76, so PenY becomes 76
// and the surface scrolls up 28 px.
void TMessageLib::NextPage() {
  const int line = ts_.CharH + ts_.Spacing;
  int shift = 0;
  if (ts_.Vertical) {
    // Columns run right to left: the page moves right when the pen passed
    // the left edge.
    if (ts_.PenX < 0)
      shift = line;
    else if (ts_.PenX > AreaWidth() - ts_.CharH)
      shift = -line;
    ts_.PenY = ts_.BracketIndent;
    ts_.PenX += shift;
  } else {
    if (ts_.PenY < 0)
      shift = -line;
    else if (ts_.PenY > AreaHeight() - ts_.CharH)
      shift = line;
    ts_.PenX = ts_.BracketIndent;
    ts_.PenY -= shift;
  }
  // The changed rectangle moves with the pixels unless it is empty (X1 not below X2).
  if (shift != 0) {
    ScrollSurface(surface_, ts_.Vertical ? shift : 0, ts_.Vertical ? 0 : -shift, kBlank);
    if (ts_.ChangedX1 < ts_.ChangedX2) {
      if (ts_.Vertical) {
        ts_.ChangedX1 += shift;
        ts_.ChangedX2 += shift;
      } else {
        ts_.ChangedY1 -= shift;
        ts_.ChangedY2 -= shift;
      }
    }
  }
  // Typing resumes after a page wait.
  ts_.TextState = 1;
}

// Grows the rectangle by a 2 px margin and keeps it inside the area; ClearText empties it with X1,
// Y1 at 1000 and X2, Y2 at 0.
void TMessageLib::ExtendChanged(int x1, int y1, int x2, int y2) {
  ts_.ChangedX1 = std::clamp(std::min(ts_.ChangedX1, x1 - 2), 0, AreaWidth());
  ts_.ChangedY1 = std::clamp(std::min(ts_.ChangedY1, y1 - 2), 0, AreaHeight());
  ts_.ChangedX2 = std::clamp(std::max(ts_.ChangedX2, x2 + 2), 0, AreaWidth());
  ts_.ChangedY2 = std::clamp(std::max(ts_.ChangedY2, y2 + 2), 0, AreaHeight());
  // Whatever drew into the surface: the compositor redraws it only for a
  // new change serial.
  surface_.Changed();
}

// Estimates without glyph metrics: bracketed commands are skipped, two-byte characters count CharW
// plus Pitch, and others count half of CharW plus Pitch. E.g. "ab" with CharW 24 and Pitch 2 gives
// 28.
int TMessageLib::TextWidth(const std::string& text) const {
  int64_t w = 0;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '[') {
      i = MatchingBracket(text, i);
      continue;
    }
    const size_t n = CharLength(text, i);
    w += n == 2 ? ts_.CharW + ts_.Pitch : ts_.CharW / 2 + ts_.Pitch;
    i += n;
  }
  return static_cast<int>(std::clamp<int64_t>(w, -kMaxAreaExtent * 4, kMaxAreaExtent * 4));
}

// A used-up queue restarts empty; otherwise the new text goes in at the read position, so it types
// before what was still queued.
void TMessageLib::QueueInsert(const std::string& text) {
  if (static_cast<size_t>(ts_.InsertPos) >= insert_.size()) {
    insert_.clear();
    ts_.InsertPos = 0;
  }
  insert_.insert(static_cast<size_t>(ts_.InsertPos), text);
}

// ---- commands ----

bool TMessageLib::RunCommand(const std::string& body) {
  // Returns false only when "rb" finds no room yet; every other command, known, unknown or ignored
  // through IgnoreMask, is consumed.
  const TCommandArgs a(body);
  const std::string& name = a.Name();
  const int n = a.Count();  // arguments after the name
  auto ignored = [&](uint32_t bit) { return (ts_.IgnoreMask & bit) != 0; };
  const int lineStep = ts_.CharH + ts_.Spacing;

  if (name == "n" || name == "nn" || name == "np" || name == "nnp") {
    // "nn" and "nnp" also return the pen along the line to 0, not to the bracket indent.
    const bool home = name.rfind("nn", 0) == 0;
    if (ignored(home ? msgcmd::kNewLineHome : msgcmd::kNewLine)) return true;
    const bool percent = name.back() == 'p';
    int h = 0;
    if (n >= 1) {
      // "np" defaults to 100 % of a line step and "nnp" to 0 %; e.g. "np,50" with CharH 24 and
      // Spacing 4 moves 14 px.
      const int64_t amount = percent ? int64_t{lineStep} * a.Int(1, name == "np" ? 100 : 0) / 100 : a.Int(1, 0);
      h = static_cast<int>(std::clamp<int64_t>(amount, -kMaxAreaExtent * 4, kMaxAreaExtent * 4));
    }
    // A percentage with an argument keeps its height, even 0 or below; every other form under 1
    // falls back to the tallest character (or CharH) plus Spacing.
    if (h < 1 && !(percent && n >= 1)) h = std::max(ts_.Tallest, ts_.CharH) + ts_.Spacing;
    NewLine(h);
    if (home) (ts_.Vertical ? ts_.PenY : ts_.PenX) = 0;
  } else if (name == "pi" || name == "pip") {
    if (ignored(msgcmd::kPitch)) return true;
    // With fewer than two arguments, the values saved by the last change come back; only one level
    // is kept, so a second restore changes nothing.
    if (n < 2) {
      ts_.Pitch = ts_.PrevPitch;
      ts_.Spacing = ts_.PrevSpacing;
    } else {
      ts_.PrevPitch = ts_.Pitch;
      ts_.PrevSpacing = ts_.Spacing;
      const int x = ClampSize(a.Int(1, 32)), y = ClampSize(a.Int(2, 32));
      // "pip" scales by percent: pitch 4 with "pip,150,100" gives 6.
      ts_.Pitch = name == "pi" ? x : ts_.Pitch * x / 100;
      ts_.Spacing = name == "pi" ? y : ts_.Spacing * y / 100;
    }
    // After a spacing change, the pen is kept at least one spacing from the edge where lines
    // start.
    if (ts_.Vertical)
      ts_.PenX = std::min(ts_.PenX, surface_.GetWidth() - ts_.Spacing);
    else
      ts_.PenY = std::max(ts_.PenY, ts_.Spacing);
  } else if (name == "c") {
    if (ignored(msgcmd::kColour)) return true;
    if (n < 1) {
      ts_.Colour = ts_.PrevColour;
    } else {
      ts_.PrevColour = ts_.Colour;
      // The default -1 becomes 0xFFFFFFFF.
      ts_.Colour = static_cast<uint32_t>(a.Int(1, -1));
    }
  } else if (name == "s" || name == "sp") {
    if (ignored(msgcmd::kSize)) return true;
    if (n < 2) {
      ts_.CharW = ts_.PrevCharW;
      ts_.CharH = ts_.PrevCharH;
    } else {
      ts_.PrevCharW = ts_.CharW;
      ts_.PrevCharH = ts_.CharH;
      const int d = name == "s" ? 32 : 100;
      const int w = a.Int(1, d), h = a.Int(2, d);
      // "sp" scales the current size by percent in 64 bits before clamping.
      ts_.CharW = ClampSize(name == "s" ? w : static_cast<int>(int64_t{ts_.CharW} * w / 100));
      ts_.CharH = ClampSize(name == "s" ? h : static_cast<int>(int64_t{ts_.CharH} * h / 100));
    }
  } else if (name == "p" || name == "pp") {
    if (ignored(msgcmd::kPosition)) return true;
    // Fewer than two arguments put the pen at the area origin. "pp" takes percentages: "pp,50,50"
    // on a 400×100 area gives 200, 50. Either way the pen is kept inside the area.
    int x = n >= 2 ? a.Int(1, 0) : 0, y = n >= 2 ? a.Int(2, 0) : 0;
    if (name == "pp") {
      x = static_cast<int>(int64_t{AreaWidth()} * x / 100);
      y = static_cast<int>(int64_t{AreaHeight()} * y / 100);
    }
    ts_.PenX = std::clamp(x, 0, AreaWidth());
    ts_.PenY = std::clamp(y, 0, AreaHeight());
    ts_.Hanging = 0;
  } else if (name == "f") {
    if (ignored(msgcmd::kFont)) return true;
    if (n < 1) {
      ts_.Font = ts_.PrevFont;
    } else {
      const int f = a.Int(1, 0);
      // A font number outside 0..7 is ignored, and the saved previous font stays as it was.
      if (f >= 0 && f <= 7) {
        ts_.PrevFont = ts_.Font;
        ts_.Font = f;
      }
    }
  } else if (name == "w") {
    if (ignored(msgcmd::kWait) || ts_.FlushMode) return true;
    // Update counts waits down; without an argument the wait is 100 ms.
    ts_.WaitRemaining = n >= 1 ? a.Int(1, 100) : 100;
  } else if (name == "spd") {
    if (ignored(msgcmd::kSpeed)) return true;
    // -1 (also the default) hands the speed back to Delay's other sources.
    ts_.SpeedOverride = n >= 1 ? a.Int(1, -1) : -1;
  } else if (name == "rpi") {
    if (ignored(msgcmd::kRubyPitch)) return true;
    ts_.RubyPitchX = n >= 2 ? ClampSize(a.Int(1, 0)) : 0;
    ts_.RubyPitchY = n >= 2 ? ClampSize(a.Int(2, 0)) : 0;
  } else if (name == "rs") {
    if (ignored(msgcmd::kRubySize)) return true;
    ts_.RubyW = n >= 2 ? ClampSize(a.Int(1, 32)) : 12;
    ts_.RubyH = n >= 2 ? ClampSize(a.Int(2, 32)) : 12;
  } else if (name == "rb") {
    if (ignored(msgcmd::kRuby) || n < 2) return true;
    // Ruby's result is passed on, so a base without room is read again later.
    return Ruby(a.Text(1), a.Text(2));
  } else if (name == "rp") {
    if (ignored(msgcmd::kRubyOffset)) return true;
    ts_.RubyOffsetX = n >= 2 ? ClampSize(a.Int(1, 0)) : 0;
    ts_.RubyOffsetY = n >= 2 ? ClampSize(a.Int(2, 0)) : -12;
  } else if (name == "rf") {
    if (ignored(msgcmd::kRubyFont)) return true;
    ts_.RubyFont = n >= 1 ? std::clamp(a.Int(1, 0), 0, 7) : 7;
  } else if (name == "rc") {
    if (ignored(msgcmd::kRubyColour)) return true;
    ts_.PrevRubyColour = ts_.RubyColour;
    ts_.RubyColour = static_cast<uint32_t>(n >= 1 ? a.Int(1, -1) : -1);
  } else if (name == "i" || name == "ip") {
    if (ignored(msgcmd::kIndent) || n < 1) return true;
    // "ip" is a percentage of one character step: "ip,200" with CharW 24 and Pitch 2 indents 52
    // px. The pen stays within 0..2048.
    const int px = name == "i" ? a.Int(1, 0) : static_cast<int>(int64_t{ts_.CharW + ts_.Pitch} * a.Int(1, 100) / 100);
    int& along = Along();
    along = static_cast<int>(std::clamp<int64_t>(int64_t{along} + px, 0, kMaxAreaExtent));
  } else if (name == "pc" || name == "pr") {
    if (ignored(name == "pc" ? msgcmd::kCentre : msgcmd::kRight) || n < 1) return true;
    const std::string text = a.Text(1);
    const int w = TextWidth(text);
    const int extent = LineExtent();
    // Centred takes half the free space, e.g. extent 240 and width 100 give 70; right-aligned
    // leaves one CharW before the end. The text is then queued to type from there.
    Along() = name == "pc" ? std::max((extent - w) / 2, 0) : std::max(extent - w - ts_.CharW, 0);
    QueueInsert(text);
  } else if (name == "lim") {
    if (ignored(msgcmd::kLimit) || n < 1) return true;
    // LimitUsed restarts at 0, so the limit counts from here.
    ts_.Limit = a.Int(1, 0);
    ts_.LimitUsed = 0;
  }
  return true;
}

// ---- ruby ----

void TMessageLib::DrawRubyChar(const std::string& c, int x, int y) {
  // Ruby glyphs use the ruby size, colour and font, swapped for vertical text as in DrawChar.
  const bool v = ts_.Vertical;
  const int w = v ? ts_.RubyH : ts_.RubyW, h = v ? ts_.RubyW : ts_.RubyH;
  glyphs_->DrawText(surface_, x, y, c, w, h, ts_.RubyColour, ts_.RubyFont, v);
  ExtendChanged(x, y, x + w, y + h);
}

// Draws the ruby at once, ahead of its base, then queues the base to type as normal characters.
bool TMessageLib::Ruby(const std::string& base, const std::string& ruby) {
  if (base.empty()) return true;
  // As for a character: no area or a passed limit types the base alone.
  const int step = ts_.CharW + ts_.Pitch;
  if (AreaWidth() == 0 || AreaHeight() == 0 ||
      (ts_.Limit > 0 && int64_t{ts_.Limit} < int64_t{ts_.LimitUsed} + int64_t{step} * 3 / 2)) {
    QueueInsert(base);
    return true;
  }
  // On a line break or page wait, the whole "rb" command is read again later.
  if (CheckRoom(base) != TTake::Taken) return false;
  const bool v = ts_.Vertical;
  const std::vector<std::string> baseChars = SplitChars(base);
  const std::vector<std::string> rubyChars = SplitChars(ruby);
  // When the counts differ, the ruby padded with a space on each side is used; the spaces set the
  // margins and are not drawn.
  const std::string padded = " " + ruby + " ";
  const std::vector<std::string> paddedChars = SplitChars(padded);
  // Extents along the line.
  const int cw = v ? ts_.CharH : ts_.CharW, chh = v ? ts_.CharW : ts_.CharH;
  const int rw = v ? ts_.RubyH : ts_.RubyW, rh = v ? ts_.RubyW : ts_.RubyH;
  auto along = [&](const std::string& c, int w, int h, int font) {
    int mw = 0, mh = 0;
    glyphs_->TextExtent(c, w, h, font, v, mw, mh);
    return v ? mh : mw;
  };
  int64_t wb = 0;
  for (const std::string& c : baseChars) wb += along(c, cw, chh, ts_.Font) + ts_.Pitch;
  const int rubyPitch = v ? ts_.RubyPitchY : ts_.RubyPitchX;
  std::vector<int> paddedAdvance;
  int64_t wr = 0;
  for (const std::string& c : paddedChars) {
    paddedAdvance.push_back(along(c, rw, rh, ts_.RubyFont) + rubyPitch);
    wr += paddedAdvance.back();
  }
  const int unit = v ? ts_.CharH : ts_.CharW;  // the character size along the line
  const int rubyUnit = v ? ts_.RubyH : ts_.RubyW;
  const int64_t start = int64_t{v ? ts_.PenY : ts_.PenX} + ts_.RubyOffsetX;

  std::vector<std::pair<std::string, int64_t>> placed;
  auto spread = [&](const std::vector<std::string>& chars, int64_t a, int64_t b) {
    const size_t count = chars.size();
    for (size_t i = 0; i < count; ++i) {
      // Positions run evenly from a to b (a single character goes to the middle), then move back
      // half the ruby width for two-byte characters and a quarter for others. Example: two over
      // two, unit 24, wb 48, start 0, RubyW 12 gives centres 12 and 36, with two-byte ruby drawn
      // at 6 and 30.
      const double t = count == 1 ? 0.5 : static_cast<double>(i) / static_cast<double>(count - 1);
      int64_t p = a + static_cast<int64_t>(std::llround(static_cast<double>(b - a) * t));
      p -= chars[i].size() == 2 ? rubyUnit / 2 : rubyUnit / 4;
      placed.emplace_back(chars[i], p);
    }
  };
  // Equal counts put each ruby character over its base character; a wider ruby is centred on the
  // base and overhangs both ends; otherwise the padded ruby spreads evenly over the base.
  if (baseChars.size() == rubyChars.size()) {
    spread(rubyChars, start + unit / 2, start + unit / 2 + wb - unit);
  } else if (wr > wb) {
    int64_t p = start - (wr - wb) / 2;
    for (size_t i = 0; i < paddedChars.size(); ++i) {
      placed.emplace_back(paddedChars[i], p);
      p += paddedAdvance[i];
    }
  } else {
    spread(paddedChars, start, start + wb);
  }
  // A row starting before 0 is shifted right as a whole to begin at 0.
  if (!placed.empty() && placed.front().second < 0) {
    const int64_t move = -placed.front().second;
    for (auto& p : placed) p.second += move;
  }
  // Across the line: above horizontal text, right of a vertical column.
  const int across = v ? ts_.PenX + ts_.CharH - ts_.RubyOffsetY - ts_.RubyPitchY - ts_.RubyH
                       : ts_.PenY + ts_.RubyOffsetY + ts_.RubyPitchY;
  for (const auto& [c, p] : placed) {
    if (c == " ") continue;
    // Positions are clamped before narrowing to int.
    const int pos = static_cast<int>(std::clamp<int64_t>(p, -kMaxAreaExtent, kMaxAreaExtent * 2));
    if (v)
      DrawRubyChar(c, across, pos);
    else
      DrawRubyChar(c, pos, across);
  }
  QueueInsert(base);
  return true;
}

// ---- frame ----

void TMessageLib::Update(int kindMask, int elapsedMs) {
  // The image part updates first; PrevTextState records the state before this frame's typing.
  TImageLib::Update(kindMask, elapsedMs);
  ts_.PrevTextState = ts_.TextState;
  // FadeStep is units per second on a 0..1024 scale: a 500 ms fade time gives 2048, so a 16 ms
  // frame adds 32. Frames over 1 s count as 1 s.
  const int64_t step = int64_t{std::clamp(elapsedMs, 0, 1000)} * ts_.FadeStep / 1000;
  ts_.Fade = static_cast<int32_t>(std::clamp<int64_t>(ts_.Fade + step, 0, 1024));
  // When idle, this checks for text added since the last call.
  if (ts_.TextState == 0) {
    ProcessText(false);
  } else if (ts_.TextState == 1) {
    if (ts_.WaitRemaining > 0) {
      ts_.WaitRemaining = std::max(ts_.WaitRemaining - std::max(elapsedMs, 0), 0);
    } else {
      // Elapsed time accrues, and each Delay's worth types one item, at most 4096 per frame; a
      // delay of 0 types until the text runs out or typing stops.
      ts_.Accumulator =
          static_cast<int32_t>(std::min<int64_t>(int64_t{ts_.Accumulator} + std::max(elapsedMs, 0), INT32_MAX));
      for (int i = 0; i < kFrameSteps && ts_.TextState == 1; ++i) {
        const int d = Delay();
        if (d > ts_.Accumulator) break;
        ts_.Accumulator -= d;
        ProcessText(false);
      }
    }
    // Time left over when typing ends or waits for a page is not carried into later typing.
    if (ts_.TextState != 1) ts_.Accumulator = 0;
  }
  // *OnScroll shows while a page waits; when the wait ends, *OffScroll is set once.
  if (ts_.TextState == 2)
    SetLabel("*OnScroll", false);
  else if (GetCurrentLabelName() == "*OnScroll")
    SetLabel("*OffScroll", true);
}

void TMessageLib::Click(int kindMask) {
  // Ignored unless the input mask shares a bit with kindMask. While typing, a click shows the rest
  // of the text at full opacity; while a page waits, it moves to the next page.
  if ((State().InputMask & kindMask) == 0) return;
  if (ts_.TextState == 1) {
    Flush();
    ts_.Fade = 1024;
    ts_.FadeStep = ts_.FadeRate;
  } else if (ts_.TextState == 2) {
    NextPage();
  }
}

void TMessageLib::Draw(TARGB8888CellDraw& target, int layerMask, const TViewTransform& view) {
  TImageLib::Draw(target, layerMask, view);
  const TImageState& s = State();
  // The text overlay is drawn only when its layer is on, the object has no main image name, the
  // fade is above 0 and the changed rectangle is not empty.
  if ((s.DrawMask & layerMask) == 0 || !s.ImageNames[0].empty() || ts_.Fade <= 0) return;
  if (ts_.ChangedX1 >= ts_.ChangedX2 || ts_.ChangedY1 >= ts_.ChangedY2) return;
  const TSystemData& settings = Settings();
  const double cx = settings.ScreenWidth / 2.0, cy = settings.ScreenHeight / 2.0;
  // view.Angle is in turns; the quad's corners are offset, then scaled and rotated about the
  // screen centre.
  const double sn = std::sin(view.Angle * 2 * M_PI), cs = std::cos(view.Angle * 2 * M_PI);
  const double x0 = static_cast<double>(s.X) + std::min(ts_.AreaX1, ts_.AreaX2);
  const double y0 = static_cast<double>(s.Y) + std::min(ts_.AreaY1, ts_.AreaY2);
  const double w = surface_.GetWidth(), h = surface_.GetHeight();
  const double xs[4] = {x0, x0 + w, x0 + w, x0}, ys[4] = {y0, y0, y0 + h, y0 + h};
  const float us[4] = {0, static_cast<float>(w), static_cast<float>(w), 0};
  const float vs[4] = {0, 0, static_cast<float>(h), static_cast<float>(h)};
  TARGBQuad quad;
  for (int i = 0; i < 4; ++i) {
    const double dx = (xs[i] + view.OffsetX - cx) * view.ScaleX, dy = (ys[i] + view.OffsetY - cy) * view.ScaleY;
    quad.x[i] = static_cast<float>(dx * cs - dy * sn + cx);
    quad.y[i] = static_cast<float>(dx * sn + dy * cs + cy);
    quad.u[i] = us[i];
    quad.v[i] = vs[i];
  }
  // Fade 0..1024 maps to alpha 0..255, e.g. 512 gives 127.
  target.AddImage(quad, &surface_, static_cast<float>(s.Z), 0, ts_.Fade * 255 / 1024, 0, 0xFFFFFFFF, 2);
}

// ---- visibility ----

void TMessageLib::Show() {
  TImageLib::Show();
  // Show and Hide set the text fully in or out at once; Enable and Disable only set the fade
  // direction.
  ts_.Fade = 1024;
  ts_.FadeStep = ts_.FadeRate;
}

void TMessageLib::Hide() {
  TImageLib::Hide();
  ts_.Fade = 0;
  ts_.FadeStep = -ts_.FadeRate;
}

void TMessageLib::Enable(bool force) {
  ts_.FadeStep = ts_.FadeRate;
  TImageLib::Enable(force);
}

void TMessageLib::Disable(bool force) {
  // The image object may hide itself here; the text fades out from where it
  // is all the same.
  const int32_t fade = ts_.Fade;
  TImageLib::Disable(force);
  ts_.Fade = fade;
  ts_.FadeStep = -ts_.FadeRate;
}

// The fade spans the given milliseconds: 500 gives 2048 per second, and anything below 1 fades in
// 1 ms.
void TMessageLib::SetFadeTime(int ms) { ts_.FadeRate = ms < 1 ? 1024000 : 1024000 / ms; }

// ---- area, clearing and reset ----

void TMessageLib::ResizeSurface() {
  // The surface is at least 4×4, even for an empty area, and is cleared after resizing.
  surface_.SetSize(std::max(AreaWidth(), 4), std::max(AreaHeight(), 4));
  ClearSurface();
}

void TMessageLib::ClearSurface() {
  // The surface is filled only when it has pixels, but it is always marked changed.
  if (surface_.HasPixels()) surface_.FillRect(0, 0, surface_.GetWidth(), surface_.GetHeight(), kBlank);
  surface_.Changed();
}

// Corners are clamped to ±2048; an unchanged area returns early, so the text is not cleared.
void TMessageLib::SetTextArea(int x1, int y1, int x2, int y2) {
  auto clampCoord = [](int v) { return std::clamp(v, -kMaxAreaExtent, kMaxAreaExtent); };
  x1 = clampCoord(x1), y1 = clampCoord(y1), x2 = clampCoord(x2), y2 = clampCoord(y2);
  if (x1 == ts_.AreaX1 && y1 == ts_.AreaY1 && x2 == ts_.AreaX2 && y2 == ts_.AreaY2) return;
  // Pending text still types into the old area; the pen start of the clear
  // is then taken from the new one.
  Flush();
  ts_.AreaX1 = x1, ts_.AreaY1 = y1, ts_.AreaX2 = x2, ts_.AreaY2 = y2;
  ResizeSurface();
  ClearText();
}

void TMessageLib::SetVertical(bool on) {
  // Changing direction restarts the text, since the pen starts elsewhere.
  ts_.Vertical = on;
  ClearText();
}

// The indent takes part in the pen's sums: out of this range they would wrap.
void TMessageLib::SetBracketIndent(int px) { ts_.BracketIndent = std::clamp(px, -4096, 4096); }

// CutName cuts the bracket set and the actor name to kMessageNameField.
void TMessageLib::SetBrackets(std::string_view set) { ts_.Brackets = CutName(set, kMessageNameField); }

void TMessageLib::SetActorName(std::string_view text) { ts_.ActorName = CutName(text, kMessageNameField); }

// The voice volume is kept within 0..255.
void TMessageLib::SetVoiceVolume(int volume) { ts_.VoiceVolume = std::clamp(volume, 0, 255); }

// Restarts typing in an empty area: pending text is flushed, then text, backlog and queue are
// emptied, and the current pen start and styles are replayed as commands.
void TMessageLib::ClearText() {
  Flush();
  ClearSurface();
  text_.clear();
  backlog_.clear();
  insert_.clear();
  ts_.ReadPos = ts_.InsertPos = 0;
  ts_.Limit = ts_.LimitUsed = 0;
  ts_.CharsTotal = ts_.CharsOnLine = ts_.Hanging = ts_.Tallest = 0;
  // The ignore mask is lifted while the replayed commands run, so ignored kinds still restore
  // their state; it is put back afterwards.
  const uint32_t mask = ts_.IgnoreMask;
  ts_.IgnoreMask = 0;
  // Vertical text starts at the rightmost column; horizontal text starts one spacing below the
  // top.
  if (ts_.Vertical)
    AddPosition(AreaWidth() - ts_.CharH - ts_.Spacing, ts_.BracketIndent);
  else
    AddPosition(ts_.BracketIndent, std::max(0, ts_.Spacing));
  AddSpeed(ts_.SpeedOverride);
  AddFont(ts_.Font);
  AddColor(ts_.Colour);
  AddPitch(ts_.Pitch, ts_.Spacing);
  AddSize(ts_.CharW, ts_.CharH);
  AddRubyFont(ts_.RubyFont);
  AddRubyColor(ts_.RubyColour);
  AddRubyPitch(ts_.RubyPitchX, ts_.RubyPitchY);
  AddRubySize(ts_.RubyW, ts_.RubyH);
  AddRubyOffset(ts_.RubyOffsetX, ts_.RubyOffsetY);
  // A forced pass runs every replayed command at once, since no character sits among them.
  ProcessText(true);
  ts_.IgnoreMask = mask;
  // The changed rectangle is left empty, so Draw shows nothing until a character is drawn.
  ts_.ChangedX1 = ts_.ChangedY1 = 1000;
  ts_.ChangedX2 = ts_.ChangedY2 = 0;
  // Unless KeepVoice is set, the actor's voice group fades out over 500 ms.
  if (!ts_.KeepVoice && !ts_.VoiceName.empty() && !ts_.ActorName.empty() && voice_)
    voice_->FadeOutGroup(TRukLogData::NameGroup(Settings(), ts_.ActorName), 500);
  ts_.VoiceName.clear();
  ts_.Fade = 0;
  ts_.FadeStep = -ts_.FadeRate;
}

// Rebuilds the text state from defaults but keeps the delay, speed source, paging, open-on-add,
// fade rate, ignore mask and keep-voice settings; pitch and spacing start at 0 and typing is
// marked active.
void TMessageLib::ResetTextFields() {
  TMessageTextState fresh;
  fresh.Delay = ts_.Delay;
  fresh.UseSettingsSpeed = ts_.UseSettingsSpeed;
  fresh.Paging = ts_.Paging;
  fresh.OpenOnAdd = ts_.OpenOnAdd;
  fresh.FadeRate = ts_.FadeRate;
  fresh.IgnoreMask = ts_.IgnoreMask;
  fresh.KeepVoice = ts_.KeepVoice;
  fresh.TextState = 1;
  fresh.Pitch = fresh.Spacing = fresh.PrevPitch = fresh.PrevSpacing = 0;
  fresh.Brackets = message_text::kOpeningBrackets;
  ts_ = fresh;
  hanging_ = DefaultHangingList();
  pushDown_ = DefaultPushDownList();
  text_.clear();
  backlog_.clear();
  insert_.clear();
}

// ClearText runs before both resets, so old text is flushed and the old voice faded under the old
// settings; the surface is then resized and the window hidden.
void TMessageLib::ResetText() {
  ClearText();
  TImageLib::Reset();
  ResetTextFields();
  SetHitArea(0, 0, 0, 0);
  ResizeSurface();
  Hide();
}

void TMessageLib::Reset() { ResetText(); }

}  // namespace vnrun
