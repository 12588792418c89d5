#include "script/value_store.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "script/script_messages.h"

namespace vnrun {

std::atomic<uint64_t> value_store_detail::gNextGeneration{1};

using value_store_detail::gNextGeneration;

namespace {

const std::string kEmpty;

// level u16, lock u16, hash i32, kind u8, untyped u8, owner i32, two empty strings.
constexpr int64_t kMinRecordBytes = 2 + 2 + 4 + 1 + 1 + 4 + 2 + 2;

// The name walked as NormalizeName would lower it, without making the
// lowered copy: ASCII capitals standing as characters, never the second byte
// of a two-byte character. Lowering twice changes nothing, so a name and its
// normalised form walk alike.
template <class F>
inline void WalkNormalized(std::string_view name, F&& byte) {
  const size_t n = name.size();
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(name[i]);
    if (IsMBCSLeadByte(c) && i + 1 < n) {
      byte(c, i);
      ++i;
      byte(static_cast<uint8_t>(name[i]), i);
    } else {
      byte(c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + ('a' - 'A')) : c, i);
    }
  }
}

// The index's hash of a name and level (FNV-1a, then a final mix), and the
// record's StringHash of the normalised name, in one walk.
inline uint32_t KeyHash(std::string_view name, int level, uint32_t* stringHash = nullptr) {
  uint32_t h = 2166136261u, sum = 0;
  WalkNormalized(name, [&](uint8_t c, size_t i) {
    h = (h ^ c) * 16777619u;
    sum += uint32_t{c} * static_cast<uint32_t>((i + 1) & 255);
  });
  if (stringHash) *stringHash = sum;
  h ^= static_cast<uint32_t>(level) * 0x9E3779B1u;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  return h;
}

// The two names are the same once normalised.
inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  bool same = true;
  WalkNormalized(a, [&](uint8_t c, size_t i) {
    if (!same) return;
    // b lowered at i: a two-byte character in a is matched byte for byte,
    // and a capital in b that lowers to a's letter is the same character.
    auto d = static_cast<uint8_t>(b[i]);
    if (c != d && d >= 'A' && d <= 'Z' && c == d + ('a' - 'A')) d = c;
    same = c == d;
  });
  return same;
}

constexpr int32_t kEmptySlot = -1;

}  // namespace

const std::string& TValueData::Name() const { return Array ? Array->Name() : kEmpty; }

TValue::TValue(TObjectCallbacks callbacks) {
  context_->Callbacks = std::move(callbacks);
  Touch();
}

TValue::~TValue() = default;

void TValue::SwapContents(TValue& other) {
  items_.swap(other.items_);
  slots_.swap(other.slots_);
  std::swap(slotsUsed_, other.slotsUsed_);
  std::swap(indexValid_, other.indexValid_);
  // Each array keeps pointing at the context it had. The stores trade
  // their context objects, then trade back what the objects hold: each store
  // keeps its own callbacks, and each array meets those of the store that
  // now holds it, without a visit to every array.
  context_.swap(other.context_);
  std::swap(*context_, *other.context_);
  Touch();
  other.Touch();
}

void TValue::Touch() { generation_ = gNextGeneration.fetch_add(1, std::memory_order_relaxed); }

void TValue::ReserveIndex(size_t count) const {
  size_t size = 16;
  while (size < 2 * (count + 1)) size *= 2;
  if (size <= slots_.size()) return;
  slots_.assign(size, TSlot{0, kEmptySlot});
  slotsUsed_ = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    const TValueData& d = *items_[i];
    if (d.Array) AddToIndex(d.Array->Name(), d.Level, static_cast<int>(i));
  }
}

bool TValue::AddToIndex(std::string_view name, int level, int index) const {
  if (!indexValid_) return true;
  if (2 * (slotsUsed_ + 1) > slots_.size()) ReserveIndex(slotsUsed_ + 1);
  return AddHashed(KeyHash(name, level), name, level, index);
}

