// The data kinds that own something but draw nothing: the file object, the
// string list, and the math object (which carries only its name).
#pragma once

#include <memory>
#include <string>

#include "foundation/file_io_lib.h"
#include "foundation/string_list.h"
#include "objects/object_base.h"

namespace vnrun {

// file (kind 21): a name=value text file of the game data. A save keeps
// only the file name; loading opens the file again.
class TRukObjectDataFile : public TRukObjectDataCustom {
 public:
  explicit TRukObjectDataFile(std::string name);

  void Reset() override;
  void Describe(std::string& text) override;
  bool SaveToStream(TStream& stream) override;
  bool LoadFromStream(TStream& stream) override;

  TFileIOLib& File() { return *file_; }
  void SwapContents(TRukObjectDataFile& other) { file_.swap(other.file_); }

 private:
  std::unique_ptr<TFileIOLib> file_;
};

// list (kind 28): an unsorted list of text lines. Saved as an i32 line
// count and each line as a stream string.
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

// math (kind 27): its commands compute from their arguments alone.
class TRukObjectMath : public TRukObjectDataCustom {
 public:
  explicit TRukObjectMath(std::string name) : TRukObjectDataCustom(std::move(name)) { kind_ = TObjectKindNumber::Math; }
};

bool SwapFileObjects(TRukObjectDataFile& a, TRukObjectDataFile& b);
bool SwapStringLists(TRukObjectDataStringList& a, TRukObjectDataStringList& b);

}  // namespace vnrun
