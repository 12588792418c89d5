// The process-wide cache of rendered system-font glyphs: 256 entries
// replaced in turn (the oldest stored goes, whatever its use), with a ring of
// the four most recent entries that repeated characters hit without a search.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/system_glyph.h"

namespace vnrun {

struct TGlyphKey {
  std::string Face;   // whole name: faces that share a long prefix stay apart
  uint32_t Code = 0;  // 0 = empty entry
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t AAFactor = 0;
  int32_t Weight = 0;
  uint8_t Style0 = 0;
  uint8_t Style1 = 0;

  bool operator==(const TGlyphKey& other) const = default;
};

// Sum over the key's bytes of byte[i] x i, i from 0 (face name bytes, then
// the numbers as little-endian 32-bit values, then the two style flags).
uint32_t GlyphKeyHash(const TGlyphKey& key);

class TSystemFontCache {
 public:
  static constexpr int kDefaultCapacity = 256;
  static constexpr int kRingSize = 4;

  explicit TSystemFontCache(int capacity = kDefaultCapacity);

  // The glyph of the character (rendered on a miss). style bits 0 and 1 only
  // tell keys apart. The reference stays valid until the entry is replaced.
  const TSystemGlyph& GetGlyph(const std::string& face, uint8_t style, uint32_t code, int width, int height,
                               int aaFactor, int weight);

  int Capacity() const { return static_cast<int>(entries_.size()); }
  // Index of the entry holding the key, -1 when absent (for tests).
  int Find(const std::string& face, uint8_t style, uint32_t code, int width, int height, int aaFactor,
           int weight) const;
  // Number of glyphs rendered so far (misses).
  uint64_t RenderCount() const { return renders_; }
  // Forgets every glyph (after the fonts were set up anew).
  void Clear();

 private:
  struct TEntry {
    TGlyphKey Key;
    uint32_t Hash = 0;
    TSystemGlyph Glyph;
  };

  TGlyphKey MakeKey(const std::string& face, uint8_t style, uint32_t code, int width, int height, int aaFactor,
                    int weight) const;

  std::vector<TEntry> entries_;
  std::array<int, kRingSize> ring_{};
  int ringPos_ = 0;
  int next_ = 0;
  uint64_t renders_ = 0;
  std::vector<uint8_t> work_;
  TSystemGlyph empty_;
};

}  // namespace vnrun
