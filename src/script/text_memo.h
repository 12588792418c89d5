// A small direct-mapped memo in front of a text-keyed cache: remembers where
// the cache keeps the entry of a text, found again with a cheap hash of the
// text's length and end bytes and confirmed by comparing the text with the
// cache's own key (a text of at most 16 bytes is wholly in its length and end
// bytes, so those are compared instead). A miss costs one comparison; the
// cache is then asked as before. The cache's nodes must keep their addresses (std::unordered_map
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
    const TEnds ends = Ends(text);
    const TEntry& e = entries_[Slot(ends)];
    if (!e.Value || e.Size != ends.Size || e.Head != ends.Head || e.Tail != ends.Tail) return nullptr;
    if (ends.Size > 16 && std::memcmp(e.Key->data(), text.data(), ends.Size) != 0) return nullptr;
    return e.Value;
  }
  // key is the cache's own key of value: both must outlive the entry.
  void Remember(const std::string& key, const T* value) {
    const TEnds ends = Ends(key);
    entries_[Slot(ends)] = TEntry{&key, value, ends.Size, ends.Head, ends.Tail};
  }
  void Clear() { entries_.fill(TEntry{}); }

 private:
  struct TEnds {
    size_t Size;
    uint64_t Head;  // the first 8 bytes (fewer, zero-filled, for a shorter text)
    uint64_t Tail;  // the last 8 bytes (0 for a text shorter than 8)
  };
  struct TEntry {
    const std::string* Key = nullptr;
    const T* Value = nullptr;
    size_t Size = 0;
    uint64_t Head = 0;
    uint64_t Tail = 0;
  };

  static TEnds Ends(std::string_view text) {
    const size_t n = text.size();
    const char* p = text.data();
    uint64_t head = 0, tail = 0;
    if (n >= 8) {
      std::memcpy(&head, p, 8);
      std::memcpy(&tail, p + n - 8, 8);
    } else if (n >= 4) {
      uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      head = a | (uint64_t{b} << (8 * (n - 4)));
    } else {
      for (size_t i = 0; i < n; ++i) head |= uint64_t{static_cast<uint8_t>(p[i])} << (8 * i);
    }
    return TEnds{n, head, tail};
  }

  static size_t Slot(const TEnds& ends) {
    uint64_t h =
        (ends.Head * 0x9E3779B97F4A7C15ull) ^ (ends.Tail * 0xC2B2AE3D27D4EB4Full) ^ (ends.Size * 0x165667B19E3779F9ull);
    h ^= h >> 32;
    h ^= h >> 17;
    return static_cast<size_t>(h) & (N - 1);
  }

  std::array<TEntry, N> entries_{};
};

}  // namespace vnrun
