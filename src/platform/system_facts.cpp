/*
 * Wraps uname and statvfs, copying the kernel's identification strings and a file system's size
 * into plain structs. Both return false, leaving the struct unchanged, when the call fails.
 */
#include "platform/system_facts.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>

namespace vnrun {

bool QueryKernelFacts(TKernelFacts& facts) {
  utsname name{};
  if (uname(&name) != 0) return false;
  facts.SystemName = name.sysname;
  facts.Release = name.release;
  facts.Version = name.version;
  facts.Machine = name.machine;
  return true;
}

bool QueryFileSystemSpace(const std::string& path, TFileSystemFacts& facts) {
  struct statvfs info {};
  if (statvfs(path.c_str(), &info) != 0) return false;
  // Block counts are in f_frsize units, with f_bsize used when that is 0; for example, 1000 blocks
  // of 4096 give 4096000 bytes.
  const uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
  facts.AvailableBytes = static_cast<uint64_t>(info.f_bavail) * unit;
  facts.TotalBytes = static_cast<uint64_t>(info.f_blocks) * unit;
  return true;
}

}  // namespace vnrun
