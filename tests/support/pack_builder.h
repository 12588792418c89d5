// Building pack archives for tests from in-memory files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vnrun::test {

struct TPackFile {
  std::string name;  // Shift-JIS, backslashes, e.g. "System\\etc\\Game.dat"
  std::string bytes;
};

struct TPackBuildOptions {
  int version = 30;       // 10, 20 or 30
  bool writeHash = true;  // write the ".hash" index beside the pack
  // When not empty, the ".hash" index lists only these names (as found in
  // files); the pack still holds every file.
  std::vector<std::string> hashNames{};
  bool compress = true;
  bool scramble = true;
};

// Writes folder/packName (e.g. "data0.pack") and, unless told not to, its
// ".hash"; creates folder when missing. Returns the pack's path. Fails the
// running test (ADD_FAILURE) and returns empty on error.
std::string BuildPack(const std::string& folder, const std::string& packName, const std::vector<TPackFile>& files,
                      const TPackBuildOptions& options = {});

// An entry of a pack that holds its bytes followed by a hole: size bytes in
// all, of which only the first ones take room on disk.
struct TSparseEntry {
  std::string name;
  std::string bytes;
  uint64_t size = 0;  // at least bytes.size(), below 4 GiB
};

// Writes a version 1.0 pack of entries stored plain (no ".hash"); entries
// of the same bytes and size share their room. Returns the pack's path, or
// empty (the running test failed) on error.
std::string BuildSparsePack(const std::string& folder, const std::string& packName,
                            const std::vector<TSparseEntry>& entries);

// A fresh empty folder under the system's temporary folder, removed with all
// its contents on destruction.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::string& Path() const { return path_; }
  // Path() + "/" + relative.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }
  // Writes a file (creating parent folders); returns its path.
  std::string WriteFile(const std::string& relative, const std::string& bytes) const;

 private:
  std::string path_;
};

}  // namespace vnrun::test
