/*
 * Fills a system-data record's per-slot font name and flag lists and its per-actor name lists from
 * "key=value" text streams, and lists installed faces through a replaceable function kept in a
 * function-local static. LoadFontLists reads up to 32 entries per slot. The keywords "system",
 * "system_fix" and "system_pro" expand into the enumerated faces filtered by pitch, each added
 * with flag "0"; any other value is added as it stands with flag "1". EnumerateFaces drops the
 * excluded names first, so an expanded list never holds them.
 */
#include "foundation/font_lists.h"

#include <cstdio>
#include <utility>

#include "foundation/sjis.h"
#include "foundation/split_string.h"
#include "foundation/stream.h"
#include "foundation/string_list.h"

namespace vnrun {

namespace {

TFaceSource& FaceSource() {
  static TFaceSource source;
  return source;
}

// Strips every byte at or below space, control characters included, from both ends. Comparing as
// unsigned char keeps Shift-JIS bytes above 0x7F from counting as blanks: " Face\r" gives "Face".
std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return text.substr(first, last - first);
}

bool ExcludedFace(const std::string& name) {
  // Empty names and "@" vertical forms are refused before the case-folded comparison.
  if (name.empty() || name[0] == '@') return true;
  const std::string lower = LowerCaseMBCS(name);
  return lower == "terminal" || lower == "system" || lower == "fixedsys" || lower == "small fonts";
}

enum class TPitchFilter { Any, Fixed, Variable };

void AddInstalledFaces(TSystemData& record, int slot, TPitchFilter filter) {
  for (const TInstalledFace& face : EnumerateFaces()) {
    if (filter == TPitchFilter::Fixed && !face.FixedPitch) continue;
    if (filter == TPitchFilter::Variable && face.FixedPitch) continue;
    AddFontName(record, slot, face.Name, "0");
  }
}

}  // namespace

void SetFaceSource(TFaceSource source) { FaceSource() = std::move(source); }

std::vector<TInstalledFace> EnumerateFaces() {
  std::vector<TInstalledFace> faces;
  // With no face source installed, the result is empty.
  if (!FaceSource()) return faces;
  // The source's result is a temporary, so its faces are moved out rather than copied.
  for (TInstalledFace& face : FaceSource()())
    if (!ExcludedFace(face.Name)) faces.push_back(std::move(face));
  return faces;
}

void AddFontName(TSystemData& record, int slot, const std::string& name, const std::string& flag) {
  // An out-of-range slot is ignored. Both lists always get one entry each, so a name and its flag
  // share an index.
  if (slot < 0 || slot >= kFontSlotCount) return;
  record.FontNameList[slot].Add(name);
  record.FontFlagList[slot].Add(flag);
}

void LoadFontLists(TSystemData& record, TStream* stream) {
  if (!stream) return;
  TStringList lines;
  lines.LoadFromStream(*stream);
  char key[48];
  for (int slot = 0; slot < kFontSlotCount; ++slot) {
    // An entry whose value is empty after trimming is skipped, so a gap in the numbering does not
    // end the slot.
    for (int entry = 0; entry < 32; ++entry) {
      std::snprintf(key, sizeof key, "font[%d].list[%d]", slot, entry);
      const std::string value = Trimmed(lines.Value(key));
      if (value.empty()) continue;
      const std::string lower = LowerCaseMBCS(value);
      if (lower == "system")
        AddInstalledFaces(record, slot, TPitchFilter::Any);
      else if (lower == "system_fix")
        AddInstalledFaces(record, slot, TPitchFilter::Fixed);
      else if (lower == "system_pro")
        AddInstalledFaces(record, slot, TPitchFilter::Variable);
      else
        AddFontName(record, slot, value, "1");
    }
  }
}

void LoadActorLists(TSystemData& record, TStream* stream) {
  if (!stream) return;
  TStringList lines;
  lines.LoadFromStream(*stream);
  char key[32];
  for (int actor = 0; actor < kActorCount; ++actor) {
    std::snprintf(key, sizeof key, "act[%d]", actor);
    const int index = lines.IndexOfName(key);
    // An absent key clears the actor's list, while font lists are only ever appended to.
    if (index < 0) {
      record.ActorList[actor].Clear();
      continue;
    }
    record.ActorList[actor] = SplitString(",", lines.ValueFromIndex(index), true, true, 0);
  }
}

}  // namespace vnrun
