#include "screen/slot_swap.h"

#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "foundation/loose_files.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"

namespace vnrun {

namespace {

bool gForceFallback = false;

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Renames within the folder both paths share, reached beneath the base
// written files go to as every write reaches it. errno tells why it failed.
bool RenameInFolder(const std::string& from, const std::string& to, unsigned flags) {
  if (ParentOf(to) != ParentOf(from)) {
    errno = EXDEV;
    return false;
  }
  TUniqueFd folder;
  std::string name;
  if (!OpenWrittenFolder(from, folder, name)) {
    errno = EACCES;
    return false;
  }
  const int result = ::renameat2(folder.Get(), name.c_str(), folder.Get(), NameOf(to).c_str(), flags);
  const int error = errno;
  ForgetFolderListing(ParentOf(from));
  errno = error;
  return result == 0;
}

std::unique_ptr<TMemoryStream> ReadSlot(const std::string& path) {
  return path.empty() ? nullptr : ReadWrittenFile(path);
}

}  // namespace

void ForceSlotSwapFallbackForTests(bool on) { gForceFallback = on; }

TSlotSwap SwapSlotFiles(std::string_view first, std::string_view second) {
  const std::string readA = ReadPathFor(first), readB = ReadPathFor(second);
  if (readA.empty() && readB.empty()) return TSlotSwap::Done;
  const std::string pathA = WritePathFor(first), pathB = WritePathFor(second);
  if (pathA.empty() || pathB.empty()) return TSlotSwap::SwapFailed;
  // A save the engine can only read where it was (a read-only game folder)
  // is copied rather than renamed.
  const bool inPlace = (readA.empty() || readA == pathA) && (readB.empty() || readB == pathB);
  if (inPlace && !readA.empty() && !readB.empty() && !gForceFallback) {
    if (RenameInFolder(pathA, pathB, RENAME_EXCHANGE)) return TSlotSwap::Done;
    if (errno != EINVAL && errno != ENOSYS) return TSlotSwap::SwapFailed;
  }
  if (inPlace && (readA.empty() || readB.empty())) {
    const bool moved = readA.empty() ? RenameInFolder(pathB, pathA, 0) : RenameInFolder(pathA, pathB, 0);
    return moved ? TSlotSwap::Done : TSlotSwap::SwapFailed;
  }

  // Both read before anything is written; each write replaces its slot whole.
  const std::unique_ptr<TMemoryStream> bytesA = ReadSlot(readA), bytesB = ReadSlot(readB);
  if ((!readA.empty() && !bytesA) || (!readB.empty() && !bytesB)) return TSlotSwap::SwapFailed;
  if (bytesB) {
    if (!AtomicWriteFile(pathA, *bytesB)) return TSlotSwap::DeleteFailed;
  } else if (!DeleteWrittenFile(first)) {
    return TSlotSwap::DeleteFailed;
  }
  const bool written = bytesA ? AtomicWriteFile(pathB, *bytesA) : DeleteWrittenFile(second);
  if (!written) {
    // The first slot gets its own save back.
    if (bytesA) AtomicWriteFile(pathA, *bytesA);
    return TSlotSwap::SwapFailed;
  }
  return TSlotSwap::Done;
}

}  // namespace vnrun
