// Cutting an expression into tokens and rewriting it into postfix order.
//
// The rewriting makes one pass per precedence level, turning each (left,
// operator, right) triple into one token that stands for the postfix pieces
// left, right, operator; a parenthesised operand is rewritten when a pass
// joins it. "x++" side effects and the unbalanced
// parenthesis report happen while cutting, so they are recorded here, in the
// order they arise, and replayed by the calculator before each run.
#include <cstring>

#include "foundation/sjis.h"
#include "script/calculator.h"
#include "script/expression_tree.h"
#include "script/script_messages.h"
#include "script/split_top_level.h"

namespace vnrun::calc_detail {

TOperand::TOperand() = default;
TOperand::~TOperand() = default;
TCompiled::TCompiled() = default;
TCompiled::~TCompiled() = default;

namespace {

// Separator that JoinPieces puts between the pieces of a multi-piece token when it has to be read
// back as one text.
constexpr char kJoin = '\x01';

// '!' counts here only so that "!=" can be recognised; IsSingleOperator leaves it out.
bool IsOperatorChar(char c) {
  switch (c) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '&':
    case '|':
    case '^':
    case '>':
    case '<':
    case '=':
    case '!':
      return true;
    default:
      return false;
  }
}

// A lone '!' is no operator: it drops through in Tokenise and becomes part of the operand text.
bool IsSingleOperator(char c) { return IsOperatorChar(c) && c != '!'; }

bool IsTwoCharOperator(char a, char b) {
  return (b == '=' && (a == '=' || a == '!' || a == '<' || a == '>')) || (a == '<' && b == '<') ||
         (a == '>' && b == '>') || (a == '&' && b == '&') || (a == '|' && b == '|');
}

// The text is a single operand when no character but the last is an
// operator character or a parenthesis.
bool IsSingleOperandText(std::string_view text) {
  // Walks by characters, so a double-byte character's trail byte is never taken for an operator. A
  // leading sign counts too: "-x" is not a single operand, but "x-" is, because the last character
  // is not checked.
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    size_t len = IsMBCSLeadByte(text[i]) ? 2 : 1;
    if (i + len >= n) break;  // the last character
    if (len == 1) {
      char c = text[i];
      if (IsOperatorChar(c) || c == '(' || c == ')') return false;
    }
    i += len;
  }
  return true;
}

// Pre points at the Pre list of the TCompiled being built. TooDeep may be set anywhere in the
// recursion, and every caller checks it to give up.
struct TParseState {
  std::vector<TPreAction>* Pre;
  bool TooDeep = false;
};

void AddIncrement(TParseState& st, const std::string& token, int32_t delta, int depth) {
  TPreAction a;
  a.What = TPreAction::TKind::Increment;
  a.Delta = delta;
  // Compiled one level deeper so that subscripts inside the incremented reference count against
  // the nesting limit.
  a.Target = CompileOperand(token, depth + 1);
  if (a.Target->TooDeep) st.TooDeep = true;
  st.Pre->push_back(std::move(a));
}

