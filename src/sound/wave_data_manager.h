// The sound-data cache: decoded sounds kept under their normalised names.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/cache.h"

namespace vnrun {

class TWaveDataManager : public TCache<TMemoryStream> {
 public:
  std::string NormalizeKey(std::string_view name) const override;
  TObjectPtr LoadItem(TStream* source, int64_t size, const std::string& key) override;
  uint32_t ItemSize(const TMemoryStream& object) const override;

  // A name holding "$$$" is decoded anew and never cached; any other goes
  // through the cache. Hand the result back with Release.
  TObjectPtr GetWave(TStream* source, int64_t size, std::string_view name);
};

// The process-wide cache (limit 0 until the shell sets one).
TWaveDataManager* GWaveDataManager();
void CreateWaveDataManager(uint32_t limit);
void FreeWaveDataManager();

}  // namespace vnrun
