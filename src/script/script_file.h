// Reading a ".s" script with its includes into one list of lines and a
// table of labels: the script file syntax.
//
//   - A TAB is dropped anywhere. A double quote toggles the in-quote state
//     (off at the start of each line). Outside quotes, and only when another
//     character follows, "//" ends the line and "/*" ... "*/" is a block
//     comment that may span lines (both pairs are dropped).
//   - A trimmed line of at least four characters beginning "@@@" includes
//     the file named by the rest of the line ("@@@!" includes it only once
//     per load); the included lines take its place.
//   - Any other trimmed line beginning "@@" is a label; "@@!" makes an
//     untraced label (its lines are neither reported nor rewritten).
//   - Statements within a line are separated by backslashes outside braces
//     and double quotes (see CutStatement).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/stream.h"

namespace vnrun {

// Where scripts come from. The default is the game-file layer: a name is
// resolved with ResolveGameFile and opened with OpenGameFile.
struct TScriptSource {
  std::function<std::string(std::string_view name)> Resolve;
  std::function<std::unique_ptr<TMemoryStream>(std::string_view resolvedName)> Open;
  static TScriptSource GameFiles();
};

struct TScriptLabel {
  std::string Name;        // the trimmed label line, NormalizeName applied
  int32_t Hash = 0;        // StringHash of Name
  int32_t LineIndex = 0;   // index of the label line in the line list
  std::string File;        // normalised name of the file that holds it
  int32_t LineInFile = 0;  // 0-based line number in that file
  bool Untraced = false;   // "@@!name"
  std::string Key;         // File + Name: the key of the line-visit record
};

// A script file as loaded: immutable once built, shared by every reader
// that enters the same file.
struct TScriptFile {
  std::vector<std::string> Lines;
  std::vector<TScriptLabel> Labels;
  // Statement ends of each line when cut from column 0 onwards: the i-th
  // statement of a line runs from Cuts[line][i-1] (0 for the first) to
  // Cuts[line][i].
  std::vector<std::vector<uint32_t>> Cuts;
  // The statements those cuts give, trimmed as they are handed out.
  std::vector<std::vector<std::string>> Statements;
  // Per statement, what the interpreter running the file keeps of it (its
  // parsed form): trusted while Epoch is the interpreter's current one.
  // Each reader loads its own copy of a file, so one interpreter writes it.
  struct TStatementMemo {
    uint64_t Epoch = 0;  // 0: nothing kept
    const void* Value = nullptr;
  };
  mutable std::vector<std::vector<TStatementMemo>> Memos;
  // The bytes of script text read for it (the file and its includes).
  size_t TextBytes = 0;

  // Index of the first label of that normalised name, or -1.
  int FindNormalized(std::string_view normalizedName) const;
  void BuildIndex();

 private:
  std::unordered_map<std::string, int> index_;
};

// The number of files one load may read (the file itself and its includes);
// reaching it is taken as an include loop.
inline constexpr int kMaxLoadedFiles = 100;
// Bounds of one load (the file and its includes) against hostile data, far
// above any real game: a load that would hold more lines or more bytes of
// script text fails like a file that cannot be read.
inline constexpr size_t kMaxScriptLoadLines = 2'000'000;
inline constexpr size_t kMaxScriptLoadBytes = size_t{64} << 20;

enum class TScriptLoadResult { Ok, NotFound, Failed, IncludeLoop };

// Reads the resolved file and its includes into file. A missing file or
// include, an include of the file itself, and reaching kMaxLoadedFiles make
// the load fail: the first of them is reported through ErrorLog
// ("ScriptLoad:" + text) and the rest of the load is abandoned. Passing
// kMaxScriptLoadLines or kMaxScriptLoadBytes, or running out of memory, fails
// the load with one note on standard error. The caller reports the load's
// own failure (loop or read failure).
TScriptLoadResult LoadScriptFile(const TScriptSource& source, const std::string& resolvedName, TScriptFile& file);

// Removes the comments and TABs of one line; blockComment carries the block
// state from line to line.
std::string StripComments(std::string_view line, bool& blockComment);

// The end of the statement that starts at column: the index of the second
// backslash at brace depth 0 outside double quotes, or the line's length.
size_t CutStatement(std::string_view line, size_t column);

}  // namespace vnrun