// Brackets, parentheses and quoted strings stay inside the current token with all their bytes.
// Outside them, blanks are dropped, so "a b" becomes the one token "ab". expectOperand decides
// whether +, - or ^ is a sign or an operator.
std::vector<std::string> Tokenise(std::string_view text, int depth, TParseState& st) {
  std::vector<std::string> tokens;
  std::string cur;
  bool expectOperand = true;
  int nesting = 0;
  bool quoted = false;
  auto flush = [&] {
    if (!cur.empty()) tokens.push_back(std::move(cur));
    cur.clear();
  };
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    char c = text[i];
    // A lead byte and its trail byte are taken together, and the pair always ends the expectation
    // of an operand.
    if (IsMBCSLeadByte(c)) {
      cur += c;
      if (i + 1 < n) cur += text[i + 1];
      i += 2;
      expectOperand = false;
      continue;
    }
    // Quoted text has no escapes: the first '"' closes it.
    if (quoted) {
      cur += c;
      if (c == '"') quoted = false;
      ++i;
      continue;
    }
    // Inside brackets, blanks and operators are kept as written. A quote there switches to the
    // quoted branch, so brackets inside a string are not counted.
    if (nesting != 0) {
      cur += c;
      if (c == '(' || c == '[')
        ++nesting;
      else if (c == ')' || c == ']')
        --nesting;
      else if (c == '"')
        quoted = true;
      ++i;
      continue;
    }
    if (static_cast<uint8_t>(c) < 33) {
      ++i;
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '[') {
      ++nesting;
    } else if (c == ')' || c == ']') {
      // An unmatched ')' leaves nesting below zero, which sends the rest of the text into the
      // current token and leads to the report at the end.
      --nesting;
    } else if (expectOperand && (c == '+' || c == '-' || c == '^')) {
      flush();
      cur = c;
      expectOperand = false;
      ++i;
      continue;
    } else if (IsOperatorChar(c)) {
      // Two-character operators are tried before single ones, so "<=" is never cut into "<" and
      // "=".
      if (i + 1 < n && IsOperatorChar(text[i + 1])) {
        char d = text[i + 1];
        if (IsTwoCharOperator(c, d)) {
          flush();
          tokens.push_back(std::string{c, d});
          expectOperand = true;
          i += 2;
          continue;
        }
        // Example: "a++ + 1" gives the tokens "a", "+", "1" and records an increment of a. When no
        // token comes before the pair, it is skipped.
        if (c == d && (c == '+' || c == '-')) {
          // Postfix increment: changes the variable at once; the reference
          // stays the operand, so an operator is expected next.
          if (!cur.empty()) {
            AddIncrement(st, cur, c == '+' ? 1 : -1, depth);
            flush();
            expectOperand = false;
          }
          i += 2;
          continue;
        }
      }
      if (IsSingleOperator(c)) {
        flush();
        tokens.push_back(std::string(1, c));
        // After an operator an operand is expected, so a following '-' is read as a sign.
        expectOperand = true;
        ++i;
        continue;
      }
    }
    // '(', '[', '"' and other characters all join the current token; only the counters were
    // changed above.
    cur += c;
    expectOperand = false;
    ++i;
  }
  flush();
  // The tokens are still returned; the report becomes a Pre action and is replayed on every run.
  if (nesting != 0 || quoted) {
    TPreAction a;
    a.What = TPreAction::TKind::Report;
    a.Message = script_msg::kUnclosedParenthesis;
    st.Pre->push_back(std::move(a));
  }
  return tokens;
}

// A token of the rewriting: the postfix pieces it stands for. Joining
// tokens only appends pieces, so rewriting stays linear in the text.
using TPieces = std::vector<std::string>;

TPieces Rewrite(std::string_view text, int depth, TParseState& st);

// The joined text of a token, as the pieces would read with 0x01 between.
std::string JoinPieces(const TPieces& pieces) {
  std::string out;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (k) out += kJoin;
    out += pieces[k];
  }
  return out;
}

bool BeginsWithParenthesis(const TPieces& token) { return !token.empty() && !token[0].empty() && token[0][0] == '('; }

// The rewritten text inside the parentheses of an operand that begins with
// '(': its first character and, when it ends with ')', its last are cut.
TPieces RewriteParenthesised(const TPieces& token, int depth, TParseState& st) {
  // Example: "(a+b)" gives the inner text "a+b" and the pieces "a", "b", "+". When the closing ')'
  // is missing, only the first character is cut.
  std::string joined = token.size() == 1 ? token[0] : JoinPieces(token);
  size_t len = joined.size() - 1;
  if (joined.size() >= 2 && joined.back() == ')') --len;
  TPieces inner = Rewrite(std::string_view(joined).substr(1, len), depth + 1, st);
  // "()" gives one empty piece, which becomes an empty operand.
  if (inner.empty()) inner.emplace_back();
  return inner;
}

// Rows follow the precedence table of calculator.h. Each row ends at nullptr, or after six entries
// for the comparisons.
const char* const kLevels[7][6] = {
    {"*", "/", "%", nullptr},           {"+", "-", nullptr},   {"<<", ">>", nullptr}, {"&", "|", "^", nullptr},
    {"==", "!=", "<=", ">=", ">", "<"}, {"&&", "||", nullptr}, {"=", nullptr},
};

bool IsLevelOperator(const TPieces& token, int level) {
  // Only an untouched single-piece token can be an operator; a joined token never matches.
  if (token.size() != 1) return false;
  for (const char* op : kLevels[level]) {
    if (!op) break;
    if (token[0] == op) return true;
  }
  return false;
}

