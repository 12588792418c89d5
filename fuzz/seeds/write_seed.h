// Writes one seed file (its folders made as needed) and says so.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

inline void WriteSeed(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
}
