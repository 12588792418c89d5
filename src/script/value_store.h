// One variable store (scope): the system, game or local variables of a
// script interpreter, each an array declared at a routine level.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/return_value.h"
#include "script/value_array.h"

namespace vnrun {

// The three stores of variables, by the number a scope query answers.
enum class TScope : int { None = 0, System = 1, Game = 2, Local = 3 };

class TStream;
class TByteReader;

// Lock flags of a variable. Operations called with force ignore them.
namespace varlock {
inline constexpr uint16_t kRead = 1, kWrite = 2, kDelete = 4;
}

// One declared variable.
struct TValueData {
  uint16_t Level = 0;  // 0 in the system and game stores, the routine level in the local store
  uint16_t Lock = 7;
  int32_t Hash = 0;          // StringHash of the normalised name
  bool OwnsObjects = false;  // the array is a typed object array
  std::unique_ptr<TValueArrayCustom> Array;

  const std::string& Name() const;
};

// A parsed variable reference.
struct TValueAdr {
  std::string Name;
  TSubscripts Index{0, 0, 0, 0};  // held order (see TSubscripts)
  uint8_t Sign = 0;               // '+', '-', '^' or 0
};

namespace value_store_detail {
// Every store generation is taken from this counter, so no store changed
// while it stays the same.
extern std::atomic<uint64_t> gNextGeneration;
}  // namespace value_store_detail

// A value that moves whenever any store, anywhere, changes its variables.
inline uint64_t StoreGenerationsIssued() { return value_store_detail::gNextGeneration.load(std::memory_order_relaxed); }

class TValue {
 public:
  explicit TValue(TObjectCallbacks callbacks = {});
  // Drops the variables without calling the free callback: the objects'
  // manager may already be gone. Call Clear first to free them.
  ~TValue();
  TValue(const TValue&) = delete;
  TValue& operator=(const TValue&) = delete;

  void SetCallbacks(TObjectCallbacks callbacks) { context_->Callbacks = std::move(callbacks); }
  const TObjectCallbacks& Callbacks() const { return context_->Callbacks; }
  void SetShowErrors(bool on) { context_->ShowErrors = on; }
  bool ShowErrors() const { return context_->ShowErrors; }

  // False when the name is empty, already declared at that level, the
  // element kind is not 0..2, or the element count (the product of the
  // sizes, each taken as at least 1) exceeds kMaxArrayElements (reported).
  // A typed object array creates its objects. sizes are in held order.
  bool Declare(std::string_view name, std::string_view className, bool untyped, uint16_t lock, TValueKind elementKind,
               int level, const TSubscripts& sizes);
  // Index of the variable of that name and level, or -1.
  int IndexOf(std::string_view name, int level) const;
  // The same for a name already passed through NormalizeName.
  int IndexOfNormalized(std::string_view normalizedName, int level) const;
  // Removes and frees the variable (and the objects of a typed object
  // array); without force it needs varlock::kDelete.
  bool Delete(std::string_view name, int level, bool force);
  // Frees every variable and the objects they own.
  void Clear();
  // Clear, but the variables' storage is kept for the next LoadFromStream of
  // this store or of the store that takes it (TakeStorage): a loaded game
  // then reuses the storage of the game it replaced.
  // With freeObjects off the owned objects are left to the caller, who
  // frees every object at once (the reset of a load empties the manager).
  void ClearKeepingStorage(bool freeObjects = true);
  // Takes the storage other kept.
  void TakeStorage(TValue& other);
  // Frees every variable above level (a routine returned).
  void DeleteAbove(int level);

