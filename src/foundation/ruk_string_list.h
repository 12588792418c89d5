// A saveable list of strings kept unique without regard to letter case
// (ASCII letters; both bytes of a Shift-JIS character are compared as they
// are). Stream form: u32 count, then count stream strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/string_list.h"

namespace vnrun {

class TStream;

class TRukStringList {
 public:
  TRukStringList() = default;
  virtual ~TRukStringList() = default;

  virtual void Clear();
  // Appends the text unless an equal one is present; the index of the entry.
  virtual int Add(std::string_view text);
  // Deletes the equal entry when present.
  virtual void Remove(std::string_view text);
  virtual void SaveToStream(TStream& stream) const;
  // Clears, then adds each string read. Throws EStreamError on a truncated
  // or inconsistent stream; the list is then left as it was.
  virtual void LoadFromStream(TStream& stream);

  int IndexOf(std::string_view text) const;
  size_t Count() const { return list_.Count(); }
  const std::string& operator[](size_t i) const { return list_[i]; }
  const TStringList& Strings() const { return list_; }

 protected:
  // The strings of a stream in the list form, checked against its size.
  static TStringList ReadStrings(TStream& stream);
  // Appends each text unless an equal one is present or came earlier, in
  // one pass over a hash set of the folded texts.
  void AddAll(const std::vector<std::string>& texts);

  TStringList list_;
};

}  // namespace vnrun
