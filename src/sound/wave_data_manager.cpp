/*
 * Supplies the process-wide sound cache: keys are normalised names, items are decoded by file
 * extension, and an item's cost is its decoded byte size. The single instance lives in a
 * function-local static, reachable from first use until FreeWaveDataManager empties it.
 */
#include "sound/wave_data_manager.h"

#include "foundation/sjis.h"
#include "sound/wave_loader.h"

namespace vnrun {

namespace {
std::unique_ptr<TWaveDataManager>& Instance() {
  static std::unique_ptr<TWaveDataManager> instance = std::make_unique<TWaveDataManager>();
  return instance;
}
}  // namespace

std::string TWaveDataManager::NormalizeKey(std::string_view name) const { return NormalizeName(name); }

TWaveDataManager::TObjectPtr TWaveDataManager::LoadItem(TStream* source, int64_t, const std::string& key) {
  // With no source there is nothing to decode, so the cache receives nullptr.
  if (!source) return nullptr;
  return LoadSoundByExtension(*source, key);
}

uint32_t TWaveDataManager::ItemSize(const TMemoryStream& object) const { return static_cast<uint32_t>(object.Size()); }

TWaveDataManager::TObjectPtr TWaveDataManager::GetWave(TStream* source, int64_t size, std::string_view name) {
  // These names bypass Acquire, so each call decodes a fresh copy that the cache never counts or
  // holds.
  if (name.find("$$$") != std::string_view::npos) {
    if (!source) return nullptr;
    return LoadSoundByExtension(*source, name);
  }
  return Acquire(source, size, name);
}

TWaveDataManager* GWaveDataManager() { return Instance().get(); }

void CreateWaveDataManager(uint32_t limit) {
  // The old cache is destroyed before its replacement is built, so two never exist at once.
  Instance().reset();
  Instance() = std::make_unique<TWaveDataManager>();
  Instance()->SetLimit(limit);
}

// Afterwards GWaveDataManager returns nullptr until CreateWaveDataManager runs again.
void FreeWaveDataManager() { Instance().reset(); }

}  // namespace vnrun
