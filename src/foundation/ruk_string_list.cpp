/*
 * Keeps the strings in list_ so that no two are equal after LowerCaseMBCS folding. Add and AddAll
 * both keep this rule, so IndexOf and Remove find at most one entry. Loading reads and checks the
 * whole stream before the list is changed.
 */
#include "foundation/ruk_string_list.h"

#include <unordered_set>

#include "foundation/sjis.h"
#include "foundation/stream.h"
#include "foundation/stream_string.h"

namespace vnrun {

void TRukStringList::Clear() { list_.Clear(); }

int TRukStringList::IndexOf(std::string_view text) const {
  // Folding keeps every byte where it is, so an entry of a different size is ruled out before it
  // is folded.
  const std::string key = LowerCaseMBCS(text);
  for (size_t i = 0; i < list_.Count(); ++i)
    if (list_[i].size() == text.size() && LowerCaseMBCS(list_[i]) == key) return static_cast<int>(i);
  return -1;
}

int TRukStringList::Add(std::string_view text) {
  // A duplicate is not appended: adding "a.TXT" to a list that holds "A.txt" returns the index of
  // "A.txt".
  const int i = IndexOf(text);
  if (i >= 0) return i;
  return static_cast<int>(list_.Add(std::string(text)));
}

void TRukStringList::Remove(std::string_view text) {
  const int i = IndexOf(text);
  if (i >= 0) list_.Delete(static_cast<size_t>(i));
}

void TRukStringList::SaveToStream(TStream& stream) const {
  stream.WriteU32(static_cast<uint32_t>(list_.Count()));
  for (const auto& s : list_.Lines()) WriteShortString(stream, s);
}

TStringList TRukStringList::ReadStrings(TStream& stream) {
  const uint32_t count = stream.ReadU32();
  // Every string takes at least its two length bytes.
  if (count > static_cast<uint64_t>(stream.Remaining()) / 2)
    throw EStreamError("string list count past the stream end");
  TStringList strings;
  for (uint32_t i = 0; i < count; ++i) strings.Add(ReadShortString(stream));
  return strings;
}

void TRukStringList::AddAll(const std::vector<std::string>& texts) {
  std::unordered_set<std::string> present;
  present.reserve(list_.Count() + texts.size());
  for (const auto& s : list_.Lines()) present.insert(LowerCaseMBCS(s));
  // Duplicates inside texts are dropped as well: of "X" and "x", only the first is kept.
  for (const auto& s : texts)
    if (present.insert(LowerCaseMBCS(s)).second) list_.Add(s);
}

void TRukStringList::LoadFromStream(TStream& stream) {
  // ReadStrings runs before Clear, so an EStreamError thrown while reading leaves the old entries
  // in place.
  TStringList strings = ReadStrings(stream);
  Clear();
  AddAll(strings.Lines());
}

}  // namespace vnrun