  // Reads an element. Index -1 gives kind 4 silently; a read lock without
  // force is reported and gives kind 4; a position outside the array is
  // reported and gives integer 0 (and false).
  bool GetValue(int index, const TSubscripts& subscripts, bool force, TReturnValue& out) const;
  // As GetValue; for integers only Int is filled unless withText.
  bool GetValueFast(int index, const TSubscripts& subscripts, bool force, TReturnValue& out, bool withText) const;
  // Writes an element: the value's kind becomes the element kind, integers
  // store the integer part, the others the text part.
  bool SetValue(int index, const TSubscripts& subscripts, bool force, const TReturnValue& value);
  bool SetByName(std::string_view name, int level, bool force, const TReturnValue& value,
                 const TSubscripts& subscripts = {0, 0, 0, 0});
  bool SetIntByName(std::string_view name, int level, bool force, int32_t value,
                    const TSubscripts& subscripts = {0, 0, 0, 0});
  bool SetStrByName(std::string_view name, int level, bool force, std::string value,
                    const TSubscripts& subscripts = {0, 0, 0, 0});
  bool SetObjByName(std::string_view name, int level, bool force, std::string value,
                    const TSubscripts& subscripts = {0, 0, 0, 0});
  // Every element back to 0 or empty (typed objects are made anew).
  bool ResetVariable(std::string_view name, int level, bool force);

  // The store record: count, then each variable with its array.
  bool SaveToStream(TStream& stream) const;
  // Clears the store, then reads a record. A malformed or truncated record
  // gives false and leaves the store empty.
  bool LoadFromStream(TStream& stream);

  // Exchanges the variables of the two stores; each keeps its own
  // callbacks, which the moved arrays then use.
  void SwapContents(TValue& other);

  int Count() const { return static_cast<int>(items_.size()); }
  const TValueData& Item(int index) const { return *items_[static_cast<size_t>(index)]; }
  TValueArrayCustom* Array(int index) { return items_[static_cast<size_t>(index)]->Array.get(); }

  // Changes whenever variables are added or removed; the same number is never
  // handed out twice, by any store. Lets callers cache indexes.
  uint64_t Generation() const { return generation_; }

 private:
  // One slot of the name index: the variable's position (-1: empty) and the
  // hash of its normalised name and level, so that a probe seldom has to
  // look at the variable itself.
  struct TSlot {
    uint32_t Hash;
    int32_t Index;
  };

  void Touch();
  void RebuildIndex() const;
  // Makes room in the index for count variables in all.
  void ReserveIndex(size_t count) const;
  // Enters the variable at index under its name and level; false (nothing
  // entered) when that name and level are already there.
  bool AddToIndex(std::string_view name, int level, int index) const;
  // The same with the hash worked out, in a table with room.
  bool AddHashed(uint32_t hash, std::string_view name, int level, int index) const;
  int FindInIndex(std::string_view name, int level) const;
  bool ReadRecords(TByteReader& in, std::unique_ptr<TValueArrayCustom>& pending);
  void FreeAt(size_t index);
  // A kept variable with an array of that element kind renamed for a
  // record, or new ones.
  std::unique_ptr<TValueData> NewData(TValueKind kind, std::string_view name, std::string_view className, bool untyped,
                                      int32_t ownerLevel);
  void Report(std::string_view text) const { context_->Report(text); }

  // On the heap, so that the arrays' pointers to it survive SwapContents.
  std::unique_ptr<TValueStoreContext> context_ = std::make_unique<TValueStoreContext>();
  std::vector<std::unique_ptr<TValueData>> items_;
  // Open addressing with linear probing over a power-of-two table, filled
  // at most half.
  mutable std::vector<TSlot> slots_;
  mutable size_t slotsUsed_ = 0;
  mutable bool indexValid_ = true;
  uint64_t generation_ = 0;
  // Storage kept by ClearKeepingStorage: the emptied variables with their
  // arrays, in order (the first at the back), arrays of another element kind
  // than the record wanted, and the index's table.
  std::vector<std::unique_ptr<TValueData>> spareData_;
  std::array<std::vector<std::unique_ptr<TValueArrayCustom>>, 3> spareArrays_;
  std::vector<TSlot> spareSlots_;
};

}  // namespace vnrun
