// The layout files of the built-in screens: name=value lines whose keys match
// without regard to letter case (the layouts games ship mix cases freely) and
// are kept as written, misspellings included. Numbers are decimal or "$"
// hexadecimal; a pair, triple or group of four is comma-separated; a field
// that is missing or does not parse reads 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vnrun {

class TScreenLayout {
 public:
  // Reads the file through the game files; false (and empty) when it does not
  // open.
  bool Load(std::string_view fileName);
  void LoadFromText(std::string_view text);
  void Clear() { values_.clear(); }

  bool Has(std::string_view key) const;
  // Empty when the key is absent.
  std::string Text(std::string_view key) const;
  // fallback when the key is absent; 0 when its value does not parse.
  int32_t Int(std::string_view key, int32_t fallback = 0) const;
  // The comma-separated fields: the fallbacks when the key is absent, else 0
  // for each field that is missing or does not parse.
  template <size_t N>
  std::array<int32_t, N> Ints(std::string_view key, const std::array<int32_t, N>& fallback = {}) const {
    std::array<int32_t, N> out = fallback;
    if (Has(key)) Fields(Text(key), out.data(), N);
    return out;
  }
  // On for "1" or "true" (any case).
  bool Flag(std::string_view key) const;
  // A count held to 0..most: a value outside goes to the nearest end, with
  // one line on standard error naming the file and the key.
  int32_t Count(std::string_view key, int32_t most) const;

  // "btn[3].action": an item's key as the lookup wants it.
  static std::string ItemKey(std::string_view prefix, int index, std::string_view field);

  const std::string& FileName() const { return fileName_; }

 private:
  static void Fields(const std::string& text, int32_t* out, size_t count);
  const std::string* Find(std::string_view key) const;

  std::string fileName_;
  // Keys in lower case; the first line of a key wins.
  std::unordered_map<std::string, std::string> values_;
};

}  // namespace vnrun
