/*
 * Evaluates expression texts against three stores (system, game and local) and caches each text's
 * compiled form. Calculate first tries a memo hit whose integer fast path is still bound.
 * Otherwise CalculateSlow compiles and classifies the text through CompiledFor, tries RunFast,
 * which rebinds slots when the level or a store generation changed, and falls back to Evaluate.
 * Evaluate runs the pre-actions, then the postfix program on stack_, resolving operands only when
 * an operator takes them. Variable lookups cache scope and index on the operand, keyed by the
 * store generations. nesting_ counts active evaluations and stops the caches from being cleared
 * while references into them are in use.
 */
#include "script/calculator.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

#include "foundation/error_log.h"
#include "foundation/sjis.h"
#include "script/expression_tree.h"
#include "script/script_messages.h"

namespace vnrun {

namespace calc_detail {

// An operand stack entry: a value, or a raw token not yet evaluated.
struct TStackEntry {
  // Holds the computed value, or Kind Raw while Raw points at an operand not yet resolved.
  TReturnValue Value;
  const TOperand* Raw = nullptr;
};

}  // namespace calc_detail

using namespace calc_detail;

namespace {

// Parsed texts kept per calculator; beyond this the cache starts afresh.
constexpr size_t kMaxCachedTexts = 1 << 16;

// Keeps the low 32 bits, so negating INT32_MIN (2147483648 as int64) wraps back to INT32_MIN.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Division by 0 gives 0. Division by -1 negates with wrapping, so INT32_MIN / -1 gives INT32_MIN
// instead of overflowing.
int32_t Divide(int32_t a, int32_t b) {
  if (b == 0) return 0;
  if (b == -1) return Wrap(-int64_t{a});
  return a / b;
}

// A divisor of 0 or -1 gives 0; for -1 this avoids the overflow of INT32_MIN % -1.
int32_t Remainder(int32_t a, int32_t b) {
  if (b == 0 || b == -1) return 0;
  return a % b;
}

// A comparison's result from the sign of cmp.
int32_t Compared(TOp op, int cmp) {
  // Any operator not listed, in practice Lt, falls to the default and tests cmp < 0.
  switch (op) {
    case TOp::Eq:
      return cmp == 0;
    case TOp::Ne:
      return cmp != 0;
    case TOp::Le:
      return cmp <= 0;
    case TOp::Ge:
      return cmp >= 0;
    case TOp::Gt:
      return cmp > 0;
    default:
      return cmp < 0;
  }
}

// An operator on two integer operands (for Assign, not used, b).
[[gnu::always_inline]] inline int32_t IntegerOp(TOp op, int32_t a, int32_t b) {
  // Arithmetic runs on unsigned copies so overflow wraps. Shift counts use only the low 5 bits, so
  // a shift by 33 acts as a shift by 1. Shr is logical, so -8 >> 1 gives 0x7FFFFFFC.
  const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case TOp::Mul:
      return static_cast<int32_t>(ua * ub);
    case TOp::Div:
      return Divide(a, b);
    case TOp::Mod:
      return Remainder(a, b);
    case TOp::Add:
      return static_cast<int32_t>(ua + ub);
    case TOp::Sub:
      return static_cast<int32_t>(ua - ub);
    case TOp::Shl:
      return static_cast<int32_t>(ua << (ub & 31));
    case TOp::Shr:
      return static_cast<int32_t>(ua >> (ub & 31));
    case TOp::And:
      return static_cast<int32_t>(ua & ub);
    case TOp::Or:
      return static_cast<int32_t>(ua | ub);
    case TOp::Xor:
      return static_cast<int32_t>(ua ^ ub);
    case TOp::Eq:
    case TOp::Ne:
    case TOp::Le:
    case TOp::Ge:
    case TOp::Gt:
    case TOp::Lt:
      return Compared(op, a < b ? -1 : (a > b ? 1 : 0));
    case TOp::LAnd:
      // Only exactly 1 counts as true, so 2 LAnd 1 gives 0.
      return (a == 1 && b == 1) ? 1 : 0;
    case TOp::LOr:
      return (a == 1 || b == 1) ? 1 : 0;
    case TOp::Assign:
      break;
  }
  // Assign and any unhandled operator yield the right operand.
  return b;
}

// Decides once whether a parsed text has the fast path's form: integer
// literals and plain variable references only, increments of plain
// variables, and a program the general path would run without an operand
// missing (an assignment's left side an operand). Notes the lock bits each
// use needs.
void ClassifyFast(const TCompiled& e) {
  // Form starts as Other, so every early return below leaves the text off the fast path.
  TFastPath& f = e.Fast;
  f.Form = TFastPath::TForm::Other;
  if (e.Empty || e.TooDeep) return;
  auto plain = [](const TOperand& o) { return !o.TooDeep && !o.IsLiteral && o.SubscriptCount == 0 && !o.Name.empty(); };
  const size_t nOps = e.Operands.size();
  // needs has one entry per operand, followed by one per pre-action at offset nOps.
  std::vector<uint16_t> needs(nOps + e.Pre.size(), 0);
  for (size_t k = 0; k < nOps; ++k) {
    const TOperand& o = *e.Operands[k];
    if (o.TooDeep) return;
    if (o.IsLiteral) {
      if (o.Literal.Kind != TValueKind::Integer) return;
    } else if (plain(o)) {
      needs[k] = varlock::kRead;
    } else {
      return;
    }
  }
  if (e.SingleOperand) {
    if (nOps != 1 || !e.Pre.empty()) return;
  } else {
    for (size_t i = 0; i < e.Pre.size(); ++i) {
      const TPreAction& a = e.Pre[i];
      if (a.What != TPreAction::TKind::Increment || !a.Target || !plain(*a.Target)) return;
      needs[nOps + i] = varlock::kRead | varlock::kWrite;
    }
    // Simulates the program's stack: an entry holds an operand index, or -1 for a computed result.
    // The depth limit guarantees that RunFastProgram's fixed array cannot overflow.
    int64_t stack[kFastStackDepth];
    size_t depth = 0;
    for (const TInstr& ins : e.Program) {
      if (!ins.IsOperator) {
        if (depth == kFastStackDepth) return;
        stack[depth++] = ins.Operand;
        continue;
      }
      // The general path would substitute an error value for a missing operand; the fast path
      // refuses such a program here instead.
      if (depth < 2) return;
      --depth;  // the right operand: read
      const int64_t left = stack[--depth];
      if (ins.Op == TOp::Assign) {
        // An assignment target must be a variable operand; a literal or a computed result (-1)
        // sends the text to the general path.
        if (left < 0 || e.Operands[static_cast<size_t>(left)]->IsLiteral) return;
        // The target is only written, so it needs only the write bit, replacing the read bit set
        // above.
        needs[static_cast<size_t>(left)] = varlock::kWrite;
      }
      stack[depth++] = -1;
    }
    // Exactly one result must remain, matching the base + 1 check in Evaluate.
    if (depth != 1) return;
  }
  f.Needs = std::move(needs);
  // Literals are stored for literal operands and signs for variable operands; ReadFast picks
  // between them by whether a slot is bound.
  f.Literals.assign(nOps, 0);
  f.Signs.assign(nOps, 0);
  for (size_t k = 0; k < nOps; ++k) {
    const TOperand& o = *e.Operands[k];
    if (o.IsLiteral) {
      f.Literals[k] = o.Literal.Int;
    } else {
      f.Signs[k] = o.Sign;
    }
  }
  using TShape = TFastPath::TShape;
  const std::vector<TInstr>& p = e.Program;
  auto operand = [&](size_t i) { return !p[i].IsOperator; };
  auto op = [&](size_t i, bool assign) { return p[i].IsOperator && (p[i].Op == TOp::Assign) == assign; };
  // Only these program layouts get a Shape, and RunFastShape runs them in place. Other programs
  // that passed the checks above run through RunFastProgram.
  if (e.SingleOperand) {
    f.Shape = TShape::Operand;
    f.A = 0;
  } else if (!e.Pre.empty()) {
    // One increment followed by pushing one operand: the increment runs first, then operand A is
    // read.
    if (e.Pre.size() == 1 && p.size() == 1 && operand(0)) {
      f.Shape = TShape::Increment;
      f.A = p[0].Operand;
    }
  } else if (p.size() == 3 && operand(0) && operand(1) && op(2, false)) {
    f.Shape = TShape::Binary;
    f.A = p[0].Operand;
    f.B = p[1].Operand;
    f.Op = p[2].Op;
  } else if (p.size() == 3 && operand(0) && operand(1) && op(2, true)) {
    f.Shape = TShape::Assign;
    f.T = p[0].Operand;
    f.A = p[1].Operand;
  } else if (p.size() == 5 && operand(0) && operand(1) && operand(2) && op(3, false) && op(4, true)) {
    f.Shape = TShape::AssignBinary;
    f.T = p[0].Operand;
    f.A = p[1].Operand;
    f.B = p[2].Operand;
    f.Op = p[3].Op;
  }
  // Form becomes Integer only after every check has passed.
  f.Form = TFastPath::TForm::Integer;
}

// An operand's value on the fast path: a literal, or the bound variable's
// element with the operand's sign applied.
[[gnu::always_inline]] inline int32_t ReadFast(const TFastPath& f, size_t k) {
  const int32_t* slot = f.Slots[k];
  // Literal operands have no bound slot, because BindFast skips entries whose needs are 0.
  if (!slot) return f.Literals[k];
  const int32_t v = *slot;
  const uint8_t sign = f.Signs[k];
  if (sign == 0 || sign == '+') return v;
  // '-' negates with wrapping, and any other sign gives the bitwise complement, so 5 reads as -6.
  return sign == '-' ? Wrap(-int64_t{v}) : ~v;
}

// The fast path of any other program: the increments, then the postfix
// program on an integer stack. An operand is read when an operator takes it,
// as the general path does, so an assignment before that is seen.
[[gnu::noinline]] int32_t RunFastProgram(const TCompiled& e, bool& assigned) {
  const TFastPath& f = e.Fast;
  const size_t nOps = e.Operands.size();
  for (size_t i = 0; i < e.Pre.size(); ++i) {
    // Increment slots follow the operand slots, at nOps + i.
    int32_t* slot = f.Slots[nOps + i];
    *slot = Wrap(int64_t{*slot} + e.Pre[i].Delta);
  }
  struct TEntry {
    int32_t Value;
    int32_t Operand;  // >= 0: the operand, not read yet
  };
  TEntry stack[kFastStackDepth];
  size_t depth = 0;
  auto value = [&](const TEntry& entry) {
    return entry.Operand >= 0 ? ReadFast(f, static_cast<size_t>(entry.Operand)) : entry.Value;
  };
  for (const TInstr& ins : e.Program) {
    if (!ins.IsOperator) {
      // Pushes a reference, not a value, so an assignment earlier in the program is seen when the
      // operand is finally read.
      stack[depth++] = TEntry{0, static_cast<int32_t>(ins.Operand)};
      continue;
    }
    // No depth checks are needed here, because ClassifyFast already verified the stack use.
    const TEntry right = stack[--depth];
    const TEntry left = stack[--depth];
    const int32_t b = value(right);
    if (ins.Op == TOp::Assign) {
      *f.Slots[static_cast<size_t>(left.Operand)] = b;
      assigned = true;
      stack[depth++] = TEntry{1, -1};
      continue;
    }
    stack[depth++] = TEntry{IntegerOp(ins.Op, value(left), b), -1};
  }
  return value(stack[0]);
}

// "+" and "&" with a text on the left join the texts; an integer on the
// right joins as its decimal reading. A text that would pass
// kMaxStringValueBytes gives an error value instead.
void JoinText(TReturnValue& v, TReturnValue& a, const TReturnValue& b) {
  // An integer on the right joins as decimal text, so "ab" + 12 gives "ab12".
  const std::string number = b.Kind == TValueKind::Integer ? std::to_string(b.Int) : std::string();
  const std::string& tail = b.Kind == TValueKind::Integer ? number : b.Str;
  if (a.Str.size() + tail.size() > kMaxStringValueBytes) {
    v = TReturnValue::Error();
    return;
  }
  // The result keeps the left side's kind.
  v.Kind = a.Kind;
  v.Str = std::move(a.Str);
  v.Str += tail;
}

// What a text too long to parse compiles to: refused like a nesting too deep.
const TCompiled& TooLongExpression() {
  // One shared instance, built once and never entered into the cache.
  static const std::unique_ptr<TCompiled> compiled = [] {
    auto c = std::make_unique<TCompiled>();
    c->TooDeep = true;
    return c;
  }();
  return *compiled;
}

const TOperand& TooLongOperand() {
  static const std::unique_ptr<TOperand> operand = [] {
    auto o = std::make_unique<TOperand>();
    o->TooDeep = true;
    return o;
  }();
  return *operand;
}

}  // namespace

