// The two outside services the script reader rewrites lines with: the
// regular-expression library (match, substitute, split, transliterate, in
// the Perl-style pattern forms m//, s///, tr///) and the optional
// game-specific line replacer. Both are process-wide and installed by the
// subsystem that binds them; while one is not installed the reader skips the
// rewriting steps that need it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vnrun {

class TScriptRegExp {
 public:
  virtual ~TScriptRegExp() = default;
  // True when the pattern finds at least one match in the text.
  virtual bool Match(std::string_view pattern, std::string_view text) = 0;
  // The text after the substitution pattern; unchanged when nothing matched.
  virtual std::string Subst(std::string_view pattern, std::string_view text) = 0;
  // The pieces of the text split by the pattern, at most limit of them.
  virtual std::vector<std::string> Split(std::string_view pattern, std::string_view text, int limit) = 0;
  // The text after the transliteration pattern; unchanged on failure.
  virtual std::string Trans(std::string_view pattern, std::string_view text) = 0;
};

// nullptr uninstalls.
void SetScriptRegExp(std::shared_ptr<TScriptRegExp> regexp);
TScriptRegExp* ScriptRegExp();

// Rewrites one script line as it is entered; an empty function uninstalls.
using TScriptLineReplacer = std::function<std::string(std::string_view line)>;
void SetScriptLineReplacer(TScriptLineReplacer replacer);
const TScriptLineReplacer& ScriptLineReplacer();
// Whether a line replacer is set: asked for every line entered, so it is a
// flag read in place.
namespace hooks_detail {
extern std::atomic<bool> gLineReplacerSet;
}
inline bool ScriptLineReplacerSet() { return hooks_detail::gLineReplacerSet.load(std::memory_order_relaxed); }

}  // namespace vnrun
