// TRukReader: hands an interpreter the statements of a script file one at a
// time, from a position (label, line offset within the label, column).
//
// It loads a ".s" file with its includes (script_file.h has the syntax),
// keeps the table of labels, rewrites each line as it is entered (the
// line-replacement service, the replace table, the empty-line text and the
// text-line prefix) and reports every line entered under a traced label to
// the line-visit callback. Files entered before are kept by resolved name,
// up to kReaderKeptTextBytes of script text beyond the current file (the
// file entered longest ago leaves first), so jumping back to one of them
// does not read or parse it again; a file that left is read again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/replace_table.h"
#include "script/script_file.h"

namespace vnrun {

class TStream;

// Texts the reader keeps in 128-byte fields hold at most this many bytes.
inline constexpr size_t kReaderShortStringMax = 127;
// The script text of the files the reader keeps besides the current one.
inline constexpr size_t kReaderKeptTextBytes = size_t{32} << 20;

class TRukReader {
 public:
  // Called for every line entered under a traced label with the label's
  // file followed by its name, and the line offset within the label.
  using TLineVisit = std::function<void(const std::string& labelKey, int32_t lineOffset)>;

  // keptTextBytes: the bound on the text of the files kept besides the
  // current one.
  explicit TRukReader(TScriptSource source = TScriptSource::GameFiles(), size_t keptTextBytes = kReaderKeptTextBytes);
  TRukReader(const TRukReader&) = delete;
  TRukReader& operator=(const TRukReader&) = delete;

  void SetLineVisit(TLineVisit callback) { lineVisit_ = std::move(callback); }

  // Drops the lines and the position (no label, line -1, column 0) and
  // empties the file name, the prefix and the empty-line text; the replace
  // table stays. Loaded files are forgotten too, so the next load reads
  // the game data afresh.
  void Clear();

  // Enters a script file. Without reload, a name equal to the current file
  // name (after NormalizeName) is taken as loaded already. A name that does
  // not resolve gives false silently; a failed read or include is reported
  // and gives false, and the reader then keeps its previous file and
  // position. The position is not moved: jump to a label next.
  bool Load(std::string_view name, bool reload);
  // Loads file afresh unless it is "self", then jumps to label.
  bool JumpFile(std::string_view file, std::string_view label);
  // False (position unchanged) when the label is absent; else enters line
  // (label line + lineOffset) at column.
  bool Jump(std::string_view label, int32_t lineOffset, int32_t column);

  // The next statement, trimmed; empty when there are no lines or the line
  // entered is empty.
  std::string NextStatement();
  // The same statement without a copy. Memo is the statement's slot in the
  // file (nullptr for a line rewritten as it was entered, or an empty
  // line). Text stays valid while the file is loaded and until
  // ReleaseRetired once Clear dropped it; without a Memo, only until the
  // next statement is asked for.
  struct TStatementRef {
    const std::string* Text;
    TScriptFile::TStatementMemo* Memo;
  };
  TStatementRef NextStatementRef();
  // Frees the files Clear dropped (their statements may still be running
  // while Clear runs).
  void ReleaseRetired() {
    if (!retired_.empty()) retired_.clear();
  }
  // Asked before every statement.
  bool AtEnd() const {
    const int64_t last = static_cast<int64_t>(LineCount()) - 1;
    return lineIndex_ >= last && static_cast<size_t>(column_ < 0 ? 0 : column_) >= line_->size();
  }

  // Index of the first label of that name (compared after NormalizeName),
  // or -1.
  int FindLabel(std::string_view name) const;
  // FindLabel for a name asked again and again (every frame): the answer is
  // kept in memo for the file it came from, and a file, once built, never
  // changes. One memo serves one name.
  struct TLabelMemo {
    std::weak_ptr<const TScriptFile> File;
    int Index = -1;
  };
  int FindLabel(std::string_view name, TLabelMemo& memo) const;
  std::string GetLabelName() const;
  int32_t GetLineInLabel() const;
  int32_t GetColumn() const { return column_; }
  const std::string& GetFileName() const { return fileName_; }
  // The normalised file of a label, or empty.
  std::string GetLabelFile(std::string_view label) const;
  // A label's 0-based line in its file, or -1.
  int32_t GetLabelLineInFile(std::string_view label) const;
  // "<file> <label>(<line>行,<column>桁)" for the current position; "EOF"
  // without a current label.
  std::string GetPositionText() const;

  // The position of the statement handed out last.
  int32_t GetPreviousLineIndex() const { return prevLineIndex_; }
  int32_t GetPreviousColumn() const { return prevColumn_; }
  const std::string& GetPreviousFileName() const { return prevFileName_; }

