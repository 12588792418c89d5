/*
 * Works out the quick-save slot files and turns their save headers into quick-load list lines.
 * QuickSaveSlotCount bounds the slot loop, and ChooseQuickSaveFile and QuickSaveTarget use it to
 * pick the file a quick save writes. QuickLoadExists uses it to tell whether there is anything to
 * load. QuickSaveSlotsUsed decides between the numbered slots and the single file, depending on
 * whether the layout file resolves. ExpandQuickSaveLine decodes a header's day-count date through
 * DecodeSaveTime and CivilFromDays and fills the template's placeholders.
 */
#include "screen/quick_save.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "foundation/game_file.h"
#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "screen/ruk_save_data.h"
#include "screen/small_dialogs.h"

namespace vnrun {

namespace {

// Milliseconds in a day, used to split a day-count date into a whole day and a time of day.
constexpr int64_t kMsPerDay = 86400000;
// Day numbers of 1 January 0001 and 31 December 9999.
constexpr double kFirstDate = -693593.0;
constexpr double kLastDate = 2958466.0;

// Civil date of a day count from 1 March 0000 (the proleptic Gregorian
// calendar, by whole eras of 400 years).
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  // Floor division for negative counts: z = -1 gives era -1 rather than 0, so doe always stays in
  // 0..146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  // Worked example: z = 0 gives doe 0, yoe 0, doy 0 and mp 0, so the date is day 1, month 3, year
  // 0, which is 1 March 0000.
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 belong to the next year, because the computed year starts in March.
  year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

std::string TwoDigits(int n) {
  char buf[16];
  // Only the last two digits are kept, so a year of 2024 gives "24".
  std::snprintf(buf, sizeof buf, "%02d", n % 100);
  return buf;
}

}  // namespace

// Clamps the setting to 0..kMaxQuickSaveSlots, so 1500 gives 1000 and -3 gives 0.
int QuickSaveSlotCount(const TSystemData& settings) {
  if (settings.QuickSaveCount < 0) return 0;
  return settings.QuickSaveCount > kMaxQuickSaveSlots ? kMaxQuickSaveSlots : settings.QuickSaveCount;
}

std::string QuickSaveFileName(int slot) { return "SaveData\\QuickSaveData" + std::to_string(slot) + ".svd"; }

void HeaderOfSave(const TRukSaveData& save, TQuickSaveHeader& header) {
  // A damaged date that is not a number would leave the slots unordered.
  header.Time = std::isnan(save.Date()) ? 0.0 : save.Date();
  // List names 0..3 take header texts 1..4, and the text takes header text 5.
  for (int i = 0; i < 4; ++i) header.Names[i] = save.HeaderText(i + 1);
  header.Text = save.HeaderText(5);
}

bool ReadQuickSaveHeader(const TSystemData& settings, std::string_view fileName, TQuickSaveHeader& header) {
  TRukSaveData save(static_cast<uint32_t>(settings.CodeKey));
  // The save is read without its thumbnail, because only the header is needed. Any read failure,
  // including a missing file, gives false and leaves header untouched.
  if (!save.LoadFromFile(fileName, false, false)) return false;
  HeaderOfSave(save, header);
  return true;
}

std::string ChooseQuickSaveFile(const TSystemData& settings) {
  const int count = QuickSaveSlotCount(settings);
  std::string oldest;
  double oldestTime = 0;
  for (int n = 0; n < count; ++n) {
    const std::string name = QuickSaveFileName(n);
    // A slot with no written file is taken at once, so free slots are filled in order before any
    // save is overwritten.
    if (ReadPathFor(name).empty()) return name;
    TQuickSaveHeader header;
    // A slot whose file exists but whose header does not read is skipped. When every slot is like
    // this, the result stays empty.
    if (!ReadQuickSaveHeader(settings, name, header)) continue;
    // Strict less-than keeps the lowest slot among equal times. The check for an empty oldest
    // makes the starting value of oldestTime irrelevant.
    if (oldest.empty() || header.Time < oldestTime) {
      oldest = name;
      oldestTime = header.Time;
    }
  }
  return oldest;
}

bool SaveDataFileExists(std::string_view name) {
  return !name.empty() && !ReadPathFor("SaveData\\" + std::string(name)).empty();
}

bool QuickSaveSlotsUsed() { return !ResolveGameFile(kQuickSaveLayoutFile).empty(); }

bool QuickLoadExists(const TSystemData& settings, const std::function<bool(const std::string&)>& exists) {
  if (!QuickSaveSlotsUsed()) return exists(kSingleQuickSaveFile);
  const int slots = QuickSaveSlotCount(settings);
  for (int n = 0; n < slots; ++n)
    if (exists("QuickSaveData" + std::to_string(n) + ".svd")) return true;
  return false;
}

std::string QuickSaveTarget(const TSystemData& settings) {
  if (!QuickSaveSlotsUsed()) return kSingleQuickSaveFile;
  const std::string file = ChooseQuickSaveFile(settings);
  const std::string_view folder = "SaveData\\";
  // ChooseQuickSaveFile answers with the folder, and callers want the name without it. For
  // example, "SaveData\QuickSaveData3.svd" becomes "QuickSaveData3.svd".
  return file.rfind(folder, 0) == 0 ? file.substr(folder.size()) : file;
}

TSaveTime DecodeSaveTime(double date) {
  TSaveTime t;
  // Written as a negated range test, so NaN also falls out to the all-zero time.
  if (!(date >= kFirstDate && date < kLastDate)) return t;
  // Whole milliseconds, as the save's clock had them; the day is the
  // integral part, the time of day the fraction whatever the sign.
  const int64_t ms = std::llround(date * static_cast<double>(kMsPerDay));
  const int64_t days = ms / kMsPerDay;
  // Example: -1.25 gives ms -108000000, so days is -1 (truncated toward zero) and time is
  // 21600000, which is 06:00 on 29 December 1899.
  const int64_t time = (ms < 0 ? -ms : ms) % kMsPerDay;
  // 30 December 1899 is day 693,899 after 1 March 0000.
  CivilFromDays(days + 693899, t.Year, t.Month, t.Day);
  t.Hour = static_cast<int>(time / 3600000);
  t.Minute = static_cast<int>(time / 60000 % 60);
  t.Second = static_cast<int>(time / 1000 % 60);
  return t;
}

std::string ExpandQuickSaveLine(std::string_view lineTemplate, int number, const TQuickSaveHeader* header) {
  const std::string no = std::to_string(number);
  if (!header) {
    const TPlaceholder only[] = {{"%%%no", no}};
    // Without a header only the number is supplied, so the empty-slot template can show nothing
    // but the slot number.
    return ExpandPlaceholders(lineTemplate, only);
  }
  // A time outside 1..9999 decodes to all zeros, so it shows as "0000" and "00" parts.
  const TSaveTime t = DecodeSaveTime(header->Time);
  char year4[16];
  std::snprintf(year4, sizeof year4, "%04d", t.Year);
  const std::string yy = TwoDigits(t.Year), mm = TwoDigits(t.Month), dd = TwoDigits(t.Day), hh = TwoDigits(t.Hour),
                    nn = TwoDigits(t.Minute), ss = TwoDigits(t.Second);
  const TPlaceholder all[] = {
      {"%%%no", no},
      {"%%%yy", yy},
      {"%%%4y", year4},
      {"%%%mm", mm},
      {"%%%dd", dd},
      {"%%%hh", hh},
      {"%%%nn", nn},
      {"%%%ss", ss},
      {"%%%name0", header->Names[0]},
      {"%%%name1", header->Names[1]},
      {"%%%name2", header->Names[2]},
      {"%%%name3", header->Names[3]},
      {"%%%text", header->Text},
  };
  return ExpandPlaceholders(lineTemplate, all);
}

}  // namespace vnrun
