// TRukLogData: the backlog store. A ring of the last 256 texts message
// windows wrote, each with its actor and voice, kept for the backlog screen
// and carried inside save files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vnrun {

class TStream;
struct TSystemData;

struct TRukLogEntry {
  std::string Name;  // actor
  std::string Text;  // with its inline commands
  std::string Voice;
  int32_t VoiceSeek = 0;
  int32_t VoiceSkipSilence = 0;
  int32_t VoiceVolume = 255;
  int32_t VoiceAGC = 0;
};

class TRukLogData {
 public:
  static constexpr int kCapacity = 256;

  // Empties every entry and the count; the write index stays.
  void Clear();
  // An empty text adds nothing. The text loses its trailing line-break
  // commands ("[n]", "[np]", "[nn]", "[nnp]", any command beginning "n").
  void Add(std::string_view text, std::string_view actor, int32_t agc, int32_t volume, int32_t skipSilence,
           int32_t seek, std::string_view voice);

  // Ring index of the entry n steps back from the newest; -1 outside.
  int IndexOf(int n) const;
  std::string GetName(int n) const;
  std::string GetText(int n) const;
  std::string GetVoice(int n) const;
  int32_t GetVoiceSeek(int n) const;
  int32_t GetVoiceSkipSilence(int n) const;
  int32_t GetVoiceVolume(int n) const;
  int32_t GetVoiceAGC(int n) const;
  // The text as the player reads it: inline commands dropped, except the
  // visible part of "lim", "pc", "pr" and "rb" (its base text).
  std::string GetPlainText(int n) const;

  // The voice group 0..31 of an actor: the first of the settings' actor
  // lists, in group order, holding the name (any case) or "*"; else 31.
  static int NameGroup(const TSystemData& settings, std::string_view actor);

  int32_t Count() const { return count_; }
  int32_t WriteIndex() const { return writeIndex_; }

  void SaveToStream(TStream& stream) const;
  // False, with the store unchanged, for a count above 256, a write index
  // outside 0..255 or a short stream.
  bool LoadFromStream(TStream& stream);

 private:
  const TRukLogEntry* Entry(int n) const;

  std::array<TRukLogEntry, kCapacity> entries_{};
  int32_t count_ = 0;
  int32_t writeIndex_ = 0;
};

// The text without its trailing commands that begin with "n". The text is
// walked forward character by character, so a trail byte that happens to be
// '[' or ']' is never taken for a bracket.
std::string StripTrailingLineBreaks(std::string_view text);
// The text without inline commands (see TRukLogData::GetPlainText).
std::string LogPlainText(std::string_view text);

}  // namespace vnrun
