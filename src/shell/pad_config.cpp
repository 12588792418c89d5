/*
 * Converts between the pad file's name=value lines and a TPadMapping, and loads and saves those
 * lines. A mapping is read from lines loaded by ReadPadConfigFile, then merged back into the same
 * lines by MergePadMapping, then written by WritePadConfigFile. Lines with keys of no interest
 * survive the round trip.
 */
#include "shell/pad_config.h"

#include <string>

#include "foundation/settings_files.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"

namespace vnrun {

namespace {

std::string ButtonKey(int n) { return "Button" + std::to_string(n); }

int IntValue(const TStringList& lines, std::string_view key, int def) {
  return ParseSettingInt(lines.Value(key)).value_or(def);
}

}  // namespace

TPadMapping ReadPadMapping(const TStringList& lines) {
  TPadMapping m;
  for (size_t row = 0; row < kPadMouseCodes.size(); ++row) {
    const std::string code = std::to_string(kPadMouseCodes[row]);
    for (int n = 1; n <= kPadButtonCount; ++n) {
      // Button values are compared as text against the row's code. A row that no button names
      // keeps 0.
      if (lines.Value(ButtonKey(n)) == code) {
        m.Buttons[row] = n;
        break;
      }
    }
  }
  m.Speed = IntValue(lines, "Speed", kPadDefaultSpeed);
  m.DeadZone = IntValue(lines, "DeadZone", kPadDefaultDeadZone);
  return m;
}

void MergePadMapping(TStringList& lines, const TPadMapping& mapping) {
  // Clearing every button first removes codes for rows that are now unassigned. A row whose button
  // lies outside 1..16 writes nothing.
  for (int n = 1; n <= kPadButtonCount; ++n) lines.SetValue(ButtonKey(n), "0");
  for (size_t row = 0; row < kPadMouseCodes.size(); ++row) {
    const int n = mapping.Buttons[row];
    if (n >= 1 && n <= kPadButtonCount) lines.SetValue(ButtonKey(n), std::to_string(kPadMouseCodes[row]));
  }
  lines.SetValue("Speed", std::to_string(mapping.Speed));
  lines.SetValue("DeadZone", std::to_string(mapping.DeadZone));
}

TStringList ReadPadConfigFile() {
  TStringList lines;
  const std::string path = ReadPathFor(kPadConfigName);
  // No read path means no file, so the lines stay empty and every setting takes its default.
  if (path.empty()) return lines;
  if (auto contents = ReadWrittenFile(path)) lines.LoadFromStream(*contents);
  return lines;
}

bool WritePadConfigFile(const TStringList& lines) {
  const std::string path = WritePathFor(kPadConfigName);
  // Fails when there is no write path, without trying to write.
  return !path.empty() && AtomicWriteFile(path, lines.Text());
}

}  // namespace vnrun
