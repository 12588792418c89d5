// The element arrays behind every script variable: integers, strings or
// object names, in one to four dimensions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/return_value.h"

namespace vnrun {

class TStream;
class TByteWriter;
class TByteReader;

// What the interpreter gives the stores so that typed object arrays can make,
// free, save and load the script objects they hold. An unset callback counts
// as success (and saves or loads nothing).
struct TObjectCallbacks {
  // Makes an object of the kind keyword with that name and adds it to the
  // object manager; false when the keyword is unknown or the name refused.
  std::function<bool(const std::string& classKeyword, const std::string& objectName)> Create;
  // Removes and frees the object; false when it is not there.
  std::function<bool(const std::string& objectName)> Free;
  // Writes the object through its own SaveToStream.
  std::function<void(TStream& stream, const std::string& objectName)> Save;
  // Makes the object, reads it from the stream and adds it to the manager;
  // false when that fails (the object is then freed).
  std::function<bool(TStream& stream, const std::string& classKeyword, const std::string& objectName)> Load;
};

// State an array shares with the store that owns it.
struct TValueStoreContext {
  TObjectCallbacks Callbacks;
  bool ShowErrors = true;
  void Report(std::string_view text) const;
};

// The largest element count an array may have.
inline constexpr int64_t kMaxArrayElements = int64_t{1} << 24;

// Subscripts and sizes are held last dimension first: slot 0 holds the last
// subscript written, slot 1 the one before, and so on; a missing one is 0
// (for sizes, 1). The element position is
//   s[0] + s[1]*z[0] + s[2]*z[0]*z[1] + s[3]*z[0]*z[1]*z[2].
using TSubscripts = std::array<int32_t, 4>;
// Turns subscripts as written (first dimension first) into the held order.
TSubscripts SubscriptsFromWritten(const int32_t* written, int count);
// The position, computed in 64 bits; it may lie outside 0..count-1.
int64_t ElementPosition(const TSubscripts& sizes, const TSubscripts& subscripts);

class TValueArrayCustom {
 public:
  TValueArrayCustom(std::string name, std::string className, TValueKind elementKind, bool untyped, int32_t ownerLevel,
                    const TValueStoreContext* context);
  virtual ~TValueArrayCustom() = default;
  TValueArrayCustom(const TValueArrayCustom&) = delete;
  TValueArrayCustom& operator=(const TValueArrayCustom&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& ClassName() const { return className_; }
  TValueKind ElementKind() const { return elementKind_; }
  int32_t Count() const { return count_; }
  bool Untyped() const { return untyped_; }
  int32_t OwnerLevel() const { return ownerLevel_; }
  const TSubscripts& Sizes() const { return sizes_; }
  // A typed object array owns the objects it names.
  bool OwnsObjects() const { return elementKind_ == TValueKind::Object && !untyped_; }

  // Sets the sizes (each at least 1) and resizes to their product; false
  // (nothing changed) when the product exceeds kMaxArrayElements.
  bool SetSizes(const TSubscripts& sizes);

  // Resizes; false when n is negative or above kMaxArrayElements.
  virtual bool SetCount(int32_t n) = 0;
  // Fails outside 0..count-1. For integers only Int is set unless withText.
  virtual bool Get(int64_t index, TReturnValue& out, bool withText = true) const = 0;
  // Fails outside 0..count-1 and when the value's kind is not the element kind.
  virtual bool Set(int64_t index, const TReturnValue& value);
  // Writes as if the value had the element kind: integers take Int, the
  // others Text(). Fails only outside 0..count-1.
  bool StoreConverted(int64_t index, const TReturnValue& value) {
    if (index < 0 || index >= count_) return false;
    StoreElement(index, value);
    return true;
  }
  // The array record: the four sizes, the count, the elements.
  bool SaveToStream(TStream& stream) const;
  // The same gathered in out; the stream receives what out holds before an
  // object writes itself into it.
  void SaveTo(TByteWriter& out, TStream& stream) const;
  // Reads the array record; false on a malformed or truncated record.
  bool LoadFromStream(TStream& stream);
  // The same from a reader of the stream's bytes (it throws EStreamError
  // where the record is cut short).
  bool LoadFrom(TByteReader& in);
  // Every element back to 0 or empty; a typed object array frees its objects
  // and makes them anew.
  virtual void ResetElements() = 0;
  // Every element written 0 or empty as StoreConverted would write it (a
  // typed object array's objects are not touched).
  virtual void BlankElements();
  // Where the elements are kept, for a reader to ask for them early.
  virtual const void* Elements() const = 0;
  // The store whose callbacks the array uses (after moving to another store).
  void SetContext(const TValueStoreContext* context) { context_ = context; }
  // An empty array (count 0) takes the place of a new one of the same element
  // kind, keeping the storage its elements had for the record read next.
  void Rename(std::string_view name, std::string_view className, bool untyped, int32_t ownerLevel,
              const TValueStoreContext* context);

 protected:
  virtual void StoreElement(int64_t index, const TReturnValue& value) = 0;
  virtual void SaveElements(TByteWriter& out, TStream& stream) const = 0;
  // Reads count_ elements (the count is already checked against the bytes).
  virtual bool LoadElements(TByteReader& in) = 0;

  std::string name_;
  std::string className_;
  TValueKind elementKind_;
  bool untyped_;
  int32_t ownerLevel_;
  int32_t count_ = 0;
  TSubscripts sizes_{1, 1, 1, 1};
  const TValueStoreContext* context_;
};

class TValueArrayInteger : public TValueArrayCustom {
 public:
  TValueArrayInteger(std::string name, std::string className, bool untyped, int32_t ownerLevel,
                     const TValueStoreContext* context)
      : TValueArrayCustom(std::move(name), std::move(className), TValueKind::Integer, untyped, ownerLevel, context) {}
  bool SetCount(int32_t n) override;
  bool Get(int64_t index, TReturnValue& out, bool withText = true) const override;
  void ResetElements() override;
  void BlankElements() override { ResetElements(); }
  int32_t* Data() { return items_.data(); }
  const void* Elements() const override { return items_.data(); }

