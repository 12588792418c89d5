// file (kind 21): a name=value text file of the game data. A save keeps
// only the file name; loading opens the file again.
#pragma once

#include <memory>
#include <string>

#include "foundation/file_io_lib.h"
#include "objects/object_base.h"

namespace vnrun {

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

bool SwapFileObjects(TRukObjectDataFile& a, TRukObjectDataFile& b);

}  // namespace vnrun
