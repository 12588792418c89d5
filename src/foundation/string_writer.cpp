/*
 * Appends text into a byte buffer kept longer than the text. AddString grows it through
 * SetCapacity, and GetText copies out only the used length.
 */
#include "foundation/string_writer.h"

#include <algorithm>
#include <cstring>

namespace vnrun {

TStringWriter::TStringWriter() { SetCapacity(0); }

void TStringWriter::Add(const char* text) {
  if (text) AddString(std::string_view(text, std::strlen(text)));
}

void TStringWriter::AddString(std::string_view text) {
  if (text.empty()) return;
  const size_t need = length_ + text.size();
  // Grows also when need equals capacity, so capacity stays above length.
  if (need >= capacity_) SetCapacity(static_cast<ptrdiff_t>(need));
  std::memcpy(buffer_.data() + length_, text.data(), text.size());
  length_ = need;
}

void TStringWriter::Clear() {
  length_ = 0;
  SetCapacity(0);
}

std::string TStringWriter::GetText() const { return buffer_.substr(0, length_); }

void TStringWriter::SetCapacity(ptrdiff_t length) {
  // Rounds up past length: 0 gives 128, 127 gives 128, 128 gives 256.
  const size_t cap = (static_cast<size_t>(std::max<ptrdiff_t>(length, 0)) / 128 + 1) * 128;
  if (cap == capacity_) return;
  buffer_.resize(cap);
  capacity_ = cap;
  length_ = std::min(length_, capacity_);
}

}  // namespace vnrun