 protected:
  void StoreElement(int64_t index, const TReturnValue& value) override;
  void SaveElements(TByteWriter& out, TStream& stream) const override;
  bool LoadElements(TByteReader& in) override;

 private:
  std::vector<int32_t> items_;
};

class TValueArrayString : public TValueArrayCustom {
 public:
  TValueArrayString(std::string name, std::string className, bool untyped, int32_t ownerLevel,
                    const TValueStoreContext* context)
      : TValueArrayCustom(std::move(name), std::move(className), TValueKind::String, untyped, ownerLevel, context) {}
  bool SetCount(int32_t n) override;
  bool Get(int64_t index, TReturnValue& out, bool withText = true) const override;
  void ResetElements() override;
  void BlankElements() override {
    if (!blank_) ResetElements();
  }
  const void* Elements() const override { return items_.data(); }

 protected:
  void StoreElement(int64_t index, const TReturnValue& value) override;
  void SaveElements(TByteWriter& out, TStream& stream) const override;
  bool LoadElements(TByteReader& in) override;

 private:
  std::vector<std::string> items_;
  // Every element is empty: the result arrays are blanked after every text
  // command, mostly with nothing written since.
  bool blank_ = true;
};

// Object names. A typed array (untyped false) owns the objects: growing it
// names each new element "<owner level>_<array name>,<index>" and creates it
// through the create callback; shrinking frees the removed ones first.
class TValueArrayObject : public TValueArrayCustom {
 public:
  TValueArrayObject(std::string name, std::string className, bool untyped, int32_t ownerLevel,
                    const TValueStoreContext* context)
      : TValueArrayCustom(std::move(name), std::move(className), TValueKind::Object, untyped, ownerLevel, context) {}
  bool SetCount(int32_t n) override;
  bool Get(int64_t index, TReturnValue& out, bool withText = true) const override;
  void ResetElements() override;
  void BlankElements() override {
    if (blank_) return;
    for (auto& s : items_) s.clear();
    blank_ = true;
  }
  const void* Elements() const override { return items_.data(); }
  // Frees the owned objects without reporting failures (used when a store is
  // cleared after a failed load).
  void ReleaseObjectsQuietly();

 protected:
  void StoreElement(int64_t index, const TReturnValue& value) override;
  void SaveElements(TByteWriter& out, TStream& stream) const override;
  bool LoadElements(TByteReader& in) override;

 private:
  std::string ElementName(int32_t index) const;
  std::vector<std::string> items_;
  bool blank_ = true;  // every element is empty
};

// Makes an empty array of the element kind; nullptr for any other kind.
std::unique_ptr<TValueArrayCustom> MakeValueArray(TValueKind elementKind, std::string name, std::string className,
                                                  bool untyped, int32_t ownerLevel, const TValueStoreContext* context);

}  // namespace vnrun
