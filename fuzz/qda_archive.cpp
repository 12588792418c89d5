// Feeds arbitrary bytes to the QDA reader. The ID asked for is the first
// entry's own, so damaged entries and byte-pair blocks are reached too.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/qda_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string id = "a";
  constexpr size_t kFirstId = 256 + 12;
  // Entries may legitimately expand to 64 MiB; such runs only slow the search.
  if (size >= kFirstId && vnrun::LoadU32LE(data + kFirstId - 4) > (64u << 10)) return 0;
  if (size > kFirstId) {
    id.clear();
    for (size_t i = kFirstId; i < size && i < kFirstId + 256 && data[i] != 0; ++i) id += static_cast<char>(data[i]);
  }
  vnrun::TMemoryStream archive(data, size);
  try {
    auto entry = vnrun::QDALoadFromStream(archive, id);
    if (entry->Position() != 0) __builtin_trap();
  } catch (const vnrun::EQDAError&) {
  }
  return 0;
}
