#include "script/value_store.h"

#include <atomic>
#include <utility>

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

}  // namespace

const std::string& TValueData::Name() const { return Array ? Array->Name() : kEmpty; }

TValue::TValue(TObjectCallbacks callbacks) {
  context_.Callbacks = std::move(callbacks);
  Touch();
}

TValue::~TValue() = default;

void TValue::SwapContents(TValue& other) {
  items_.swap(other.items_);
  index_.swap(other.index_);
  std::swap(indexValid_, other.indexValid_);
  for (auto& item : items_)
    if (item->Array) item->Array->SetContext(&context_);
  for (auto& item : other.items_)
    if (item->Array) item->Array->SetContext(&other.context_);
  Touch();
  other.Touch();
}

void TValue::Touch() { generation_ = gNextGeneration.fetch_add(1, std::memory_order_relaxed); }

void TValue::AddToIndex(std::string normalizedName, int level, int index) {
  if (!indexValid_) return;
  if (!spareNodes_.empty() && index_.find(normalizedName) == index_.end()) {
    // A kept entry takes the name, so neither the entry nor its list is
    // allocated again.
    auto node = std::move(spareNodes_.back());
    spareNodes_.pop_back();
    node.key().assign(normalizedName);
    node.mapped().assign(1, {level, index});
    index_.insert(std::move(node));
    return;
  }
  index_[std::move(normalizedName)].emplace_back(level, index);
}

void TValue::RebuildIndex() const {
  index_.clear();
  for (size_t i = 0; i < items_.size(); ++i) {
    const TValueData& d = *items_[i];
    if (!d.Array) continue;
    index_[NormalizeName(d.Array->Name())].emplace_back(d.Level, static_cast<int>(i));
  }
  indexValid_ = true;
}

int TValue::IndexOfNormalized(std::string_view normalizedName, int level) const {
  if (!indexValid_) RebuildIndex();
  auto it = index_.find(std::string(normalizedName));
  if (it == index_.end()) return -1;
  int best = -1;
  for (const auto& [lv, idx] : it->second) {
    if (lv == level && (best < 0 || idx < best)) best = idx;
  }
  return best;
}

int TValue::IndexOf(std::string_view name, int level) const {
  if (name.empty()) return -1;
  return IndexOfNormalized(NormalizeName(name), level);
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
  data->Array = MakeValueArray(elementKind, std::string(name), std::string(className), untyped, level, &context_);
  items_.push_back(std::move(data));
  AddToIndex(NormalizeName(name), level, Count() - 1);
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
  index_.clear();
  indexValid_ = true;
  Touch();
}

void TValue::ClearKeepingStorage() {
  // The objects go in the order Clear frees them.
  for (size_t i = items_.size(); i-- > 0;) {
    std::unique_ptr<TValueData> data = std::move(items_[i]);
    items_.pop_back();
    if (!data->Array) continue;
    data->Array->SetCount(0);
    const auto kind = static_cast<size_t>(data->Array->ElementKind());
    if (kind < spareArrays_.size()) spareArrays_[kind].push_back(std::move(data->Array));
    spareData_.push_back(std::move(data));
  }
  while (!index_.empty()) spareNodes_.push_back(index_.extract(index_.begin()));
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
  move(spareData_, other.spareData_);
  move(spareNodes_, other.spareNodes_);
  for (size_t k = 0; k < spareArrays_.size(); ++k) move(spareArrays_[k], other.spareArrays_[k]);
}

std::unique_ptr<TValueData> TValue::NewData() {
  if (spareData_.empty()) return std::make_unique<TValueData>();
  std::unique_ptr<TValueData> d = std::move(spareData_.back());
  spareData_.pop_back();
  return d;
}

std::unique_ptr<TValueArrayCustom> TValue::NewArray(TValueKind kind, std::string_view name, std::string_view className,
                                                    bool untyped, int32_t ownerLevel) {
  const auto k = static_cast<size_t>(kind);
  if (k < spareArrays_.size() && !spareArrays_[k].empty()) {
    std::unique_ptr<TValueArrayCustom> array = std::move(spareArrays_[k].back());
    spareArrays_[k].pop_back();
    array->Rename(name, className, untyped, ownerLevel, &context_);
    return array;
  }
  return MakeValueArray(kind, std::string(name), std::string(className), untyped, ownerLevel, &context_);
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

bool TValue::LoadFromStream(TStream& stream) {
  Clear();
  bool ok = false;
  std::unique_ptr<TValueArrayCustom> pending;  // an array whose load failed part way
  try {
    int32_t n = stream.ReadI32();
    if (n >= 0 && int64_t{n} * kMinRecordBytes <= stream.Remaining()) {
      ok = true;
      index_.reserve(static_cast<size_t>(n));
      std::string name, className;
      for (int32_t i = 0; i < n && ok; ++i) {
        std::unique_ptr<TValueData> d = NewData();
        d->Level = stream.ReadU16();
        d->Lock = stream.ReadU16();
        d->Hash = stream.ReadI32();
        const auto kind = static_cast<TValueKind>(stream.ReadU8());
        uint8_t untyped = stream.ReadU8();
        int32_t owner = stream.ReadI32();
        ReadShortString(stream, name);
        ReadShortString(stream, className);
        // Only records of the three element kinds can be loaded; a record
        // written for a variable without an array (kind 3) fails the load.
        std::string normalized = NormalizeName(name);
        if (kind > TValueKind::Object || untyped > 1 || name.empty() ||
            d->Hash != static_cast<int32_t>(StringHash(normalized)) || IndexOfNormalized(normalized, d->Level) >= 0) {
          ok = false;
          break;
        }
        pending = NewArray(kind, name, className, untyped != 0, owner);
        if (!pending->LoadFromStream(stream)) {
          ok = false;
          break;
        }
        d->Array = std::move(pending);
        int level = d->Level;
        items_.push_back(std::move(d));
        AddToIndex(std::move(normalized), level, Count() - 1);
      }
    }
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
    index_.clear();
    indexValid_ = true;
  }
  Touch();
  return ok;
}

}  // namespace vnrun
