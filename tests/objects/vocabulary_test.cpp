// Walks every command vocabulary: the interpreter's own stages, the general
// commands and the vocabularies each object kind lists.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "objects/commands/general.h"
#include "objects/kinds.h"
#include "script/command_code.h"
#include "script/ruk_script.h"

namespace vnrun {
namespace {

std::vector<TVocabularyListing> AllVocabularies() {
  std::vector<TVocabularyListing> all = {
      ListVocabulary(TRukScript::BlockVocabulary()), ListVocabulary(TRukScript::JumpVocabulary()),
      ListVocabulary(kGeneralVariablesVocabulary),   ListVocabulary(kGeneralTextVocabulary),
      ListVocabulary(kGeneralWaitVocabulary),        ListVocabulary(kGeneralRegExpVocabulary),
  };
  std::set<const void*> seen;
  for (const TObjectKind& kind : ObjectKinds())
    for (const TKindVocabulary& v : kind.Vocabularies)
      if (seen.insert(v.Vocabulary).second) all.push_back(v.List(v.Vocabulary));
  return all;
}

// The keyword a packed code stands for.
std::string Unpack(int32_t code) {
  std::string out;
  for (auto c = static_cast<uint32_t>(code); c != 0; c >>= 8) out += static_cast<char>(c & 0xFF);
  return out;
}

TEST(Vocabulary, KeywordsAreUniqueSortedAndSurviveThePackedCode) {
  for (const TVocabularyListing& v : AllVocabularies()) {
    std::set<std::string> keywords;
    int32_t previous = INT32_MIN;
    for (const auto& [code, keyword] : v.Keywords) {
      EXPECT_TRUE(keywords.insert(std::string(keyword)).second) << v.Name << ": " << keyword << " twice";
      // A keyword of five or more characters would pack to -1 and never be
      // told apart from another.
      EXPECT_NE(code, -1) << v.Name << ": " << keyword;
      EXPECT_EQ(code, CommandCode(keyword)) << v.Name << ": " << keyword;
      EXPECT_EQ(Unpack(code), keyword) << v.Name << ": " << keyword << " is not written as it is matched";
      EXPECT_GT(code, previous) << v.Name << ": " << keyword << " out of order";
      previous = code;
    }
  }
}

TEST(Vocabulary, EveryKindHasARowAndItsOwnNumber) {
  std::set<TObjectKindNumber> numbers;
  for (const TObjectKind& kind : ObjectKinds()) {
    EXPECT_TRUE(numbers.insert(kind.Number).second) << kind.Keyword;
    EXPECT_EQ(FindObjectKindByNumber(kind.Number), &kind) << kind.Keyword;
    EXPECT_EQ(FindObjectKind(kind.Keyword), &kind) << kind.Keyword;
    EXPECT_NE(kind.Make, nullptr) << kind.Keyword;
    EXPECT_LE(kind.Layer, 15) << kind.Keyword;
  }
  EXPECT_EQ(FindObjectKindByNumber(TObjectKindNumber{26}), nullptr);
}

// Not a check: the list of what is still to build.
TEST(Vocabulary, ListsWhatStillReachesAStandIn) {
  for (const TObjectKind& kind : ObjectKinds()) {
    for (const TKindVocabulary& v : kind.Vocabularies) {
      const TVocabularyListing listing = v.List(v.Vocabulary);
      if (!listing.HasFallback) continue;
      std::cout << "stand-in: " << kind.Keyword << " (" << static_cast<int>(kind.Number) << ") takes every command";
      if (!listing.Keywords.empty()) std::cout << " besides " << listing.Keywords.size() << " keywords";
      std::cout << "\n";
    }
  }
}

}  // namespace
}  // namespace vnrun
