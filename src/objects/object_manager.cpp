#include "objects/object_manager.h"

#include <algorithm>

#include "foundation/sjis.h"

namespace vnrun {

void TRukObjectManager::Clear() {
  byName_.clear();
  objects_.clear();
}

bool TRukObjectManager::Add(std::unique_ptr<TRukObjectDataCustom>& object) {
  if (!object) return false;
  std::string key = NormalizeName(object->Name());
  if (byName_.count(key)) return false;
  byName_.emplace(std::move(key), object.get());
  objects_.push_back(std::move(object));
  return true;
}

bool TRukObjectManager::Delete(std::string_view name) {
  auto it = byName_.find(NormalizeName(name));
  if (it == byName_.end()) return false;
  TRukObjectDataCustom* object = it->second;
  byName_.erase(it);
  objects_.erase(std::find_if(objects_.begin(), objects_.end(), [&](const auto& p) { return p.get() == object; }));
  return true;
}

int TRukObjectManager::IndexOf(std::string_view name) const {
  TRukObjectDataCustom* object = Find(name);
  if (!object) return -1;
  for (size_t i = 0; i < objects_.size(); ++i)
    if (objects_[i].get() == object) return static_cast<int>(i);
  return -1;
}

TRukObjectDataCustom* TRukObjectManager::Find(std::string_view name) const {
  auto it = byName_.find(NormalizeName(name));
  return it == byName_.end() ? nullptr : it->second;
}

}  // namespace vnrun
