/*
 * Keeps rendered glyphs in a fixed vector of entries, each holding its key and that key's hash.
 * GetGlyph tries the four-slot ring of recently returned entries by comparing fields, then scans
 * every entry comparing the hash before the full key, and on a miss renders into the slot next_
 * names and advances next_ round-robin. Scan hits and new renders are both pushed into the ring,
 * so it can name one entry twice. Clear returns every entry to code 0 and every index to 0.
 */
#include "graphics/system_font_cache.h"

#include <algorithm>

#include "graphics/font_faces.h"

namespace vnrun {

// Positional weights make the hash depend on byte order: face "ab" adds 'a' x 0 + 'b' x 1. i keeps
// counting past the face, so the numbers' weights shift with the face length.
uint32_t GlyphKeyHash(const TGlyphKey& key) {
  uint32_t hash = 0, i = 0;
  for (unsigned char c : key.Face) hash += c * i++;
  for (uint32_t v : {key.Code, static_cast<uint32_t>(key.Width), static_cast<uint32_t>(key.Height),
                     static_cast<uint32_t>(key.AAFactor), static_cast<uint32_t>(key.Weight)})
    for (int b = 0; b < 4; ++b) hash += ((v >> (8 * b)) & 0xFF) * i++;
  hash += key.Style0 * i++;
  hash += key.Style1 * i++;
  return hash;
}

// A capacity below 1 becomes 1, so the modulo that advances next_ never divides by zero.
TSystemFontCache::TSystemFontCache(int capacity) : entries_(static_cast<size_t>(std::max(capacity, 1))) {}

TGlyphKey TSystemFontCache::MakeKey(const std::string& face, uint8_t style, uint32_t code, int width, int height,
                                    int aaFactor, int weight) const {
  TGlyphKey key;
  key.Face = face;
  key.Code = code;
  key.Width = width;
  key.Height = height;
  key.AAFactor = aaFactor;
  key.Weight = weight;
  key.Style0 = style & 1;
  key.Style1 = (style >> 1) & 1;
  return key;
}

int TSystemFontCache::Find(const std::string& face, uint8_t style, uint32_t code, int width, int height, int aaFactor,
                           int weight) const {
  const TGlyphKey key = MakeKey(face, style, code, width, height, aaFactor, weight);
  const uint32_t hash = GlyphKeyHash(key);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Key.Code != 0 && entries_[i].Hash == hash && entries_[i].Key == key) return static_cast<int>(i);
  return -1;
}

const TSystemGlyph& TSystemFontCache::GetGlyph(const std::string& face, uint8_t style, uint32_t code, int width,
                                               int height, int aaFactor, int weight) {
  // Code 0 marks an empty entry, so it is never looked up or stored.
  if (code == 0) return empty_;
  // The recent ring first: the same character drawn in several layers, or
  // repeated, costs no search and no hash.
  for (int index : ring_) {
    // A ring index can point at an entry replaced since; comparing every key field keeps that from
    // returning another character's glyph. After Clear the ring names entry 0, whose code 0 never
    // matches a nonzero code.
    const TGlyphKey& k = entries_[index].Key;
    if (k.Code == code && k.Width == width && k.Height == height && k.AAFactor == aaFactor && k.Weight == weight &&
        k.Style0 == (style & 1) && k.Style1 == ((style >> 1) & 1) && k.Face == face)
      return entries_[index].Glyph;
  }
  TGlyphKey key = MakeKey(face, style, code, width, height, aaFactor, weight);
  const uint32_t hash = GlyphKeyHash(key);
  for (size_t i = 0; i < entries_.size(); ++i) {
    TEntry& e = entries_[i];
    if (e.Key.Code != 0 && e.Hash == hash && e.Key == key) {
      // A scan hit joins the ring so the next identical lookup stops in the loop above.
      ring_[ringPos_] = static_cast<int>(i);
      ringPos_ = (ringPos_ + 1) % kRingSize;
      return e.Glyph;
    }
  }
  const int slot = next_;
  TEntry& e = entries_[slot];
  // The whole entry is reset first, so nothing of the replaced glyph survives if rendering returns
  // an empty glyph.
  e = TEntry{};
  // work_ is the scratch mask shared by every render of this cache.
  e.Glyph = RenderSystemGlyph(ResolveFontFace(face), code, width, height, aaFactor, weight, work_);
  e.Key = std::move(key);
  e.Hash = hash;
  // Only misses count, so a test can tell from RenderCount whether a lookup hit.
  ++renders_;
  ring_[ringPos_] = slot;
  ringPos_ = (ringPos_ + 1) % kRingSize;
  // The replaced slot is the oldest stored one, however often it was hit.
  next_ = (next_ + 1) % static_cast<int>(entries_.size());
  return e.Glyph;
}

void TSystemFontCache::Clear() {
  for (TEntry& e : entries_) e = TEntry{};
  ring_.fill(0);
  ringPos_ = 0;
  next_ = 0;
}

}  // namespace vnrun
