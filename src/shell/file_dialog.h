// The file-open and file-save dialogs: a form with the folder's entries, a
// name box and the file types of a filter text ("Text (*.txt)|*.txt|All
// (*.*)|*.*"). Names cross as Shift-JIS: a file or folder whose name CP932
// cannot write is not listed and cannot be chosen. The process's current
// folder is never changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

class TDialogHost;

struct TFileType {
  std::string Label;                  // Shift-JIS
  std::vector<std::string> Patterns;  // "*.txt"; "*" and "?" are wild, letters match in any case
};

// The filter's label and pattern pairs; patterns split at ';'. A label
// without its patterns matches every file; an empty filter gives no types.
std::vector<TFileType> ParseFileFilter(std::string_view filter);
// Whether the Shift-JIS name matches the pattern: '*' any run, '?' one
// character, ASCII letters in any case.
bool MatchesFilePattern(std::string_view name, std::string_view pattern);

struct TFileDialogOptions {
  bool Save = false;
  std::string FileName;          // the name box at the start (may hold a folder part)
  std::string Title;             // empty: the dialog's own
  std::string Folder;            // the folder at the start; empty or missing: the current one
  std::string DefaultExtension;  // added to a name without one ("txt" or ".txt")
  std::string Filter;
};

// The chosen file's absolute path in Shift-JIS, or nothing when cancelled.
// Open wants a file that exists; save asks before it overwrites one.
std::optional<std::string> ShowFileDialog(TDialogHost& host, const TFileDialogOptions& options);

}  // namespace vnrun
