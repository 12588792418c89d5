/*
 * Reads script files and hands out one statement at a time. It tracks a position made of label,
 * line offset within the label and column, and keeps a cache of loaded files bounded by their text
 * bytes. Load resolves a name and reuses a cached file or reads a new one, then trims the cache.
 * Jump and SetLine place the position, and NextStatementRef advances it. Unchanged lines use the
 * statement cuts made at load time; lines rewritten on entry are cut as they are read.
 * SaveToStream and LoadFromStream keep the position as fixed 128-byte fields plus the replace
 * table.
 */
#include "script/reader.h"

#include <algorithm>
#include <cstdio>

#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"
#include "script/line_rewrite_hooks.h"
#include "script/restore_position.h"
#include "script/script_messages.h"
#include "script/split_top_level.h"

namespace vnrun {

namespace {

// Cuts a text to at most 127 bytes without splitting a two-byte character.
std::string Short(std::string_view text) {
  if (text.size() <= kReaderShortStringMax) return std::string(text);
  size_t i = 0;
  while (i < text.size()) {
    // A lead byte counts together with its trail byte, so a two-byte character is kept whole or
    // dropped. Example: 126 single bytes followed by a two-byte character give 126 bytes.
    size_t len = IsMBCSLeadByte(text[i]) ? 2 : 1;
    if (i + len > kReaderShortStringMax) break;
    i += len;
  }
  return std::string(text.substr(0, i));
}

// A 128-byte field: a length byte and up to 127 bytes, zero-padded.
void WriteField(TStream& stream, std::string_view text) {
  uint8_t field[128] = {};
  std::string s = Short(text);
  field[0] = static_cast<uint8_t>(s.size());
  std::copy(s.begin(), s.end(), field + 1);
  stream.WriteBuffer(field, sizeof field);
}

bool ReadField(TStream& stream, std::string& out) {
  uint8_t field[128];
  stream.ReadBuffer(field, sizeof field);
  // A length above 127 marks a damaged field. A short stream throws from ReadBuffer instead.
  if (field[0] > kReaderShortStringMax) return false;
  out.assign(reinterpret_cast<const char*>(field + 1), field[0]);
  return true;
}

// kNoLabelKey is passed to the line-visit hook when no label is set. kEmptyText is what empty
// lines hand out, so the returned reference stays valid.
const std::string kNoLabelKey;
const std::string kEmptyText;

// A line that begins with any other byte is text: the prefix goes before it.
bool TakesTextLinePrefix(char first) {
  return first != '\\' && first != ' ' && first != '\t' && first != '/' && first != '@';
}

void ReportLoad(std::string_view text) { ErrorLog(std::string(script_msg::kScriptLoadPrefix) + std::string(text)); }

}  // namespace

// line_ always points somewhere, starting at the reader's own line.
TRukReader::TRukReader(TScriptSource source, size_t keptTextBytes)
    : source_(std::move(source)), keptTextBytes_(keptTextBytes), line_(&ownLine_) {}

void TRukReader::Clear() {
  // The statement running now may come from one of these files: they are
  // kept until ReleaseRetired, or the next Clear.
  retired_.clear();
  // retired_ is emptied first, so at most one generation of files is held back.
  if (file_) retired_.push_back(std::move(file_));
  for (auto& [name, kept] : loaded_) retired_.push_back(std::move(kept.File));
  file_.reset();
  fileResolved_.clear();
  jumpFile_.reset();
  loaded_.clear();
  SetLabel(-1);
  lineOffset_ = 0;
  lineIndex_ = -1;
  column_ = 0;
  fileName_.clear();
  // A new stamp makes NextStatementRef copy the file name again.
  ++fileNameStamp_;
  savedLabelName_.clear();
  savedLineInLabel_ = 0;
  savedColumn_ = 0;
  prefix_.clear();
  emptyLineText_.clear();
  ownLine_.clear();
  // line_ may point into a stored line of a file that was just let go.
  line_ = &ownLine_;
  lineRewritten_ = false;
}

bool TRukReader::Load(std::string_view name, bool reload) {
  // Without reload, the same file under a normalised name keeps the position untouched.
  if (!reload && file_ && NormalizeName(name) == NormalizeName(fileName_)) return true;
  std::string resolved = source_.Resolve ? source_.Resolve(name) : std::string();
  if (resolved.empty()) return false;
  std::string key = NormalizeName(resolved);
  std::shared_ptr<const TScriptFile> file;
  auto it = loaded_.find(key);
  if (it != loaded_.end()) {
    file = it->second.File;
    // Entered is a running load count, and TrimKept drops the lowest count first.
    it->second.Entered = ++loads_;
  } else {
    if (!ReadNew(resolved, file)) return false;
    loaded_.emplace(key, TKept{file, ++loads_});
  }
  TrimKept(key);
  // The line text entered before belongs to the previous file: it is kept
  // as it is, but its cuts are not this file's.
  if (line_ != &ownLine_) {
    ownLine_ = *line_;
    line_ = &ownLine_;
  }
  file_ = std::move(file);
  fileResolved_ = std::move(resolved);
  // The cached jump index belongs to the old file.
  if (jumpFile_ != file_) jumpFile_.reset();
  SetLabel(-1);
  // Forces CutNext to cut the kept text itself, since the new file's cuts do not fit it.
  lineRewritten_ = true;
  fileName_ = Short(name);
  ++fileNameStamp_;
  return true;
}

// Sums the text bytes of every cached file except keepKey. While the sum exceeds the bound, the
// least recently entered file goes. Example: with a bound of 100, and files of 60 and then 70
// bytes, the 60-byte file is dropped.
void TRukReader::TrimKept(const std::string& keepKey) {
  size_t held = 0;
  for (const auto& [key, kept] : loaded_)
    if (key != keepKey) held += kept.File->TextBytes;
  while (held > keptTextBytes_) {
    auto oldest = loaded_.end();
    for (auto it = loaded_.begin(); it != loaded_.end(); ++it)
      if (it->first != keepKey && (oldest == loaded_.end() || it->second.Entered < oldest->second.Entered)) oldest = it;
    if (oldest == loaded_.end()) break;
    held -= oldest->second.File->TextBytes;
    loaded_.erase(oldest);
  }
}

bool TRukReader::ReadNew(const std::string& resolved, std::shared_ptr<const TScriptFile>& file) {
  // The file entered now is left once the new one is in: what the bound
  // would then let go, goes now.
  TrimKept({});
  std::string previous;
  // When the current file has already left the cache, the reader lets it go before reading the new
  // one. The entered line is copied first, and the name is kept in case the file must be read
  // again.
  if (file_ && loaded_.find(NormalizeName(fileResolved_)) == loaded_.end()) {
    // The statement running now dispatches its own copy of its text; the
    // position needs only the line entered.
    if (line_ != &ownLine_) {
      ownLine_ = *line_;
      line_ = &ownLine_;
      lineRewritten_ = true;
    }
    previous = fileResolved_;
    file_.reset();
    jumpFile_.reset();
    label_ = nullptr;
  }
  auto fresh = std::make_shared<TScriptFile>();
  TScriptLoadResult r = LoadScriptFile(source_, resolved, *fresh);
  if (r == TScriptLoadResult::Ok) {
    file = std::move(fresh);
    return true;
  }
  fresh.reset();
  ReportLoad(r == TScriptLoadResult::IncludeLoop ? script_msg::kIncludeLoop : script_msg::kFileReadFailed);
  // A failed load keeps the previous file and position: read it again when
  // it was let go.
  if (!previous.empty()) {
    auto again = std::make_shared<TScriptFile>();
    if (LoadScriptFile(source_, previous, *again) == TScriptLoadResult::Ok) {
      file_ = std::move(again);
      loaded_.emplace(NormalizeName(previous), TKept{file_, ++loads_});
    }
    // Points label_ into the file that was read again, or at null when that read failed too.
    SetLabel(labelIndex_);
  }
  return false;
}

bool TRukReader::JumpFile(std::string_view file, std::string_view label) {
  // "self" keeps the current file; any other name is always reloaded.
  if (NormalizeName(file) != "self" && !Load(file, true)) return false;
  return Jump(label, 0, 0);
}

bool TRukReader::SetLine(int32_t index, int32_t column) {
  lineRewritten_ = false;
  cutIndex_ = 0;
  // No file or an out-of-range index leaves an empty line and gives false. NextStatementRef then
  // hands out empty text.
  if (!file_ || index < 0 || index >= static_cast<int32_t>(file_->Lines.size())) {
    ownLine_.clear();
    line_ = &ownLine_;
    return false;
  }
  const TScriptLabel* label = label_;
  // Lines under an untraced label are neither reported to the visit hook nor rewritten. The visit
  // receives the lineOffset_ that the caller has already set.
  const bool processed = !(label && label->Untraced);
  if (processed && lineVisit_) lineVisit_(label ? label->Key : kNoLabelKey, lineOffset_);
  lineIndex_ = index;
  column_ = column;
  const std::string& stored = file_->Lines[static_cast<size_t>(index)];
  line_ = &stored;
  if (!processed) return true;
  // An empty line never takes this fast path, because it may receive the empty-line text.
  if (!stored.empty() && (prefix_.empty() || !TakesTextLinePrefix(stored[0])) &&
      (!replaceEnabled_ || (replace_.Empty() && !ScriptLineReplacerSet()))) {
    // Nothing rewrites the line.
    return true;
  }
  RewriteLine(stored);
  return true;
}

void TRukReader::SetLabel(int index) {
  labelIndex_ = index;
  // An out-of-range index leaves label_ null but keeps labelIndex_ as given.
  label_ = file_ && index >= 0 && index < static_cast<int>(file_->Labels.size())
               ? &file_->Labels[static_cast<size_t>(index)]
               : nullptr;
}

bool TRukReader::Jump(std::string_view label, int32_t lineOffset, int32_t column) {
  int index;
  // Keeps one remembered label per file. The name is compared exactly as given, not normalised.
  if (file_ && jumpFile_ == file_ && label == jumpLabel_) {
    index = jumpIndex_;
  } else {
    index = FindLabel(label);
    if (index < 0) return false;
    jumpFile_ = file_;
    jumpLabel_.assign(label);
    jumpIndex_ = index;
  }
  SetLabel(index);
  lineOffset_ = lineOffset;
  int64_t line = int64_t{file_->Labels[static_cast<size_t>(index)].LineIndex} + lineOffset;
  if (line < INT32_MIN || line > INT32_MAX) line = -1;
  SetLine(static_cast<int32_t>(line), column);
  return true;
}

int TRukReader::FindLabel(std::string_view name) const {
  if (!file_) return -1;
  return file_->FindNormalized(NormalizeName(name));
}

int TRukReader::FindLabel(std::string_view name, TLabelMemo& memo) const {
  // The same control block, still alive: the same file, never a new one at
  // the old one's address.
  const bool same = file_ && !memo.File.expired() && !memo.File.owner_before(file_) && !file_.owner_before(memo.File);
  if (!same) {
    memo.File = file_;
    memo.Index = FindLabel(name);
  }
  return memo.Index;
}

std::string TRukReader::GetLabelName() const {
  if (!file_ || labelIndex_ < 0 || labelIndex_ >= static_cast<int32_t>(file_->Labels.size())) return {};
  return file_->Labels[static_cast<size_t>(labelIndex_)].Name;
}

int32_t TRukReader::GetLineInLabel() const {
  if (!file_ || labelIndex_ < 0 || labelIndex_ >= static_cast<int32_t>(file_->Labels.size())) return 0;
  return lineIndex_ - file_->Labels[static_cast<size_t>(labelIndex_)].LineIndex;
}

std::string TRukReader::GetLabelFile(std::string_view label) const {
  int i = FindLabel(label);
  return i < 0 ? std::string() : file_->Labels[static_cast<size_t>(i)].File;
}

int32_t TRukReader::GetLabelLineInFile(std::string_view label) const {
  int i = FindLabel(label);
  return i < 0 ? -1 : file_->Labels[static_cast<size_t>(i)].LineInFile;
}

std::string TRukReader::GetPositionText() const {
  std::string name = GetLabelName();
  int i = FindLabel(name);
  if (name.empty() || i < 0) return "EOF";
  const TScriptLabel& l = file_->Labels[static_cast<size_t>(i)];
  // Line numbers in the text are one-based: the label's line in its file, plus the offset, plus 1.
  int64_t line = int64_t{l.LineInFile} + lineOffset_ + 1;
  int needed = std::snprintf(nullptr, 0, script_msg::kFmtPositionText, l.File.c_str(), l.Name.c_str(),
                             static_cast<int>(line), static_cast<int>(column_));
  // Measured first, then written. Size plus one leaves room for the terminator that snprintf
  // writes.
  std::string out(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, script_msg::kFmtPositionText, l.File.c_str(), l.Name.c_str(),
                static_cast<int>(line), static_cast<int>(column_));
  return out;
}

// Out of line: most lines are entered as they are stored.
void TRukReader::RewriteLine(const std::string& stored) {
  const TScriptLineReplacer& replacer = ScriptLineReplacer();
  std::string text = stored;
  // The order is: replacer, then replace table, then empty-line text if the result is empty, then
  // the prefix. Example: prefix "P" and line "abc" give "Pabc".
  if (replaceEnabled_ && replacer) text = replacer(text);
  if (replaceEnabled_ && !replace_.Empty()) text = replace_.Apply(std::move(text));
  if (text.empty()) text = emptyLineText_;
  if (!text.empty() && TakesTextLinePrefix(text[0])) text = prefix_ + text;
  // Only a changed text moves into ownLine_. Otherwise line_ stays on the stored line, and the
  // load-time cuts remain usable.
  lineRewritten_ = text != stored;
  if (lineRewritten_) {
    ownLine_ = std::move(text);
    line_ = &ownLine_;
  }
}

TRukReader::TStatementRef TRukReader::CutNext() {
  const size_t from = static_cast<size_t>(column_);
  // cuts[i] is where statement i ends. Column 0 takes statement 0, and a column equal to cuts[i]
  // takes statement i+1. Example: with cuts {5,12}, column 0 gives statement 0 and column 5, then
  // column 5 gives statement 1 and column 12. A column matching no cut falls through to cutting
  // the text directly.
  if (!lineRewritten_ && file_ && static_cast<size_t>(lineIndex_) < file_->Cuts.size()) {
    // The statements of an unchanged line were cut when the file was loaded;
    // statements are mostly taken in turn, so the cut after the last one
    // handed out is tried first.
    const size_t line = static_cast<size_t>(lineIndex_);
    const std::vector<uint32_t>& cuts = file_->Cuts[line];
    size_t i = 0;
    if (from != 0) {
      i = cutIndex_;
      if (!(i < cuts.size() && cuts[i] == from)) {
        auto it = std::lower_bound(cuts.begin(), cuts.end(), static_cast<uint32_t>(from));
        i = (it != cuts.end() && *it == from) ? static_cast<size_t>(it - cuts.begin()) : cuts.size();
      }
      ++i;
    }
    if (i < cuts.size()) {
      cutIndex_ = i;
      column_ = static_cast<int32_t>(cuts[i]);
      return TStatementRef{&file_->Statements[line][i], &file_->Memos[line][i]};
    }
  }
  // handed_ owns the text, so this reference is good until the next cut. There is no memo for it.
  handed_ = CutRewritten();
  return TStatementRef{&handed_, nullptr};
}

std::string TRukReader::CutRewritten() {
  const std::string& line = *line_;
  const size_t from = static_cast<size_t>(column_);
  const size_t end = CutStatement(line, from);
  column_ = static_cast<int32_t>(end);
  const std::string_view statement = TrimBlanks(std::string_view(line).substr(from, end - from));
  return std::string(statement.data(), statement.size());
}

std::string TRukReader::NextStatement() { return *NextStatementRef().Text; }

TRukReader::TStatementRef TRukReader::NextStatementRef() {
  // The previous position is recorded before any advance, for the caller to refer back to.
  prevLineIndex_ = lineIndex_;
  prevColumn_ = column_;
  if (prevFileNameStamp_ != fileNameStamp_) {
    prevFileName_ = fileName_;
    prevFileNameStamp_ = fileNameStamp_;
  }
  if (column_ < 0) column_ = 0;
  // At the end of a line it moves to the next one, counted in lineOffset_. Overflow becomes -1,
  // which means an empty line.
  if (static_cast<size_t>(column_) >= line_->size()) {
    ++lineOffset_;
    int64_t next = int64_t{lineIndex_} + 1;
    SetLine(next > INT32_MAX ? -1 : static_cast<int32_t>(next), 0);
  }
  if (line_->empty()) return TStatementRef{&kEmptyText, nullptr};
  const TStatementRef next = CutNext();
  const std::string& statement = *next.Text;
  // A statement starting with "@@" is a label line. The label becomes current and its offset
  // restarts at 0.
  if (statement.size() >= 2 && statement[0] == '@' && statement[1] == '@') {
    SetLabel(FindLabel(statement));
    lineOffset_ = 0;
  }
  return next;
}

bool TRukReader::AddReplace(std::string pattern, std::string replacement, int32_t kind) {
  replace_.Add(std::move(pattern), std::move(replacement), kind);
  return true;
}

// Also switches replacing back on and drops the prefix and the empty-line text.
void TRukReader::ClearReplace() {
  replace_.Clear();
  replaceEnabled_ = true;
  prefix_.clear();
  emptyLineText_.clear();
}

void TRukReader::SetTextLinePrefix(std::string_view text) { prefix_ = Short(text); }
void TRukReader::SetEmptyLineText(std::string_view text) { emptyLineText_ = Short(text); }

bool TRukReader::SaveToStream(TStream& stream) {
  savedLabelName_ = GetLabelName();
  // The offset saved is counted within the label, not within the file.
  savedLineInLabel_ = lineOffset_;
  savedColumn_ = column_;
  WriteField(stream, fileName_);
  WriteField(stream, savedLabelName_);
  stream.WriteI32(savedLineInLabel_);
  stream.WriteI32(savedColumn_);
  stream.WriteU8(replaceEnabled_ ? 1 : 0);
  WriteField(stream, prefix_);
  WriteField(stream, emptyLineText_);
  WriteShortString(stream, *line_);
  replace_.SaveToStream(stream);
  return true;
}

bool TRukReader::LoadFromStream(TStream& stream) {
  std::string file, label, prefix, emptyLine;
  int32_t offset = 0, column = 0;
  uint8_t enabled = 1;
  TReplaceTable table;
  // The whole record is decoded into locals before any member changes. A short stream gives false
  // instead of escaping.
  try {
    if (!ReadField(stream, file) || !ReadField(stream, label)) return false;
    offset = stream.ReadI32();
    column = stream.ReadI32();
    enabled = stream.ReadU8();
    if (!ReadField(stream, prefix) || !ReadField(stream, emptyLine)) return false;
    ReadShortString(stream);  // the line text: the line entered below replaces it
    if (!table.LoadFromStream(stream)) return false;
  } catch (const EStreamError&) {
    return false;
  }
  replace_ = std::move(table);
  replaceEnabled_ = enabled != 0;
  prefix_ = std::move(prefix);
  emptyLineText_ = std::move(emptyLine);
  savedLabelName_ = label;
  savedLineInLabel_ = offset;
  savedColumn_ = column;
  // Always reloads, even for the same name.
  if (!Load(file, true)) return false;
  // The record keeps 127 bytes of a label name: a longer one comes back as
  // the single label that begins with them.
  const int index = FindRestoredLabel(*this, label);
  if (index < 0) return false;
  return Jump(file_->Labels[static_cast<size_t>(index)].Name, offset, column);
}

}  // namespace vnrun
