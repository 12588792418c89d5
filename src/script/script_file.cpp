/*
 * Turns a script and its includes into one TScriptFile. LoadFile reads each file through the
 * TScriptSource, strips comments line by line, recurses through IncludeFile on "@@@" lines and
 * records "@@" labels, while one TLoadContext counts files, lines and bytes across the whole load.
 * LoadScriptFile then maps a failure or the file cap to a result and empties the file, or else
 * cuts every line into statements and builds the label index.
 */
#include "script/script_file.h"

#include <cstdio>
#include <new>

#include "foundation/error_log.h"
#include "foundation/game_file.h"
#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/string_list.h"
#include "script/script_messages.h"
#include "script/split_top_level.h"

namespace vnrun {

TScriptSource TScriptSource::GameFiles() {
  TScriptSource s;
  s.Resolve = [](std::string_view name) { return ResolveGameFile(name); };
  // A file past the load's byte bound fails the load all the same: one
  // byte past it is all that is read of it.
  s.Open = [](std::string_view name) {
    return OpenGameFile(name, [](const uint8_t*, size_t, int64_t size) -> int64_t {
      // A stream cut at kMaxScriptLoadBytes + 1 bytes reports that size, so the byte check in
      // LoadFile rejects it even when it is the first file of a load.
      return size > static_cast<int64_t>(kMaxScriptLoadBytes) ? static_cast<int64_t>(kMaxScriptLoadBytes) + 1 : -1;
    });
  };
  return s;
}

int TScriptFile::FindNormalized(std::string_view normalizedName) const {
  auto it = index_.find(std::string(normalizedName));
  return it == index_.end() ? -1 : it->second;
}

void TScriptFile::BuildIndex() {
  index_.clear();
  // emplace leaves an existing key alone, so for a repeated label name the index keeps the first
  // label; BuildIndex must run again whenever Labels changes.
  for (size_t i = 0; i < Labels.size(); ++i) index_.emplace(Labels[i].Name, static_cast<int>(i));
}

std::string StripComments(std::string_view line, bool& blockComment) {
  std::string out;
  out.reserve(line.size());
  bool quoted = false;
  const size_t n = line.size();
  size_t i = 0;
  while (i < n) {
    char c = line[i];
    // A two-byte character is kept or dropped whole, so its second byte is never taken for '/',
    // '*' or '"'.
    if (IsMBCSLeadByte(c)) {
      if (!blockComment) out.append(line.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '\t') {
      ++i;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && i + 1 < n) {
      char d = line[i + 1];
      if (c == '/' && d == '/') break;
      if (c == '/' && d == '*') {
        blockComment = true;
        i += 2;
        continue;
      }
      if (c == '*' && d == '/') {
        blockComment = false;
        i += 2;
        continue;
      }
    }
    // Outside a block comment quotes are copied too. Example: a "//x" //c gives a "//x" followed
    // by a blank.
    if (!blockComment) out += c;
    ++i;
  }
  return out;
}

size_t CutStatement(std::string_view line, size_t column) {
  int backslashes = 0;
  int depth = 0;
  bool quoted = false;
  const size_t n = line.size();
  size_t i = column;
  // The first backslash counted belongs to the statement and the second starts the next. Example:
  // "\abc 1\def 2" from column 0 gives 6, and from column 6 gives 12, the length. A '}' without
  // its '{' takes depth below zero, where backslashes are not counted.
  while (i < n) {
    char c = line[i];
    if (IsMBCSLeadByte(c)) {
      i += 2;
      continue;
    }
    if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    } else if (c == '"') {
      if (depth == 0) quoted = !quoted;
    } else if (c == '\\' && depth == 0 && !quoted) {
      if (++backslashes == 2) return i;
    }
    ++i;
  }
  return n;
}

namespace {

void ReportLoad(std::string_view text) { ErrorLog(std::string(script_msg::kScriptLoadPrefix) + std::string(text)); }

// The folder part of a data name, with its final separator.
std::string FolderOf(std::string_view name) {
  size_t cut = 0;
  for (size_t i = 0; i < name.size();) {
    // Skipping the second byte of a two-byte character keeps a trail byte equal to '\' from being
    // taken as a separator. Example: scr\a.s gives scr\, and a bare name gives "".
    if (IsMBCSLeadByte(name[i])) {
      i += 2;
      continue;
    }
    if (name[i] == '\\' || name[i] == '/') cut = i + 1;
    ++i;
  }
  return std::string(name.substr(0, cut));
}

// One context serves every level of a load, so the file cap and the line and byte bounds cover the
// file and all its includes together.
struct TLoadContext {
  const TScriptSource& Source;
  TScriptFile& File;
  std::vector<std::string> Loaded;  // normalised names of the files read
  size_t Lines = 0;                 // lines and bytes read so far
  size_t Bytes = 0;
};

// Line breaks of a text as TStringList cuts it (CR LF, LF or CR), plus one.
size_t LineCountBound(const uint8_t* p, size_t n) {
  size_t lines = 1;
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == '\n' || (p[i] == '\r' && (i + 1 == n || p[i + 1] != '\n'))) ++lines;
  }
  return lines;
}

bool LoadFile(TLoadContext& ctx, const std::string& name);

bool IncludeFile(TLoadContext& ctx, const std::string& including, const std::string& name, bool once) {
  std::string resolved = ctx.Source.Resolve(FolderOf(including) + name);
  if (resolved.empty()) resolved = ctx.Source.Resolve(name);
  if (resolved.empty()) {
    ReportLoad(std::string(script_msg::kFileNotFound) + name);
    return false;
  }
  std::string normalized = NormalizeName(resolved);
  // Only an include of the including file itself is caught here; a longer cycle keeps loading
  // until LoadFile meets the file cap.
  if (normalized == NormalizeName(including)) {
    ReportLoad(std::string(script_msg::kSelfInclude) + resolved);
    return false;
  }
  if (once) {
    for (const auto& loaded : ctx.Loaded) {
      if (loaded == normalized) return true;
    }
  }
  return LoadFile(ctx, resolved);
}

