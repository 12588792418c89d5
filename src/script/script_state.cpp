/*
 * Writes the interpreter's control stacks to a stream and reads them back. A list writes its count
 * and then each item, and reads into a cleared list after checking that count against the stack
 * limit and the bytes left. A block writes its base fields and eight data strings, a routine its
 * blocks as a list and then its own fields, a thread its routines. Push on a routine or thread
 * reports passing the limit and keeps the item.
 */
#include "script/script_state.h"

#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "script/interpreter_messages.h"

namespace vnrun {

template <class TItem>
bool TScriptDataListInterface<TItem>::SaveToStream(TStream& stream) const {
  stream.WriteI32(Count());
  for (const auto& item : items_)
    if (!item->SaveToStream(stream)) return false;
  return true;
}

template <class TItem>
bool TScriptDataListInterface<TItem>::LoadFromStream(TStream& stream) {
  Clear();
  try {
    const int32_t count = stream.ReadI32();
    if (count < 0 || count > kScriptStackLimit + 1) return false;
    // Refuses before anything is allocated. Example: a routine's block takes at least 29 bytes, so
    // a count of 1000 needs 29,000 bytes left.
    if (int64_t{count} * MinItemBytes() > stream.Remaining()) return false;
    for (int32_t i = 0; i < count; ++i) {
      // Not through Push: a restored stack is not a new call or block.
      if (!AppendItem().LoadFromStream(stream)) {
        Clear();
        return false;
      }
    }
  } catch (const EStreamError&) {
    Clear();
    return false;
  }
  return true;
}

// The members are defined here, so only these two instantiations exist for other files to link.
template class TScriptDataListInterface<TScriptBlock>;
template class TScriptDataListInterface<TScriptRoutine>;

void TScriptBlockBase::Clear() {
  File.clear();
  Type = TBlockType{};
  Label.clear();
  LineOffset = 0;
  Column = 0;
}

bool TScriptBlockBase::SaveToStream(TStream& stream) const {
  WriteShortString(stream, File);
  stream.WriteU8(static_cast<uint8_t>(Type));
  WriteShortString(stream, Label);
  stream.WriteI32(LineOffset);
  stream.WriteI32(Column);
  return true;
}

bool TScriptBlockBase::LoadFromStream(TStream& stream) {
  try {
    File = ReadShortString(stream);
    Type = static_cast<TBlockType>(stream.ReadU8());
    Label = ReadShortString(stream);
    LineOffset = stream.ReadI32();
    Column = stream.ReadI32();
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

void TScriptBlock::Clear() {
  TScriptBlockBase::Clear();
  for (auto& d : Data) d.clear();
}

bool TScriptBlock::SaveToStream(TStream& stream) const {
  if (!TScriptBlockBase::SaveToStream(stream)) return false;
  // All eight strings are written, used or not, so a load reads the same layout.
  for (const auto& d : Data) WriteShortString(stream, d);
  return true;
}

bool TScriptBlock::LoadFromStream(TStream& stream) {
  if (!TScriptBlockBase::LoadFromStream(stream)) return false;
  try {
    for (auto& d : Data) d = ReadShortString(stream);
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

bool TScriptRoutine::SaveToStream(TStream& stream) const {
  // The base save is the block list, so a routine's blocks come before its own fields.
  if (!TScriptRoutineBase::SaveToStream(stream)) return false;
  for (const auto& s : Scope) WriteShortString(stream, s);
  stream.WriteU8(static_cast<uint8_t>(WaitState));
  stream.WriteI32(WaitTime);
  stream.WriteI32(SecondTimer);
  WriteShortString(stream, JumpLabel);
  stream.WriteI32(Channel);
  WriteShortString(stream, SecondLabel);
  WriteShortString(stream, ThirdLabel);
  return true;
}

bool TScriptRoutine::LoadFromStream(TStream& stream) {
  if (!TScriptRoutineBase::LoadFromStream(stream)) return false;
  try {
    for (auto& s : Scope) s = ReadShortString(stream);
    // Any number reads; a game load refuses the ones the loop does not know.
    WaitState = static_cast<TWaitState>(stream.ReadU8());
    WaitTime = stream.ReadI32();
    SecondTimer = stream.ReadI32();
    JumpLabel = ReadShortString(stream);
    Channel = stream.ReadI32();
    SecondLabel = ReadShortString(stream);
    ThirdLabel = ReadShortString(stream);
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

TScriptBlock& TScriptRoutine::Push() {
  TScriptBlock& block = AppendItem();
  // The count is checked after appending, so the push that reaches 1025 is reported and kept; that
  // is the extra entry a saved stack may hold.
  if (Count() > kScriptStackLimit) ErrorLog(interp_msg::kBlockStackLimit);
  return block;
}

int TScriptRoutine::FindBlockByType(TBlockType type) const {
  // Searching from the top finds the innermost block. Example: with blocks RoutineBase, IfActive,
  // ForRunning, IfActive, looking for IfActive gives 3.
  for (int i = Count() - 1; i >= 0; --i)
    if (items_[static_cast<size_t>(i)]->Type == type) return i;
  return -1;
}

TScriptRoutine& TScriptThread::Push() {
  TScriptRoutine& routine = AppendItem();
  if (Count() > kScriptStackLimit) ErrorLog(interp_msg::kRoutineStackLimit);
  return routine;
}

int TScriptThread::FindRoutineByLabel(std::string_view label) const {
  for (int i = Count() - 1; i >= 0; --i) {
    const TScriptRoutine& r = *items_[static_cast<size_t>(i)];
    // A routine with no blocks gets nullptr here and is passed over.
    const TScriptBlock* base = r.Items(0);
    if (base && base->Type == TBlockType::RoutineBase && CompareNames(base->Label, label) == 0) return i;
  }
  return -1;
}

}  // namespace vnrun
