// list (kind 28): an unsorted list of text lines. Saved as an i32 line
// count and each line as a stream string.
#pragma once

#include <memory>
#include <string>

#include "foundation/string_list.h"
#include "objects/object_base.h"

namespace vnrun {

class TRukObjectDataStringList : public TRukObjectDataCustom {
 public:
  explicit TRukObjectDataStringList(std::string name);

  void Reset() override;
  void Describe(std::string& text) override;
  bool SaveToStream(TStream& stream) override;
  // A count below 0 or beyond what the bytes left can hold, or a line cut
  // short, fails and leaves the list as it was.
  bool LoadFromStream(TStream& stream) override;

  TStringList& Lines() { return *lines_; }
  void SwapContents(TRukObjectDataStringList& other) { lines_.swap(other.lines_); }

 private:
  std::unique_ptr<TStringList> lines_;
};

bool SwapStringLists(TRukObjectDataStringList& a, TRukObjectDataStringList& b);

}  // namespace vnrun
