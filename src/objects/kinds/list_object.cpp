/*
 * Keeps a list of text lines behind a script object, saving it as a 32-bit count followed by each
 * line as a short stream string and reading it back in the same order.
 */
#include "objects/kinds/list_object.h"

#include <vector>

#include "foundation/stream.h"
#include "foundation/stream_string.h"

namespace vnrun {

TRukObjectDataStringList::TRukObjectDataStringList(std::string name)
    : TRukObjectDataCustom(std::move(name)), lines_(std::make_unique<TStringList>()) {
  kind_ = TObjectKindNumber::StringList;
}

void TRukObjectDataStringList::Reset() {
  TRukObjectDataCustom::Reset();
  lines_->Clear();
}

void TRukObjectDataStringList::Describe(std::string& text) { text = "Lines(" + std::to_string(lines_->Count()) + ")"; }

bool TRukObjectDataStringList::SaveToStream(TStream& stream) {
  // The count is narrowed to int32 to match the format LoadFromStream reads.
  stream.WriteI32(static_cast<int32_t>(lines_->Count()));
  for (const std::string& line : lines_->Lines()) WriteShortString(stream, line);
  return true;
}

bool TRukObjectDataStringList::LoadFromStream(TStream& stream) {
  try {
    const int32_t count = stream.ReadI32();
    // Every line takes at least its two length bytes.
    if (count < 0 || count > stream.Remaining() / 2) return false;
    // Lines are read into a local vector and moved in only after every read succeeds, so a short
    // or failing read leaves the current list unchanged.
    std::vector<std::string> lines;
    lines.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) lines.push_back(ReadShortString(stream));
    lines_->Lines() = std::move(lines);
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

bool SwapStringLists(TRukObjectDataStringList& a, TRukObjectDataStringList& b) {
  a.SwapContents(b);
  return true;
}

}  // namespace vnrun
