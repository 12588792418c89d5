// Feeds arbitrary names to the rule that keeps the save-file commands inside
// "SaveData\": an accepted name, split as the file layer splits it (a lead
// byte takes whatever byte follows), is non-empty, holds no NUL, ':' or '/',
// has no empty, "." or ".." component, and is accepted again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/sjis.h"
#include "objects/commands/save_data_names.h"

using namespace vnrun;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> inside = SaveDataRelativeName(name);
  if (!inside) return 0;
  if (inside->empty() || inside->find('\0') != std::string::npos || inside->find(':') != std::string::npos) abort();
  std::string part;
  auto check = [&] {
    if (part.empty() || part == "." || part == "..") abort();
    part.clear();
  };
  for (size_t i = 0; i < inside->size(); ++i) {
    const char c = (*inside)[i];
    if (IsMBCSLeadByte(c) && i + 1 < inside->size()) {
      part += c;
      part += (*inside)[++i];
    } else if (c == '\\') {
      check();
    } else if (c == '/') {
      abort();
    } else {
      part += c;
    }
  }
  check();
  if (SaveDataRelativeName(*inside) != inside) abort();
  return 0;
}