bool TValue::AddHashed(uint32_t hash, std::string_view name, int level, int index) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    TSlot& slot = slots_[at];
    if (slot.Index == kEmptySlot) {
      slot = {hash, index};
      ++slotsUsed_;
      return true;
    }
    if (slot.Hash == hash) {
      const TValueData& d = *items_[static_cast<size_t>(slot.Index)];
      if (d.Level == level && SameName(d.Name(), name)) return false;
    }
  }
}

int TValue::FindInIndex(std::string_view name, int level) const {
  if (slots_.empty()) return -1;
  const uint32_t hash = KeyHash(name, level);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const TSlot& slot = slots_[at];
    if (slot.Index == kEmptySlot) return -1;
    if (slot.Hash == hash) {
      const TValueData& d = *items_[static_cast<size_t>(slot.Index)];
      if (d.Level == level && SameName(d.Name(), name)) return slot.Index;
    }
  }
}

void TValue::RebuildIndex() const {
  // A name and level are entered once; were one there twice, the first
  // variable would be the one found.
  std::fill(slots_.begin(), slots_.end(), TSlot{0, kEmptySlot});
  slotsUsed_ = 0;
  indexValid_ = true;
  ReserveIndex(items_.size());
  if (slotsUsed_ == 0) {
    for (size_t i = 0; i < items_.size(); ++i) {
      const TValueData& d = *items_[i];
      if (d.Array) AddToIndex(d.Array->Name(), d.Level, static_cast<int>(i));
    }
  }
}

int TValue::IndexOfNormalized(std::string_view normalizedName, int level) const {
  if (!indexValid_) RebuildIndex();
  return FindInIndex(normalizedName, level);
}

int TValue::IndexOf(std::string_view name, int level) const {
  if (name.empty()) return -1;
  // The index compares names as normalised without making the copy.
  return IndexOfNormalized(name, level);
}

bool TValue::Declare(std::string_view name, std::string_view className, bool untyped, uint16_t lock,
                     TValueKind elementKind, int level, const TSubscripts& sizes) {
  if (name.empty() || elementKind > TValueKind::Object) return false;
  if (level < 0 || level > 0xFFFF) return false;
  if (IndexOf(name, level) >= 0) return false;
  int64_t product = 1;
  for (int32_t z : sizes) {
    product *= z < 1 ? 1 : z;
    if (product > kMaxArrayElements) {
      Report(std::string(script_msg::kArrayTooLarge) + std::string(name));
      return false;
    }
  }
  auto data = std::make_unique<TValueData>();
  data->Level = static_cast<uint16_t>(level);
  data->Lock = lock;
  data->Hash = static_cast<int32_t>(StringHash(NormalizeName(name)));
  data->Array = MakeValueArray(elementKind, std::string(name), std::string(className), untyped, level, context_.get());
  data->OwnsObjects = data->Array->OwnsObjects();
  items_.push_back(std::move(data));
  AddToIndex(name, level, Count() - 1);
  Touch();
  // Typed object arrays create their objects here, once the variable exists.
  items_.back()->Array->SetSizes(sizes);
  return true;
}

void TValue::FreeAt(size_t index) {
  std::unique_ptr<TValueData> data = std::move(items_[index]);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  indexValid_ = false;
  Touch();
  if (data->Array && data->Array->OwnsObjects()) data->Array->SetCount(0);
}

bool TValue::Delete(std::string_view name, int level, bool force) {
  int i = IndexOf(name, level);
  if (i < 0) return false;
  if (!force && !(items_[static_cast<size_t>(i)]->Lock & varlock::kDelete)) return false;
  FreeAt(static_cast<size_t>(i));
  return true;
}

void TValue::Clear() {
  while (!items_.empty()) FreeAt(items_.size() - 1);
  std::fill(slots_.begin(), slots_.end(), TSlot{0, kEmptySlot});
  slotsUsed_ = 0;
  indexValid_ = true;
  Touch();
}

