/*
 * Backs the image cache. TARGB8888Manager plugs key normalisation, loading and size accounting
 * into the generic TCache. A function-local singleton holds the one process-wide instance, which
 * CreateImageCache replaces and FreeImageCache drops.
 */
#include "graphics/image_cache.h"

#include <limits>

#include "foundation/sjis.h"
#include "graphics/image_loading.h"

namespace vnrun {

namespace {

std::unique_ptr<TARGB8888Manager>& Instance() {
  static std::unique_ptr<TARGB8888Manager> instance = std::make_unique<TARGB8888Manager>();
  return instance;
}

bool IsPictureName(const std::string& key) {
  const size_t dot = key.rfind('.');
  if (dot == std::string::npos) return false;
  // The extension runs from the last dot to the end, so "a.png.bak" yields ".bak" and is refused.
  const std::string_view ext(key.c_str() + dot);
  return ext == ".bmp" || ext == ".jpg" || ext == ".png" || ext == ".argb";
}

}  // namespace

std::string TARGB8888Manager::NormalizeKey(std::string_view name) const { return NormalizeName(name); }

TARGB8888Manager::TObjectPtr TARGB8888Manager::LoadItem(TStream* source, int64_t size, const std::string& key) {
  if (!source || !IsPictureName(key)) return nullptr;
  auto image = std::make_shared<TARGB8888>();
  LoadImageEntry(*image, source, size, key);
  return image;
}

uint32_t TARGB8888Manager::ItemSize(const TARGB8888& image) const {
  // Four bytes per pixel, so 800x600 counts 1,920,000; larger totals are clamped to the uint32
  // maximum.
  const uint64_t bytes = static_cast<uint64_t>(image.GetWidth()) * image.GetHeight() * 4;
  return bytes > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(bytes);
}

TARGB8888Manager::TObjectPtr TARGB8888Manager::Acquire(TStream* source, int64_t size, std::string_view name) {
  // These names bypass NormalizeKey and the cache, and load under the name exactly as given.
  if (name.find("$$$") != std::string_view::npos) {
    auto image = std::make_shared<TARGB8888>();
    LoadImageEntry(*image, source, size, std::string(name));
    return image;
  }
  return TCache<TARGB8888>::Acquire(source, size, name);
}

TARGB8888Manager* GImageCache() { return Instance().get(); }

void CreateImageCache(uint32_t limit) {
  // The old cache is destroyed before the new one is made. After FreeImageCache, GImageCache
  // returns nullptr until CreateImageCache runs again.
  Instance().reset();
  Instance() = std::make_unique<TARGB8888Manager>();
  Instance()->SetLimit(limit);
}

void FreeImageCache() { Instance().reset(); }

}  // namespace vnrun
