// The control state of a script interpreter: a thread of routines (one per
// active subroutine call), each routine a stack of blocks (one per open if,
// for or case, above a base block that records where the routine returns
// to). Every level writes itself to a stream and reads itself back, so a
// saved game restores the exact control state.
//
// Stream format (little-endian; texts are 16-bit-length stream strings):
//   list:    count (i32), then each item
//   block:   file, type (u8), label, line offset (i32), column (i32), data 1..8
//   routine: its blocks (a list), 16 scope names, wait state (u8), wait time
//            (i32), second timer (i32), jump label, channel (i32), second
//            label, third label
//   thread:  its routines (a list)
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

class TStream;

// Pushing beyond this many routines or blocks is reported (the item stays
// pushed); a saved stack may hold one more, the entry that was reported.
inline constexpr int kScriptStackLimit = 1024;

// Block types (saved as their number).
enum class TBlockType : uint8_t {
  IfSkipped = 1,   // if inside skipped code
  IfActive = 2,    // if, branch active
  IfInactive = 3,  // if, branch inactive
  ForSkipped = 4,  // for inside skipped code
  ForRunning = 5,
  ForLeft = 6,      // condition false or \brk
  ForContinue = 7,  // rest of the pass skipped (\cnt)
  CaseSkipped = 8,  // case inside skipped code
  CaseActive = 9,
  CaseInactive = 10,
  RoutineBase = 11,  // return point of a subroutine call
};

// True for the block types under which statements are skipped.
constexpr bool IsSkippingBlockType(TBlockType type) {
  return type == TBlockType::IfSkipped || type == TBlockType::IfInactive || type == TBlockType::ForSkipped ||
         type == TBlockType::ForLeft || type == TBlockType::ForContinue || type == TBlockType::CaseSkipped ||
         type == TBlockType::CaseInactive;
}

// Wait states of a routine (saved as their number).
enum class TWaitState : uint8_t {
  Running = 0,
  Resumed = 1,
  Stopped = 2,
  Timed = 3,
  Click = 4,
  PlayTime = 5,
  SoundPosition = 6,
  MessageTyping = 7,
  MessageFull = 8,
  Button = 9,
  StreamPlaying = 10,
};

class TScriptDataInterface {
 public:
  virtual ~TScriptDataInterface() = default;
  virtual bool SaveToStream(TStream& stream) const = 0;
  virtual bool LoadFromStream(TStream& stream) = 0;
};

// An owned list of items of one class.
template <class TItem>
class TScriptDataListInterface : public TScriptDataInterface {
 public:
  bool SaveToStream(TStream& stream) const override;
  // Clears the list, then reads the count and each item; false (the list
  // left empty) for a count that is negative, above the stack limit + 1 or
  // larger than the bytes left could hold, and at the first bad item.
  bool LoadFromStream(TStream& stream) override;
  virtual void Clear() { items_.clear(); }
  // Appends a new empty item.
  virtual TItem& Push() { return AppendItem(); }

  int Count() const { return static_cast<int>(items_.size()); }
  // nullptr outside 0..Count()-1.
  TItem* Items(int index) { return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr; }
  const TItem* Items(int index) const {
    return index >= 0 && index < Count() ? items_[static_cast<size_t>(index)].get() : nullptr;
  }
  // The last item; the list must not be empty.
  TItem& Top() { return *items_.back(); }
  const TItem& Top() const { return *items_.back(); }
  void Pop() {
    if (!items_.empty()) items_.pop_back();
  }
  // Pops until the item at index is the last; false when the list is empty
  // or index lies outside it.
  bool Truncate(int index) {
    if (items_.empty() || index < 0 || index >= Count()) return false;
    items_.resize(static_cast<size_t>(index) + 1);
    return true;
  }

 protected:
  TItem& AppendItem() {
    items_.push_back(std::make_unique<TItem>());
    return *items_.back();
  }
  // The fewest bytes one saved item takes.
  virtual int64_t MinItemBytes() const = 0;

  std::vector<std::unique_ptr<TItem>> items_;
};

class TScriptBlockBase : public TScriptDataInterface {
 public:
  bool SaveToStream(TStream& stream) const override;
  bool LoadFromStream(TStream& stream) override;
  virtual void Clear();

  std::string File;
  TBlockType Type{};  // 0 until pushed
  std::string Label;
  int32_t LineOffset = 0;  // within the label
  int32_t Column = 0;
};

class TScriptBlock : public TScriptBlockBase {
 public:
  bool SaveToStream(TStream& stream) const override;
  bool LoadFromStream(TStream& stream) override;
  void Clear() override;

  // Data 1 and 2 are used (index 0 and 1); the rest travel with the stream.
  std::array<std::string, 8> Data;
};

class TScriptRoutineBase : public TScriptDataListInterface<TScriptBlock> {
 protected:
  int64_t MinItemBytes() const override { return 2 + 1 + 2 + 4 + 4 + 8 * 2; }
};

inline constexpr int kScopeNameCount = 16;

class TScriptRoutine : public TScriptRoutineBase {
 public:
  bool SaveToStream(TStream& stream) const override;
  bool LoadFromStream(TStream& stream) override;
  // Reports "ブロックスタックが限界値を超えました。" past the stack limit.
  TScriptBlock& Push() override;
  // From the top block down; -1 when none has the type.
  int FindBlockByType(TBlockType type) const;
  // True while a block of a skipping type is open.
  bool Skipping() const {
    for (const auto& b : items_)
      if (IsSkippingBlockType(b->Type)) return true;
    return false;
  }

  std::array<std::string, kScopeNameCount> Scope;  // the object list; the first empty name ends it
  TWaitState WaitState = TWaitState::Running;
  int32_t WaitTime = 0;     // ms
  int32_t SecondTimer = 0;  // ms
  std::string JumpLabel;
  int32_t Channel = 0;
  std::string SecondLabel;
  std::string ThirdLabel;
};

class TScriptThreadBase : public TScriptDataListInterface<TScriptRoutine> {
 protected:
  int64_t MinItemBytes() const override { return 4 + kScopeNameCount * 2 + 1 + 4 + 4 + 2 + 4 + 2 + 2; }
};

class TScriptThread : public TScriptThreadBase {
 public:
  // Reports "サブルーチンスタックが限界値を超えました。" past the stack limit.
  TScriptRoutine& Push() override;
  // From the top routine down, the first whose base block (its first block,
  // of the routine-base type) has that label (compared with CompareNames);
  // -1 when none.
  int FindRoutineByLabel(std::string_view label) const;

  std::string Name;
};

}  // namespace vnrun
