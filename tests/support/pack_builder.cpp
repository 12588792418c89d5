/*
 * Builds pack archives on disk for tests, either through the engine's pack writer with an optional
 * ".hash" index, or by hand as a version 1.0 pack whose entries may end in a hole. Both report
 * errors as a non-fatal gtest failure and an empty path, so the test keeps running and can check
 * the result. TTempFolder gives each test a folder named by process id and a counter shared across
 * the process, and removes it recursively when it goes.
 */
#include "support/pack_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "foundation/checksum.h"
#include "foundation/pack_format.h"
#include "foundation/pack_writer.h"
#include "foundation/scramble.h"
#include "foundation/stream.h"

namespace vnrun::test {

namespace fs = std::filesystem;

std::string BuildPack(const std::string& folder, const std::string& packName, const std::vector<TPackFile>& files,
                      const TPackBuildOptions& options) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string packPath = folder + "/" + packName;
  const std::string hashPath = ReplaceFileExtension(packPath, ".hash");
  try {
    std::vector<int> indexes;
    std::vector<std::string> names;
    {
      TFilePackWriter writer(packPath, options.version);
      TPackEntryOptions entryOptions;
      entryOptions.compress = options.compress;
      entryOptions.scramble = options.scramble;
      for (const auto& f : files) {
        const int index = writer.Add(f.name, f.bytes, entryOptions);
        if (index < 0) {
          ADD_FAILURE() << "BuildPack: entry refused: " << f.name;
          return {};
        }
        names.push_back(f.name);
        indexes.push_back(index);
      }
      writer.Finish();
    }
    // An older .hash at this path is removed first, so writeHash = false leaves no stale index
    // behind.
    fs::remove(hashPath, ec);
    if (options.writeHash) {
      if (options.hashNames.empty()) {
        WritePackHashFile(hashPath, names, indexes);
      } else {
        // Each hash name maps to the index of the first file with that name; names and indexes are
        // parallel vectors.
        std::vector<int> subset;
        for (const auto& n : options.hashNames) {
          size_t i = 0;
          while (i < names.size() && names[i] != n) ++i;
          if (i == names.size()) {
            ADD_FAILURE() << "BuildPack: hash name not among the files: " << n;
            return {};
          }
          subset.push_back(indexes[i]);
        }
        WritePackHashFile(hashPath, options.hashNames, subset);
      }
    }
  } catch (const std::exception& e) {
    ADD_FAILURE() << "BuildPack: " << e.what();
    return {};
  }
  return packPath;
}

std::string BuildSparsePack(const std::string& folder, const std::string& packName,
                            const std::vector<TSparseEntry>& entries) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string packPath = folder + "/" + packName;
  std::ofstream out(packPath, std::ios::binary | std::ios::trunc);
  std::string index;
  uint64_t end = 0;
  std::map<std::pair<std::string, uint64_t>, uint64_t> placed;
  for (const TSparseEntry& e : entries) {
    // Sizes from bytes.size() up to 0xFFFFFFFF are accepted, because the record stores them as
    // u32.
    if (e.size < e.bytes.size() || e.size > 0xFFFFFFFFu) {
      ADD_FAILURE() << "BuildSparsePack: bad size for " << e.name;
      return {};
    }
    // Entries with equal bytes and size reuse the first one's offset. Only a new pair is written,
    // and end moves on by the full size, so seeking to the next offset past the written bytes
    // leaves the rest as a hole.
    auto [at, fresh] = placed.emplace(std::make_pair(e.bytes, e.size), end);
    if (fresh) {
      out.seekp(static_cast<std::streamoff>(end));
      out.write(e.bytes.data(), static_cast<std::streamsize>(e.bytes.size()));
      end += e.size;
    }
    const std::string name = ScrambleString(e.name, 0, kPackNameSeed);
    // Each entry goes out as the 2-byte name length, then the scrambled name, then the record that
    // follows those two bytes here.
    uint8_t record[2 + kPackEntryRecordSize] = {};
    StoreU16LE(record, static_cast<uint16_t>(name.size()));
    index.append(reinterpret_cast<const char*>(record), 2);
    uint8_t* r = record + 2;
    StoreU64LE(r, at->second);
    // The same size goes in both size fields at 8 and 12, since entries are stored plain.
    StoreU32LE(r + 8, static_cast<uint32_t>(e.size));
    StoreU32LE(r + 12, static_cast<uint32_t>(e.size));
    // Small entries are checked against their checksum: of the bytes and
    // the zeros after them.
    if (e.size < kPackChecksumLimit) {
      std::string whole = e.bytes;
      whole.resize(static_cast<size_t>(e.size), '\0');
      StoreU32LE(r + 24, Checksum64(whole.data(), whole.size()));
    }
    index += name;
    index.append(reinterpret_cast<const char*>(r), kPackEntryRecordSize);
  }
  // The index begins at end, past any trailing hole, so the file length is end plus the index plus
  // the tail.
  out.seekp(static_cast<std::streamoff>(end));
  out.write(index.data(), static_cast<std::streamsize>(index.size()));
  // The tail holds the signature at 0, the entry count at 16 and the index offset at 20; the rest
  // is zero.
  uint8_t tail[kPackTailSize] = {};
  std::memcpy(tail, kPackSignature10.data(), kPackSignature10.size());
  StoreU32LE(tail + 16, static_cast<uint32_t>(entries.size()));
  StoreU64LE(tail + 20, end);
  out.write(reinterpret_cast<const char*>(tail), sizeof tail);
  if (!out) {
    ADD_FAILURE() << "BuildSparsePack: cannot write " << packPath;
    return {};
  }
  return packPath;
}

TTempFolder::TTempFolder() {
  // serial is shared by every TTempFolder in the process, so each name is new within a run. The
  // loop skips names that already exist, and any other error throws.
  static std::atomic<int> serial{0};
  const fs::path root = fs::temp_directory_path();
  for (;;) {
    fs::path p = root / ("vnrun-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
    if (ec) throw fs::filesystem_error("cannot create a temporary folder", p, ec);
  }
}

TTempFolder::~TTempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string TTempFolder::WriteFile(const std::string& relative, const std::string& bytes) const {
  const fs::path p = fs::path(path_) / relative;
  std::error_code ec;
  // Parent folders are created first, so "a/b/c.txt" can be written into a fresh folder.
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p.string();
}

}  // namespace vnrun::test
