/*
 * Wraps one name=value file library as a script object: reset clears it, save and load go straight
 * to it, and a swap exchanges the owned libraries.
 */
#include "objects/kinds/file_object.h"

#include "foundation/stream.h"

namespace vnrun {

TRukObjectDataFile::TRukObjectDataFile(std::string name)
    : TRukObjectDataCustom(std::move(name)), file_(std::make_unique<TFileIOLib>()) {
  kind_ = TObjectKindNumber::File;
}

void TRukObjectDataFile::Reset() {
  TRukObjectDataCustom::Reset();
  file_->Clear();
}

void TRukObjectDataFile::Describe(std::string& text) { text = "file(" + file_->FileName() + ")"; }

bool TRukObjectDataFile::SaveToStream(TStream& stream) {
  file_->SaveToStream(stream);
  return true;
}

// A stream error while reading becomes a false return instead of leaving this method as an
// exception.
bool TRukObjectDataFile::LoadFromStream(TStream& stream) {
  try {
    file_->LoadFromStream(stream);
  } catch (const EStreamError&) {
    return false;
  }
  return true;
}

bool SwapFileObjects(TRukObjectDataFile& a, TRukObjectDataFile& b) {
  a.SwapContents(b);
  return true;
}

}  // namespace vnrun