// One pass per precedence level, tightest first: every operator of the level
// that has a token on each side becomes (left, right, operator), left to
// right.
TPieces Rewrite(std::string_view text, int depth, TParseState& st) {
  if (depth > kMaxExpressionNesting) {
    st.TooDeep = true;
    return {};
  }
  std::vector<TPieces> tokens;
  for (std::string& t : Tokenise(text, depth, st)) tokens.push_back(TPieces{std::move(t)});
  // A text that is wholly one parenthesised token is opened here, one level deeper.
  if (tokens.size() == 1 && BeginsWithParenthesis(tokens[0])) {
    tokens[0] = RewriteParenthesised(tokens[0], depth, st);
    if (st.TooDeep) return {};
  }
  std::vector<TPieces> out;
  for (int level = 0; level < 7; ++level) {
    out.clear();
    out.reserve(tokens.size());
    const size_t n = tokens.size();
    for (size_t j = 0; j < n; ++j) {
      // An operator with no token before it, or none after it, is kept as a token and stays in its
      // place in the output.
      if (out.empty() || j + 1 >= n || !IsLevelOperator(tokens[j], level)) {
        out.push_back(std::move(tokens[j]));
        continue;
      }
      // Example: "a+b*c". Level 0 joins b, c, * into one token; level 1 then gives a, b, c, *, +.
      // "a-b-c" gives a, b, -, c, - because each level runs left to right.
      TPieces left = std::move(out.back());
      TPieces right = std::move(tokens[j + 1]);
      // A parenthesised operand is opened only when an operator joins it.
      if (BeginsWithParenthesis(left)) left = RewriteParenthesised(left, depth, st);
      if (BeginsWithParenthesis(right)) right = RewriteParenthesised(right, depth, st);
      if (st.TooDeep) return {};
      for (std::string& piece : right) left.push_back(std::move(piece));
      left.push_back(std::move(tokens[j][0]));
      out.back() = std::move(left);
      ++j;
    }
    tokens.swap(out);
  }
  TPieces all;
  for (TPieces& t : tokens) {
    for (std::string& piece : t) all.push_back(std::move(piece));
  }
  return all;
}

bool OperatorOf(std::string_view piece, TOp& op) {
  static const struct {
    const char* text;
    TOp op;
  } kOps[] = {
      {"*", TOp::Mul},  {"/", TOp::Div},   {"%", TOp::Mod},  {"+", TOp::Add},    {"-", TOp::Sub},
      {"<<", TOp::Shl}, {">>", TOp::Shr},  {"&", TOp::And},  {"|", TOp::Or},     {"^", TOp::Xor},
      {"==", TOp::Eq},  {"!=", TOp::Ne},   {"<=", TOp::Le},  {">=", TOp::Ge},    {">", TOp::Gt},
      {"<", TOp::Lt},   {"&&", TOp::LAnd}, {"||", TOp::LOr}, {"=", TOp::Assign},
  };
  // Only one- or two-byte pieces can be operators; any other piece is an operand.
  if (piece.empty() || piece.size() > 2) return false;
  for (const auto& e : kOps) {
    if (piece == e.text) {
      op = e.op;
      return true;
    }
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A text that reads as a 64-bit integer (decimal, or hexadecimal after '$'),
// giving its low 32 bits.
bool ParseIntegerLiteral(std::string_view t, int32_t& out) {
  size_t i = 0;
  const size_t n = t.size();
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && t[i] == '$') {
    hex = true;
    ++i;
  }
  if (i >= n) return false;
  uint64_t v = 0;
  if (hex) {
    // More than 16 hexadecimal digits would not fit in 64 bits.
    if (n - i > 16) return false;
    for (; i < n; ++i) {
      int d = HexDigit(t[i]);
      if (d < 0) return false;
      v = (v << 4) | static_cast<uint64_t>(d);
    }
  } else {
    // A negative literal may reach 2^63, so "-9223372036854775808" is read.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (; i < n; ++i) {
      char c = t[i];
      if (c < '0' || c > '9') return false;
      uint64_t d = static_cast<uint64_t>(c - '0');
      // Same as v*10+d <= limit, checked without overflowing. With integer division the floor
      // keeps the test exact.
      if (v > (limit - d) / 10) return false;
      v = v * 10 + d;
    }
  }
  // Two's-complement negation. The sign also applies to hexadecimal: "-$10" gives -16.
  if (negative) v = uint64_t{0} - v;
  // Only the low 32 bits are kept: "4294967297" gives 1 and "$FFFFFFFF" gives -1.
  out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

// Index of the first byte of the last character.
size_t LastCharStart(std::string_view t) {
  // Walks from the start by character widths, so a trail byte is never taken for the start of a
  // character.
  size_t i = 0, last = 0;
  while (i < t.size()) {
    last = i;
    i += IsMBCSLeadByte(t[i]) ? 2 : 1;
  }
  return last;
}

size_t FindCharMBCS(std::string_view t, char c, size_t from = 0) {
  size_t i = from;
  while (i < t.size()) {
    if (IsMBCSLeadByte(t[i])) {
      i += 2;
      continue;
    }
    if (t[i] == c) return i;
    ++i;
  }
  return std::string_view::npos;
}

}  // namespace

