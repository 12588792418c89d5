// A fixed ring of recently used keys with an integer value each.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

class TStringCache {
 public:
  explicit TStringCache(int slotCount);
  void Put(std::string_view key, int32_t value);
  int32_t Get(std::string_view key, int32_t def) const;
  int IndexOf(std::string_view key) const;  // -1 when absent
  void Remove(std::string_view key);
  void Clear();
  int SlotCount() const { return static_cast<int>(slots_.size()); }

 private:
  struct TSlot {
    int32_t value = 0;
    std::string key;
    uint32_t hash = 0;
    // An emptied slot must not answer for the empty key.
    bool used = false;
  };
  std::vector<TSlot> slots_;
  int next_ = 0;
};

}  // namespace vnrun
