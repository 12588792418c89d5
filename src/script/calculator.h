// TRukCalculation: evaluates the argument texts of script statements over
// the three variable stores (system, game, local).
//
// Expression syntax (tightest level first, each level grouping left to
// right):
//   1  * / %                 integers; a divisor of 0 gives 0
//   2  + -                   + adds the integer parts and joins the texts,
//                            keeping the left operand's kind; - integer
//   3  << >>                 shift by the right operand modulo 32; >> logical
//   4  & | ^                 bitwise; & also joins the texts (left's kind)
//   5  == != <= >= > <       1 or 0; texts compared case-insensitively when
//                            the left operand is a string or object name
//   6  && ||                 integers only; && is 1 when both are exactly 1
//   7  =                     assignment to a plain variable reference; gives 1
// Operands: integer literals (decimal, or hexadecimal after '$'), string
// literals in double quotes (no escapes), variable references with an
// optional sign ('-' negates, '^' inverts; integers only) and up to four
// subscripts "name[a,b]", and parenthesised expressions. "x++" / "x--"
// change x while the text is cut into tokens, before anything is evaluated.
// Integer arithmetic wraps modulo 2^32.
//
// Each distinct text is parsed once and kept; evaluating it again replays
// the same side effects and reports in the same order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/return_value.h"
#include "script/split_top_level.h"
#include "script/text_memo.h"
#include "script/value_store.h"

namespace vnrun {

namespace calc_detail {
struct TCompiled;
struct TOperand;
struct TStackEntry;
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
}  // namespace calc_detail

// Nesting of parentheses and subscripts beyond this depth is refused as a
// malformed expression.
inline constexpr int kMaxExpressionNesting = 256;
// Bounds against hostile scripts, far above any real game: an expression or
// operand text longer than this is refused as a bad expression; a join whose
// text would pass kMaxStringValueBytes fails as a calculation error.
inline constexpr size_t kMaxExpressionBytes = size_t{1} << 20;
inline constexpr size_t kMaxStringValueBytes = size_t{16} << 20;

class TRukCalculation {
 public:
  explicit TRukCalculation(TObjectCallbacks callbacks = {});
  ~TRukCalculation();
  TRukCalculation(const TRukCalculation&) = delete;
  TRukCalculation& operator=(const TRukCalculation&) = delete;

  // Reports go to ErrorLog only while this is on (also switched on the three
  // stores). Off, the same evaluation gives the same kind-4 result silently.
  void SetShowErrors(bool on);
  bool ShowErrors() const { return showErrors_; }

  // Evaluates an expression; level is the local-store level of the running
  // routine. The value always carries both parts; a failure gives kind 4.
  void Calculate(std::string_view text, int level, TReturnValue& out) { Calculate(text, level, out, true); }
  // The same; without withText an integer value's text part is left empty,
  // for callers that only want the number.
  void Calculate(std::string_view text, int level, TReturnValue& out, bool withText);
  TReturnValue Calculate(std::string_view text, int level) {
    TReturnValue v;
    Calculate(text, level, v);
    return v;
  }
  // True when the last Calculate performed an assignment.
  bool AssignmentDone() const { return assigned_; }

  // Evaluates one operand text: a variable reference, a literal or a quoted
  // string.
  void GetValue(std::string_view name, int level, TReturnValue& out);
  // Writes through the scope lookup, without force; a name found in no scope
  // is reported "未定義の変数：" + name.
  bool SetVariable(std::string_view name, int level, const TReturnValue& value);
  bool SetVariableInt(std::string_view name, int level, int32_t value);
  // Declares "name" or "name[s1,s2,...]" (sizes are evaluated; below 1 they
  // become 1). scope: TScope::System, TScope::Game or TScope::Local; system and game variables
  // get level 0. False when the name is visible in any scope.
  bool Declare(std::string_view nameWithSizes, std::string_view className, bool untyped, uint16_t lock, TScope scope,
               TValueKind elementKind, int level);
  // Act in the scope where the name is found, without force.
  bool Delete(std::string_view name, int level);
  bool ResetVariable(std::string_view name, int level);
  // TScope::None, TScope::System, TScope::Game or TScope::Local.
  TScope FindScope(std::string_view name, int level);
  // Adds delta to the element's integer part (read and written without force).
  bool Increment(std::string_view name, int level, int32_t delta);

  // The scope and index of a name (subscripts are not evaluated): the local
  // store at exactly level, then the game store, then the system store.
  struct TLookup {
    TScope Scope = TScope::None;
    int Index = -1;
    TValue* Store = nullptr;
  };
  TLookup Lookup(std::string_view name, int level);

  // Stores used in place of the calculator's own (nullptr: the own one). A
  // child interpreter is given its root's system store this way.
  void SetOverrides(TValue* system, TValue* game, TValue* local);
  // The store in use for a scope (the override when set).
  TValue& Store(TScope scope);
  // The calculator's own stores.
  TValue& OwnSystemStore() { return system_; }
  TValue& OwnGameStore() { return game_; }
  TValue& OwnLocalStore() { return local_; }

  // Forgets every parsed text (they are parsed again when next used). Parsed
  // texts keep their names normalised: call this after NormalizeNameMBCS
  // changes.
  void ClearParseCache();

 private:
  friend struct calc_detail::TCompiled;
  using TCache =
      std::unordered_map<std::string, std::unique_ptr<calc_detail::TCompiled>, calc_detail::TextHash, std::equal_to<>>;
  using TOperandCache =
      std::unordered_map<std::string, std::unique_ptr<calc_detail::TOperand>, calc_detail::TextHash, std::equal_to<>>;

  void Report(std::string_view text) const;
  // Calculate past the bound fast path: out of line, so the fast path keeps
  // a small frame.
  [[gnu::noinline]] void CalculateSlow(std::string_view text, int level, TReturnValue& out, bool withText);
  const calc_detail::TCompiled& CompiledFor(std::string_view text);
  const calc_detail::TOperand& OperandFor(std::string_view text);
  // The integer fast path (expression_tree.h): true when it ran the text,
  // out then being its value; false, with nothing changed, when the general
  // path has to run it.
  bool RunFast(const calc_detail::TCompiled& expr, int level, int32_t& out);
  void BindFast(const calc_detail::TCompiled& expr, int level, const uint64_t (&generations)[3]);
  // Runs a parsed expression; out always carries a value (kind 4 on failure).
  void Evaluate(const calc_detail::TCompiled& expr, int level, TReturnValue& out);
  bool RunProgram(const calc_detail::TCompiled& expr, int level, size_t base);
  // Turns an operand into a value (kind 4 when it fails).
  void Resolve(const calc_detail::TOperand& operand, int level, TReturnValue& out);
  bool ResolveReference(const calc_detail::TOperand& operand, int level, TLookup& where, TSubscripts& subs);
  TLookup LookupCached(const calc_detail::TOperand& operand, int level);
  bool Assign(const calc_detail::TOperand& target, int level, const TReturnValue& value);
  bool IncrementOperand(const calc_detail::TOperand& target, int level, int32_t delta);

  TValue system_;
  TValue game_;
  TValue local_;
  TValue* overrides_[3] = {nullptr, nullptr, nullptr};
  // The stores in use (system, game, local): the overrides where set.
  TValue* active_[3] = {&system_, &game_, &local_};
  bool showErrors_ = true;
  bool assigned_ = false;
  int nesting_ = 0;
  TCache cache_;
  TTextMemo<std::unique_ptr<calc_detail::TCompiled>> memo_;  // in front of cache_
  TOperandCache operandCache_;
  std::vector<calc_detail::TStackEntry> stack_;
};

}  // namespace vnrun