TRukCalculation::TRukCalculation(TObjectCallbacks callbacks)
    : system_(callbacks), game_(callbacks), local_(std::move(callbacks)) {
  stack_.reserve(8);
  SetShowErrors(true);
}

TRukCalculation::~TRukCalculation() = default;

void TRukCalculation::SetShowErrors(bool on) {
  // Also reaches any override stores, so errors are shown or hidden consistently.
  showErrors_ = on;
  system_.SetShowErrors(on);
  game_.SetShowErrors(on);
  local_.SetShowErrors(on);
  for (TValue* o : overrides_) {
    if (o) o->SetShowErrors(on);
  }
}

void TRukCalculation::Report(std::string_view text) const {
  if (showErrors_) ErrorLog(text);
}

void TRukCalculation::SetOverrides(TValue* system, TValue* game, TValue* local) {
  overrides_[0] = system;
  overrides_[1] = game;
  overrides_[2] = local;
  // A null override falls back to the calculator's own store.
  active_[0] = system ? system : &system_;
  active_[1] = game ? game : &game_;
  active_[2] = local ? local : &local_;
  // Bindings made over the stores used before must be checked again.
  value_store_detail::gNextGeneration.fetch_add(1, std::memory_order_relaxed);
}

// Any scope other than System or Game, including None, maps to the local store.
TValue& TRukCalculation::Store(TScope scope) {
  switch (scope) {
    case TScope::System:
      return *active_[0];
    case TScope::Game:
      return *active_[1];
    default:
      return *active_[2];
  }
}

