/*
 * Keeps named objects in a vector that is searched linearly by hash and normalised key. The add,
 * get, acquire and release calls move each entry's lock, hits and life, and adding or releasing
 * runs a trim. A trim ages the unlocked entries, drops those that reach life 0, and evicts from
 * the shortest-lived end when the unlocked bytes pass the limit. The derived caches copy memory
 * streams, and CacheLimitsFromSize turns one setting into three byte limits.
 */
#include "foundation/cache.h"

#include <algorithm>

#include "foundation/sjis.h"

namespace vnrun {

std::string TCacheCore::NormalizeKey(std::string_view name) const { return LowerCaseMBCS(name); }

int TCacheCore::IndexOf(std::string_view name) const {
  std::string key = NormalizeKey(name);
  // The hash is compared first, so the string compare runs only on likely matches; AddObject
  // refuses duplicates, so at most one entry matches.
  uint32_t hash = StringHash(key);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].hash == hash && entries_[i].key == key) return static_cast<int>(i);
  return -1;
}

const TCacheCore::TEntry* TCacheCore::FindEntry(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)];
}

uint64_t TCacheCore::UnlockedBytes() const {
  uint64_t total = 0;
  for (const auto& e : entries_)
    if (e.lock == 0) total += e.size;
  return total;
}

bool TCacheCore::AddObject(std::shared_ptr<void> object, uint32_t size, std::string_view name) {
  if (IndexOf(name) >= 0) return false;
  TEntry e;
  e.key = NormalizeKey(name);
  e.hash = StringHash(e.key);
  e.size = size;
  e.object = std::move(object);
  e.lock = 1;
  e.hits = 1;
  e.life = kCacheLife;
  entries_.push_back(std::move(e));
  // The new entry is locked, so this trim cannot evict it.
  Trim(false);
  return true;
}

std::shared_ptr<void> TCacheCore::GetObject(std::string_view name, bool lock, bool touch) {
  int i = IndexOf(name);
  if (i < 0) return nullptr;
  TEntry& e = entries_[static_cast<size_t>(i)];
  if (touch) e.life = kCacheLife;
  if (touch || lock) ++e.hits;
  if (lock) ++e.lock;
  return e.object;
}

std::shared_ptr<void> TCacheCore::AcquireExisting(std::string_view name) {
  int i = IndexOf(name);
  if (i < 0) return nullptr;
  TEntry& e = entries_[static_cast<size_t>(i)];
  ++e.lock;
  ++e.hits;
  e.life = kCacheLife;
  return e.object;
}

void TCacheCore::ReleaseObject(const void* object) {
  for (auto& e : entries_) {
    if (e.object.get() != object) continue;
    // The lock stops at 0, so an extra release cannot make an entry look locked again.
    if (e.lock > 0) --e.lock;
    Trim(false);
    return;
  }
  // Not (or no longer) cached: the caller's reference is the only owner left.
}

void TCacheCore::Trim(bool force) {
  if (entries_.empty()) return;
  // Locked entries do not age; an unlocked entry whose life reaches 0 here is erased by the next
  // line.
  for (auto& e : entries_)
    if (e.lock == 0 && e.life >= 1) --e.life;
  std::erase_if(entries_, [](const TEntry& e) { return e.lock == 0 && e.life == 0; });

  uint64_t total = UnlockedBytes();
  if (!force && entries_.size() < kCacheEntryCap && total <= limit_) return;

  // Longest life first, so the entries renewed least recently sit at the back, where eviction
  // starts.
  std::sort(entries_.begin(), entries_.end(), [](const TEntry& a, const TEntry& b) { return a.life > b.life; });
  for (int evictions = 0; evictions < kCacheEvictionsPerTrim && total > limit_; ++evictions) {
    auto victim = std::find_if(entries_.rbegin(), entries_.rend(), [](const TEntry& e) { return e.lock == 0; });
    if (victim == entries_.rend()) break;
    total -= victim->size;
    // std::next(victim).base() is the forward iterator to the same element as victim.
    entries_.erase(std::next(victim).base());
  }

  // With 515 entries, excess is 3: the three unlocked entries nearest the back get life 0 and are
  // erased by the next trim, not this one.
  if (entries_.size() >= kCacheEntryCap) {
    size_t excess = entries_.size() - kCacheEntryCap;
    for (auto it = entries_.rbegin(); it != entries_.rend() && excess > 0; ++it) {
      if (it->lock != 0) continue;
      it->life = 0;
      --excess;
    }
  }
}

void TCacheCore::SetLimit(uint32_t bytes) {
  limit_ = bytes;
  Trim(false);
}

void TCacheCore::Flush() {
  // Limit 0 makes every unlocked entry evictable, up to 256 per trim; restoring the old limit
  // trims once more.
  uint32_t old = limit_;
  SetLimit(0);
  SetLimit(old);
}

void TCacheCore::Clear() { entries_.clear(); }

TMemoryStreamCache::TObjectPtr TMemoryStreamCache::LoadItem(TStream* source, int64_t size, const std::string& key) {
  if (!source) return nullptr;
  if (auto* memory = dynamic_cast<TMemoryStream*>(source)) {
    // The whole of the memory stream's data is copied, whatever size says.
    auto copy = std::make_shared<TMemoryStream>(memory->Data());
    memory->SetPosition(memory->Size());
    return copy;
  }
  auto copy = std::make_shared<TMemoryStream>();
  copy->CopyFrom(*source, 0);
  copy->SetPosition(0);
  return copy;
}

uint32_t TMemoryStreamCache::ItemSize(const TMemoryStream& object) const {
  // Streams longer than 4 GiB count as UINT32_MAX bytes.
  return static_cast<uint32_t>(std::min<int64_t>(object.Size(), UINT32_MAX));
}

TMemoryStreamCache::TObjectPtr TMemoryStreamCache::AddStream(TStream& stream, std::string_view name) {
  stream.SetPosition(0);
  return Acquire(&stream, stream.Size(), name);
}

std::string TFileMemoryCache::NormalizeKey(std::string_view name) const { return NormalizeName(name); }

TCacheLimits CacheLimitsFromSize(int32_t cacheSize) {
  // For a setting of 12,000,000, image is 12,000,000, wave is 2,000,000 (below 8 MiB) and file is
  // 3,000,000 + 8,388,608 = 11,388,608.
  uint64_t size = cacheSize < 0 ? 0 : static_cast<uint64_t>(cacheSize);
  TCacheLimits limits;
  limits.image = static_cast<uint32_t>(size);
  limits.wave = static_cast<uint32_t>(std::min<uint64_t>(size / 6, 0x800000));
  limits.file = static_cast<uint32_t>(size / 4 + 0x800000);
  return limits;
}

}  // namespace vnrun
