#include "support/pack_builder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/pack_writer.h"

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
    fs::remove(hashPath, ec);
    if (options.writeHash) {
      if (options.hashNames.empty()) {
        WritePackHashFile(hashPath, names, indexes);
      } else {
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

TTempFolder::TTempFolder() {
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
  fs::remove_all(path_, ec);
}

std::string TTempFolder::WriteFile(const std::string& relative, const std::string& bytes) const {
  const fs::path p = fs::path(path_) / relative;
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p.string();
}

}  // namespace vnrun::test