void TRukCalculation::ClearParseCache() {
  // While an evaluation is running, references into the caches may be live, so clearing is
  // skipped.
  if (nesting_ > 0) return;
  cache_.clear();
  memo_.Clear();
  operandCache_.clear();
}

const TCompiled& TRukCalculation::CompiledFor(std::string_view text) {
  // memo_ holds pointers to cache_ entries, which is why the two are always cleared together.
  if (const std::unique_ptr<TCompiled>* hit = memo_.Find(text)) return **hit;
  // Over-long texts are never cached; they share one refused compiled form.
  if (text.size() > kMaxExpressionBytes) return TooLongExpression();
  auto it = cache_.find(text);
  if (it == cache_.end()) {
    // At the cap, the cache starts afresh, but only outside an evaluation; while nested, it keeps
    // growing instead.
    if (cache_.size() >= kMaxCachedTexts && nesting_ == 0) {
      cache_.clear();
      memo_.Clear();
    }
    auto compiled = CompileExpression(text, 0);
    ClassifyFast(*compiled);
    it = cache_.emplace(std::string(text), std::move(compiled)).first;
  }
  // Remembers the cache's own key string and entry rather than the caller's view.
  memo_.Remember(it->first, &it->second);
  return *it->second;
}

const TOperand& TRukCalculation::OperandFor(std::string_view text) {
  if (text.size() > kMaxExpressionBytes) return TooLongOperand();
  auto it = operandCache_.find(text);
  if (it != operandCache_.end()) return *it->second;
  if (operandCache_.size() >= kMaxCachedTexts && nesting_ == 0) operandCache_.clear();
  auto operand = CompileOperand(text, 0);
  // The reference is taken before the pointer is moved into the map; the pointed-to operand is
  // unaffected by the move.
  const TOperand& ref = *operand;
  operandCache_.emplace(std::string(text), std::move(operand));
  return ref;
}

