// The layering of the subsystems: each one includes only from the
// subsystems its CMake target names in DEPS, and names none it does not
// include. Nothing but the platform layer includes SDL, ImGui, X11 or
// sd-bus. The command handlers and the layers below the objects reach the
// services of the engine context through their call or their maker, never
// through the process-wide globals the context holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TSubsystem {
  std::set<std::string> Deps;      // subsystems named in DEPS
  std::set<std::string> Includes;  // other subsystems its files include
  std::map<std::string, std::string> FirstIncluder;
  std::vector<std::string> PlatformHeaders;  // files that include a platform library
  bool HasSources = false;
};

std::map<std::string, TSubsystem> ScanTree(const fs::path& src) {
  std::map<std::string, TSubsystem> all;
  const std::regex declaration(R"(vnrun_subsystem\(\s*(\w+)([^)]*)\))");
  const std::regex dep(R"(\bvnrun_(\w+))");
  for (const auto& entry : fs::directory_iterator(src)) {
    if (!entry.is_directory() || !fs::exists(entry.path() / "CMakeLists.txt")) continue;
    const std::string cmake = ReadAll(entry.path() / "CMakeLists.txt");
    std::smatch m;
    if (!std::regex_search(cmake, m, declaration)) continue;
    TSubsystem& s = all[m[1]];
    const std::string args = m[2];
    for (std::sregex_iterator it(args.begin(), args.end(), dep), end; it != end; ++it) s.Deps.insert((*it)[1]);
  }
  const std::regex include(R"(#\s*include\s*([<"])([^">]+)[">])");
  for (auto& [name, s] : all) {
    for (const auto& entry : fs::recursive_directory_iterator(src / name)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".c")) continue;
      s.HasSources = s.HasSources || ext != ".h";
      const std::string text = ReadAll(entry.path());
      const std::string file = fs::relative(entry.path(), src).string();
      for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
        const std::string path = (*it)[2];
        if ((*it)[1] == "<") {
          for (const char* platform : {"SDL", "imgui", "X11/", "systemd/"})
            if (path.rfind(platform, 0) == 0) s.PlatformHeaders.push_back(file);
          continue;
        }
        const size_t slash = path.find('/');
        if (slash == std::string::npos) continue;
        const std::string other = path.substr(0, slash);
        if (other == name || !all.count(other)) continue;
        s.Includes.insert(other);
        s.FirstIncluder.emplace(other, file);
      }
    }
  }
  return all;
}

TEST(Layering, IncludesMatchTheCMakeDependencies) {
  const char* root = VNRUN_SOURCE_TREE;
  const auto all = ScanTree(fs::path(root) / "src");
  ASSERT_GE(all.size(), 5u);
  for (const auto& [name, s] : all) {
    for (const std::string& other : s.Includes)
      EXPECT_TRUE(s.Deps.count(other)) << s.FirstIncluder.at(other) << " includes " << other << ", which " << name
                                       << " does not depend on";
    // A subsystem with no code yet keeps the layering it is planned with.
    if (!s.HasSources) continue;
    for (const std::string& dep : s.Deps)
      EXPECT_TRUE(s.Includes.count(dep)) << name << " depends on " << dep << " but includes nothing of it";
    if (name != "platform") {
      EXPECT_TRUE(s.PlatformHeaders.empty()) << s.PlatformHeaders.front() << " includes a platform header";
    }
  }
  // The built-in screens reach their script thread through the port they
  // declare, never by standing on the layers above them.
  ASSERT_TRUE(all.count("screen"));
  for (const char* above : {"script", "objects", "shell"})
    EXPECT_FALSE(all.at("screen").Deps.count(above)) << "screen depends on " << above;
}

// The process-wide globals whose objects the engine context holds: the ones
// objects/engine.h names beside its slots.
std::set<std::string> ContextGlobals(const fs::path& src) {
  const std::string engine = ReadAll(src / "objects" / "engine.h");
  const std::regex global(R"(\bG[A-Z]\w+)");
  std::set<std::string> names;
  for (std::sregex_iterator it(engine.begin(), engine.end(), global), end; it != end; ++it) names.insert(it->str());
  return names;
}

TEST(Layering, HandlersAndTheLayersBelowTheObjectsReadNoGlobalTheContextHolds) {
  const fs::path src = fs::path(VNRUN_SOURCE_TREE) / "src";
  const std::set<std::string> globals = ContextGlobals(src);
  for (const char* name : {"GSystemData", "GAutoPlayTimer", "GImageCache", "GWaveDataManager"})
    ASSERT_TRUE(globals.count(name)) << "objects/engine.h no longer names " << name;
  std::string alternatives;
  for (const std::string& name : globals) alternatives += (alternatives.empty() ? "" : "|") + name;
  const std::regex call("\\b(" + alternatives + ")\\s*\\(");
  for (const char* folder : {"objects/commands", "script", "screen"}) {
    for (const auto& entry : fs::recursive_directory_iterator(src / folder)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int number = 1; std::getline(in, line); ++number) {
        std::smatch m;
        if (std::regex_search(line, m, call))
          ADD_FAILURE() << fs::relative(entry.path(), src).string() << ":" << number << " reads " << m[1]
                        << ", which the engine context holds";
      }
    }
  }
}

}  // namespace
