// A small direct-mapped memo in front of a text-keyed cache: remembers where
// the cache keeps the entry of a text, found again with a cheap hash of the
// text's length and end bytes and confirmed by comparing the text with the
// cache's own key. A miss costs one comparison; the cache is then asked as
// before. The cache's nodes must keep their addresses (std::unordered_map
// does), and the memo must be cleared whenever the cache drops entries.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vnrun {

template <class T, size_t N = 256>
class TTextMemo {
  static_assert((N & (N - 1)) == 0, "the slot count is a power of two");

 public:
  // The value remembered for this text, or nullptr.
  const T* Find(std::string_view text) const {
    const TEntry& e = entries_[Slot(text)];
    if (!e.Key || e.Key->size() != text.size() || std::memcmp(e.Key->data(), text.data(), text.size()) != 0)
      return nullptr;
    return e.Value;
  }
  // key is the cache's own key of value: both must outlive the entry.
  void Remember(const std::string& key, const T* value) { entries_[Slot(key)] = TEntry{&key, value}; }
  void Clear() { entries_.fill(TEntry{}); }

 private:
  struct TEntry {
    const std::string* Key = nullptr;
    const T* Value = nullptr;
  };

  static size_t Slot(std::string_view text) {
    const size_t n = text.size();
    uint64_t head = 0, tail = 0;
    if (n >= 8) {
      std::memcpy(&head, text.data(), 8);
      std::memcpy(&tail, text.data() + n - 8, 8);
    } else {
      for (size_t i = 0; i < n; ++i) head |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
    }
    uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ (n * 0x165667B19E3779F9ull);
    h ^= h >> 32;
    h ^= h >> 17;
    return static_cast<size_t>(h) & (N - 1);
  }

  std::array<TEntry, N> entries_{};
};

}  // namespace vnrun
