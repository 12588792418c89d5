/*
 * Implements the element arrays: the base class checks sizes and indexes and frames the record
 * (four sizes, the count, the elements), while each subclass keeps its own vector and supplies
 * resizing, reading, storing and the element save and load. Writes go through Set, which demands a
 * matching kind, or StoreConverted, which leaves the conversion to StoreElement. Loading checks
 * the sizes and count against kMaxArrayElements and against the bytes left before LoadElements
 * overwrites whatever storage a reused array still holds. Typed object arrays reach the
 * interpreter through the context's callbacks to create, free, save and load the objects they
 * name, and report failed creates and frees through Report.
 */
#include "script/value_array.h"

#include "foundation/byte_reader.h"
#include "foundation/byte_writer.h"
#include "foundation/error_log.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "script/script_messages.h"

namespace vnrun {

// Messages are logged only while the owning store's ShowErrors is set; otherwise they are dropped.
void TValueStoreContext::Report(std::string_view text) const {
  if (ShowErrors) ErrorLog(text);
}

// Reverses the order: written {2, 7} with count 2 gives held {7, 2, 0, 0}; with more than four
// subscripts only the first four written are used.
TSubscripts SubscriptsFromWritten(const int32_t* written, int count) {
  TSubscripts held{0, 0, 0, 0};
  if (count > 4) count = 4;
  for (int i = 0; i < count; ++i) held[i] = written[count - 1 - i];
  return held;
}

// Each factor is widened before multiplying, so 32-bit sizes cannot overflow; sizes {4, 5, 1, 1}
// with held subscripts {3, 2, 0, 0} give 3 + 2*4 = 11. A negative subscript can give a negative
// position, which Get and StoreConverted refuse.
int64_t ElementPosition(const TSubscripts& sizes, const TSubscripts& s) {
  int64_t z0 = sizes[0], z1 = sizes[1], z2 = sizes[2];
  return int64_t{s[0]} + int64_t{s[1]} * z0 + int64_t{s[2]} * z0 * z1 + int64_t{s[3]} * z0 * z1 * z2;
}

TValueArrayCustom::TValueArrayCustom(std::string name, std::string className, TValueKind elementKind, bool untyped,
                                     int32_t ownerLevel, const TValueStoreContext* context)
    : name_(std::move(name)),
      className_(std::move(className)),
      elementKind_(elementKind),
      untyped_(untyped),
      ownerLevel_(ownerLevel),
      context_(context) {}

// Sizes below 1 count as 1, so {0, 3, 0, 0} gives 3 elements. The product is checked after each
// factor, so it stays far within 64 bits, and sizes_ changes only once all four have passed.
bool TValueArrayCustom::SetSizes(const TSubscripts& sizes) {
  TSubscripts z;
  int64_t product = 1;
  for (int i = 0; i < 4; ++i) {
    z[i] = sizes[i] < 1 ? 1 : sizes[i];
    product *= z[i];
    if (product > kMaxArrayElements) return false;
  }
  sizes_ = z;
  return SetCount(static_cast<int32_t>(product));
}

void TValueArrayCustom::BlankElements() {
  // The blank is integer 0 for integer arrays and an empty string otherwise, stored through
  // StoreElement like any converted write.
  const TReturnValue blank = elementKind_ == TValueKind::Integer ? TReturnValue::Integer(0) : TReturnValue::String({});
  for (int32_t i = 0; i < count_; ++i) StoreElement(i, blank);
}

bool TValueArrayCustom::Set(int64_t index, const TReturnValue& value) {
  // Unlike StoreConverted, a value of another kind is refused rather than converted.
  if (index < 0 || index >= count_) return false;
  if (value.Kind != elementKind_) return false;
  StoreElement(index, value);
  return true;
}

void TValueArrayCustom::Rename(std::string_view name, std::string_view className, bool untyped, int32_t ownerLevel,
                               const TValueStoreContext* context) {
  name_.assign(name);
  className_.assign(className);
  untyped_ = untyped;
  ownerLevel_ = ownerLevel;
  context_ = context;
  // Only the shape and the count are reset; the subclass vector keeps its elements and capacity
  // for LoadFrom to overwrite.
  sizes_ = {1, 1, 1, 1};
  count_ = 0;
}

bool TValueArrayCustom::SaveToStream(TStream& stream) const {
  TByteWriter out;
  // SaveTo may already have flushed part of out into the stream around object saves; this flush
  // writes what remains.
  SaveTo(out, stream);
  out.FlushTo(stream);
  return true;
}

void TValueArrayCustom::SaveTo(TByteWriter& out, TStream& stream) const {
  out.I32s(sizes_.data(), sizes_.size());
  out.I32(count_);
  SaveElements(out, stream);
}

bool TValueArrayCustom::LoadFromStream(TStream& stream) {
  return ReadThrough(stream, [this](TByteReader& in) { return LoadFrom(in); });
}

bool TValueArrayCustom::LoadFrom(TByteReader& in) {
  TSubscripts z;
  int64_t product = 1;
  for (int i = 0; i < 4; ++i) {
    z[i] = in.I32();
    // Unlike SetSizes, which raises sizes below 1, a stored size of 0 fails the load.
    if (z[i] < 1 || z[i] > kMaxArrayElements) return false;
    product *= z[i];
    if (product > kMaxArrayElements) return false;
  }
  int32_t n = in.I32();
  if (n < 0 || n > kMaxArrayElements) return false;
  // Every element takes at least two bytes (four for integers).
  const uint64_t minBytes = uint64_t(n) * (elementKind_ == TValueKind::Integer ? 4 : 2);
  // Checked before count_ changes: a record claiming 1000 integers with fewer than 4000 bytes left
  // fails without touching the array.
  if (minBytes > in.Remaining()) return false;
  sizes_ = z;
  // A reused array still holds its old elements; LoadElements writes over
  // them. A typed object array's objects come back through the load
  // callback, not through create.
  count_ = n;
  // count_ is set first because LoadElements reads exactly count_ elements.
  return LoadElements(in);
}

// ---- integers

bool TValueArrayInteger::SetCount(int32_t n) {
  if (n < 0 || n > kMaxArrayElements) return false;
  // Shrinking keeps the leading elements; new ones start at 0.
  items_.resize(static_cast<size_t>(n), 0);
  count_ = n;
  return true;
}

bool TValueArrayInteger::Get(int64_t index, TReturnValue& out, bool withText) const {
  if (index < 0 || index >= count_) return false;
  out.Kind = TValueKind::Integer;
  out.Int = items_[static_cast<size_t>(index)];
  if (withText) {
    // Str is filled only when withText is set and is otherwise emptied, so no stale text from an
    // earlier use of out remains.
    out.Str = std::to_string(out.Int);
  } else {
    out.Str.clear();
  }
  return true;
}

void TValueArrayInteger::ResetElements() { std::fill(items_.begin(), items_.end(), 0); }

void TValueArrayInteger::StoreElement(int64_t index, const TReturnValue& value) {
  items_[static_cast<size_t>(index)] = value.Int;
}

void TValueArrayInteger::SaveElements(TByteWriter& out, TStream&) const { out.I32s(items_.data(), items_.size()); }

bool TValueArrayInteger::LoadElements(TByteReader& in) {
  const auto n = static_cast<size_t>(count_);
  // LoadFrom has already checked that n*4 bytes remain.
  const uint8_t* p = in.Take(n * 4);
  items_.resize(n);
  // Each element is a little-endian 32-bit word.
  for (size_t i = 0; i < n; ++i) items_[i] = static_cast<int32_t>(LoadU32LE(p + 4 * i));
  return true;
}

// ---- strings

bool TValueArrayString::SetCount(int32_t n) {
  if (n < 0 || n > kMaxArrayElements) return false;
  items_.resize(static_cast<size_t>(n));
  count_ = n;
  return true;
}

bool TValueArrayString::Get(int64_t index, TReturnValue& out, bool) const {
  if (index < 0 || index >= count_) return false;
  out.Kind = TValueKind::String;
  out.Str = items_[static_cast<size_t>(index)];
  // Int carries the numeric reading of the text, so a string element also serves where a number is
  // read.
  out.Int = TextToIntReading(out.Str);
  return true;
}

void TValueArrayString::ResetElements() {
  for (auto& s : items_) s.clear();
  // blank_ lets BlankElements skip the clearing pass until something is stored again.
  blank_ = true;
}

void TValueArrayString::StoreElement(int64_t index, const TReturnValue& value) {
  items_[static_cast<size_t>(index)] = value.Text();
  // Any store clears blank_, even of an empty text, so the next BlankElements clears again.
  blank_ = false;
}

void TValueArrayString::SaveElements(TByteWriter& out, TStream&) const {
  for (const auto& s : items_) out.ShortString(s);
}

bool TValueArrayString::LoadElements(TByteReader& in) {
  blank_ = false;
  items_.resize(static_cast<size_t>(count_));
  for (auto& s : items_) in.ShortString(s);
  return true;
}

// ---- object names

std::string TValueArrayObject::ElementName(int32_t index) const {
  // Owner level 2, array "pos" and index 5 give "2_pos,5".
  return std::to_string(ownerLevel_) + "_" + name_ + "," + std::to_string(index);
}

bool TValueArrayObject::SetCount(int32_t n) {
  if (n < 0 || n > kMaxArrayElements) return false;
  // New owned elements get non-empty names, so the array is no longer blank.
  if (OwnsObjects() && n > count_) blank_ = false;
  const TObjectCallbacks* cb = context_ ? &context_->Callbacks : nullptr;
  if (OwnsObjects()) {
    // Removed objects are freed last first while their names are still held; a failed free is
    // reported but does not stop the resize.
    for (int32_t i = count_ - 1; i >= n; --i) {
      const std::string& objectName = items_[static_cast<size_t>(i)];
      if (cb && cb->Free && !cb->Free(objectName) && context_) {
        context_->Report(std::string(script_msg::kObjectFreeFailed) + objectName);
      }
    }
    int32_t old = count_;
    items_.resize(static_cast<size_t>(n));
    count_ = n;
    // Each new element keeps its generated name even when its create fails and is reported.
    for (int32_t i = old; i < n; ++i) {
      std::string objectName = ElementName(i);
      if (cb && cb->Create && !cb->Create(className_, objectName) && context_) {
        context_->Report(std::string(script_msg::kObjectCreateFailed) + objectName);
      }
      items_[static_cast<size_t>(i)] = std::move(objectName);
    }
    return true;
  }
  // An untyped array only resizes: new elements are empty names, and no objects are made or freed.
  items_.resize(static_cast<size_t>(n));
  count_ = n;
  return true;
}

bool TValueArrayObject::Get(int64_t index, TReturnValue& out, bool) const {
  if (index < 0 || index >= count_) return false;
  out.Kind = TValueKind::Object;
  out.Str = items_[static_cast<size_t>(index)];
  out.Int = TextToIntReading(out.Str);
  return true;
}

// Freeing everything and growing back recreates each object under the same name, since a name
// depends only on the level, the array name and the index.
void TValueArrayObject::ResetElements() {
  if (OwnsObjects()) {
    int32_t n = count_;
    SetCount(0);
    SetCount(n);
    return;
  }
  for (auto& s : items_) s.clear();
  blank_ = true;
}

void TValueArrayObject::ReleaseObjectsQuietly() {
  if (OwnsObjects() && context_ && context_->Callbacks.Free) {
    // Objects are freed last first, like SetCount, with the callback's results ignored.
    for (int32_t i = count_ - 1; i >= 0; --i) context_->Callbacks.Free(items_[static_cast<size_t>(i)]);
  }
  items_.clear();
  count_ = 0;
}

void TValueArrayObject::StoreElement(int64_t index, const TReturnValue& value) {
  items_[static_cast<size_t>(index)] = value.Text();
  blank_ = false;
}

void TValueArrayObject::SaveElements(TByteWriter& out, TStream& stream) const {
  const TObjectCallbacks* cb = context_ ? &context_->Callbacks : nullptr;
  for (const auto& s : items_) {
    out.ShortString(s);
    if (OwnsObjects() && cb && cb->Save) {
      // Pending bytes are flushed first, so each object's record follows its name in the stream.
      out.FlushTo(stream);
      cb->Save(stream, s);
    }
  }
}

bool TValueArrayObject::LoadElements(TByteReader& in) {
  blank_ = false;
  const int32_t n = count_;
  items_.resize(static_cast<size_t>(n));
  count_ = 0;
  const TObjectCallbacks* cb = OwnsObjects() && context_ ? &context_->Callbacks : nullptr;
  const bool withObjects = cb && cb->Load;
  // count_ follows the elements read so far, so that a failure part way
  // leaves exactly the objects that were made for the caller to free.
  for (int32_t i = 0; i < n; ++i) {
    std::string& objectName = items_[static_cast<size_t>(i)];
    in.ShortString(objectName);
    if (withObjects) {
      // The object reads its own record from the stream itself.
      in.Sync();
      const bool loaded = cb->Load(in.Stream(), className_, objectName);
      in.Resume();
      // The failed element stays outside count_; the load callback frees its own object on
      // failure.
      if (!loaded) return false;
    }
    count_ = i + 1;
  }
  return true;
}

std::unique_ptr<TValueArrayCustom> MakeValueArray(TValueKind elementKind, std::string name, std::string className,
                                                  bool untyped, int32_t ownerLevel, const TValueStoreContext* context) {
  // Each of the three element kinds maps to its subclass; the base class itself cannot be made, as
  // its element methods are pure.
  switch (elementKind) {
    case TValueKind::Integer:
      return std::make_unique<TValueArrayInteger>(std::move(name), std::move(className), untyped, ownerLevel, context);
    case TValueKind::String:
      return std::make_unique<TValueArrayString>(std::move(name), std::move(className), untyped, ownerLevel, context);
    case TValueKind::Object:
      return std::make_unique<TValueArrayObject>(std::move(name), std::move(className), untyped, ownerLevel, context);
    default:
      return nullptr;
  }
}

}  // namespace vnrun
