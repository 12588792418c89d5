#include "foundation/ruk_path.h"

#include <vector>

#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "foundation/stream.h"

namespace vnrun {

namespace {

// Byte offsets of the characters that are "\" (not the trail byte of a
// two-byte character).
std::vector<size_t> BackslashOffsets(std::string_view path) {
  std::vector<size_t> at;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsMBCSLeadByte(path[i]) && i + 1 < path.size()) {
      ++i;
      continue;
    }
    if (path[i] == '\\') at.push_back(i);
  }
  return at;
}

std::vector<std::string> SplitAtBackslash(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at : BackslashOffsets(path)) {
    parts.emplace_back(path.substr(start, at - start));
    start = at + 1;
  }
  parts.emplace_back(path.substr(start));
  return parts;
}

// Drops empty parts and cancels each "part\.." pair; a ".." with nothing
// before it to cancel stays.
std::vector<std::string> CancelDotDot(std::string_view path) {
  std::vector<std::string> parts;
  for (auto& p : SplitAtBackslash(path)) {
    if (p.empty()) continue;
    if (p == ".." && !parts.empty() && parts.back() != "..")
      parts.pop_back();
    else
      parts.push_back(std::move(p));
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += '\\';
    out += p;
  }
  return out;
}

// The ".." step of a script path: empty parts (from a leading or doubled
// "\") take part in the walk, so "a\\..\b" keeps "a" and "\..\b" is "b";
// they are dropped only when the parts are joined.
std::string CancelScriptDotDot(std::string_view path) {
  std::vector<std::string> parts;
  for (auto& p : SplitAtBackslash(path)) {
    if (p == ".." && !parts.empty() && parts.back() != "..")
      parts.pop_back();
    else
      parts.push_back(std::move(p));
  }
  return Join(parts);
}

bool HasDoubledBackslash(std::string_view path) {
  const auto at = BackslashOffsets(path);
  for (size_t i = 1; i < at.size(); ++i)
    if (at[i] == at[i - 1] + 1) return true;
  return false;
}

std::string SingleBackslashes(std::string_view path) {
  std::string out;
  bool afterBackslash = false;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsMBCSLeadByte(path[i]) && i + 1 < path.size()) {
      out.append(path.substr(i++, 2));
      afterBackslash = false;
      continue;
    }
    if (path[i] == '\\') {
      if (!afterBackslash) out += '\\';
      afterBackslash = true;
      continue;
    }
    out += path[i];
    afterBackslash = false;
  }
  return out;
}

bool StartsWithBackslash(std::string_view path) { return !path.empty() && path[0] == '\\'; }

bool IsASCIILetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Slashes(std::string_view path) {
  std::string out(path);
  for (auto& c : out)
    if (c == '/') c = '\\';  // "/" is never the trail byte of a character
  return out;
}

}  // namespace

bool ScriptPathLeavesFolder(std::string_view path) {
  if (path.size() >= 2 && IsASCIILetter(path[0]) && path[1] == ':') return true;
  const auto parts = CancelDotDot(Slashes(path));
  return !parts.empty() && parts.front() == "..";
}

void TRukPath::Clear() {
  TRukStringList::Clear();
  flag_ = 0;
}

int TRukPath::Add(std::string_view folder) { return AddDirectory(folder); }

int TRukPath::AddDirectory(std::string_view folder) { return TRukStringList::Add(DirectoryForm(folder)); }

std::string TRukPath::DirectoryForm(std::string_view folder) {
  std::string f(folder);
  // A lead byte with no follower would swallow the separator appended to it.
  for (size_t i = 0; i < f.size(); ++i) {
    if (!IsMBCSLeadByte(f[i])) continue;
    if (i + 1 == f.size()) f.pop_back();
    ++i;
  }
  const auto at = BackslashOffsets(f);
  if (at.empty() || at.back() != f.size() - 1) f += '\\';
  return f;
}

void TRukPath::SaveToStream(TStream& stream) const {
  TRukStringList::SaveToStream(stream);
  stream.WriteU8(flag_);
}

void TRukPath::LoadFromStream(TStream& stream) {
  TStringList strings = ReadStrings(stream);
  const uint8_t flag = stream.ReadU8();
  Clear();
  std::vector<std::string> folders;
  folders.reserve(strings.Count());
  for (const auto& s : strings.Lines()) folders.push_back(DirectoryForm(s));
  AddAll(folders);
  flag_ = flag;
}

std::string TRukPath::NormalizeScriptPath(std::string_view path, bool warn) const {
  const bool say = warn && !quiet_;
  std::string p(path);
  if (p.find("..") != std::string::npos) p = CancelScriptDotDot(p);
  if (StartsWithBackslash(p)) {
    if (say) ErrorLog(std::string(kPathLeadingBackslashWarning) + std::string(path));
    p.erase(0, 1);
  }
  if (HasDoubledBackslash(p)) {
    if (say) ErrorLog(std::string(kPathDoubleBackslashWarning) + std::string(path));
    p = SingleBackslashes(p);
  }
  // A path that began with two separators still begins with one here.
  while (StartsWithBackslash(p)) p.erase(0, 1);
  if (p.find('/') != std::string::npos) {
    if (say) ErrorLog(std::string(kPathSlashWarning) + std::string(path));
    // Slashes may make the path absolute, double a separator or bring ".."
    // pairs the first step did not see; the warning above covers them all.
    p = SingleBackslashes(Slashes(p));
    while (StartsWithBackslash(p)) p.erase(0, 1);
    if (p.find("..") != std::string::npos) p = Join(CancelDotDot(p));
  }
  if (ScriptPathLeavesFolder(p)) {
    if (say) ErrorLog(std::string(kPathOutsideWarning) + std::string(path));
    return {};
  }
  return p;
}

std::string TRukPath::FindFile(std::string_view name, bool notify, bool warn) const {
  if (name.empty() || !exists_) return {};
  std::string result;
  auto accept = [&](const std::string& candidate) {
    std::string p = NormalizeScriptPath(candidate, warn);
    if (p.empty() || !exists_(p)) return false;
    result = std::move(p);
    return true;
  };
  const std::string bare(name);
  bool found = basePath_ && accept(basePath_() + bare);
  found = found || accept(bare);
  for (size_t i = 0; !found && i < Count(); ++i) found = accept((*this)[i] + bare);
  if (found) {
    if (notify && found_) found_(result);
    return result;
  }
  if (warn && !quiet_) ErrorLog(std::string(kFileNotFoundWarning) + bare);
  return {};
}

}  // namespace vnrun