// Every operand gets both a literal reading and a reference reading, because the left side of '='
// is used as a reference.
std::unique_ptr<TOperand> CompileOperand(std::string_view text, int depth) {
  auto op = std::make_unique<TOperand>();
  std::string_view t = TrimBlanks(text);
  op->Text = std::string(t);
  if (depth > kMaxExpressionNesting) {
    op->TooDeep = true;
    return op;
  }
  if (!t.empty()) {
    char c = t[0];
    int32_t value = 0;
    // A text that begins like a number but does not parse, such as "-x", gets only the reference
    // reading.
    if ((c == '$' || c == '-' || c == '+' || (c >= '0' && c <= '9')) && ParseIntegerLiteral(t, value)) {
      op->IsLiteral = true;
      op->Literal = TReturnValue{TValueKind::Integer, value, {}};
    } else if (c == '"') {
      // The string ends at the first closing quote and anything after it is ignored. With no
      // closing quote, the rest of the text is taken.
      size_t close = t.find('"', 1);
      std::string s(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      op->IsLiteral = true;
      op->Literal = TReturnValue::String(std::move(s));
    }
  }
  // The reference reading.
  std::string_view rest = t;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-' || rest[0] == '^')) {
    op->Sign = static_cast<uint8_t>(rest[0]);
    rest.remove_prefix(1);
  }
  size_t nameEnd = rest.size();
  // The name ends at the first '{', '"', '[' or '(' outside double-byte characters.
  for (size_t i = 0; i < rest.size();) {
    char c = rest[i];
    if (IsMBCSLeadByte(c)) {
      i += 2;
      continue;
    }
    if (c == '{' || c == '"' || c == '[' || c == '(') {
      nameEnd = i;
      break;
    }
    ++i;
  }
  op->Name = std::string(rest.substr(0, nameEnd));
  op->NormalizedName = NormalizeName(op->Name);
  // Subscripts are read only when the last character is ']'. They run from the first '[' to that
  // ']', split at top-level commas, and only the first four are kept.
  if (!rest.empty() && rest[LastCharStart(rest)] == ']') {
    size_t open = FindCharMBCS(rest, '[');
    size_t close = LastCharStart(rest);
    if (open != std::string_view::npos && open < close) {
      TStringList parts = SplitTopLevel(rest.substr(open + 1, close - open - 1), ',', 0);
      int count = static_cast<int>(std::min<size_t>(parts.Count(), 4));
      op->SubscriptCount = count;
      for (int k = 0; k < count; ++k) {
        op->Subscripts[k] = CompileExpression(parts[static_cast<size_t>(k)], depth + 1);
        if (op->Subscripts[k]->TooDeep) op->TooDeep = true;
      }
    }
  }
  return op;
}

std::unique_ptr<TCompiled> CompileExpression(std::string_view text, int depth) {
  auto expr = std::make_unique<TCompiled>();
  if (depth > kMaxExpressionNesting) {
    expr->TooDeep = true;
    return expr;
  }
  std::string_view trimmed = TrimBlanks(text);
  expr->Text = std::string(trimmed);
  if (trimmed.empty()) {
    expr->Empty = true;
    return expr;
  }
  // A single operand skips tokenising, so it has no Pre actions and no Program.
  if (IsSingleOperandText(text)) {
    expr->SingleOperand = true;
    expr->Operands.push_back(CompileOperand(trimmed, depth));
    if (expr->Operands.back()->TooDeep) expr->TooDeep = true;
    return expr;
  }
  TParseState st;
  st.Pre = &expr->Pre;
  TPieces postfix = Rewrite(text, depth, st);
  if (st.TooDeep) {
    expr->TooDeep = true;
    // A refused text keeps no Pre actions, so no increment or report is replayed for it.
    expr->Pre.clear();
    return expr;
  }
  // When no piece comes back, one empty operand is added so that the program is never empty.
  if (postfix.empty()) postfix.emplace_back();
  for (const std::string& piece : postfix) {
    TInstr ins;
    // Each piece becomes one instruction: either an operator, or the index of its operand, given
    // in the order the operands are added.
    if (OperatorOf(piece, ins.Op)) {
      ins.IsOperator = true;
    } else {
      ins.Operand = static_cast<uint32_t>(expr->Operands.size());
      expr->Operands.push_back(CompileOperand(piece, depth));
    }
    expr->Program.push_back(ins);
  }
  return expr;
}

}  // namespace vnrun::calc_detail
