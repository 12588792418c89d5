/*
 * Keeps entry records beside a message window's text. BeginEntry takes the pen position, the
 * caller adds the entry's text, and EndEntry breaks the line and stores where the next entry
 * begins. EntryRect turns those surface offsets into screen rectangles, and hit testing, toggling
 * and highlighting all use it, so they agree on the same boxes. Until EndEntry runs, an entry's
 * EndY equals its Y, so its rectangle has no height and cannot be hit.
 */
#include "screen/message_select.h"

#include <algorithm>

#include "graphics/cell_draw.h"

namespace vnrun {

TMessageSelect::TMessageSelect(const TSystemData& settings, int32_t& autoPlayTimer, TSound* sound, const TInput* input)
    : TMessageLib(settings, autoPlayTimer, sound, nullptr, input) {
  SetPaging(false);
  SetFlushMode(true);
  SetDelay(0);
  SetFadeTime(0);
}

int TMessageSelect::SurfaceTop() const {
  const TMessageTextState& ts = TextState();
  // The smaller Y corner is used, so an area given with its corners swapped still yields its top
  // edge.
  return State().Y + std::min(ts.AreaY1, ts.AreaY2);
}

void TMessageSelect::EntryRect(int i, int& x1, int& y1, int& x2, int& y2) const {
  const TImageState& s = State();
  const TMessageSelectEntry& e = Entry(i);
  // The hit-area corners are put in order; HitX1 = 600 with HitX2 = 40 spans 40 to 600.
  x1 = std::min(s.HitX1, s.HitX2);
  x2 = std::max(s.HitX1, s.HitX2);
  y1 = SurfaceTop() + e.Y;
  y2 = SurfaceTop() + e.EndY;
}

int TMessageSelect::EntryAt(int x, int y) const {
  for (int i = 0; i < EntryCount(); ++i) {
    int x1, y1, x2, y2;
    EntryRect(i, x1, y1, x2, y2);
    // The test is half-open, and the lowest matching index wins if rectangles overlap.
    if (x >= x1 && x < x2 && y >= y1 && y < y2) return i;
  }
  return -1;
}

bool TMessageSelect::ToggleSelectAt(int kindMask, int x, int y) {
  // A disabled window, or a kindMask sharing no bit with InputMask, leaves every selection
  // unchanged.
  if (!Enabled() || (State().InputMask & kindMask) == 0) return false;
  const int i = EntryAt(x, y);
  if (i < 0) return false;
  Entry(i).Selected = !Entry(i).Selected;
  return true;
}

void TMessageSelect::ClearEntries() {
  ClearText();
  entries_.clear();
}

bool TMessageSelect::BeginEntry(uint32_t colour, int32_t logIndex, std::string voice) {
  // Past 128 records nothing is stored; text the caller still adds then belongs to no entry.
  if (EntryCount() >= kMostEntries) return false;
  TMessageSelectEntry e;
  e.X = TextState().PenX;
  e.Y = TextState().PenY;
  e.EndY = e.Y;
  e.Colour = colour;
  e.LogIndex = logIndex;
  e.Voice = std::move(voice);
  entries_.push_back(std::move(e));
  return true;
}

void TMessageSelect::EndEntry(int32_t extra) {
  const TMessageTextState& ts = TextState();
  // With Tallest 0, CharH 32, Spacing 4 and extra 6, the command sent is "[n,42]". The amount
  // never drops below 1.
  const int32_t line = std::max(ts.Tallest, ts.CharH) + ts.Spacing;
  AddOwnCommands("[n," + std::to_string(std::max(line + extra, 1)) + "]");
  // The pen is read after the flush, so EndY is the position past the line break.
  if (!entries_.empty()) entries_.back().EndY = TextState().PenY;
}

void TMessageSelect::AddOwnCommands(const std::string& commands) {
  // The mask is cleared only around this text, and the flush makes the commands take effect before
  // the caller reads the pen. Entry text added through AddText keeps the saved mask.
  const uint32_t mask = TextState().IgnoreMask;
  SetIgnoreMask(0);
  AddText(commands);
  Flush();
  SetIgnoreMask(mask);
}

void TMessageSelect::Draw(TARGB8888CellDraw& target, int layerMask, const TViewTransform& view) {
  TMessageLib::Draw(target, layerMask, view);
  const TImageState& s = State();
  // Nothing is highlighted when the layer is not drawn, when the window is hidden, or when
  // SelectColor's top (alpha) byte is 0.
  if ((s.DrawMask & layerMask) == 0 || !s.Visible || (SelectColor >> 24) == 0) return;
  const int hovered = Enabled() ? EntryAt(s.MouseX, s.MouseY) : -1;
  for (int i = 0; i < EntryCount(); ++i) {
    if (!Entry(i).Selected && i != hovered) continue;
    int x1, y1, x2, y2;
    EntryRect(i, x1, y1, x2, y2);
    // The highlight is added after the base draw and at the window's Z.
    target.AddColourRect(SelectColor, 2, static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                         static_cast<float>(y2), static_cast<float>(s.Z));
  }
}

}  // namespace vnrun
