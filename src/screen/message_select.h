// TMessageSelect: the backlog screen's text area. A message window that
// shows its text at once and remembers where each backlog entry it was given
// begins, so a point can be mapped back to its entry: the entry under the
// mouse and every selected entry are drawn under a selection colour, and a
// click toggles the entry it lands on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screen/message_lib.h"

namespace vnrun {

struct TMessageSelectEntry {
  int32_t X = 0, Y = 0;   // where the entry begins on the text surface
  int32_t EndY = 0;       // where the next entry begins
  uint32_t Colour = 0;    // the display group's entry colour
  int32_t LogIndex = -1;  // the backlog entry (steps back from the newest)
  std::string Voice;      // the voice file, empty when there is none
  bool Selected = false;
};

class TMessageSelect : public TMessageLib {
 public:
  static constexpr int kMostEntries = 128;

  // No backlog store; paging off, flush mode on, no delay, no fade.
  TMessageSelect(const TSystemData& settings, int32_t& autoPlayTimer, TSound* sound, const TInput* input);

  void Draw(TARGB8888CellDraw& target, int layerMask, const TViewTransform& view) override;
  // Toggles the selection of the entry under the point (screen
  // coordinates); false when no entry lies there or the input mask refuses.
  virtual bool ToggleSelectAt(int kindMask, int x, int y);

  // Empties the text and the entry records.
  void ClearEntries();
  // Starts an entry where the pen stands; false when the records are full.
  bool BeginEntry(uint32_t colour, int32_t logIndex, std::string voice);
  // Ends the entry: the pen goes to the start of a new line, extra pixels
  // further down.
  void EndEntry(int32_t extra);
  // Text that bypasses the ignore mask (the screen's own settings between
  // entries), shown at once.
  void AddOwnCommands(const std::string& commands);

  int EntryCount() const { return static_cast<int>(entries_.size()); }
  TMessageSelectEntry& Entry(int i) { return entries_[static_cast<size_t>(i)]; }
  const TMessageSelectEntry& Entry(int i) const { return entries_[static_cast<size_t>(i)]; }
  // The entry under the point (screen coordinates), -1 for none.
  int EntryAt(int x, int y) const;
  // The entry's rectangle on the screen: across the hit area, from its start
  // to the next entry's start.
  void EntryRect(int i, int& x1, int& y1, int& x2, int& y2) const;
  // The top of the text surface on the screen.
  int SurfaceTop() const;

  uint32_t SelectColor = 0x88FFFFFF;

 private:
  std::vector<TMessageSelectEntry> entries_;
};

}  // namespace vnrun
