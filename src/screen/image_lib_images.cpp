// The image object's pictures and banks: the main image and its companions,
// the image- and sound-bank entries with their filters, and the in-memory
// "$$$" pictures.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "foundation/game_file.h"
#include "foundation/random_table.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "graphics/animation_bmp.h"
#include "graphics/image_head.h"
#include "screen/image_lib.h"
#include "screen/image_lib_names.h"
#include "sound/sound_head.h"

namespace vnrun {
namespace {

// A bank index is valid from 0 to kImageBankSize - 1; every per-entry array here is indexed only
// after this check.
bool InBank(int entry) { return entry >= 0 && entry < kImageBankSize; }

// Saturates a 64-bit sum into int32 range: X = 2147483000 with W = 1000 gives 2147484000, which
// clamps to 2147483647.
int32_t ClampToInt32(int64_t v) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// "rect,x,y,w,h,colour": a filled rectangle in place of an image file.
struct TRectSpec {
  int32_t X = 0, Y = 0, W = 800, H = 600;
  uint32_t Colour = 0xFFFFFFFF;
};

// A decimal number, or hexadecimal after "$"; the default when the field is
// empty or not a number.
int32_t FieldNumber(const std::string& text, int64_t def) {
  // Only spaces are trimmed, at both ends; a lone "$" leaves no digits and gives the default.
  std::string t = text;
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  const bool hex = !t.empty() && t[0] == '$';
  const std::string digits = hex ? t.substr(1) : t;
  if (digits.empty()) return static_cast<int32_t>(def);
  try {
    size_t used = 0;
    // The whole field must be used: "12px" stops after two characters and gives the default, and
    // text too large for stoll or stoull throws, which also gives the default.
    const int64_t v = hex ? static_cast<int64_t>(std::stoull(digits, &used, 16)) : std::stoll(digits, &used, 10);
    if (used != digits.size()) return static_cast<int32_t>(def);
    // Only the low 32 bits are kept, so "$FFFFFFFF" and "4294967295" both give -1.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  } catch (const std::exception&) {
    return static_cast<int32_t>(def);
  }
}

// Splits on every comma, keeping empty fields, and accepts exactly six fields whose first begins
// with "rect" in any letter case. "rect,10,20,,," gives X 10, Y 20, W 800, H 600 and colour
// 0xFFFFFFFF. On false, spec is left untouched.
bool ParseRectSpec(const std::string& name, TRectSpec& spec) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = name.find(',', start);
    fields.push_back(name.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (fields.size() != 6 || LowerCaseMBCS(fields[0]).rfind("rect", 0) != 0) return false;
  spec.X = FieldNumber(fields[1], 0);
  spec.Y = FieldNumber(fields[2], 0);
  spec.W = FieldNumber(fields[3], 800);
  spec.H = FieldNumber(fields[4], 600);
  // The default -1 becomes 0xFFFFFFFF once cast to uint32.
  spec.Colour = static_cast<uint32_t>(FieldNumber(fields[5], -1));
  return true;
}

// The copy is taken from the whole buffer, whatever the source's position, and starts at 0.
std::unique_ptr<TMemoryStream> CopyStream(const TMemoryStream& source) {
  auto copy = std::make_unique<TMemoryStream>(source.Memory(), source.Data().size());
  copy->SetPosition(0);
  return copy;
}

}  // namespace

// ------------------------------------------------------------------ images

bool TImageLib::IsMemoryImageName(std::string_view name) { return name.size() >= 3 && name.substr(0, 3) == "$$$"; }

// Out-of-range slots are refused. Otherwise the name is always replaced and the old data dropped,
// so a null stream leaves a named slot with no picture, which OpenImage then passes over.
bool TImageLib::SetMemoryImage(int slot, TStream* stream, std::string_view name) {
  if (slot < 0 || slot >= kImageMemorySlots) return false;
  TMemoryImage& m = memoryImages_[static_cast<size_t>(slot)];
  m.Name = std::string(name);
  m.Data.reset();
  if (!stream) return true;
  auto copy = std::make_unique<TMemoryStream>();
  // Copy without moving the caller's position.
  TStream& source = *stream;
  const int64_t at = source.Position();
  source.SetPosition(0);
  copy->CopyFrom(source, source.Size());
  source.SetPosition(at);
  copy->SetPosition(0);
  m.Data = std::move(copy);
  return true;
}

// Out-of-range slots get a reference to a static empty string, so the result never dangles.
const std::string& TImageLib::MemoryImageName(int slot) const {
  static const std::string empty;
  return slot >= 0 && slot < kImageMemorySlots ? memoryImages_[static_cast<size_t>(slot)].Name : empty;
}

const TMemoryStream* TImageLib::MemoryImage(int slot) const {
  return slot >= 0 && slot < kImageMemorySlots ? memoryImages_[static_cast<size_t>(slot)].Data.get() : nullptr;
}

// The slot is the name's position in the name array, so companion i can only come from memory slot
// i. A "$$$" name falls through to the game files when its slot is empty or holds a picture with
// another stem.
std::unique_ptr<TMemoryStream> TImageLib::OpenImage(const std::string& name, int slot, std::string& dataName) const {
  dataName = name;
  if (IsMemoryImageName(name) && slot >= 0 && slot < kImageMemorySlots) {
    const TMemoryImage& m = memoryImages_[static_cast<size_t>(slot)];
    // A saved picture comes back as ".bmp" data under the name it was given;
    // its decoder follows the data's name.
    if (m.Data && SameImageStem(m.Name, name)) {
      dataName = NormalizeName(m.Name);
      return CopyStream(*m.Data);
    }
  }
  return OpenGameFile(name, ImageEntryNeed(name));
}

// Other names pass through unchanged; "$$$pic.bmp" becomes "$$$pic_N.bmp" with N from TableRandom,
// and a name with no extension gets the tag at its end.
std::string TImageLib::LoaderName(const std::string& name) const {
  if (!IsMemoryImageName(name)) return name;
  // Run-time pictures must not share motion data with an earlier picture of
  // the same name; the tag goes before the extension the loader reads.
  const std::string tag = "_" + std::to_string(TableRandom(0xFFFFFF));
  const size_t dot = ImageExtensionPos(name);
  return dot == std::string::npos ? name + tag : name.substr(0, dot) + tag + name.substr(dot);
}

bool TImageLib::LoadImage(std::string_view name, bool force) {
  std::array<std::string, kImageNameCount> names;
  names[0] = std::string(name);
  return LoadImage(names, force);
}

// Goes through the same "rect" text that LoadImage parses, so the record keeps it as the main
// name; the colour is written as eight hex digits after "$", which FieldNumber reads back bit for
// bit.
bool TImageLib::LoadFillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  char spec[96];
  std::snprintf(spec, sizeof spec, "rect,%d,%d,%d,%d,$%.8x", x, y, w, h, colour);
  return LoadImage(spec, true);
}

