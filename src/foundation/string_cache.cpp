/*
 * Caches integer values under string keys in a fixed number of slots. Put reuses the key's own
 * slot or else overwrites the slot at next_, which advances round the ring. Lookups scan every
 * slot, comparing the stored hash before the key.
 */
#include "foundation/string_cache.h"

#include <algorithm>

#include "foundation/sjis.h"

namespace vnrun {

// At least one slot, so the modulo in Put never divides by zero.
TStringCache::TStringCache(int slotCount) : slots_(static_cast<size_t>(std::max(slotCount, 1))) {}

void TStringCache::Put(std::string_view key, int32_t value) {
  int i = IndexOf(key);
  if (i < 0) {
    i = next_;
    // With 3 slots, putting a, b, c, then d overwrites a, whether or not a is still wanted.
    next_ = (next_ + 1) % SlotCount();
  }
  TSlot& s = slots_[static_cast<size_t>(i)];
  s.value = value;
  s.key.assign(key);
  s.hash = StringHash(key);
  s.used = true;
}

int32_t TStringCache::Get(std::string_view key, int32_t def) const {
  int i = IndexOf(key);
  return i < 0 ? def : slots_[static_cast<size_t>(i)].value;
}

int TStringCache::IndexOf(std::string_view key) const {
  const uint32_t h = StringHash(key);
  for (size_t i = 0; i < slots_.size(); ++i) {
    const TSlot& s = slots_[i];
    if (s.used && s.hash == h && s.key == key) return static_cast<int>(i);
  }
  return -1;
}

void TStringCache::Remove(std::string_view key) {
  int i = IndexOf(key);
  // Emptying a slot leaves next_ where it was, so the slot is reused only when the ring comes
  // round to it.
  if (i >= 0) slots_[static_cast<size_t>(i)] = TSlot{};
}

void TStringCache::Clear() {
  for (TSlot& s : slots_) s = TSlot{};
}

}  // namespace vnrun
