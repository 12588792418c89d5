// The quick-save slots: "SaveData\QuickSaveData<n>.svd" for n below the
// game's QuickSaveCount. A quick save takes the first free slot, else the one
// with the oldest save; the quick-load list shows their headers through the
// layout's line templates.
#pragma once

#include <array>
#include <functional>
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

// The quick-save rule the menu, the save and load screens and the system
// buttons share. With the quick-save layout the numbered slots are used (a
// quick save takes the slot ChooseQuickSaveFile picks, a quick load picks
// from the list); without it the one file "SaveData\QuickSaveData.svd".
inline constexpr char kSingleQuickSaveFile[] = "QuickSaveData.svd";
bool QuickSaveSlotsUsed();
// Whether "SaveData\" + name is there among the written files.
bool SaveDataFileExists(std::string_view name);
// Whether a quick load has something to load: any numbered slot with the
// layout, else the one file. exists answers for a name under "SaveData\".
bool QuickLoadExists(const TSystemData& settings, const std::function<bool(const std::string&)>& exists);
// The file a quick save from a screen writes, under "SaveData\" and named
// without the folder; empty when no slot qualifies.
std::string QuickSaveTarget(const TSystemData& settings);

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

class TRukSaveData;
// The header fields of a save that was read.
void HeaderOfSave(const TRukSaveData& save, TQuickSaveHeader& header);
// Reads the header of a slot's file; false when the file is missing or its
// header does not read.
bool ReadQuickSaveHeader(const TSystemData& settings, std::string_view fileName, TQuickSaveHeader& header);

}  // namespace vnrun