bool TImageLib::LoadImage(const std::array<std::string, kImageNameCount>& given, bool force) {
  // During a restore only the names are recorded, cut to their field; nothing is opened or
  // cleared.
  if (RestoreMode()) {
    for (size_t i = 0; i < kImageNameCount; ++i) state_.ImageNames[i] = CutImageText(given[i], kImageNameField);
    return true;
  }
  TRectSpec rect;
  // A rect spec is matched on the raw first name, before NormalizeName, and its companions are
  // dropped: only that text is recorded.
  if (ParseRectSpec(given[0], rect)) {
    Hide();
    animation_->Clear();
    animation_->SetRectFrame(rect.Colour, 0, rect.X, rect.Y, ClampToInt32(int64_t{rect.X} + rect.W),
                             ClampToInt32(int64_t{rect.Y} + rect.H));
    // A negative width or height is stored as 0, while the frame uses the clamped right and bottom
    // edges.
    animation_->Data().Width = std::max(rect.W, 0);
    animation_->Data().Height = std::max(rect.H, 0);
    for (std::string& n : state_.ImageNames) n.clear();
    state_.ImageNames[0] = CutImageText(given[0], kImageNameField);
    loadedNames_ = state_.ImageNames;
    ApplySoundSettings();
    ApplyImageFilters();
    return true;
  }
  std::array<std::string, kImageNameCount> names;
  // Names are normalized and then cut to the record field, so the comparison with loadedNames_
  // below sees what would be saved.
  for (size_t i = 0; i < kImageNameCount; ++i) names[i] = CutImageText(NormalizeName(given[i]), kImageNameField);
  // An empty main name unloads: the animation is cleared, both name sets are emptied, and this
  // counts as success.
  if (names[0].empty()) {
    animation_->Clear();
    for (std::string& n : state_.ImageNames) n.clear();
    for (std::string& n : loadedNames_) n.clear();
    ApplySoundSettings();
    return true;
  }
  const bool banks = std::any_of(bankNames_.begin(), bankNames_.end(), [](const auto& n) { return !n.empty(); }) ||
                     std::any_of(soundNames_.begin(), soundNames_.end(), [](const auto& n) { return !n.empty(); });
  const bool memory = std::any_of(names.begin(), names.end(), [](const auto& n) { return IsMemoryImageName(n); });
  // The load is skipped only when it is not forced, no bank image or sound name is set, no name is
  // a "$$$" picture and the names equal the loaded ones.
  if (!force && !banks && !memory && names == loadedNames_) return true;

  Hide();
  animation_->Clear();
  std::string dataName;
  auto main = OpenImage(names[0], 0, dataName);
  // When the main picture cannot be opened or decoded, the object is left empty with no recorded
  // names and false is returned; companions are not tried.
  if (!main || !animation_->LoadFromStream(main.get(), LoaderName(dataName))) {
    animation_->Clear();
    for (std::string& n : state_.ImageNames) n.clear();
    for (std::string& n : loadedNames_) n.clear();
    ApplySoundSettings();
    return false;
  }
  for (int i = 1; i < kImageNameCount; ++i) {
    const std::string& n = names[static_cast<size_t>(i)];
    if (n.empty()) continue;
    // Companion i goes to image-bank entry i - 1; one that cannot be opened is skipped without
    // failing the load.
    if (auto s = OpenImage(n, i, dataName)) animation_->LoadBankImage(i - 1, s.get(), dataName);
  }
  // Names are recorded only after the main picture has loaded; a failed companion still keeps its
  // name here.
  state_.ImageNames = names;
  loadedNames_ = names;
  // Clearing the animation reset what the object had set on it.
  ApplySoundSettings();
  ApplyImageFilters();
  return true;
}

