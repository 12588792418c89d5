// The quick-save slots: "SaveData\QuickSaveData<n>.svd" for n below the
// game's QuickSaveCount. A quick save takes the first free slot, else the one
// with the oldest save; the quick-load list shows their headers through the
// layout's line templates.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vnrun {

struct TSystemData;

inline constexpr char kQuickSaveLayoutFile[] = "System\\QuickSaveLoad\\Layout.dat";
// A count from the game settings beyond this is taken as this: every slot is
// probed on disk and listed, and no player scrolls through more.
inline constexpr int kMaxQuickSaveSlots = 1000;

// The slots in use: QuickSaveCount, a negative count taken as 0.
int QuickSaveSlotCount(const TSystemData& settings);
// "SaveData\QuickSaveData" + slot + ".svd".
std::string QuickSaveFileName(int slot);

// The file a quick save writes: the first slot whose file does not exist,
// else among the slots whose header reads the one saved first (the lowest
// slot of equal times); empty when no slot qualifies, and then nothing may be
// written.
std::string ChooseQuickSaveFile(const TSystemData& settings);

// A save time (days since 30 December 1899, local time) in its parts; all 0
// for a time outside the years 1..9999.
struct TSaveTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  bool operator==(const TSaveTime&) const = default;
};
TSaveTime DecodeSaveTime(double date);

// What a save's header gives a list line.
struct TQuickSaveHeader {
  double Time = 0;
  std::array<std::string, 4> Names;  // header texts 1..4
  std::string Text;                  // header text 5
};

// A quick-load line from its template: "%%%no" becomes number; with a header,
// "%%%yy", "%%%4y", "%%%mm", "%%%dd", "%%%hh", "%%%nn", "%%%ss" its time,
// "%%%name0".."%%%name3" its names and "%%%text" its text. Letters of the
// placeholders in any case; texts put in are never expanded again.
std::string ExpandQuickSaveLine(std::string_view lineTemplate, int number, const TQuickSaveHeader* header);

// Reads the header of a slot's file; false when the file is missing or its
// header does not read.
bool ReadQuickSaveHeader(const TSystemData& settings, std::string_view fileName, TQuickSaveHeader& header);

}  // namespace vnrun
