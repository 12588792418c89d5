/*
 * Provides ASCII-only case-insensitive comparison and TStringList, a vector of lines. Its text
 * form ends every line in CR LF, and its name=value lines are split at the first '='. Loading goes
 * through a whole-file memory stream, and saving recreates the file.
 */
#include "foundation/string_list.h"

#include <algorithm>

#include "foundation/stream.h"

namespace vnrun {

namespace {
// Only A..Z change; every other byte, including those of 0x80 and above, compares as is.
inline unsigned char LowerASCII(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }
}  // namespace

bool SameTextASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerASCII(a[i]) != LowerASCII(b[i])) return false;
  return true;
}

int CompareTextASCII(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Bytes compare as unsigned, so bytes of 0x80 and above sort after ASCII. A shared prefix is
    // settled by length: "ab" against "ABC" gives -1.
    int d = LowerASCII(a[i]) - LowerASCII(b[i]);
    if (d != 0) return d;
  }
  return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

void TStringList::Insert(size_t index, std::string line) {
  // An index past the end appends.
  index = std::min(index, lines_.size());
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

void TStringList::Delete(size_t index) {
  if (index < lines_.size()) lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
}

int TStringList::IndexOf(std::string_view line) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i] == line) return static_cast<int>(i);
  return -1;
}

std::string TStringList::Text() const {
  std::string out;
  size_t total = 0;
  // Two bytes per line for the CR LF; an empty list gives an empty string.
  for (const auto& l : lines_) total += l.size() + 2;
  out.reserve(total);
  for (const auto& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

void TStringList::SetText(std::string_view text) {
  lines_.clear();
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines_.emplace_back(text.substr(start, i - start));
      // CR LF counts as one break; a lone CR or LF also ends a line. "a\r\n\r\nb" gives "a", "",
      // "b", and a trailing break adds no empty line, so Text() read back gives the same lines.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      ++i;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines_.emplace_back(text.substr(start));
}

int TStringList::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& l = lines_[i];
    size_t eq = l.find('=');
    // A line without '=' never matches, and the first matching line wins.
    if (eq != std::string::npos && SameTextASCII(std::string_view(l).substr(0, eq), name)) return static_cast<int>(i);
  }
  return -1;
}

std::string TStringList::Value(std::string_view name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(static_cast<size_t>(i));
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
  std::string line(name);
  line += '=';
  line += value;
  int i = IndexOfName(name);
  // The new line keeps the spelling of name as given, even when it replaces a line whose name
  // differed in case.
  if (i < 0)
    lines_.push_back(std::move(line));
  else
    lines_[static_cast<size_t>(i)] = std::move(line);
}

std::string TStringList::Name(size_t index) const {
  if (index >= lines_.size()) return {};
  size_t eq = lines_[index].find('=');
  return eq == std::string::npos ? std::string() : lines_[index].substr(0, eq);
}

std::string TStringList::ValueFromIndex(size_t index) const {
  if (index >= lines_.size()) return {};
  size_t eq = lines_[index].find('=');
  return eq == std::string::npos ? std::string() : lines_[index].substr(eq + 1);
}

void TStringList::LoadFromStream(TStream& stream) {
  // Reads from the current position to the end; a short Read just shortens the text without
  // throwing.
  int64_t n = stream.Remaining();
  std::string text(static_cast<size_t>(std::max<int64_t>(n, 0)), '\0');
  size_t got = stream.Read(text.data(), text.size());
  text.resize(got);
  SetText(text);
}

void TStringList::SaveToStream(TStream& stream) const { stream.WriteBytes(Text()); }

bool TStringList::LoadFromFile(const std::string& path) {
  auto m = ReadWholeFile(path);
  if (!m) return false;
  LoadFromStream(*m);
  return true;
}

bool TStringList::SaveToFile(const std::string& path) const {
  try {
    // Create truncates an existing file; open or write failures become false.
    TFileStream f(path, TFileStream::TMode::Create);
    SaveToStream(f);
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

}  // namespace vnrun
