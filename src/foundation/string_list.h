// A list of text lines, with the name=value access that every settings,
// layout and message file is read with. Texts are Shift-JIS bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

class TStream;

class TStringList {
 public:
  TStringList() = default;
  virtual ~TStringList() = default;

  size_t Count() const { return lines_.size(); }
  bool Empty() const { return lines_.empty(); }
  const std::string& operator[](size_t i) const { return lines_[i]; }
  std::string& operator[](size_t i) { return lines_[i]; }
  const std::vector<std::string>& Lines() const { return lines_; }
  std::vector<std::string>& Lines() { return lines_; }

  size_t Add(std::string line) {
    lines_.push_back(std::move(line));
    return lines_.size() - 1;
  }
  void Insert(size_t index, std::string line);
  void Delete(size_t index);
  void Clear() { lines_.clear(); }
  // Exact (case-sensitive) match; -1 when absent.
  int IndexOf(std::string_view line) const;

  // Lines joined with CR LF, each line followed by CR LF.
  std::string Text() const;
  // Splits at CR LF, LF or CR; a final line break adds no empty line.
  void SetText(std::string_view text);

  // name=value access. Names compare ASCII case-insensitively; the name is
  // everything before the first '='.
  int IndexOfName(std::string_view name) const;
  std::string Value(std::string_view name) const;  // empty when absent
  // Replaces the first line of that name, or appends name=value.
  void SetValue(std::string_view name, std::string_view value);
  std::string Name(size_t index) const;
  std::string ValueFromIndex(size_t index) const;

  // Reads the whole stream from its current position as text.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  // False when the file cannot be read or written.
  bool LoadFromFile(const std::string& path);
  bool SaveToFile(const std::string& path) const;

 private:
  std::vector<std::string> lines_;
};

// ASCII case-insensitive equality and ordering.
bool SameTextASCII(std::string_view a, std::string_view b);
int CompareTextASCII(std::string_view a, std::string_view b);

}  // namespace vnrun
