/*
 * Reads a layout as key=value lines into a map with ASCII-lowercased keys and gives typed lookups
 * over it. Load and LoadFromText both empty the map first, and Find lowercases the asked key the
 * same way, so lookups ignore ASCII case. Int, Fields, Flag and Count turn values into numbers or
 * flags, with 0 for a value that does not parse.
 */
#include "screen/screen_layout.h"

#include <algorithm>
#include <cstdio>

#include "foundation/game_file.h"
#include "foundation/settings_files.h"
#include "foundation/sjis_utf8.h"
#include "foundation/stream.h"
#include "foundation/string_list.h"

namespace vnrun {

namespace {

std::string LowerASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

bool TScreenLayout::Load(std::string_view fileName) {
  values_.clear();
  fileName_ = std::string(fileName);
  std::unique_ptr<TMemoryStream> stream = OpenGameFile(fileName);
  // fileName_ is kept even when the file cannot be opened, so Count's message still names it.
  if (!stream) return false;
  TStringList lines;
  lines.LoadFromStream(*stream);
  for (const std::string& line : lines.Lines()) {
    const size_t eq = line.find('=');
    // Lines without '=' are skipped. The key is everything before the first '=', so "a=b=c" stores
    // "b=c" under "a"; keys and values are not trimmed, and emplace keeps the first of duplicate
    // keys.
    if (eq == std::string::npos) continue;
    values_.emplace(LowerASCII(std::string_view(line).substr(0, eq)), line.substr(eq + 1));
  }
  return true;
}

void TScreenLayout::LoadFromText(std::string_view text) {
  values_.clear();
  fileName_.clear();
  TStringList lines;
  lines.SetText(text);
  for (const std::string& line : lines.Lines()) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) values_.emplace(LowerASCII(std::string_view(line).substr(0, eq)), line.substr(eq + 1));
  }
}

const std::string* TScreenLayout::Find(std::string_view key) const {
  const auto found = values_.find(LowerASCII(key));
  return found == values_.end() ? nullptr : &found->second;
}

bool TScreenLayout::Has(std::string_view key) const { return Find(key) != nullptr; }

std::string TScreenLayout::Text(std::string_view key) const {
  const std::string* value = Find(key);
  return value ? *value : std::string();
}

int32_t TScreenLayout::Int(std::string_view key, int32_t fallback) const {
  const std::string* value = Find(key);
  if (!value) return fallback;
  // A missing key gives the fallback, but a present value that does not parse gives 0.
  return ParseSettingInt(*value).value_or(0);
}

// Splits on commas into count fields, with each missing field set to 0. After the last field,
// start goes past the end to mark the rest as missing: "5,6" read into three fields gives 5, 6, 0.
void TScreenLayout::Fields(const std::string& text, int32_t* out, size_t count) {
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    if (start > text.size()) {
      out[i] = 0;
      continue;
    }
    const size_t comma = text.find(',', start);
    const std::string_view field =
        std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    out[i] = ParseSettingInt(field).value_or(0);
    start = comma == std::string::npos ? text.size() + 1 : comma + 1;
  }
}

bool TScreenLayout::Flag(std::string_view key) const {
  const std::string value = LowerASCII(Text(key));
  return value == "1" || value == "true";
}

// Clamps to 0..most and reports any change on stderr; a count of 2000 with most 1024 uses 1024.
int32_t TScreenLayout::Count(std::string_view key, int32_t most) const {
  const int32_t n = Int(key);
  const int32_t held = std::clamp(n, 0, most);
  if (held != n)
    std::fprintf(stderr, "vnrun: %s: %.*s %d is outside 0..%d; %d is used\n", SJISToUTF8(fileName_).c_str(),
                 static_cast<int>(key.size()), key.data(), n, most, held);
  return held;
}

// ItemKey("btn", 2, "Action") gives "btn[2].Action", which Find then lowercases.
std::string TScreenLayout::ItemKey(std::string_view prefix, int index, std::string_view field) {
  std::string key(prefix);
  key += '[';
  key += std::to_string(index);
  key += "].";
  key += field;
  return key;
}

}  // namespace vnrun
