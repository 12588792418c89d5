// The parsed form of an expression text, kept by the calculator so that a
// text is cut into tokens and rewritten into postfix order only once.
// Internal to the calculator.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/return_value.h"
#include "script/value_array.h"
#include "script/value_store.h"

namespace vnrun::calc_detail {

enum class TOp : uint8_t {
  Mul,
  Div,
  Mod,
  Add,
  Sub,
  Shl,
  Shr,
  And,
  Or,
  Xor,
  Eq,
  Ne,
  Le,
  Ge,
  Gt,
  Lt,
  LAnd,
  LOr,
  Assign,
};

struct TCompiled;

// One operand token. Every operand is also parsed as a variable reference,
// since the left side of '=' is taken as one whatever it looks like.
struct TOperand {
  std::string Text;      // the token as written
  bool TooDeep = false;  // nesting limit reached while parsing its subscripts
  bool IsLiteral = false;
  TReturnValue Literal;  // when IsLiteral

  // The reference reading.
  uint8_t Sign = 0;  // '+', '-', '^' or 0
  std::string Name;  // as written
  std::string NormalizedName;
  int SubscriptCount = 0;
  std::array<std::unique_ptr<TCompiled>, 4> Subscripts;  // written order

  // Where the name was found last, valid while the three stores keep the
  // generations noted and the level is the same.
  mutable uint64_t CachedGen[3] = {0, 0, 0};
  mutable int CachedLevel = -1;
  mutable TScope CachedScope = TScope::None;
  mutable int CachedIndex = -1;

  TOperand();
  ~TOperand();
};

// A side effect of cutting the text into tokens, replayed before every run.
struct TPreAction {
  enum class TKind : uint8_t { Increment, Report };
  TKind What = TKind::Report;
  int32_t Delta = 0;
  std::unique_ptr<TOperand> Target;  // Increment
  const char* Message = nullptr;     // Report
};

struct TInstr {
  bool IsOperator = false;
  TOp Op = TOp::Mul;
  uint32_t Operand = 0;  // index into Operands
};

// The integer fast path of one parsed text: an expression over integer
// literals and plain integer variables (no subscripts) whose every variable
// may be read or written as it is used runs on bare integers, straight on
// the variables' elements. Which texts qualify is decided once from their
// form; where their variables live is bound once and bound again when a
// store's generation or the level changes. Anything the general path would
// report (an undeclared or locked variable, a text value) leaves the fast
// path before it changes anything.
struct TFastPath {
  enum class TForm : uint8_t { Unchecked, Integer, Other };
  TForm Form = TForm::Unchecked;
  // The common programs, run without the operand stack: "a", "a op b",
  // "t=a", "t=a op b" and "v++" / "v--" (operand numbers A, B, T).
  enum class TShape : uint8_t { Any, Operand, Binary, Assign, AssignBinary, Increment };
  TShape Shape = TShape::Any;
  TOp Op = TOp::Mul;
  uint32_t A = 0, B = 0, T = 0;
  // Per operand, then per increment: the lock bits the use needs (0 for a
  // literal).
  std::vector<uint16_t> Needs;
  // The binding: the element 0 of each variable (nullptr for a literal),
  // valid for the generations and the level noted; Bound false when the
  // stores at those generations do not allow the fast path.
  std::vector<int32_t*> Slots;
  // Per operand: a literal's value, and the sign applied to a variable.
  std::vector<int32_t> Literals;
  std::vector<uint8_t> Signs;
  uint64_t Generation[3] = {0, 0, 0};
  int Level = -1;
  bool Bound = false;
  // StoreGenerationsIssued() when the binding was last found current: while
  // it has not moved, no store changed since.
  uint64_t Verified = 0;
};

// Deepest operand stack the fast path runs with.
inline constexpr size_t kFastStackDepth = 32;

struct TCompiled {
  bool Empty = false;          // blank text: integer 0
  bool TooDeep = false;        // refused: nesting beyond the limit
  bool SingleOperand = false;  // the text is one operand (no operator inside)
  std::string Text;            // trimmed text, for the single-operand report
  std::vector<TPreAction> Pre;
  std::vector<TInstr> Program;  // postfix
  std::vector<std::unique_ptr<TOperand>> Operands;
  mutable TFastPath Fast;

  TCompiled();
  ~TCompiled();
};

// Parses an expression text; depth counts the nesting already entered.
std::unique_ptr<TCompiled> CompileExpression(std::string_view text, int depth);
// Parses one operand text (literal, quoted string or variable reference).
std::unique_ptr<TOperand> CompileOperand(std::string_view text, int depth);

}  // namespace vnrun::calc_detail
