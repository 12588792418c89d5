/*
 * Writes the user settings back as text and manages the settings files on disk. SaveUserConfig
 * merges the record into the existing lines through the same ForEachUserKey table the reader uses.
 * The file functions wrap it with reading, a back-up copy and atomic writes, and CopyConfig runs a
 * save followed by a load.
 */
#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "foundation/game_file.h"
#include "foundation/settings_files.h"
#include "foundation/settings_keys.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"

namespace vnrun {

namespace {

using settings_detail::ForEachUserKey;
using settings_detail::TUserKey;
using settings_detail::TUserKeyKind;

std::string FoldASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return out;
}

// Drops every line whose name is one of names (folded), in one pass.
void RemoveAllOf(TStringList& lines, const std::unordered_set<std::string>& names) {
  if (names.empty()) return;
  auto& v = lines.Lines();
  v.erase(std::remove_if(v.begin(), v.end(),
                         [&](const std::string& line) {
                           // The key name is the text before the first "=", not trimmed; lines
                           // without "=" are always kept.
                           const size_t eq = line.find('=');
                           return eq != std::string::npos &&
                                  names.count(FoldASCII(std::string_view(line).substr(0, eq)));
                         }),
          v.end());
}

std::string ValueText(const TUserKey& k) {
  if (k.kind == TUserKeyKind::FontName) return k.text->empty() ? std::string("none") : *k.text;
  char buf[24];
  // StyleColor 0xFF is written "$0000FF"; longer values keep every digit, so -1 gives "$FFFFFFFF".
  if (k.kind == TUserKeyKind::StyleColor)
    std::snprintf(buf, sizeof buf, "$%06X", static_cast<uint32_t>(*k.value));
  else
    std::snprintf(buf, sizeof buf, "%d", *k.value);
  return buf;
}

}  // namespace

void SaveUserConfig(const TSystemData& record, TMemoryStream* stream) {
  if (!stream) return;
  TStringList lines;
  stream->SetPosition(0);
  lines.LoadFromStream(*stream);
  // The key table hands out pointers into the record; nothing is written
  // through them here.
  std::unordered_set<std::string> dropped;
  ForEachUserKey(const_cast<TSystemData&>(record), [&](const TUserKey& k) {
    // Actor keys at their default are dropped rather than written, along with any line the file
    // already had for them.
    if ((k.kind == TUserKeyKind::ActorVolume && *k.value == 255) ||
        (k.kind == TUserKeyKind::ActorMute && *k.value == 0)) {
      dropped.insert(FoldASCII(k.name));
      return;
    }
    lines.SetValue(k.name, ValueText(k));
  });
  RemoveAllOf(lines, dropped);
  // The stream is rebuilt from empty and rewound, so the caller can read or save it straight away.
  stream->Clear();
  lines.SaveToStream(*stream);
  stream->SetPosition(0);
}

void LoadUserConfigFile(TSystemData& record, std::string_view fileName) {
  const std::string path = ReadPathFor(fileName);
  if (path.empty()) return;
  auto contents = ReadWholeFile(path);
  if (contents) LoadUserConfig(record, contents.get());
}

bool SaveUserConfigFile(const TSystemData& record, std::string_view fileName) {
  TMemoryStream contents;
  bool backupOk = true;
  // The back-up copy is made only when an old file was read. If it fails, backupOk is cleared, but
  // the new settings are still written.
  if (const std::string oldPath = ReadPathFor(fileName); !oldPath.empty()) {
    if (auto old = ReadWholeFile(oldPath)) {
      contents.LoadFromStream(*old);
      const std::string bakPath = WritePathFor(std::string(fileName) + ".bak");
      backupOk = !bakPath.empty() && AtomicWriteFile(bakPath, contents);
    }
  }
  // With no old file, contents is empty and the result holds only the known keys.
  SaveUserConfig(record, &contents);
  const std::string path = WritePathFor(fileName);
  if (path.empty() || !AtomicWriteFile(path, contents)) return false;
  return backupOk;
}

void CopyConfig(TSystemData& target, const TSystemData& source) {
  TMemoryStream s;
  // A text round trip: an empty font name returns empty by way of "none", and dropped actor keys
  // return at their defaults of 255 and 0.
  SaveUserConfig(source, &s);
  LoadUserConfig(target, &s);
}

bool LoadGameSystemConfigFile(TSystemData& record, std::string_view fileName) {
  auto stream = OpenGameFile(fileName);
  if (!stream) return false;
  LoadGameSystemConfig(record, stream.get());
  return true;
}

void LoadDefaultUserConfigFile(TSystemData& record, std::string_view fileName) {
  auto stream = OpenGameFile(fileName);
  TMemoryStream empty;
  // Without the file, an empty stream still passes through LoadUserConfig, so every user key takes
  // its table default.
  LoadUserConfig(record, stream ? static_cast<TStream*>(stream.get()) : &empty);
}

}  // namespace vnrun