// ---- lookups

TRukCalculation::TLookup TRukCalculation::LookupCached(const TOperand& operand, int level) {
  TValue& local = Store(TScope::Local);
  TValue& game = Store(TScope::Game);
  TValue& system = Store(TScope::System);
  // The order is local, game, system, matching CachedGen and the fast path's Generation.
  const uint64_t gens[3] = {local.Generation(), game.Generation(), system.Generation()};
  if (operand.CachedLevel != level || operand.CachedGen[0] != gens[0] || operand.CachedGen[1] != gens[1] ||
      operand.CachedGen[2] != gens[2]) {
    TScope scope = TScope::None;
    // Local is searched at the given level, game and system at level 0. A name in both the local
    // and game stores therefore resolves to local.
    int index = local.IndexOfNormalized(operand.NormalizedName, level);
    if (index >= 0) {
      scope = TScope::Local;
    } else if ((index = game.IndexOfNormalized(operand.NormalizedName, 0)) >= 0) {
      scope = TScope::Game;
    } else if ((index = system.IndexOfNormalized(operand.NormalizedName, 0)) >= 0) {
      scope = TScope::System;
    }
    // Misses are cached as well, so a repeated undefined name costs no search until a generation
    // changes.
    operand.CachedGen[0] = gens[0];
    operand.CachedGen[1] = gens[1];
    operand.CachedGen[2] = gens[2];
    operand.CachedLevel = level;
    operand.CachedScope = scope;
    operand.CachedIndex = index;
  }
  TLookup r;
  r.Scope = operand.CachedScope;
  r.Index = operand.CachedIndex;
  r.Store = r.Scope == TScope::None ? nullptr : &Store(r.Scope);
  return r;
}

