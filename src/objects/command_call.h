// The call record every command handler of the objects receives: the
// interpreter that runs the statement, the statement, the engine context
// and, for an object's command, the object typed as the kind's class.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "objects/engine.h"
#include "objects/object_base.h"
#include "script/script_bindings.h"
#include "script/vocabulary.h"

namespace vnrun {

class TRukScript;

template <class TTarget = void>
struct TCommandCall {
  TRukScript& Script;
  const TScriptCommand& Command;
  TEngine& Engine;
  TTarget& Target;

  int32_t Code() const { return Command.Code; }
  const std::string& Arg(size_t i) const { return Command.Arg(i); }
};

// The general commands have no target object.
template <>
struct TCommandCall<void> {
  TRukScript& Script;
  const TScriptCommand& Command;
  TEngine& Engine;

  int32_t Code() const { return Command.Code; }
  const std::string& Arg(size_t i) const { return Command.Arg(i); }
};

using TGeneralCall = TCommandCall<void>;

// One vocabulary in an object kind's list, whatever class its handlers
// take: the kind table guarantees that an object of the kind is of that
// class, so the one cast to it happens here and never in a handler.
struct TKindVocabulary {
  bool (*Dispatch)(const void* vocabulary, TRukScript& script, const TScriptCommand& command, TEngine& engine,
                   TRukObjectDataCustom& object) = nullptr;
  const void* Vocabulary = nullptr;
  TVocabularyListing (*List)(const void* vocabulary) = nullptr;

  bool Run(TRukScript& script, const TScriptCommand& command, TEngine& engine, TRukObjectDataCustom& object) const {
    return Dispatch(Vocabulary, script, command, engine, object);
  }
};

template <class TTarget>
constexpr TKindVocabulary KindVocabulary(const TVocabulary<TCommandCall<TTarget>>& vocabulary) {
  using TCall = TCommandCall<TTarget>;
  return {[](const void* v, TRukScript& script, const TScriptCommand& command, TEngine& engine,
             TRukObjectDataCustom& object) {
            const TCall call{script, command, engine, static_cast<TTarget&>(object)};
            return static_cast<const TVocabulary<TCall>*>(v)->Dispatch(call, command.Code);
          },
          &vocabulary, [](const void* v) { return ListVocabulary(*static_cast<const TVocabulary<TCall>*>(v)); }};
}

}  // namespace vnrun
