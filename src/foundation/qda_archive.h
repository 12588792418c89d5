// QDA archives ("QDA0"): a 256-byte header, then entries of 268 bytes
// {u32 offset from the start of the file, u32 stored size, u32 expanded size,
// char[256] ID}. With compression 1 every entry is a run of byte-pair blocks
// without a stream header; otherwise the bytes are stored as they are.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/stream.h"

namespace vnrun {

// Not an archive, no such ID, or damaged contents.
class EQDAError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The data of the entry whose ID equals id (case-insensitively), as a new
// memory stream at position 0. Throws EQDAError.
std::unique_ptr<TMemoryStream> QDALoadFromStream(TStream& archive, std::string_view id);
// fileName: an absolute path, or a name under the game folder in any letter
// case ("System\Surface.qda"). Throws EQDAError also when the file cannot
// be read.
std::unique_ptr<TMemoryStream> QDALoadFromFile(const std::string& fileName, std::string_view id);

}  // namespace vnrun