TRukCalculation::TLookup TRukCalculation::Lookup(std::string_view name, int level) {
  // Raising nesting_ keeps the reference returned by OperandFor valid during the lookup.
  ++nesting_;
  TLookup r = LookupCached(OperandFor(name), level);
  --nesting_;
  return r;
}

TScope TRukCalculation::FindScope(std::string_view name, int level) { return Lookup(name, level).Scope; }

// Finds the variable and evaluates its subscripts; false when the name is in
// no scope (reported) or the nesting limit was reached.
bool TRukCalculation::ResolveReference(const TOperand& operand, int level, TLookup& where, TSubscripts& subs) {
  if (operand.TooDeep) {
    Report(script_msg::kBadExpression);
    return false;
  }
  where = LookupCached(operand, level);
  if (where.Scope == TScope::None) {
    Report(std::string(script_msg::kUndefinedVariable) + operand.Text);
    return false;
  }
  // Up to four subscripts are evaluated in order; dimensions that are not written stay 0 in
  // written.
  int32_t written[4] = {0, 0, 0, 0};
  for (int k = 0; k < operand.SubscriptCount; ++k) {
    TReturnValue v;
    Evaluate(*operand.Subscripts[static_cast<size_t>(k)], level, v);
    written[k] = v.Int;
  }
  subs = SubscriptsFromWritten(written, operand.SubscriptCount);
  // Evaluating the subscripts may have declared or deleted variables.
  if (where.Store->Generation() != operand.CachedGen[where.Scope == TScope::Local  ? 0
                                                     : where.Scope == TScope::Game ? 1
                                                                                   : 2]) {
    where = LookupCached(operand, level);
    if (where.Scope == TScope::None) {
      Report(std::string(script_msg::kUndefinedVariable) + operand.Text);
      return false;
    }
  }
  return true;
}

void TRukCalculation::Resolve(const TOperand& operand, int level, TReturnValue& out) {
  if (operand.TooDeep) {
    Report(script_msg::kBadExpression);
    out = TReturnValue::Error();
    return;
  }
  if (operand.IsLiteral) {
    out = operand.Literal;
    return;
  }
  TLookup where;
  TSubscripts subs;
  if (!ResolveReference(operand, level, where, subs)) {
    out = TReturnValue::Error();
    return;
  }
  where.Store->GetValueFast(where.Index, subs, false, out, false);
  if (out.Kind == TValueKind::Integer) {
    // Signs apply only to integer values; strings and objects are returned unchanged.
    if (operand.Sign == '-') {
      out.Int = Wrap(-int64_t{out.Int});
    } else if (operand.Sign == '^') {
      out.Int = ~out.Int;
    }
  }
}

bool TRukCalculation::Assign(const TOperand& target, int level, const TReturnValue& value) {
  if (target.TooDeep) {
    Report(script_msg::kBadExpression);
    return false;
  }
  TLookup where;
  TSubscripts subs;
  if (!ResolveReference(target, level, where, subs)) return false;
  return where.Store->SetValue(where.Index, subs, false, value);
}

bool TRukCalculation::IncrementOperand(const TOperand& target, int level, int32_t delta) {
  TLookup where;
  TSubscripts subs;
  if (!ResolveReference(target, level, where, subs)) return false;
  TReturnValue v;
  // An element outside the array reads as 0 and the write back is reported
  // too; only a read lock stops the increment before it writes.
  where.Store->GetValueFast(where.Index, subs, false, v, true);
  if (v.Kind == TValueKind::Error) return false;
  // Wraps, so INT32_MAX + 1 stores INT32_MIN.
  v.Int = Wrap(int64_t{v.Int} + delta);
  if (v.Kind == TValueKind::Integer) v.Str.clear();
  return where.Store->SetValue(where.Index, subs, false, v);
}

// ---- the integer fast path

void TRukCalculation::BindFast(const TCompiled& e, int level, const uint64_t (&generations)[3]) {
  TFastPath& f = e.Fast;
  // The generations used for binding are recorded so RunFast and RunBoundFast can detect stale
  // slots.
  std::copy(std::begin(generations), std::end(generations), f.Generation);
  f.Level = level;
  // Bound stays false unless every needed slot binds; any failing check returns early and leaves
  // the text on the general path.
  f.Bound = false;
  const size_t nOps = e.Operands.size();
  f.Slots.assign(f.Needs.size(), nullptr);
  for (size_t k = 0; k < f.Needs.size(); ++k) {
    const uint16_t needs = f.Needs[k];
    if (needs == 0) continue;
    // Indices past nOps refer to the targets of the increment pre-actions.
    const TOperand& o = k < nOps ? *e.Operands[k] : *e.Pre[k - nOps].Target;
    const TLookup where = LookupCached(o, level);
    if (where.Scope == TScope::None || where.Index < 0 || where.Index >= where.Store->Count()) return;
    // The variable's lock must include every needed bit, so a read-only variable used as an
    // assignment target fails to bind.
    if ((where.Store->Item(where.Index).Lock & needs) != needs) return;
    // Only integer arrays bind. A plain operand has no subscripts, so its slot is element 0.
    auto* ints = dynamic_cast<TValueArrayInteger*>(where.Store->Array(where.Index));
    if (!ints || ints->Count() < 1) return;
    f.Slots[k] = ints->Data();
  }
  f.Bound = true;
}

