/*
 * Keeps the backlog as a fixed ring of 256 entries. Add writes at the write index and advances it
 * modulo the capacity, the count grows until the ring is full, and IndexOf maps "n steps back from
 * the newest" onto a ring slot. Texts are stored with their inline commands. A tokenizer walks
 * them one character at a time, taking a lead byte and its follower as one character, so that Add
 * can strip trailing line-break commands and GetPlainText can drop commands. Saving writes the
 * count, the write index and every slot; loading replaces the store only after the whole ring has
 * been read.
 */
#include "screen/ruk_log_data.h"

#include <memory>
#include <vector>

#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "foundation/system_data.h"

namespace vnrun {

namespace {

// One item of a message text: a character, or a command from '[' to the
// next ']' (to the end when none follows).
struct TTextItem {
  // Byte offsets into the text, End one past the item; a command item spans both of its brackets.
  size_t Begin;
  size_t End;
  bool Command;
};

template <typename Fn>
void ForEachItem(std::string_view text, Fn&& fn) {
  // Items follow one another without gaps, so together they cover the whole text. Example: "a[n]b"
  // gives 0..1, the command 1..4, then 4..5. A lead byte in the last position counts as one byte,
  // so i never passes the size.
  size_t i = 0;
  while (i < text.size()) {
    const size_t begin = i;
    if (text[i] == '[') {
      ++i;
      while (i < text.size() && text[i] != ']') i += (IsMBCSLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
      // With no closing ']' the command runs to the end of the text, and its last byte is then not
      // ']'; callers check for this.
      if (i < text.size()) ++i;  // the ']'
      fn(TTextItem{begin, i, true});
    } else {
      i += (IsMBCSLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
      fn(TTextItem{begin, i, false});
    }
  }
}

// Splits at every comma and keeps empty fields: "a,,b" gives three fields and "" gives one empty
// field, so fields[0] always exists.
std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return fields;
}

// A decimal count as the text converter reads it: blanks around it, an
// optional sign; anything else gives 0.
int ParseCount(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && static_cast<uint8_t>(text[i]) <= 32) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Digits stop adding once the value reaches 2^40, so a long run of digits cannot overflow
    // int64; the result is then clamped to INT32_MAX.
    if (value < (int64_t{1} << 40)) value = value * 10 + (text[i] - '0');
    ++i;
    ++digits;
  }
  while (i < text.size() && static_cast<uint8_t>(text[i]) <= 32) ++i;
  // Example: " 7 " gives 7, while "12x", "" and "-" give 0.
  if (digits == 0 || i != text.size()) return 0;
  // Negative counts also give 0: "-3" gives 0, but "+3" gives 3.
  if (negative) return 0;
  return value > INT32_MAX ? INT32_MAX : static_cast<int>(value);
}

// Case-insensitive equality of actor names: ASCII letters fold only where
// they stand as one-byte characters, never as the second byte of a pair.
bool SameActor(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // A lead byte and its follower must match exactly, and the trail byte is skipped.
    if (IsMBCSLeadByte(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string StripTrailingLineBreaks(std::string_view text) {
  std::vector<TTextItem> items;
  ForEachItem(text, [&](const TTextItem& item) { items.push_back(item); });
  size_t end = text.size();
  while (!items.empty()) {
    const TTextItem& last = items.back();
    // Only a command of at least two bytes that ends in ']' counts, so an unclosed "[n" at the end
    // stays.
    const bool closed = last.End - last.Begin >= 2 && text[last.End - 1] == ']';
    // Stops at the first item from the end that is not a closed command starting with 'n'.
    // Examples: "Hi[n][np]" becomes "Hi", "Hi[n]x" stays as it is, and "[r][n]" becomes "[r]".
    if (!last.Command || !closed || text[last.Begin + 1] != 'n') break;
    end = last.Begin;
    items.pop_back();
  }
  return std::string(text.substr(0, end));
}

std::string LogPlainText(std::string_view text) {
  std::string out;
  ForEachItem(text, [&](const TTextItem& item) {
    if (!item.Command) {
      out.append(text.substr(item.Begin, item.End - item.Begin));
      return;
    }
    std::string_view inside = text.substr(item.Begin + 1, item.End - item.Begin - 1);
    if (!inside.empty() && inside.back() == ']') inside.remove_suffix(1);
    const std::string lowered = LowerCaseMBCS(inside);
    // The fields are views into lowered, which lives until the end of this lambda.
    const auto fields = SplitFields(lowered);
    // The kept field is taken from the original text, so its letters keep
    // their case; the lower-cased copy has the same byte positions.
    auto original = [&](size_t k) {
      const size_t offset = static_cast<size_t>(fields[k].data() - lowered.data());
      return inside.substr(offset, fields[k].size());
    };
    // For "[lim,N,text]", N is read by ParseCount, so a malformed N gives 0. Any other command, or
    // a known one with the wrong number of fields, adds nothing.
    if (fields[0] == "lim" && fields.size() == 3) {
      const int n = ParseCount(original(1));
      out += MBCSCopy(original(2), 1, n);
    } else if ((fields[0] == "pc" || fields[0] == "pr") && fields.size() == 2) {
      out.append(original(1));
    } else if (fields[0] == "rb" && fields.size() == 3) {
      out.append(original(1));
    }
  });
  return out;
}

void TRukLogData::Clear() {
  // Slots go back to their defaults, VoiceVolume to 255. The next Add writes at the same slot it
  // would have used.
  for (auto& e : entries_) e = TRukLogEntry{};
  count_ = 0;
}

void TRukLogData::Add(std::string_view text, std::string_view actor, int32_t agc, int32_t volume, int32_t skipSilence,
                      int32_t seek, std::string_view voice) {
  // Returns before the slot or the write index is touched.
  if (text.empty()) return;
  TRukLogEntry& e = entries_[static_cast<size_t>(writeIndex_)];
  // Assigned in place: a slot of the ring keeps its texts' memory.
  e.Name.assign(actor);
  // A trailing command can only end the text when its last byte is ']', so the walk is skipped
  // otherwise.
  if (text.back() == ']') {
    e.Text = StripTrailingLineBreaks(text);
  } else {
    e.Text.assign(text);
  }
  e.Voice.assign(voice);
  e.VoiceSeek = seek;
  e.VoiceSkipSilence = skipSilence;
  e.VoiceVolume = volume;
  e.VoiceAGC = agc;
  // Once the ring is full, the write index lands on the oldest entry, which the next Add
  // overwrites; the count stays at 256.
  writeIndex_ = (writeIndex_ + 1) % kCapacity;
  if (count_ < kCapacity) ++count_;
}

int TRukLogData::IndexOf(int n) const {
  if (n < 0 || n >= count_) return -1;
  // Example: with writeIndex_ 3, n 0 gives slot 2 (the newest) and n 5 gives -3 + 256 = 253.
  int index = writeIndex_ - 1 - n;
  return index < 0 ? index + kCapacity : index;
}

const TRukLogEntry* TRukLogData::Entry(int n) const {
  const int index = IndexOf(n);
  return index < 0 ? nullptr : &entries_[static_cast<size_t>(index)];
}

// Each getter gives an empty string or 0 for n outside 0..count_-1. Note that the volume getter
// gives 0 here, not the entry default of 255.
std::string TRukLogData::GetName(int n) const { return Entry(n) ? Entry(n)->Name : std::string(); }
std::string TRukLogData::GetText(int n) const { return Entry(n) ? Entry(n)->Text : std::string(); }
std::string TRukLogData::GetVoice(int n) const { return Entry(n) ? Entry(n)->Voice : std::string(); }
int32_t TRukLogData::GetVoiceSeek(int n) const { return Entry(n) ? Entry(n)->VoiceSeek : 0; }
int32_t TRukLogData::GetVoiceSkipSilence(int n) const { return Entry(n) ? Entry(n)->VoiceSkipSilence : 0; }
int32_t TRukLogData::GetVoiceVolume(int n) const { return Entry(n) ? Entry(n)->VoiceVolume : 0; }
int32_t TRukLogData::GetVoiceAGC(int n) const { return Entry(n) ? Entry(n)->VoiceAGC : 0; }
std::string TRukLogData::GetPlainText(int n) const { return Entry(n) ? LogPlainText(Entry(n)->Text) : std::string(); }

int TRukLogData::NameGroup(const TSystemData& settings, std::string_view actor) {
  // Groups are tried in order and each list line by line. A "*" line matches any actor, so no
  // later group can claim a name.
  for (int group = 0; group < kActorCount; ++group) {
    for (const std::string& entry : settings.ActorList[static_cast<size_t>(group)].Lines()) {
      if (entry == "*" || SameActor(entry, actor)) return group;
    }
  }
  return kActorCount - 1;
}

void TRukLogData::SaveToStream(TStream& stream) const {
  // All 256 slots are written, unused ones too. Each slot is written as Name, Text, Voice,
  // SkipSilence, Seek, Volume, AGC, and LoadFromStream reads the same order.
  stream.WriteI32(count_);
  stream.WriteI32(writeIndex_);
  for (const auto& e : entries_) {
    WriteShortString(stream, e.Name);
    WriteShortString(stream, e.Text);
    WriteShortString(stream, e.Voice);
    stream.WriteI32(e.VoiceSkipSilence);
    stream.WriteI32(e.VoiceSeek);
    stream.WriteI32(e.VoiceVolume);
    stream.WriteI32(e.VoiceAGC);
  }
}

bool TRukLogData::LoadFromStream(TStream& stream) {
  try {
    const int32_t count = stream.ReadI32();
    const int32_t writeIndex = stream.ReadI32();
    // These checks come before any slot is read; on failure the stream has already moved past the
    // two integers.
    if (count < 0 || count > kCapacity || writeIndex < 0 || writeIndex >= kCapacity) return false;
    // Read into a copy so that a short stream leaves the store as it was.
    auto loaded = std::make_unique<std::array<TRukLogEntry, kCapacity>>();
    for (auto& e : *loaded) {
      e.Name = ReadShortString(stream);
      e.Text = ReadShortString(stream);
      e.Voice = ReadShortString(stream);
      e.VoiceSkipSilence = stream.ReadI32();
      e.VoiceSeek = stream.ReadI32();
      e.VoiceVolume = stream.ReadI32();
      e.VoiceAGC = stream.ReadI32();
    }
    entries_ = std::move(*loaded);
    count_ = count;
    writeIndex_ = writeIndex;
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

}  // namespace vnrun
