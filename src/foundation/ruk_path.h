// The search-path list of a script interpreter and the rules for paths that
// scripts write. Paths are Shift-JIS with backslashes, relative to the game
// folder; the rules warn game authors through the error log when a script
// writes a path in a form the engine does not want, and refuse paths that
// would leave the game folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/foundation_texts.h"
#include "foundation/ruk_string_list.h"

namespace vnrun {

// True for a path that names something outside the folder it is taken
// from: a drive letter ("C:..."), or a ".." that climbs above the start
// once "part\.." pairs are cancelled. Separators may be "\" or "/".
bool ScriptPathLeavesFolder(std::string_view path);

class TRukPath : public TRukStringList {
 public:
  using TExistsCallback = std::function<bool(const std::string& path)>;
  using TFoundCallback = std::function<void(const std::string& path)>;
  using TBasePathCallback = std::function<std::string()>;

  // Also clears the saved flag.
  void Clear() override;
  // AddDirectory.
  int Add(std::string_view folder) override;
  // The list, then the flag byte.
  void SaveToStream(TStream& stream) const override;
  void LoadFromStream(TStream& stream) override;

  // Appends "\" when the folder does not end with one, then adds it.
  int AddDirectory(std::string_view folder);
  // The folder as AddDirectory stores it.
  static std::string DirectoryForm(std::string_view folder);

  // The path in the engine's form: "part\.." pairs cancelled, a leading "\"
  // dropped, doubled "\" made single, "/" turned into "\"; with warn set and
  // the quiet flag clear each of the last three logs its warning. A path
  // that leaves the game folder gives empty (and its own warning).
  std::string NormalizeScriptPath(std::string_view path, bool warn) const;
  // The first existing candidate of: base path + name, the name, each search
  // folder + name; each normalised (passing warn) before it is offered to the
  // exists callback. With notify set the found callback is told the result.
  // Empty for an empty name, without an exists callback, or when nothing is
  // found (then, with warn set and not quiet, the not-found warning).
  std::string FindFile(std::string_view name, bool notify, bool warn) const;

  void SetExistsCallback(TExistsCallback callback) { exists_ = std::move(callback); }
  void SetFoundCallback(TFoundCallback callback) { found_ = std::move(callback); }
  void SetBasePathCallback(TBasePathCallback callback) { basePath_ = std::move(callback); }
  uint8_t Flag() const { return flag_; }
  void SetFlag(uint8_t flag) { flag_ = flag; }
  bool Quiet() const { return quiet_; }
  void SetQuiet(bool quiet) { quiet_ = quiet; }

 private:
  TExistsCallback exists_;
  TFoundCallback found_;
  TBasePathCallback basePath_;
  uint8_t flag_ = 0;
  bool quiet_ = false;
};

}  // namespace vnrun
