/*
 * Turns each loaded plug-in library into a runtime object kind whose objects each own one class
 * instance from that library. A statement on such an object copies its arguments into a parameter
 * block and calls the instance's OP, which may hand results back through the same block. The
 * registration adds these kinds when constructed and removes those it added when destroyed.
 */
#include "objects/kinds/plugin_object.h"

#include "objects/commands/arguments.h"
#include "objects/kinds.h"
#include "script/ruk_script.h"

namespace vnrun {

TRukObjectDataDLLObject::TRukObjectDataDLLObject(std::string name, const TScriptObjectDLL& library,
                                                 std::string libraryName)
    : TRukObjectDataCustom(std::move(name)),
      instance_(std::make_unique<TScriptObjectClass>(library)),
      libraryName_(std::move(libraryName)) {
  kind_ = TObjectKindNumber::PlugIn;
}

void TRukObjectDataDLLObject::Reset() {
  TRukObjectDataCustom::Reset();
  // Reset reinitialises the existing library instance rather than replacing it.
  instance_->Init();
}

namespace {

bool PluginObjectCommand(const TPluginCall& call) {
  TRukScript& script = call.Script;
  const TScriptCommand& command = call.Command;
  TRukObjectDataDLLObject* plugin = &call.Target;
  TPluginBlock block;
  for (size_t slot = 0; slot < kPluginSlotCount; ++slot) {
    // Block slot n takes argument n + 1; an absent argument leaves its slot as the block was
    // constructed.
    if (args::Absent(call, slot + 1)) continue;
    const TReturnValue v = args::Value(call, slot + 1);
    block.SetInt(slot, v.Int);
    block.SetText(slot, v.Text());
  }
  const int32_t answer = plugin->Instance().OP(command.Arg(0), block);
  // An answer of 0 reports the statement as not handled; any other answer counts as handled, and
  // only kPluginHandledWithResults copies results back.
  if (answer == 0) return false;
  if (answer == kPluginHandledWithResults) {
    // Results are cleared first, and then only nonzero ints and nonempty texts are stored, so a
    // zero or empty slot leaves its entry as ClearResults left it.
    script.ClearResults();
    for (size_t slot = 0; slot < kPluginSlotCount; ++slot) {
      const int index = static_cast<int>(slot);
      if (const int32_t i = block.Int(slot); i != 0) script.SetGameInt("ResultInt", index, i);
      if (std::string text = block.Text(slot); !text.empty()) script.SetGameStr("ResultStr", index, std::move(text));
    }
  }
  return true;
}

bool SwapPluginObjects(TRukObjectDataDLLObject& a, TRukObjectDataDLLObject& b) {
  a.SwapInstance(b);
  return true;
}

std::unique_ptr<TRukObjectDataCustom> MakePluginObject(const TObjectKind& kind, const std::string& name, TRukScript&,
                                                       TEngine&) {
  return std::make_unique<TRukObjectDataDLLObject>(name, *static_cast<const TScriptObjectDLL*>(kind.Context),
                                                   std::string(kind.Keyword));
}

constexpr TKindVocabulary kPluginVocabularies[] = {KindVocabulary(kPluginVocabulary)};

}  // namespace

constinit const TVocabulary<TPluginCall> kPluginVocabulary{"plug-in", {}, PluginObjectCommand};

TPluginKindRegistration::TPluginKindRegistration(TRukDLLCustomObject& plugins) {
  for (int i = 0; i < plugins.Count(); ++i) {
    const std::string& keyword = plugins.Names(i);
    TObjectKind kind;
    kind.Number = TObjectKindNumber::PlugIn;
    kind.Layer = 0;
    kind.Make = MakePluginObject;
    kind.Vocabularies = kPluginVocabularies;
    kind.Swap = SwapAs<TRukObjectDataDLLObject, SwapPluginObjects>;
    kind.Context = &plugins.Items(i);
    // Only keywords the registry accepted are recorded, so the destructor never unregisters a kind
    // this registration did not add.
    if (RegisterRuntimeKind(keyword, kind)) registered_.push_back(keyword);
  }
}

TPluginKindRegistration::~TPluginKindRegistration() {
  for (const std::string& keyword : registered_) UnregisterRuntimeKind(keyword);
}

}  // namespace vnrun
