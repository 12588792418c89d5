#include "foundation/pack_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "foundation/pack_writer.h"
#include "foundation/sjis_utf8.h"
#include "foundation/stream.h"
#include "foundation/written_files.h"

namespace vnrun {

namespace fs = std::filesystem;

namespace {

bool SamePath(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

std::string LowerASCII(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return s;
}

// Removes the file and every file of its folder whose name differs from it
// only in letter case: the pack reader takes an index of any case.
void RemoveAnyCase(const fs::path& file) {
  std::error_code ec;
  const std::string wanted = LowerASCII(file.filename().string());
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (LowerASCII(it->path().filename().string()) == wanted) doomed.push_back(it->path());
  for (const auto& p : doomed) fs::remove(p, ec);
  fs::remove(file, ec);
}

// "<what> <file>: <the system's reason>", for the error just reported in errno.
std::string SystemFailure(const char* what, const std::string& file) {
  const int err = errno;
  std::string text = what;
  text += ' ';
  text += file;
  text += ": ";
  text += std::strerror(err);
  return text;
}

// A temporary file in the folder of target, removed on destruction unless
// it was renamed over target.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const std::string& target) : path_(TemporaryName(target)) {}
  ~TTemporaryFile() {
    if (created_) ::unlink(path_.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  bool Create() {
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) return false;
    ::fchmod(fd, 0644);
    ::close(fd);
    created_ = true;
    return true;
  }
  const std::string& Path() const { return path_; }
  bool RenameTo(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) return false;
    created_ = false;
    return true;
  }

 private:
  static std::string TemporaryName(const std::string& target) {
    const fs::path p(target);
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    std::string name = ".";
    name += p.filename().string();
    name += ".tmpXXXXXX";
    return (folder / name).string();
  }
  std::string path_;
  bool created_ = false;
};

}  // namespace

bool BuildPackFromFolder(const std::string& sourceFolder, const std::string& packFileName,
                         const TPackFolderOptions& options, std::string* error, std::vector<std::string>* names) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  std::error_code ec;
  if (!fs::is_directory(sourceFolder, ec)) return fail("not a folder: " + sourceFolder);
  const std::string hashFileName = ReplaceFileExtension(packFileName, ".hash");

  // Relative UTF-8 paths in a stable order, leaving out the output itself
  // when it is written into the folder being packed.
  std::vector<std::pair<std::string, fs::path>> files;
  fs::recursive_directory_iterator it(sourceFolder, ec), endIt;
  if (ec) return fail("cannot list " + sourceFolder + ": " + ec.message());
  for (; it != endIt; it.increment(ec)) {
    if (ec) return fail("cannot list " + sourceFolder + ": " + ec.message());
    if (!it->is_regular_file(ec)) continue;
    const fs::path& p = it->path();
    if (SamePath(p, packFileName) || SamePath(p, hashFileName)) continue;
    files.emplace_back(p.lexically_relative(sourceFolder).generic_string(), p);
  }
  std::sort(files.begin(), files.end());

  // The pack and its index are written to temporary files beside the
  // output and renamed over it only once both are complete: a kill, a full
  // disk or a refused file leaves the old pair as it was and nothing else.
  // A run killed before its renames left its temporaries: they go first.
  RemoveStaleTemporaries(packFileName);
  RemoveStaleTemporaries(hashFileName);
  TTemporaryFile tmpPack(packFileName), tmpHash(hashFileName);
  if (!tmpPack.Create()) return fail(SystemFailure("cannot create a file beside", packFileName));
  if (options.writeHash && !tmpHash.Create()) return fail(SystemFailure("cannot create a file beside", hashFileName));
  try {
    std::unique_ptr<TFilePackWriter> made;
    try {
      made = std::make_unique<TFilePackWriter>(tmpPack.Path(), options.version);
    } catch (const EStreamError&) {
      return fail(SystemFailure("cannot write", packFileName));
    }
    TFilePackWriter& writer = *made;
    TPackEntryOptions entryOptions;
    entryOptions.compress = options.compress;
    entryOptions.scramble = options.scramble;
    for (const auto& [relative, path] : files) {
      auto converted = TryUTF8ToSJIS(relative);
      if (!converted) return fail("file name has no Shift-JIS form: " + relative);
      std::string name = std::move(*converted);
      std::replace(name.begin(), name.end(), '/', '\\');
      auto bytes = ReadWholeFile(path.string());
      if (!bytes) return fail(SystemFailure("cannot read", path.string()));
      if (bytes->Size() > 0xFFFFFFFFll) return fail("file too large for a pack entry: " + relative);
      int added;
      try {
        added = writer.Add(name, bytes->Memory(), static_cast<size_t>(bytes->Size()), entryOptions);
      } catch (const EStreamError&) {
        return fail(SystemFailure("cannot write", packFileName));
      }
      if (added < 0) {
        if (writer.Count() >= 65535) return fail("too many files for one pack (65535 at most)");
        return fail("two files have the same name apart from letter case: " + relative);
      }
    }
    try {
      writer.Finish();
    } catch (const EStreamError&) {
      return fail(SystemFailure("cannot write", packFileName));
    }
    if (options.writeHash) {
      try {
        WritePackHashFile(tmpHash.Path(), writer);
        TFileStream(tmpHash.Path(), TFileStream::TMode::ReadWrite).Flush();
      } catch (const EStreamError&) {
        return fail(SystemFailure("cannot write", hashFileName));
      }
    }
    if (names) *names = writer.Names();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  if (!tmpPack.RenameTo(packFileName)) return fail(SystemFailure("cannot replace", packFileName));
  if (options.writeHash) {
    if (!tmpHash.RenameTo(hashFileName)) return fail(SystemFailure("cannot replace", hashFileName));
  } else {
    RemoveAnyCase(hashFileName);  // a stale index would hide entries
  }
  return true;
}

}  // namespace vnrun