// The bound fast path's fixed shapes, run in place: false for a text of
// any other shape (its program runs instead).
[[gnu::always_inline]] static inline bool RunFastShape(const TCompiled& e, bool& assigned, int32_t& out) {
  const TFastPath& f = e.Fast;
  int32_t* const* slots = f.Slots.data();
  using TShape = TFastPath::TShape;
  switch (f.Shape) {
    case TShape::Operand:
      out = ReadFast(f, f.A);
      return true;
    case TShape::Binary:
      out = IntegerOp(f.Op, ReadFast(f, f.A), ReadFast(f, f.B));
      return true;
    case TShape::Assign:
      *slots[f.T] = ReadFast(f, f.A);
      assigned = true;
      out = 1;
      return true;
    case TShape::AssignBinary:
      *slots[f.T] = IntegerOp(f.Op, ReadFast(f, f.A), ReadFast(f, f.B));
      assigned = true;
      out = 1;
      return true;
    case TShape::Increment: {
      // The increment's slot is the first pre-action entry, at index nOps.
      int32_t* slot = slots[e.Operands.size()];
      *slot = Wrap(int64_t{*slot} + e.Pre[0].Delta);
      out = ReadFast(f, f.A);
      return true;
    }
    case TShape::Any:
      break;
  }
  return false;
}

bool TRukCalculation::RunFast(const TCompiled& e, int level, int32_t& out) {
  // Texts are classified as they enter the cache; the shared refusals
  // (TooLongExpression) stay unchecked.
  TFastPath& f = e.Fast;
  if (f.Form != TFastPath::TForm::Integer) return false;
  // Declaring or deleting any variable changes its store's generation; the
  // elements of an integer variable stay where they are until then.
  const uint64_t generations[3] = {active_[2]->Generation(), active_[1]->Generation(), active_[0]->Generation()};
  if (f.Level != level || f.Generation[0] != generations[0] || f.Generation[1] != generations[1] ||
      f.Generation[2] != generations[2])
    BindFast(e, level, generations);
  if (!f.Bound) return false;
  if (RunFastShape(e, assigned_, out)) return true;
  out = RunFastProgram(e, assigned_);
  return true;
}

// ---- running

