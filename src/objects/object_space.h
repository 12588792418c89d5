// The script objects of one interpreter: its object manager and the kind
// table, behind the interface the interpreter dispatches through.
#pragma once

#include "objects/object_manager.h"
#include "script/script_bindings.h"

namespace vnrun {

class TRukScript;

class TRukObjectSpace : public TScriptObjectSpace {
 public:
  explicit TRukObjectSpace(TRukScript& script);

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

 private:
  TRukScript& script_;
  TRukObjectManager manager_;
};

// The object manager of an interpreter bound by InstallScriptBindings, or
// nullptr.
TRukObjectManager* ObjectManagerOf(TRukScript& script);

// Binds the general commands and the object kinds to every interpreter
// initialised afterwards.
void InstallScriptBindings();

}  // namespace vnrun
