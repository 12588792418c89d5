// dat: the save files under "SaveData\". Saving and loading go through the
// interpreter; the rest works on the files with TRukSaveData. Every name is
// checked to stay inside the folder (save_data_names.h) before any file is
// touched; a refused name fails the command like a missing file.
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "foundation/stream.h"
#include "foundation/system_data.h"
#include "foundation/written_files.h"
#include "objects/commands/arguments.h"
#include "objects/commands/system_commands.h"
#include "objects/commands/system_messages.h"
#include "screen/ruk_save_data.h"

namespace vnrun {

namespace {

using TCall = TSystemObjectCall;

constexpr int kDateParts = 6;

std::optional<std::string> InFolder(std::optional<std::string> name) {
  if (name) *name = kSaveDataFolder + *name;
  return name;
}

std::optional<std::string> SavePath(const TCall& call, size_t i) { return InFolder(args::SaveDataName(call, i)); }

TRukSaveData SaveFile(const TCall& call) { return TRukSaveData(static_cast<uint32_t>(call.Engine.Settings.CodeKey)); }

bool Save(const TCall& call) {
  const std::optional<std::string> name = args::SaveDataName(call, 1);
  args::AnswerInt(call, name && call.Script.SaveGame(*name, true) ? 1 : 0);
  return true;
}

bool Load(const TCall& call) {
  const std::optional<std::string> name = args::SaveDataName(call, 1);
  const bool loaded = name && call.Script.LoadGame(*name);
  // A load replaces the result arrays with the saved ones; the answer goes
  // on top of them.
  args::AnswerInt(call, loaded ? 1 : 0);
  return true;
}

bool DeleteFile(const TCall& call) {
  const std::optional<std::string> path = SavePath(call, 1);
  bool deleted = false;
  if (path && !ReadPathFor(*path).empty()) deleted = DeleteWrittenFile(*path) && ReadPathFor(*path).empty();
  args::AnswerInt(call, deleted ? 1 : 0);
  return true;
}

bool CopyFile(const TCall& call) {
  const std::string fromName = args::Text(call, 1);
  const std::string toName = args::Text(call, 2);
  if (fromName.empty() || toName.empty()) {
    args::Fail(system_msg::kCopyNeedsNames);
    return true;
  }
  const std::optional<std::string> from = InFolder(CheckedSaveDataName(fromName, call.Arg(0)));
  const std::optional<std::string> to = InFolder(CheckedSaveDataName(toName, call.Arg(0)));
  bool copied = false;
  if (from && to) {
    const std::string source = ReadPathFor(*from);
    std::unique_ptr<TMemoryStream> bytes = source.empty() ? nullptr : ReadWrittenFile(source);
    const std::string target = bytes ? WritePathFor(*to) : std::string();
    copied = !target.empty() && AtomicWriteFile(target, *bytes);
  }
  args::AnswerInt(call, copied ? 1 : 0);
  return true;
}

bool Exists(const TCall& call) {
  const std::optional<std::string> path = SavePath(call, 1);
  TRukSaveData save = SaveFile(call);
  args::AnswerInt(call, path && save.LoadFromFile(*path, false, false) ? 1 : 0);
  return true;
}

// Year, month, day, hour, minute and second of a date counted in days from
// 30 December 1899 in local time (the fraction is the time of day), as the
// save header stores it.
std::array<int32_t, kDateParts> DateParts(double date) {
  // To whole milliseconds first, so a time stored as 59.9996 s reads as the
  // next minute, as the header's own formatting rounds it.
  const double ms = std::round(date * 86400000.0);
  int64_t days = static_cast<int64_t>(std::floor(ms / 86400000.0));
  int64_t msOfDay = static_cast<int64_t>(ms) - days * 86400000;
  // Counted from 0000-03-01 of the proleptic Gregorian calendar instead.
  days += 719468 - 25569;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  const int64_t seconds = msOfDay / 1000;
  return {static_cast<int32_t>(year),
          static_cast<int32_t>(month),
          static_cast<int32_t>(day),
          static_cast<int32_t>(seconds / 3600),
          static_cast<int32_t>(seconds / 60 % 60),
          static_cast<int32_t>(seconds % 60)};
}

bool SaveDate(const TCall& call) {
  const std::optional<std::string> path = SavePath(call, 1);
  TRukSaveData save = SaveFile(call);
  call.Script.ClearResults();
  const double date = path && save.LoadFromFile(*path, false, false) ? save.Date() : NAN;
  // A date no calendar holds (a damaged header) answers nothing.
  if (!std::isfinite(date) || std::fabs(date) > 3.0e6) return true;
  const std::array<int32_t, kDateParts> parts = DateParts(date);
  for (int i = 0; i < kDateParts; ++i) call.Script.SetGameInt("ResultInt", i, parts[static_cast<size_t>(i)]);
  return true;
}

// New header texts 1 to 4; the date, the fifth text, the flags, the
// thumbnail and the game data stay as they were.
bool ChangeHeader(const TCall& call) {
  const std::optional<std::string> path = SavePath(call, 1);
  TRukSaveData save = SaveFile(call);
  bool changed = false;
  if (path && save.LoadFromFile(*path, true, true)) {
    const bool enciphered = save.Enciphered();
    const bool compressed = save.Compressed();
    // In their order: an expression may assign.
    std::array<std::string, 4> texts;
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = args::Text(call, i + 2);
    save.SetHeaderAt(save.Date(), texts[0], texts[1], texts[2], texts[3], save.HeaderText(5));
    changed = save.SaveToFile(*path, enciphered, compressed);
  }
  args::AnswerInt(call, changed ? 1 : 0);
  return true;
}

constexpr auto kRows = MakeVocabulary<TCall>({
    {"s", Save},
    {"l", Load},
    {"d", DeleteFile},
    {"cp", CopyFile},
    {"g", Exists},
    {"?g", Exists},
    {"gd", SaveDate},
    {"?gd", SaveDate},
    {"c", ChangeHeader},
});

}  // namespace

constinit const TVocabulary<TSystemObjectCall> kGameDataVocabulary{"dat", kRows};

}  // namespace vnrun