bool TRukCalculation::RunProgram(const TCompiled& expr, int level, size_t base) {
  for (const TInstr& ins : expr.Program) {
    if (!ins.IsOperator) {
      TStackEntry e;
      e.Value.Kind = TValueKind::Raw;
      e.Raw = expr.Operands[ins.Operand].get();
      stack_.push_back(std::move(e));
      continue;
    }
    // Pop the right operand, then the left; a missing one is an error value.
    TStackEntry right, left;
    // base keeps this program from popping entries that belong to an outer evaluation on the
    // shared stack_.
    if (stack_.size() > base) {
      right = std::move(stack_.back());
      stack_.pop_back();
    } else {
      right.Value = TReturnValue::Error();
    }
    if (stack_.size() > base) {
      left = std::move(stack_.back());
      stack_.pop_back();
    } else {
      left.Value = TReturnValue::Error();
    }
    if (ins.Op == TOp::Assign) {
      // Only the right side is resolved; the left must stay a raw operand to serve as the target.
      if (right.Raw) Resolve(*right.Raw, level, right.Value);
      if (!left.Raw || right.Value.Kind == TValueKind::Error) return false;
      if (!Assign(*left.Raw, level, right.Value)) return false;
      assigned_ = true;
      TStackEntry r;
      r.Value.Kind = TValueKind::Integer;
      r.Value.Int = 1;
      stack_.push_back(std::move(r));
      continue;
    }
    // The left side is resolved before the right, so side effects of subscripts happen in that
    // order.
    if (left.Raw) Resolve(*left.Raw, level, left.Value);
    if (right.Raw) Resolve(*right.Raw, level, right.Value);
    TReturnValue& a = left.Value;
    TReturnValue& b = right.Value;
    if (a.Kind == TValueKind::Error || b.Kind == TValueKind::Error) return false;
    TStackEntry r;
    TReturnValue& v = r.Value;
    v.Kind = TValueKind::Integer;
    switch (ins.Op) {
      case TOp::Add:
      case TOp::And:
        // The integer result is computed first; a non-integer left side then replaces it with the
        // joined text.
        v.Int = IntegerOp(ins.Op, a.Int, b.Int);
        if (a.Kind != TValueKind::Integer) JoinText(v, a, b);
        break;
      case TOp::Eq:
      case TOp::Ne:
      case TOp::Le:
      case TOp::Ge:
      case TOp::Gt:
      case TOp::Lt:
        // A text or object on the left compares by CompareNames against the right side's text. An
        // integer on the left compares as integers even if the right side is text.
        if (a.Kind == TValueKind::String || a.Kind == TValueKind::Object) {
          v.Int = Compared(ins.Op, CompareNames(a.Str, b.Text()));
        } else {
          v.Int = IntegerOp(ins.Op, a.Int, b.Int);
        }
        break;
      case TOp::LAnd:
      case TOp::LOr:
        // Logical operators reject any non-integer operand and fail the whole evaluation.
        if (a.Kind != TValueKind::Integer || b.Kind != TValueKind::Integer) return false;
        v.Int = IntegerOp(ins.Op, a.Int, b.Int);
        break;
      default:
        v.Int = IntegerOp(ins.Op, a.Int, b.Int);
        break;
    }
    stack_.push_back(std::move(r));
  }
  return true;
}

void TRukCalculation::Evaluate(const TCompiled& expr, int level, TReturnValue& out) {
  if (expr.Empty) {
    // An empty text evaluates to integer 0 without any report.
    out = TReturnValue{TValueKind::Integer, 0, {}};
    return;
  }
  if (expr.TooDeep) {
    Report(script_msg::kBadExpression);
    out = TReturnValue::Error();
    return;
  }
  ++nesting_;
  if (expr.SingleOperand) {
    Resolve(*expr.Operands[0], level, out);
    if (out.Kind == TValueKind::Error) Report(std::string(script_msg::kUndefinedVariable) + expr.Text);
    --nesting_;
    return;
  }
  // Pre-actions run before the program. Report entries log their message; any other kind
  // increments its target, and the result of that increment is not checked.
  for (const TPreAction& a : expr.Pre) {
    if (a.What == TPreAction::TKind::Report) {
      Report(a.Message);
    } else {
      IncrementOperand(*a.Target, level, a.Delta);
    }
  }
  // Nested evaluations, for example of subscripts, push above base and leave stack_ at base when
  // they return.
  const size_t base = stack_.size();
  bool ran = RunProgram(expr, level, base);
  // A failed run, or anything other than exactly one result, discards this evaluation's entries
  // and reports a bad expression.
  if (!ran || stack_.size() != base + 1) {
    stack_.resize(base);
    Report(script_msg::kBadExpression);
    out = TReturnValue::Error();
    --nesting_;
    return;
  }
  TStackEntry top = std::move(stack_.back());
  stack_.pop_back();
  // A lone operand left on the stack is still raw and is resolved here.
  if (top.Raw) {
    Resolve(*top.Raw, level, out);
  } else {
    out = std::move(top.Value);
  }
  if (out.Kind == TValueKind::Error) Report(script_msg::kCalculationError);
  --nesting_;
}

// ---- public operations

// The fast path of a text whose binding is current, run in place: true when
// it ran, false (nothing changed) when the text has to go the long way.
[[gnu::always_inline]] static inline bool RunBoundFast(const TCompiled& e, int level, TValue* const (&stores)[3],
                                                       bool& assigned, int32_t& out) {
  TFastPath& f = e.Fast;
  // Runs only if a binding already exists for this level; binding itself happens in RunFast.
  if (f.Form != TFastPath::TForm::Integer || !f.Bound || f.Level != level) return false;
  const uint64_t issued = StoreGenerationsIssued();
  // When no store generation has been issued since the last check, the per-store comparison is
  // skipped.
  if (f.Verified != issued) {
    if (f.Generation[0] != stores[2]->Generation() || f.Generation[1] != stores[1]->Generation() ||
        f.Generation[2] != stores[0]->Generation())
      return false;
    f.Verified = issued;
  }
  return RunFastShape(e, assigned, out);
}

