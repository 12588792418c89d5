// A command vocabulary: a static table of {packed keyword, keyword,
// handler} sorted by the packed code, looked up by binary search. Each
// stage of the dispatcher and each object kind answers a statement through
// one or more of these tables, tried in a fixed order.
//
// A table is written as rows in any order and sorted when it is compiled:
//
//   constexpr auto kRows = MakeVocabulary<TMyCall>({
//       {"cal", Cal},
//       {"del", Delete},
//   });
//   constinit const TVocabulary<TMyCall> kMineVocabulary{"mine", kRows};
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "script/command_code.h"

namespace vnrun {

template <class TCall>
using TCommandHandler = bool (*)(const TCall& call);

// A row as written: the keyword and its handler.
template <class TCall>
struct TCommandRow {
  std::string_view Keyword;
  TCommandHandler<TCall> Handler = nullptr;
};

// A row as looked up: the keyword packed by CommandCode.
template <class TCall>
struct TCommandEntry {
  int32_t Code = 0;
  std::string_view Keyword;
  TCommandHandler<TCall> Handler = nullptr;
};

template <class TCall, size_t N>
constexpr std::array<TCommandEntry<TCall>, N> MakeVocabulary(const TCommandRow<TCall> (&rows)[N]) {
  std::array<TCommandEntry<TCall>, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = {CommandCode(rows[i].Keyword), rows[i].Keyword, rows[i].Handler};
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Code < b.Code; });
  return out;
}

// The same for rows a table computes (a family of keywords per field).
template <class TCall, size_t N>
constexpr std::array<TCommandEntry<TCall>, N> MakeVocabulary(const std::array<TCommandRow<TCall>, N>& rows) {
  std::array<TCommandEntry<TCall>, N> out{};
  for (size_t i = 0; i < N; ++i) out[i] = {CommandCode(rows[i].Keyword), rows[i].Keyword, rows[i].Handler};
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.Code < b.Code; });
  return out;
}

template <class TCall>
struct TVocabulary {
  std::string_view Name;
  std::span<const TCommandEntry<TCall>> Entries;  // sorted by Code
  // Takes what no row names (a kind that is not built yet takes every
  // command); nullptr: such a command is declined.
  TCommandHandler<TCall> Fallback = nullptr;

  const TCommandEntry<TCall>* Find(int32_t code) const {
    size_t lo = 0, hi = Entries.size();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      const int32_t at = Entries[mid].Code;
      if (at == code) return &Entries[mid];
      if (at < code) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    return nullptr;
  }

  // True when a row or the fallback took the command.
  bool Dispatch(const TCall& call, int32_t code) const {
    if (const TCommandEntry<TCall>* e = Find(code)) return e->Handler(call);
    return Fallback && Fallback(call);
  }
};

// What a check or a listing needs of any vocabulary, whatever its call.
struct TVocabularyListing {
  std::string_view Name;
  std::vector<std::pair<int32_t, std::string_view>> Keywords;  // in table order
  bool HasFallback = false;
};

template <class TCall>
TVocabularyListing ListVocabulary(const TVocabulary<TCall>& v) {
  TVocabularyListing out{v.Name, {}, v.Fallback != nullptr};
  for (const auto& e : v.Entries) out.Keywords.emplace_back(e.Code, e.Keyword);
  return out;
}

}  // namespace vnrun