bool LoadFile(TLoadContext& ctx, const std::string& name) {
  // The cap is checked before the name is recorded, so Loaded grows to kMaxLoadedFiles + 1 and the
  // next call fails; a file that fails to open still counts.
  if (static_cast<int>(ctx.Loaded.size()) > kMaxLoadedFiles) return false;
  ctx.Loaded.push_back(NormalizeName(name));
  const uint64_t crcErrors = CrcErrorCount();
  std::unique_ptr<TMemoryStream> stream = ctx.Source.Open ? ctx.Source.Open(name) : nullptr;
  if (!stream) {
    // A packed script that failed its checksum went to the checksum
    // notifier; it is no missing file.
    if (CrcErrorCount() == crcErrors) ReportLoad(std::string(script_msg::kFileNotFound) + name);
    return false;
  }
  const size_t size = static_cast<size_t>(stream->Size());
  const size_t lineCount = LineCountBound(stream->Memory(), size);
  // Subtracting from the bounds keeps the sums from overflowing, since Bytes and Lines grow only
  // after passing this check. Example: with 60 MiB read, a 5 MiB file fails with 4 MiB left.
  if (size > kMaxScriptLoadBytes - ctx.Bytes || lineCount > kMaxScriptLoadLines - ctx.Lines) {
    std::fprintf(stderr, "vnrun: loading %s passes %zu lines or %zu bytes of script; the load fails\n",
                 SJISToUTF8(name).c_str(), kMaxScriptLoadLines, kMaxScriptLoadBytes);
    return false;
  }
  ctx.Bytes += size;
  ctx.Lines += lineCount;
  TStringList lines;
  stream->SetPosition(0);
  lines.LoadFromStream(*stream);
  // The raw bytes are freed before the lines are walked, because includes read from that loop load
  // further files.
  stream.reset();
  const std::string fileName = NormalizeName(name);
  bool blockComment = false;
  for (size_t k = 0; k < lines.Count(); ++k) {
    std::string stripped = StripComments(lines[k], blockComment);
    std::string_view trimmed = TrimBlanks(stripped);
    // Tested before the label form, which every include line also matches; a bare "@@@" is too
    // short and becomes a label. The include line itself is not kept in Lines.
    if (trimmed.size() >= 4 && trimmed.substr(0, 3) == "@@@") {
      const bool once = trimmed[3] == '!';
      std::string included(TrimBlanks(trimmed.substr(once ? 4 : 3)));
      // The included file starts with no block comment open; this file's
      // state carries on after it.
      if (!IncludeFile(ctx, name, included, once)) return false;
      continue;
    }
    if (trimmed.size() >= 2 && trimmed.substr(0, 2) == "@@") {
      TScriptLabel label;
      label.Name = NormalizeName(trimmed);
      label.Hash = static_cast<int32_t>(StringHash(label.Name));
      // Taken before the label line is pushed below, so LineIndex points at the label line in the
      // combined list.
      label.LineIndex = static_cast<int32_t>(ctx.File.Lines.size());
      label.File = fileName;
      label.LineInFile = static_cast<int32_t>(k);
      label.Untraced = trimmed.size() >= 3 && trimmed[2] == '!';
      label.Key = label.File + label.Name;
      ctx.File.Labels.push_back(std::move(label));
    }
    ctx.File.Lines.push_back(std::move(stripped));
  }
  return true;
}

}  // namespace

TScriptLoadResult LoadScriptFile(const TScriptSource& source, const std::string& resolvedName, TScriptFile& file) {
  file = TScriptFile();
  TLoadContext ctx{source, file, {}};
  bool ok = false;
  try {
    ok = LoadFile(ctx, resolvedName);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vnrun: out of memory loading %s; the load fails\n", SJISToUTF8(resolvedName).c_str());
    file = TScriptFile();
    return TScriptLoadResult::Failed;
  }
  TScriptLoadResult result = TScriptLoadResult::Ok;
  // The cap also makes LoadFile return false, so IncludeLoop is tested first; a load of exactly
  // kMaxLoadedFiles files counts as one too.
  if (static_cast<int>(ctx.Loaded.size()) >= kMaxLoadedFiles) {
    result = TScriptLoadResult::IncludeLoop;
  } else if (!ok) {
    result = TScriptLoadResult::Failed;
  }
  if (result != TScriptLoadResult::Ok) {
    file = TScriptFile();
    return result;
  }
  // Cuts, Statements and Memos run parallel to Lines; an empty line gets no statements, and each
  // memo starts at Epoch 0.
  file.Cuts.resize(file.Lines.size());
  file.Statements.resize(file.Lines.size());
  file.Memos.resize(file.Lines.size());
  for (size_t k = 0; k < file.Lines.size(); ++k) {
    const std::string& line = file.Lines[k];
    for (size_t pos = 0; pos < line.size();) {
      // end always lies past pos, so the loop advances; Cuts keep untrimmed ends while Statements
      // keep trimmed text.
      size_t end = CutStatement(line, pos);
      file.Cuts[k].push_back(static_cast<uint32_t>(end));
      file.Statements[k].emplace_back(TrimBlanks(std::string_view(line).substr(pos, end - pos)));
      pos = end;
    }
    file.Memos[k].resize(file.Cuts[k].size());
  }
  file.TextBytes = ctx.Bytes;
  file.BuildIndex();
  return result;
}

}  // namespace vnrun