void TRukCalculation::Calculate(std::string_view text, int level, TReturnValue& out, bool withText) {
  // assigned_ is reset on every call so it reflects only this text.
  assigned_ = false;
  // A text seen before whose variables are still where they were bound runs
  // without leaving here.
  if (const std::unique_ptr<TCompiled>* hit = memo_.Find(text);
      hit && RunBoundFast(**hit, level, active_, assigned_, out.Int)) {
    out.Kind = TValueKind::Integer;
    if (withText) {
      out.Str = std::to_string(out.Int);
    } else {
      out.Str.clear();
    }
    return;
  }
  CalculateSlow(text, level, out, withText);
}

void TRukCalculation::CalculateSlow(std::string_view text, int level, TReturnValue& out, bool withText) {
  // Nesting and stack depth are saved so a bad_alloc partway through can restore them.
  const int nesting = nesting_;
  const size_t depth = stack_.size();
  try {
    const TCompiled& compiled = CompiledFor(text);
    if (RunFast(compiled, level, out.Int)) {
      out.Kind = TValueKind::Integer;
    } else {
      Evaluate(compiled, level, out);
    }
  } catch (const std::bad_alloc&) {
    // Memory ran out inside one evaluation: it fails, the run goes on.
    nesting_ = nesting;
    stack_.resize(depth);
    Report(script_msg::kCalculationError);
    out = TReturnValue::Error();
  }
  if (withText) {
    out.FillText();
  } else if (out.Kind == TValueKind::Integer) {
    out.Str.clear();
  }
}

void TRukCalculation::GetValue(std::string_view name, int level, TReturnValue& out) {
  ++nesting_;
  Resolve(OperandFor(name), level, out);
  --nesting_;
  out.FillText();
}

bool TRukCalculation::SetVariable(std::string_view name, int level, const TReturnValue& value) {
  ++nesting_;
  bool ok = Assign(OperandFor(name), level, value);
  --nesting_;
  return ok;
}

bool TRukCalculation::SetVariableInt(std::string_view name, int level, int32_t value) {
  return SetVariable(name, level, TReturnValue::Integer(value));
}

bool TRukCalculation::Increment(std::string_view name, int level, int32_t delta) {
  ++nesting_;
  bool ok = IncrementOperand(OperandFor(name), level, delta);
  --nesting_;
  return ok;
}

bool TRukCalculation::Declare(std::string_view nameWithSizes, std::string_view className, bool untyped, uint16_t lock,
                              TScope scope, TValueKind elementKind, int level) {
  if (scope != TScope::System && scope != TScope::Game && scope != TScope::Local) return false;
  ++nesting_;
  const TOperand& ref = OperandFor(nameWithSizes);
  // The declaration is refused if the name is already visible in any scope, so a local cannot
  // shadow an existing game or system variable.
  bool visible = ref.TooDeep || ref.Name.empty() || LookupCached(ref, level).Scope != TScope::None;
  if (visible) {
    --nesting_;
    return false;
  }
  int32_t written[4] = {0, 0, 0, 0};
  for (int k = 0; k < ref.SubscriptCount; ++k) {
    TReturnValue v;
    Evaluate(*ref.Subscripts[static_cast<size_t>(k)], level, v);
    written[k] = v.Int;
  }
  --nesting_;
  TSubscripts sizes = SubscriptsFromWritten(written, ref.SubscriptCount);
  // Sizes below 1 become 1, so a declared size of 0 gives one element.
  for (auto& z : sizes) {
    if (z < 1) z = 1;
  }
  // Only local variables are declared at the given level; system and game variables go to level 0.
  return Store(scope).Declare(ref.Name, className, untyped, lock, elementKind, scope == TScope::Local ? level : 0,
                              sizes);
}

bool TRukCalculation::Delete(std::string_view name, int level) {
  TLookup where = Lookup(name, level);
  if (where.Scope == TScope::None) return false;
  // Passes the stored declaration's name rather than the text the caller gave.
  const std::string& declared = where.Store->Item(where.Index).Name();
  return where.Store->Delete(std::string(declared), where.Scope == TScope::Local ? level : 0, false);
}

bool TRukCalculation::ResetVariable(std::string_view name, int level) {
  TLookup where = Lookup(name, level);
  if (where.Scope == TScope::None) {
    // Unlike Delete, an unknown name is reported here.
    Report(std::string(script_msg::kNotDeclared) + std::string(name));
    return false;
  }
  const std::string& declared = where.Store->Item(where.Index).Name();
  return where.Store->ResetVariable(std::string(declared), where.Scope == TScope::Local ? level : 0, false);
}

}  // namespace vnrun
