// Plug-in objects (kind 35): a script object whose class is the keyword of
// a loaded plug-in library; every statement addressed to it goes to the
// library's ObjectOP with its arguments in the parameter block. Plug-in
// objects keep nothing in save files: after a load each is created anew.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "objects/command_call.h"
#include "objects/libraries/script_object_dll.h"
#include "objects/object_base.h"
#include "script/script_bindings.h"

namespace vnrun {

class TRukScript;

class TRukObjectDataDLLObject : public TRukObjectDataCustom {
 public:
  // libraryName: the keyword the library's objects are declared with.
  TRukObjectDataDLLObject(std::string name, const TScriptObjectDLL& library, std::string libraryName);

  void Reset() override;
  void Describe(std::string& text) override { text = "ObjectName(" + libraryName_ + ")"; }
  TScriptObjectClass& Instance() { return *instance_; }
  void SwapInstance(TRukObjectDataDLLObject& other) { instance_.swap(other.instance_); }

 private:
  std::unique_ptr<TScriptObjectClass> instance_;
  std::string libraryName_;
};

using TPluginCall = TCommandCall<TRukObjectDataDLLObject>;
// Every statement addressed to a plug-in object goes to its library.
extern const TVocabulary<TPluginCall> kPluginVocabulary;

// Adds a kind for each keyword of the plug-in list (a keyword that names a
// built-in kind or an earlier plug-in is left to that one) and removes them
// again when it goes. The list must outlive this registration and every
// object created through it.
class TPluginKindRegistration {
 public:
  explicit TPluginKindRegistration(TRukDLLCustomObject& plugins);
  ~TPluginKindRegistration();
  TPluginKindRegistration(const TPluginKindRegistration&) = delete;
  TPluginKindRegistration& operator=(const TPluginKindRegistration&) = delete;

 private:
  std::vector<std::string> registered_;
};

}  // namespace vnrun
