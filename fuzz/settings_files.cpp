// Feeds arbitrary text to the game and user settings readers and merges the
// settings back into it, checking that what the writer produced reads back to
// the same user settings, and that every number the reader accepts survives
// being written in decimal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/settings_files.h"
#include "foundation/stream.h"
#include "foundation/string_list.h"
#include "foundation/system_data.h"

using namespace vnrun;

namespace {
std::string UserText(const TSystemData& r) {
  TMemoryStream s;
  SaveUserConfig(r, &s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream input(data, size);
  TSystemData game;
  LoadGameSystemConfig(game, &input);
  if (game.CodeKey & ~0xFFFFFF) std::abort();
  if (game.DefaultFont.empty()) std::abort();

  input.SetPosition(0);
  TSystemData user;
  LoadUserConfig(user, &input);
  TMemoryStream merged(data, size);
  SaveUserConfig(user, &merged);
  TSystemData back;
  LoadUserConfig(back, &merged);
  if (UserText(back) != UserText(user)) std::abort();

  TStringList lines;
  lines.SetText(std::string_view(reinterpret_cast<const char*>(data), size));
  for (size_t i = 0; i < lines.Count() && i < 64; ++i) {
    const std::string value = lines.ValueFromIndex(i);
    if (auto v = ParseSettingInt(value); v && ParseSettingInt(std::to_string(*v)) != v) std::abort();
    if (auto v = ParseSettingInt64(value); v && ParseSettingInt64(std::to_string(*v)) != v) std::abort();
  }
  return 0;
}
