// Walks every command vocabulary: the interpreter's own stages, the general
// commands and the vocabularies each object kind lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "objects/commands/general.h"
#include "objects/kinds.h"
#include "script/command_code.h"
#include "script/ruk_script.h"

namespace vnrun {
namespace {

// The interpreter's block and jump vocabularies and the four general ones come first, then every
// vocabulary named by some kind.
std::vector<TVocabularyListing> AllVocabularies() {
  std::vector<TVocabularyListing> all = {
      ListVocabulary(TRukScript::BlockVocabulary()), ListVocabulary(TRukScript::JumpVocabulary()),
      ListVocabulary(kGeneralVariablesVocabulary),   ListVocabulary(kGeneralTextVocabulary),
      ListVocabulary(kGeneralWaitVocabulary),        ListVocabulary(kGeneralRegExpVocabulary),
  };
  // Kinds share vocabulary tables, so a table is listed only the first time its address is seen.
  std::set<const void*> seen;
  for (const TObjectKind& kind : ObjectKinds())
    for (const TKindVocabulary& v : kind.Vocabularies)
      if (seen.insert(v.Vocabulary).second) all.push_back(v.List(v.Vocabulary));
  return all;
}

// The keyword a packed code stands for.
std::string Unpack(int32_t code) {
  std::string out;
  // Bytes are read from the lowest up and stop at the first zero byte. The character codes 0x63
  // then 0x64 give "cd", and a 32-bit code holds at most four characters.
  for (auto c = static_cast<uint32_t>(code); c != 0; c >>= 8) out += static_cast<char>(c & 0xFF);
  return out;
}

TEST(Vocabulary, KeywordsAreUniqueSortedAndSurviveThePackedCode) {
  for (const TVocabularyListing& v : AllVocabularies()) {
    std::set<std::string> keywords;
    // Codes are compared as signed numbers and must rise strictly from row to row; equal codes
    // fail the check just like codes out of order.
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
    // Each kind's number must be its own, and lookups by number and by keyword must both return
    // this same row.
    EXPECT_TRUE(numbers.insert(kind.Number).second) << kind.Keyword;
    EXPECT_EQ(FindObjectKindByNumber(kind.Number), &kind) << kind.Keyword;
    EXPECT_EQ(FindObjectKind(kind.Keyword), &kind) << kind.Keyword;
    EXPECT_NE(kind.Make, nullptr) << kind.Keyword;
    EXPECT_LE(kind.Layer, 15) << kind.Keyword;
  }
  // No kind has the number 26, so the lookup by number returns null.
  EXPECT_EQ(FindObjectKindByNumber(TObjectKindNumber{26}), nullptr);
}

// Not a check: the list of what is still to build.
TEST(Vocabulary, ListsWhatStillReachesAStandIn) {
  // Nothing here is checked; each kind vocabulary that takes every command is printed, with its
  // count of own keywords.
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

// A row of a kind's vocabulary that no statement reaches: in every kind that
// lists the vocabulary, an earlier layer knows the keyword (or takes every
// command) and handles it first.
struct TShadowedRow {
  std::string Vocabulary;
  std::string Keyword;
  // Rows are ordered by vocabulary and then keyword, so they can be kept in a std::set and
  // compared as sets.
  bool operator<(const TShadowedRow& o) const {
    return std::tie(Vocabulary, Keyword) < std::tie(o.Vocabulary, o.Keyword);
  }
};

// Within one kind the vocabularies are tried in order: a keyword reaches a vocabulary only if no
// earlier one took it and no earlier one takes every command. If kind K lists A with "p" before B
// with "p", K never reaches B's "p"; the row is shadowed only when no kind reaches it.
std::set<TShadowedRow> ShadowedRows() {
  // For each vocabulary, the keywords that some kind lets it answer.
  std::map<const void*, std::set<std::string>> reached;
  std::map<const void*, TVocabularyListing> listings;
  for (const TObjectKind& kind : ObjectKinds()) {
    std::set<std::string> taken;
    bool takesAll = false;
    for (const TKindVocabulary& v : kind.Vocabularies) {
      const TVocabularyListing listing = v.List(v.Vocabulary);
      // emplace keeps the first listing of a table that several kinds share.
      listings.emplace(v.Vocabulary, listing);
      // operator[] adds an entry even when the kind reaches none of the table's keywords, so a
      // fully shadowed table is still walked below.
      std::set<std::string>& open = reached[v.Vocabulary];
      for (const auto& [code, keyword] : listing.Keywords) {
        if (!takesAll && !taken.count(std::string(keyword))) open.insert(std::string(keyword));
        taken.insert(std::string(keyword));
      }
      // A table that takes every command still answers its own keywords; only the tables after it
      // lose theirs.
      takesAll = takesAll || listing.HasFallback;
    }
  }
  std::set<TShadowedRow> rows;
  for (const auto& [vocabulary, listing] : listings)
    for (const auto& [code, keyword] : listing.Keywords)
      if (!reached[vocabulary].count(std::string(keyword)))
        rows.insert({std::string(listing.Name), std::string(keyword)});
  return rows;
}

// The file is read whole and in binary; a file that cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only the text from the first "//" is searched, without regard to case.
bool SaysShadowed(const std::string& line) {
  const size_t comment = line.find("//");
  if (comment == std::string::npos) return false;
  std::string text = line.substr(comment);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text.find("shadowed") != std::string::npos;
}

// The rows of every vocabulary table in the objects' sources that a comment
// marks as shadowed: on the row's line, or in the comment lines just above.
std::set<TShadowedRow> RowsMarkedShadowed() {
  const std::filesystem::path objects = std::filesystem::path(VNRUN_SOURCE_TREE) / "src" / "objects";
  // The definition pattern captures the vocabulary's quoted name and the table it is built from;
  // the row pattern captures the quoted keyword at the start of a table row.
  const std::regex definition(R"re(TVocabulary<\w+>\s+k\w+\{"([^"]+)",\s*(\w+)\})re");
  const std::regex row(R"re(^\s*\{"([^"]+)",)re");
  std::set<TShadowedRow> marked;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(objects)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    const std::string text = ReadAll(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), definition), end; it != end; ++it) {
      const std::string name = (*it)[1], table = (*it)[2];
      // The table's body runs from "<table> = MakeVocabulary" to the first "});" after it; a table
      // with no such assignment is skipped.
      const size_t start = text.find(table + " = MakeVocabulary");
      if (start == std::string::npos) continue;
      std::istringstream lines(text.substr(start, text.find("});", start) - start));
      // A run of whole-line comments above a row marks that row if any line in the run says
      // shadowed; any other line ends the run.
      bool commentAbove = false;
      for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, row)) {
          if (commentAbove || SaysShadowed(line)) marked.insert({name, m[1]});
          commentAbove = false;
        } else if (line.find("//") != std::string::npos && line.find_first_not_of(" ") == line.find("//")) {
          commentAbove = commentAbove || SaysShadowed(line);
        } else {
          commentAbove = false;
        }
      }
    }
  }
  return marked;
}

TEST(Vocabulary, EveryShadowedRowSaysSo) {
  // The check runs both ways: every row found to be shadowed must be marked, and every marked row
  // must really be shadowed.
  const std::set<TShadowedRow> shadowed = ShadowedRows();
  const std::set<TShadowedRow> marked = RowsMarkedShadowed();
  for (const TShadowedRow& r : shadowed) {
    std::cout << "shadowed: the " << r.Vocabulary << " vocabulary's " << r.Keyword << "\n";
    EXPECT_TRUE(marked.count(r)) << "the " << r.Vocabulary << " vocabulary's row " << r.Keyword
                                 << " never runs: an earlier layer of every kind that lists it takes the keyword;"
                                    " say so in a comment on the row";
  }
  for (const TShadowedRow& r : marked)
    EXPECT_TRUE(shadowed.count(r)) << "the " << r.Vocabulary << " vocabulary's row " << r.Keyword
                                   << " is marked shadowed but a kind reaches it";
}

}  // namespace
}  // namespace vnrun
