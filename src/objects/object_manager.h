// TRukObjectManager: owns the script objects of one interpreter and finds
// them by name (case-insensitive).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "objects/object_base.h"

namespace vnrun {

class TRukObjectManager {
 public:
  // Frees every object.
  void Clear();
  // False for no object or a name already present (the caller keeps it).
  bool Add(std::unique_ptr<TRukObjectDataCustom>& object);
  bool Delete(std::string_view name);
  int IndexOf(std::string_view name) const;
  TRukObjectDataCustom* Find(std::string_view name) const;
  int Count() const { return static_cast<int>(objects_.size()); }
  TRukObjectDataCustom& Item(int index) { return *objects_[static_cast<size_t>(index)]; }

 private:
  std::vector<std::unique_ptr<TRukObjectDataCustom>> objects_;     // creation order
  std::unordered_map<std::string, TRukObjectDataCustom*> byName_;  // by normalised name
};

}  // namespace vnrun