// An empty file name succeeds and does nothing; a bad entry fails. Only a "$$$" picture keeps a
// private copy in bankCopies_, which SaveState stores as JPEG and which is reused when the same
// name loads again; any other name drops the copy.
bool TImageLib::LoadLayerImage(int entry, std::string_view file) {
  if (file.empty()) return true;
  if (!InBank(entry)) return false;
  const size_t e = static_cast<size_t>(entry);
  if (RestoreMode()) {
    bankNames_[e] = std::string(file);
    return true;
  }
  const std::string name = NormalizeName(file);
  std::unique_ptr<TMemoryStream> stream;
  // The stored copy is used only when the normalized name equals the recorded one, so a different
  // "$$$" name is looked up in the game files.
  if (IsMemoryImageName(name) && bankCopies_[e] && name == bankNames_[e])
    stream = CopyStream(*bankCopies_[e]);
  else
    stream = OpenGameFile(name, ImageEntryNeed(name));
  // A failed open leaves the entry's old name and copy in place.
  if (!stream) return false;
  if (IsMemoryImageName(name))
    bankCopies_[e] = CopyStream(*stream);
  else
    bankCopies_[e].reset();
  animation_->LoadBankImage(entry, stream.get(), name);
  bankNames_[e] = name;
  ApplyImageFilters();
  return true;
}

// Works like LoadLayerImage but keeps no private copy; the sound bank grows one entry at a time
// until entry exists, and a failed AddEntry fails the call.
bool TImageLib::LoadSound(int entry, std::string_view file) {
  if (file.empty()) return true;
  if (!InBank(entry)) return false;
  const size_t e = static_cast<size_t>(entry);
  if (RestoreMode()) {
    soundNames_[e] = std::string(file);
    return true;
  }
  const std::string name = NormalizeName(file);
  auto stream = OpenGameFile(name, SoundEntryNeed(name));
  if (!stream) return false;
  TABMPSound10& bank = animation_->SoundBank();
  while (bank.Count() <= entry)
    if (!bank.AddEntry()) return false;
  // A file the sound entry cannot read is ignored, yet its name is still recorded below and so is
  // saved.
  try {
    bank.Entry(entry)->LoadFile(*stream, name);
  } catch (const std::exception&) {
  }
  soundNames_[e] = name;
  return true;
}

void TImageLib::SetImageFilter(int entry, std::string_view text) {
  if (!InBank(entry)) return;
  bankFilters_[static_cast<size_t>(entry)] = std::string(text);
  ApplyImageFilters();
}

void TImageLib::SetDefaultImageFilter(int entry, std::string_view text) {
  if (entry < 0 || entry >= kImageDefaultFilters) return;
  defaultFilters_[static_cast<size_t>(entry)] = std::string(text);
  ApplyImageFilters();
}

// Covers the entries the animation's image bank holds, capped at kImageBankSize. An entry's own
// filter wins; an empty one falls back to a default only below kImageDefaultFilters, so if that
// were 2, entry 1 would use defaultFilters_[1] and entry 5 an empty filter.
void TImageLib::ApplyImageFilters() {
  TABMPImage10& bank = animation_->ImageBank();
  for (int i = 0; i < bank.Count() && i < kImageBankSize; ++i) {
    const std::string& own = bankFilters_[static_cast<size_t>(i)];
    const std::string& text = !own.empty() || i >= kImageDefaultFilters ? own : defaultFilters_[static_cast<size_t>(i)];
    if (TABMPImageData10* e = bank.Entry(i)) e->SetFilter(text);
  }
}

std::string TImageLib::GetImageFilter(int entry) const {
  return InBank(entry) ? bankFilters_[static_cast<size_t>(entry)] : std::string();
}

std::string TImageLib::GetDefaultImageFilter(int entry) const {
  return entry >= 0 && entry < kImageDefaultFilters ? defaultFilters_[static_cast<size_t>(entry)] : std::string();
}

std::string TImageLib::GetLayerImageName(int entry) const {
  return InBank(entry) ? bankNames_[static_cast<size_t>(entry)] : std::string();
}

std::string TImageLib::GetSoundName(int entry) const {
  return InBank(entry) ? soundNames_[static_cast<size_t>(entry)] : std::string();
}

// Default filters and the "$$$" memory slots are kept; only the per-entry bank state is emptied.
void TImageLib::ClearResourceNames() {
  for (std::string& n : bankNames_) n.clear();
  for (auto& c : bankCopies_) c.reset();
  for (std::string& n : soundNames_) n.clear();
  for (std::string& f : bankFilters_) f.clear();
}

}  // namespace vnrun
