#include "objects/commands/save_data_names.h"

#include <cstdio>
#include <vector>

#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"

namespace vnrun {

namespace {

// The bytes that can follow a lead byte. The file layer pairs a lead byte
// with whatever follows it; a name that pairs one with a separator, '.',
// ':' or NUL means different things to different readers, so it is refused.
bool IsTrailByte(char c) {
  const auto b = static_cast<uint8_t>(c);
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

}  // namespace

std::optional<std::string> SaveDataRelativeName(std::string_view name) {
  std::vector<std::string> parts;
  std::string part;
  auto endPart = [&]() -> bool {
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // ':' is a drive letter or an alternate stream to the original engine;
    // neither names a file in the folder.
    if (c == '\0' || c == ':') return std::nullopt;
    if (IsMBCSLeadByte(c) && i + 1 < name.size()) {
      if (!IsTrailByte(name[i + 1])) return std::nullopt;
      part += c;
      part += name[++i];
      continue;
    }
    if (c == '\\' || c == '/') {
      if (!endPart()) return std::nullopt;
      continue;
    }
    part += c;
  }
  if (!endPart() || parts.empty()) return std::nullopt;
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += '\\';
    out += p;
  }
  return out;
}

std::optional<std::string> CheckedSaveDataName(std::string_view name, std::string_view command) {
  std::optional<std::string> relative = SaveDataRelativeName(name);
  if (!relative) {
    if (!name.empty()) {
      std::string shown = SJISToUTF8(std::string(name.substr(0, name.find('\0'))));
      std::fprintf(stderr, "vnrun: %.*s: refused a file name outside SaveData: \"%s\"\n",
                   static_cast<int>(command.size()), command.data(), shown.c_str());
    }
    return std::nullopt;
  }
  return relative;
}

}  // namespace vnrun
