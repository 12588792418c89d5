// The script objects of one interpreter: its object manager and the kind
// table, behind the interface the interpreter dispatches through.
#pragma once

#include <array>
#include <memory>

#include "objects/object_manager.h"
#include "script/script_bindings.h"

namespace vnrun {

struct TEngine;
class TImageLib;
class TRukScript;
struct TScriptInitOptions;

class TRukObjectSpace final : public TScriptObjectSpace {
 public:
  explicit TRukObjectSpace(TRukScript& script);
  ~TRukObjectSpace() override;

  void Clear() override { manager_.Clear(); }
  bool Create(const std::string& classKeyword, const std::string& objectName) override;
  bool Free(const std::string& objectName) override { return manager_.Delete(objectName); }
  void Save(TStream& stream, const std::string& objectName) override;
  bool Load(TStream& stream, const std::string& classKeyword, const std::string& objectName) override;
  bool Exists(std::string_view objectName) override { return manager_.Find(objectName) != nullptr; }
  TObjectCommandResult Command(TRukScript& script, std::string_view objectName, const TScriptCommand& command,
                               std::string& kindKeyword) override;
  bool Swap(std::string_view a, std::string_view b) override;

  TRukObjectManager& Manager() { return manager_; }
  // The interpreter's two wait icons: 0 the first (objects of kind csr
  // speak to it), 1 the second (scsr). Image objects outside the manager:
  // the run loop animates and draws them, the game stream saves them.
  TImageLib& WaitIcon(int index) { return *waitIcons_[index == 0 ? 0 : 1]; }

 private:
  TRukScript& script_;
  TRukObjectManager manager_;
  std::array<std::unique_ptr<TImageLib>, 2> waitIcons_;
};

// The object manager of an interpreter bound by InstallScriptBindings, or
// nullptr.
TRukObjectManager* ObjectManagerOf(TRukScript& script);
// The interpreter's wait icon (0 or 1), or nullptr when none is bound.
TImageLib* WaitIconOf(TRukScript& script, int index);

// What an interpreter of this engine is initialised with, before the
// maker's own choices: the context's settings record and auto-play timer,
// and the context itself.
TScriptInitOptions ScriptInitOptions(TEngine& engine);

// Binds the general commands and the object kinds to every interpreter
// initialised afterwards.
void InstallScriptBindings();

}  // namespace vnrun
