// The table of object kinds: the keyword a declaration names, the kind
// number, the layer, the factory, the vocabularies that serve the kind's
// commands (in the order they are tried) and the swap rule. It is one
// static table (objects/kinds.cpp); a kind that is not built yet has the
// stand-in factory and vocabulary there until its own replace them.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "objects/command_call.h"
#include "objects/object_base.h"

namespace vnrun {

class TRukScript;
struct TObjectKind;

using TObjectFactory = std::unique_ptr<TRukObjectDataCustom> (*)(const TObjectKind& kind, const std::string& objectName,
                                                                 TRukScript& script, TEngine& engine);
// Exchanges the contents of two objects of the kind.
using TObjectSwap = bool (*)(TRukObjectDataCustom& a, TRukObjectDataCustom& b);

struct TObjectKind {
  std::string_view Keyword;
  TObjectKindNumber Number = TObjectKindNumber::None;
  uint8_t Layer = 0;
  TObjectFactory Make = nullptr;
  std::span<const TKindVocabulary> Vocabularies;  // empty: a kind without commands
  TObjectSwap Swap = nullptr;                     // nullptr: no swap
  const void* Context = nullptr;                  // what a run-time kind's factory needs
};

// The kinds in the order declarations test their keywords.
std::span<const TObjectKind> ObjectKinds();
// The kind of a declaration's class keyword (compared after NormalizeName).
const TObjectKind* FindObjectKind(std::string_view keyword);
const TObjectKind* FindObjectKindByNumber(TObjectKindNumber number);

// Kinds whose keywords are known only at run time (the plug-in libraries
// name their classes): looked up after the table, and only while
// registered. A keyword the table or an earlier registration holds is
// refused (false).
bool RegisterRuntimeKind(std::string_view keyword, const TObjectKind& kind);
void UnregisterRuntimeKind(std::string_view keyword);

// A swap rule for a kind whose objects are all of class T.
template <class T, bool (*Fn)(T&, T&)>
bool SwapAs(TRukObjectDataCustom& a, TRukObjectDataCustom& b) {
  return Fn(static_cast<T&>(a), static_cast<T&>(b));
}

}  // namespace vnrun
