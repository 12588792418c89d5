/*
 * Implements the interpreter's object-space interface on top of a TRukObjectManager and the object
 * kind table. Create and Load build objects through the kind's Make factory and hand them to the
 * manager. Command, Save, Exists, Free and Swap look objects up by name there. Command offers the
 * statement to each vocabulary of the object's kind until one accepts. The free functions reach
 * the space from a script by an exact type check, and InstallScriptBindings registers the factory
 * that gives each new interpreter its own space.
 */
#include "objects/object_space.h"

#include <typeinfo>

#include "foundation/system_data.h"
#include "objects/commands/general.h"
#include "objects/engine.h"
#include "objects/kinds.h"
#include "screen/image_lib.h"
#include "script/ruk_script.h"

namespace vnrun {

TRukObjectSpace::TRukObjectSpace(TRukScript& script) : script_(script), manager_(script.Settings()) {
  TEngine* engine = script.Engine();
  // Both wait icons are built here; without an engine they get null sound and input.
  for (auto& icon : waitIcons_)
    icon = std::make_unique<TImageLib>(script.Settings(), engine ? engine->Sound : nullptr,
                                       engine ? engine->Input : nullptr);
}

TRukObjectSpace::~TRukObjectSpace() = default;

bool TRukObjectSpace::Create(const std::string& classKeyword, const std::string& objectName) {
  const TObjectKind* kind = FindObjectKind(classKeyword);
  TEngine* engine = script_.Engine();
  // With no kind for the keyword, no factory, or no engine, nothing is made.
  if (!kind || !kind->Make || !engine) return false;
  std::unique_ptr<TRukObjectDataCustom> object = kind->Make(*kind, objectName, script_, *engine);
  // When Add refuses a duplicate name, object still owns the new instance and frees it on return.
  return manager_.Add(object);
}

void TRukObjectSpace::Save(TStream& stream, const std::string& objectName) {
  if (TRukObjectDataCustom* object = manager_.Find(objectName)) object->SaveToStream(stream);
}

bool TRukObjectSpace::Load(TStream& stream, const std::string& classKeyword, const std::string& objectName) {
  const TObjectKind* kind = FindObjectKind(classKeyword);
  TEngine* engine = script_.Engine();
  if (!kind || !kind->Make || !engine) return false;
  std::unique_ptr<TRukObjectDataCustom> object = kind->Make(*kind, objectName, script_, *engine);
  // The object is filled from the stream before it is added; a failed read discards it.
  if (!object || !object->LoadFromStream(stream)) return false;
  return manager_.Add(object);
}

TObjectCommandResult TRukObjectSpace::Command(TRukScript& script, std::string_view objectName,
                                              const TScriptCommand& command, std::string& kindKeyword) {
  TRukObjectDataCustom* object = manager_.Find(objectName);
  if (!object) return TObjectCommandResult::Missing;
  const TObjectKind* kind = FindObjectKindByNumber(object->Kind());
  TEngine* engine = script.Engine();
  // Vocabularies are tried in table order, and the first that runs the command ends the search.
  if (kind && engine) {
    for (const TKindVocabulary& v : kind->Vocabularies)
      if (v.Run(script, command, *engine, *object)) return TObjectCommandResult::Accepted;
  }
  // On a decline, kindKeyword names the kind for the caller, or "none" when the kind is unknown or
  // has no vocabularies.
  kindKeyword = kind && !kind->Vocabularies.empty() ? kind->Keyword : "none";
  return TObjectCommandResult::Declined;
}

bool TRukObjectSpace::Swap(std::string_view a, std::string_view b) {
  TRukObjectDataCustom* x = manager_.Find(a);
  TRukObjectDataCustom* y = manager_.Find(b);
  // A swap needs two distinct objects of the same kind; the kind's own Swap does the exchange.
  if (!x || !y || x == y || x->Kind() != y->Kind()) return false;
  const TObjectKind* kind = FindObjectKindByNumber(x->Kind());
  return kind && kind->Swap && kind->Swap(*x, *y);
}

namespace {

// The frame loop asks for the manager and the wait icons several times a
// frame: the class is final, so comparing the type is the whole cast,
// without the walk through the class hierarchy a dynamic_cast makes.
TRukObjectSpace* RukSpaceOf(TRukScript& script) {
  TScriptObjectSpace* space = script.Objects();
  return space && typeid(*space) == typeid(TRukObjectSpace) ? static_cast<TRukObjectSpace*>(space) : nullptr;
}

}  // namespace

TRukObjectManager* ObjectManagerOf(TRukScript& script) {
  TRukObjectSpace* space = RukSpaceOf(script);
  return space ? &space->Manager() : nullptr;
}

TImageLib* WaitIconOf(TRukScript& script, int index) {
  TRukObjectSpace* space = RukSpaceOf(script);
  return space ? &space->WaitIcon(index) : nullptr;
}

TScriptInitOptions ScriptInitOptions(TEngine& engine) {
  TScriptInitOptions options(engine.Settings, engine.AutoPlayTimer);
  options.Engine = &engine;
  return options;
}

void InstallScriptBindings() {
  TScriptBindings b;
  b.GeneralCommands = GeneralCommand;
  b.NewObjectSpace = [](TRukScript& script) -> std::unique_ptr<TScriptObjectSpace> {
    return std::make_unique<TRukObjectSpace>(script);
  };
  SetScriptBindings(std::move(b));
}

}  // namespace vnrun
