// Feeds arbitrary bytes to the registry store's text form: whatever parses
// must write a text that parses to the same keys and values, and writing
// that again gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/registry_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto tree = vnrun::TRegistryTree::Parse(text);
  if (!tree) return 0;
  const std::string written = tree->Write();
  const auto again = vnrun::TRegistryTree::Parse(written);
  if (!again || !(*again == *tree)) std::abort();
  if (again->Write() != written) std::abort();
  return 0;
}
