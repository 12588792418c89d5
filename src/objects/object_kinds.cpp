/*
 * Keeps the process-wide table of object kinds, built from kKinds on first use and changed in
 * place by RegisterObjectKind and UnregisterObjectKind. Every built-in entry makes a
 * TRukObjectStandIn and serves commands with StandInCommand, which records each command's
 * arguments. Lookups scan the table in order and return the first match.
 */
#include "objects/object_kinds.h"

#include "foundation/sjis.h"
#include "objects/object_stand_in.h"
#include "script/ruk_script.h"

namespace vnrun {

namespace {

// Stand-ins take every command except a keyword of five or more
// characters, which no kind has; the tcp kind takes even that.
bool StandInCommand(TRukScript& script, const TScriptCommand& command, TRukObjectDataCustom& object) {
  // Null for an object of another class; the command is then accepted but not recorded.
  auto* standIn = dynamic_cast<TRukObjectStandIn*>(&object);
  // Code -1 is refused for every kind but number 22, tcp in the table below.
  if (command.Code == -1 && object.Kind() != 22) return false;
  // A query answers from element 0 of the result arrays: a stand-in has no
  // answer, so they are left empty.
  if ((command.Code & 0xFF) == '?') script.ClearResults();
  if (standIn) {
    // Trailing empty arguments are dropped, keeping at least the first: "a", "", "b", "" is
    // recorded as "a,,b".
    size_t n = command.Args ? command.Args->Count() : 0;
    while (n > 1 && command.Arg(n - 1).empty()) --n;
    std::string text;
    for (size_t i = 0; i < n; ++i) {
      if (i) text += ',';
      text += command.Arg(i);
    }
    standIn->Received.push_back(std::move(text));
  }
  return true;
}

bool StandInSwap(TRukObjectDataCustom& a, TRukObjectDataCustom& b) {
  auto* x = dynamic_cast<TRukObjectStandIn*>(&a);
  auto* y = dynamic_cast<TRukObjectStandIn*>(&b);
  // Swaps only when both objects are TRukObjectStandIn.
  if (!x || !y) return false;
  x->Received.swap(y->Received);
  return true;
}

std::vector<TObjectKind> MakeTable() {
  static const struct {
    const char* keyword;
    uint8_t number;
    uint8_t layer;
    bool swaps;
  } kKinds[] = {
      {"sys", 1, 0, false},    {"dat", 2, 0, false},     {"sdat", 3, 0, false},  {"snd", 4, 0, true},
      {"dsnd", 5, 0, true},    {"eff", 10, 4, false},    {"scsr", 11, 5, false}, {"csr", 12, 6, false},
      {"log", 13, 0, false},   {"cam", 14, 10, false},   {"rep", 15, 0, false},  {"path", 16, 0, false},
      {"show", 17, 11, false}, {"flash", 18, 11, false}, {"tcp", 22, 0, false},  {"dlg", 23, 0, false},
      {"slog", 24, 0, false},  {"flog", 25, 0, false},   {"math", 27, 0, false}, {"cfg", 29, 0, false},
      {"misc", 30, 0, false},  {"inp", 31, 0, false},    {"skey", 32, 0, false}, {"clip", 33, 0, false},
      {"dlgs", 34, 0, false},  {"reg", 36, 0, false},    {"ext", 37, 9, false},  {"img", 6, 1, true},
      {"msg", 7, 2, true},     {"btn", 8, 3, true},      {"bar", 9, 3, true},    {"simg", 19, 7, true},
      {"sbtn", 20, 8, true},   {"file", 21, 0, true},    {"list", 28, 0, true},
  };
  std::vector<TObjectKind> table;
  for (const auto& k : kKinds) {
    TObjectKind kind;
    kind.Keyword = k.keyword;
    kind.Number = k.number;
    kind.Layer = k.layer;
    // Copied so each factory makes objects of its own kind and layer.
    const uint8_t number = k.number, layer = k.layer;
    kind.Make = [number, layer](const std::string& name, TRukScript&) {
      return std::make_unique<TRukObjectStandIn>(name, number, layer);
    };
    kind.Handler = StandInCommand;
    if (k.swaps) kind.Swap = StandInSwap;
    table.push_back(std::move(kind));
  }
  return table;
}

// Built on the first call. Appending and erase_if may move entries, so a pointer from the Find
// functions can dangle after a RegisterObjectKind that appends or after any UnregisterObjectKind.
std::vector<TObjectKind>& Table() {
  static std::vector<TObjectKind> table = MakeTable();
  return table;
}

}  // namespace

const std::vector<TObjectKind>& ObjectKinds() { return Table(); }

void RegisterObjectKind(TObjectKind kind) {
  for (TObjectKind& k : Table()) {
    // Compared as given, while FindObjectKind normalizes its argument, so a kind registered under
    // a keyword that NormalizeName would change is never found by it.
    if (k.Keyword == kind.Keyword) {
      k = std::move(kind);
      return;
    }
  }
  Table().push_back(std::move(kind));
}

void UnregisterObjectKind(std::string_view keyword) {
  std::erase_if(Table(), [&](const TObjectKind& k) { return k.Keyword == keyword; });
}

const TObjectKind* FindObjectKind(std::string_view keyword) {
  const std::string key = NormalizeName(keyword);
  for (const TObjectKind& k : Table())
    if (k.Keyword == key) return &k;
  return nullptr;
}

const TObjectKind* FindObjectKindByNumber(uint8_t number) {
  for (const TObjectKind& k : Table())
    if (k.Number == number) return &k;
  return nullptr;
}

}  // namespace vnrun