void TValue::ClearKeepingStorage(bool freeObjects) {
  // The objects go in the order Clear frees them. The other arrays keep
  // their elements: a load writes over them, and renaming a kept array
  // empties it.
  for (size_t i = items_.size(); freeObjects && i-- > 0;) {
    if (i >= 8) __builtin_prefetch(items_[i - 8].get());
    TValueData& d = *items_[i];
    if (d.OwnsObjects) d.Array->SetCount(0);
  }
  // The variables wait in order, the first at the back, so a load of the
  // same game takes each back with its own array.
  std::reverse(items_.begin(), items_.end());
  if (spareData_.empty()) {
    spareData_.swap(items_);
  } else {
    spareData_.insert(spareData_.end(), std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
    items_.clear();
  }
  if (spareSlots_.capacity() < slots_.capacity()) spareSlots_.swap(slots_);
  slots_.clear();
  slotsUsed_ = 0;
  indexValid_ = true;
  Touch();
}

void TValue::TakeStorage(TValue& other) {
  if (&other == this) return;
  auto move = [](auto& to, auto& from) {
    if (to.empty()) {
      to.swap(from);
    } else {
      for (auto& p : from) to.push_back(std::move(p));
      from.clear();
    }
  };
  // Both lists of kept variables are taken from the back: the other's go
  // first.
  if (!spareData_.empty() && !other.spareData_.empty()) {
    other.spareData_.insert(other.spareData_.begin(), std::make_move_iterator(spareData_.begin()),
                            std::make_move_iterator(spareData_.end()));
    spareData_.clear();
  }
  move(spareData_, other.spareData_);
  for (size_t k = 0; k < spareArrays_.size(); ++k) move(spareArrays_[k], other.spareArrays_[k]);
  if (spareSlots_.capacity() < other.spareSlots_.capacity()) spareSlots_.swap(other.spareSlots_);
}

std::unique_ptr<TValueData> TValue::NewData(TValueKind kind, std::string_view name, std::string_view className,
                                            bool untyped, int32_t ownerLevel) {
  std::unique_ptr<TValueData> d;
  if (spareData_.empty()) {
    d = std::make_unique<TValueData>();
  } else {
    d = std::move(spareData_.back());
    spareData_.pop_back();
  }
  const auto k = static_cast<size_t>(kind);
  if (d->Array && d->Array->ElementKind() != kind) {
    const auto had = static_cast<size_t>(d->Array->ElementKind());
    if (had < spareArrays_.size()) spareArrays_[had].push_back(std::move(d->Array));
    d->Array.reset();
  }
  if (!d->Array && k < spareArrays_.size() && !spareArrays_[k].empty()) {
    d->Array = std::move(spareArrays_[k].back());
    spareArrays_[k].pop_back();
  }
  if (d->Array) {
    d->Array->Rename(name, className, untyped, ownerLevel, context_.get());
  } else {
    d->Array = MakeValueArray(kind, std::string(name), std::string(className), untyped, ownerLevel, context_.get());
  }
  d->OwnsObjects = d->Array && d->Array->OwnsObjects();
  return d;
}

void TValue::DeleteAbove(int level) {
  for (size_t i = items_.size(); i-- > 0;) {
    if (items_[i]->Level > level) FreeAt(i);
  }
}

bool TValue::GetValueFast(int index, const TSubscripts& subscripts, bool force, TReturnValue& out,
                          bool withText) const {
  if (index < 0 || index >= Count() || !items_[static_cast<size_t>(index)]->Array) {
    out = TReturnValue::Error();
    return false;
  }
  const TValueData& d = *items_[static_cast<size_t>(index)];
  if (!force && !(d.Lock & varlock::kRead)) {
    Report(std::string(script_msg::kReadLocked) + d.Name());
    out = TReturnValue::Error();
    return false;
  }
  int64_t pos = ElementPosition(d.Array->Sizes(), subscripts);
  if (!d.Array->Get(pos, out, withText)) {
    Report(std::string(script_msg::kReadOutOfRange) + d.Name());
    out.Kind = TValueKind::Integer;
    out.Int = 0;
    out.Str = withText ? "0" : "";
    return false;
  }
  return true;
}

bool TValue::GetValue(int index, const TSubscripts& subscripts, bool force, TReturnValue& out) const {
  return GetValueFast(index, subscripts, force, out, true);
}

bool TValue::SetValue(int index, const TSubscripts& subscripts, bool force, const TReturnValue& value) {
  if (index < 0 || index >= Count() || !items_[static_cast<size_t>(index)]->Array) {
    Report(script_msg::kNotDeclared);
    return false;
  }
  TValueData& d = *items_[static_cast<size_t>(index)];
  if (!force && !(d.Lock & varlock::kWrite)) {
    Report(std::string(script_msg::kWriteLocked) + d.Name());
    return false;
  }
  int64_t pos = ElementPosition(d.Array->Sizes(), subscripts);
  if (!d.Array->StoreConverted(pos, value)) {
    Report(std::string(script_msg::kWriteOutOfRange) + d.Name());
    return false;
  }
  return true;
}

bool TValue::SetByName(std::string_view name, int level, bool force, const TReturnValue& value,
                       const TSubscripts& subscripts) {
  return SetValue(IndexOf(name, level), subscripts, force, value);
}

bool TValue::SetIntByName(std::string_view name, int level, bool force, int32_t value, const TSubscripts& subscripts) {
  return SetByName(name, level, force, TReturnValue::Integer(value), subscripts);
}

bool TValue::SetStrByName(std::string_view name, int level, bool force, std::string value,
                          const TSubscripts& subscripts) {
  return SetByName(name, level, force, TReturnValue::String(std::move(value)), subscripts);
}

bool TValue::SetObjByName(std::string_view name, int level, bool force, std::string value,
                          const TSubscripts& subscripts) {
  return SetByName(name, level, force, TReturnValue::Object(std::move(value)), subscripts);
}

bool TValue::ResetVariable(std::string_view name, int level, bool force) {
  int i = IndexOf(name, level);
  if (i < 0) {
    Report(std::string(script_msg::kNotDeclared) + std::string(name));
    return false;
  }
  TValueData& d = *items_[static_cast<size_t>(i)];
  if (!force && !(d.Lock & varlock::kWrite)) {
    Report(std::string(script_msg::kWriteLocked) + d.Name());
    return false;
  }
  if (d.Array) d.Array->ResetElements();
  return true;
}

bool TValue::SaveToStream(TStream& stream) const {
  TByteWriter out;
  out.I32(static_cast<int32_t>(items_.size()));
  for (const auto& item : items_) {
    const TValueData& d = *item;
    out.U16(d.Level);
    out.U16(d.Lock);
    out.I32(d.Hash);
    if (!d.Array) {
      out.U8(3);
      out.U8(1);
      out.I32(0);
      out.ShortString("");
      out.ShortString("");
      continue;
    }
    out.U8(static_cast<uint8_t>(d.Array->ElementKind()));
    out.U8(d.Array->Untyped() ? 1 : 0);
    out.I32(d.Array->OwnerLevel());
    out.ShortString(d.Array->Name());
    out.ShortString(d.Array->ClassName());
    d.Array->SaveTo(out, stream);
  }
  out.FlushTo(stream);
  return true;
}

bool TValue::ReadRecords(TByteReader& in, std::unique_ptr<TValueArrayCustom>& pending) {
  const int32_t n = in.I32();
  if (n < 0 || static_cast<uint64_t>(n) * kMinRecordBytes > in.Remaining()) return false;
  items_.reserve(static_cast<size_t>(n));
  ReserveIndex(static_cast<size_t>(n));
  std::vector<uint32_t> keys;
  keys.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // The kept variables lie all over the heap: ask for the ones a few
    // records on, and their arrays, before they are needed.
    if (const size_t kept = spareData_.size(); kept > 16) {
      __builtin_prefetch(spareData_[kept - 17].get());
      if (const TValueArrayCustom* a = spareData_[kept - 9]->Array.get()) {
        const auto* bytes = reinterpret_cast<const char*>(a);
        for (size_t line = 0; line < sizeof(TValueArrayObject); line += 64) __builtin_prefetch(bytes + line);
      }
      if (const TValueArrayCustom* a = spareData_[kept - 5]->Array.get()) __builtin_prefetch(a->Elements());
    }
    const uint16_t level = in.U16();
    const uint16_t lock = in.U16();
    const int32_t hash = in.I32();
    const auto kind = static_cast<TValueKind>(in.U8());
    const uint8_t untyped = in.U8();
    const int32_t owner = in.I32();
    // Views of the stream's bytes: the array copies them.
    const std::string_view name = in.ShortString();
    const std::string_view className = in.ShortString();
    // Only records of the three element kinds can be loaded; a record
    // written for a variable without an array (kind 3) fails the load.
    if (kind > TValueKind::Object || untyped > 1 || name.empty()) return false;
    uint32_t stringHash = 0;
    keys.push_back(KeyHash(name, level, &stringHash));
    if (hash != static_cast<int32_t>(stringHash)) return false;
    std::unique_ptr<TValueData> d = NewData(kind, name, className, untyped != 0, owner);
    d->Level = level;
    d->Lock = lock;
    d->Hash = hash;
    pending = std::move(d->Array);
    if (!pending->LoadFrom(in)) return false;
    d->Array = std::move(pending);
    items_.push_back(std::move(d));
  }
  // The index is built once, in bulk, with each slot asked for a few
  // entries ahead; a name and level met twice fails the load.
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i + 8 < keys.size()) __builtin_prefetch(&slots_[keys[i + 8] & mask]);
    // The variable itself is looked at only when its hash is met again.
    for (size_t at = keys[i] & mask;; at = (at + 1) & mask) {
      TSlot& slot = slots_[at];
      if (slot.Index == kEmptySlot) {
        slot = {keys[i], static_cast<int32_t>(i)};
        ++slotsUsed_;
        break;
      }
      if (slot.Hash == keys[i]) {
        const TValueData& a = *items_[static_cast<size_t>(slot.Index)];
        const TValueData& b = *items_[i];
        if (a.Level == b.Level && SameName(a.Name(), b.Name())) return false;
      }
    }
  }
  return true;
}

bool TValue::LoadFromStream(TStream& stream) {
  // A kept table is emptied by the Clear.
  if (spareSlots_.capacity() > slots_.capacity()) spareSlots_.swap(slots_);
  Clear();
  bool ok = false;
  std::unique_ptr<TValueArrayCustom> pending;  // an array whose load failed part way
  try {
    ok = ReadThrough(stream, [&](TByteReader& in) { return ReadRecords(in, pending); });
  } catch (const EStreamError&) {
    ok = false;
  }
  if (!ok) {
    // Objects already made through the load callback are freed again,
    // without reports: they were never visible to the script.
    if (pending) {
      if (auto* objects = dynamic_cast<TValueArrayObject*>(pending.get())) objects->ReleaseObjectsQuietly();
    }
    for (auto& item : items_) {
      if (auto* objects = dynamic_cast<TValueArrayObject*>(item->Array.get())) objects->ReleaseObjectsQuietly();
    }
    items_.clear();
    std::fill(slots_.begin(), slots_.end(), TSlot{0, kEmptySlot});
    slotsUsed_ = 0;
    indexValid_ = true;
  }
  Touch();
  return ok;
}

}  // namespace vnrun
