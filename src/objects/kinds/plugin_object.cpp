#include "objects/kinds/plugin_object.h"

#include "objects/object_kinds.h"
#include "script/ruk_script.h"

namespace vnrun {

TRukObjectDataDLLObject::TRukObjectDataDLLObject(std::string name, const TScriptObjectDLL& library)
    : TRukObjectDataCustom(std::move(name)), instance_(std::make_unique<TScriptObjectClass>(library)) {
  kind_ = kPluginObjectKind;
}

void TRukObjectDataDLLObject::Reset() {
  TRukObjectDataCustom::Reset();
  instance_->Init();
}

bool PluginObjectCommand(TRukScript& script, const TScriptCommand& command, TRukObjectDataCustom& object) {
  auto* plugin = dynamic_cast<TRukObjectDataDLLObject*>(&object);
  if (!plugin) return false;
  TPluginBlock block;
  for (size_t slot = 0; slot < kPluginSlotCount; ++slot) {
    const std::string& arg = command.Arg(slot + 1);
    if (arg.empty()) continue;
    TReturnValue v;
    script.EvalArgument(arg, v);
    block.SetInt(slot, v.Int);
    block.SetText(slot, v.Text());
  }
  const int32_t answer = plugin->Instance().OP(command.Arg(0), block);
  if (answer == 0) return false;
  if (answer == kPluginHandledWithResults) {
    script.ClearResults();
    for (size_t slot = 0; slot < kPluginSlotCount; ++slot) {
      const int index = static_cast<int>(slot);
      if (const int32_t i = block.Int(slot); i != 0) script.SetGameInt("ResultInt", index, i);
      if (std::string text = block.Text(slot); !text.empty()) script.SetGameStr("ResultStr", index, std::move(text));
    }
  }
  return true;
}

namespace {

bool SwapPluginObjects(TRukObjectDataCustom& a, TRukObjectDataCustom& b) {
  auto* x = dynamic_cast<TRukObjectDataDLLObject*>(&a);
  auto* y = dynamic_cast<TRukObjectDataDLLObject*>(&b);
  if (!x || !y) return false;
  x->SwapInstance(*y);
  return true;
}

}  // namespace

TPluginKindRegistration::TPluginKindRegistration(TRukDLLCustomObject& plugins) {
  for (int i = 0; i < plugins.Count(); ++i) {
    const std::string& keyword = plugins.Names(i);
    if (keyword.empty() || FindObjectKind(keyword)) continue;
    TObjectKind kind;
    kind.Keyword = keyword;
    kind.Number = kPluginObjectKind;
    kind.Layer = 0;
    const TScriptObjectDLL* library = &plugins.Items(i);
    kind.Make = [library](const std::string& name, TRukScript&) -> std::unique_ptr<TRukObjectDataCustom> {
      return std::make_unique<TRukObjectDataDLLObject>(name, *library);
    };
    kind.Handler = PluginObjectCommand;
    kind.Swap = SwapPluginObjects;
    RegisterObjectKind(std::move(kind));
    registered_.push_back(keyword);
  }
}

TPluginKindRegistration::~TPluginKindRegistration() {
  for (const std::string& keyword : registered_) UnregisterObjectKind(keyword);
}

}  // namespace vnrun