  int32_t GetLineIndex() const { return lineIndex_; }
  int32_t GetLabelIndex() const { return labelIndex_; }
  int32_t GetLineOffset() const { return lineOffset_; }
  const std::string& GetLineText() const { return *line_; }
  // The loaded lines and labels (empty before the first load).
  size_t LineCount() const { return file_ ? file_->Lines.size() : 0; }
  const std::string& Line(size_t index) const { return file_->Lines[index]; }
  size_t LabelCount() const { return file_ ? file_->Labels.size() : 0; }
  const TScriptLabel& Label(size_t index) const { return file_->Labels[index]; }

  // The replace object's operations.
  bool AddReplace(std::string pattern, std::string replacement, int32_t kind);
  bool DeleteReplace(std::string_view pattern) { return replace_.Delete(pattern); }
  void ClearReplace();
  void SetReplaceEnabled(bool on) { replaceEnabled_ = on; }
  bool ReplaceEnabled() const { return replaceEnabled_; }
  const TReplaceTable& ReplaceTable() const { return replace_; }
  // Put before every entered line that does not begin with '\', space, TAB,
  // '/' or '@' (at most 127 bytes are kept).
  void SetTextLinePrefix(std::string_view text);
  const std::string& TextLinePrefix() const { return prefix_; }
  // Stands for an entered line that is empty (at most 127 bytes are kept).
  void SetEmptyLineText(std::string_view text);
  const std::string& EmptyLineText() const { return emptyLineText_; }

  // The reader's record in a saved game: file name, label name, line offset,
  // column, replace switch, prefix, empty-line text, line text and replace
  // table. Loading reads it, reloads the file and jumps back to the
  // position; false on a malformed record or when the file or label cannot
  // be entered again.
  bool SaveToStream(TStream& stream);
  bool LoadFromStream(TStream& stream);

 private:
  [[gnu::always_inline]] inline bool SetLine(int32_t index, int32_t column);
  // Sets labelIndex_ and label_ together.
  void SetLabel(int index);
  [[gnu::noinline]] void RewriteLine(const std::string& stored);
  [[gnu::always_inline]] inline TStatementRef CutNext();
  // The next statement of a line the file's cuts do not cover.
  [[gnu::noinline]] std::string CutRewritten();

  TScriptSource source_;
  TLineVisit lineVisit_;
  std::shared_ptr<const TScriptFile> file_;
  // Lets go of kept files, the one entered longest ago first, until those
  // other than keepKey hold at most keptTextBytes_.
  void TrimKept(const std::string& keepKey);
  // Reads a file that is not kept; the current file is let go first when
  // the bound would not keep it once left, so two large files are never
  // held at once. False (reported) when the read fails.
  bool ReadNew(const std::string& resolved, std::shared_ptr<const TScriptFile>& file);

  struct TKept {
    std::shared_ptr<const TScriptFile> File;
    uint64_t Entered = 0;  // when it was entered last, counted in loads
  };
  std::unordered_map<std::string, TKept> loaded_;  // by normalised resolved name
  uint64_t loads_ = 0;                             // entries counted for TKept::Entered
  size_t keptTextBytes_;
  std::string fileResolved_;                                 // the resolved name of file_
  std::vector<std::shared_ptr<const TScriptFile>> retired_;  // dropped by Clear

  int32_t labelIndex_ = -1;
  const TScriptLabel* label_ = nullptr;  // the label labelIndex_ names in file_, or nullptr
  int32_t lineOffset_ = 0;
  int32_t lineIndex_ = -1;
  int32_t column_ = 0;
  int32_t prevLineIndex_ = -1;
  int32_t prevColumn_ = 0;
  std::string prevFileName_;
  // Changes of fileName_, counted: prevFileName_ is copied again only when
  // the name changed since it was copied last.
  uint64_t fileNameStamp_ = 0;
  uint64_t prevFileNameStamp_ = 0;

  // The last label found by Jump in file jumpFile_: loops jump back to the
  // same label on every pass. Holding the file keeps its address unused.
  std::shared_ptr<const TScriptFile> jumpFile_;
  std::string jumpLabel_;
  int jumpIndex_ = -1;

  TReplaceTable replace_;
  std::string fileName_;
  // The position copy refreshed when the reader is saved.
  std::string savedLabelName_;
  int32_t savedLineInLabel_ = 0;
  int32_t savedColumn_ = 0;
  bool replaceEnabled_ = true;
  std::string prefix_;
  std::string emptyLineText_;
  // The line entered: the stored line itself while nothing rewrote it, else
  // ownLine_.
  const std::string* line_;
  std::string ownLine_;
  bool lineRewritten_ = false;  // *line_ differs from the stored line
  size_t cutIndex_ = 0;         // the cut that ended the statement handed out last
  std::string handed_;          // the statement handed out last from a rewritten line
};

}  // namespace vnrun
