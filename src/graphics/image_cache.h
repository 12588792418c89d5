// The image cache: pictures decoded once and shared by every animation and
// screen object that shows the same file.
//
// Acquire (stream, size, name) hands out the cached image of name (locked),
// or loads one from size bytes of the stream (to its end when size is 0) by
// the name's extension. Names holding "$$$" are run-time pictures: each call
// loads a fresh image that the cache never sees. Give every image back with
// Release. A broken file raises EARGBLoadError (see image_loading.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/cache.h"
#include "graphics/argb8888.h"

namespace vnrun {

class TARGB8888Manager : public TCache<TARGB8888> {
 public:
  std::string NormalizeKey(std::string_view name) const override;
  // Only the four picture extensions, compared exactly (keys are already
  // lower-cased); nullptr for any other.
  TObjectPtr LoadItem(TStream* source, int64_t size, const std::string& key) override;
  uint32_t ItemSize(const TARGB8888& image) const override;

  TObjectPtr Acquire(TStream* source, int64_t size, std::string_view name);
};

// The process-wide cache (limit 0 until the shell applies the settings).
TARGB8888Manager* GImageCache();
void CreateImageCache(uint32_t limit);
void FreeImageCache();

}  // namespace vnrun
