// A growable text buffer whose capacity moves in steps of 128 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vnrun {

class TStringWriter {
 public:
  TStringWriter();
  void Add(const char* text);  // a zero-terminated text
  void AddString(std::string_view text);
  void Clear();
  std::string GetText() const;
  // Capacity becomes the next multiple of 128 strictly above length.
  void SetCapacity(ptrdiff_t length);
  size_t Capacity() const { return capacity_; }
  size_t Length() const { return length_; }

 private:
  std::string buffer_;
  size_t capacity_ = 0;
  size_t length_ = 0;
};

}  // namespace vnrun
