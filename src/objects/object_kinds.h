// The table of object kinds: the keyword a declaration names, the kind
// number, the layer, how an object is made and which handler serves its
// commands. Kinds not built yet are stand-ins (object_stand_in.h); a kind's
// own implementation replaces its entry with RegisterObjectKind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objects/object_base.h"
#include "script/script_bindings.h"

namespace vnrun {

class TRukScript;

// Takes a command for an object; false when the kind has no such command.
using TObjectCommandHandler = bool (*)(TRukScript& script, const TScriptCommand& command, TRukObjectDataCustom& object);
using TObjectFactory =
    std::function<std::unique_ptr<TRukObjectDataCustom>(const std::string& objectName, TRukScript& script)>;

struct TObjectKind {
  std::string Keyword;
  uint8_t Number = 0;
  uint8_t Layer = 0;
  TObjectFactory Make;
  TObjectCommandHandler Handler = nullptr;  // nullptr: a kind without commands
  // Exchanges the contents of two objects of this kind; nullptr: no swap.
  bool (*Swap)(TRukObjectDataCustom& a, TRukObjectDataCustom& b) = nullptr;
};

// The kinds in the order declarations test their keywords.
const std::vector<TObjectKind>& ObjectKinds();
// Replaces the entry of that keyword (or appends a new one).
void RegisterObjectKind(TObjectKind kind);
// Removes the entry of that keyword (kinds that live only while their
// provider does, such as plug-in objects).
void UnregisterObjectKind(std::string_view keyword);
// The kind of a declaration's class keyword (compared after NormalizeName).
const TObjectKind* FindObjectKind(std::string_view keyword);
const TObjectKind* FindObjectKindByNumber(uint8_t number);

}  // namespace vnrun
