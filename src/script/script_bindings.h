// The seam between the interpreter and the subsystem that owns the script
// objects and the general commands. The interpreter only knows these
// interfaces; the objects subsystem fills them in (InstallScriptBindings).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/string_list.h"

namespace vnrun {

class TRukScript;
class TStream;

// One statement as the handlers see it: the packed keyword, the argument
// list (item 0 the keyword as written, items 1.. the raw argument texts,
// at least 9 items) and the whole statement.
struct TScriptCommand {
  int32_t Code = 0;
  const TStringList* Args = nullptr;
  std::string_view Statement;

  // The raw argument text i ("" past the end).
  const std::string& Arg(size_t i) const { return Args && i < Args->Count() ? (*Args)[i] : NoArgument(); }

 private:
  static const std::string& NoArgument();
};

enum class TObjectCommandResult {
  Missing,   // no object of that name
  Accepted,  // the kind's handler took the command
  Declined,  // the kind has no handler or its handler refused the command
};

// The script objects of one interpreter (its object manager and the kinds
// it can make).
class TScriptObjectSpace {
 public:
  virtual ~TScriptObjectSpace() = default;
  // Frees every object.
  virtual void Clear() = 0;
  // The object callbacks of the variable stores.
  virtual bool Create(const std::string& classKeyword, const std::string& objectName) = 0;
  virtual bool Free(const std::string& objectName) = 0;
  virtual void Save(TStream& stream, const std::string& objectName) = 0;
  virtual bool Load(TStream& stream, const std::string& classKeyword, const std::string& objectName) = 0;
  virtual bool Exists(std::string_view objectName) = 0;
  // Hands a statement to the named object's handler. When it is declined,
  // kindKeyword receives the keyword to report ("none" for a kind without a
  // handler).
  virtual TObjectCommandResult Command(TRukScript& script, std::string_view objectName, const TScriptCommand& command,
                                       std::string& kindKeyword) = 0;
  // Exchanges the contents of two distinct objects of the same kind, for the
  // kinds that allow it.
  virtual bool Swap(std::string_view a, std::string_view b) = 0;
};

// True when the general commands took the statement.
using TGeneralCommandHandler = bool (*)(TRukScript& script, const TScriptCommand& command);
using TObjectSpaceFactory = std::function<std::unique_ptr<TScriptObjectSpace>(TRukScript& script)>;

struct TScriptBindings {
  TGeneralCommandHandler GeneralCommands = nullptr;
  TObjectSpaceFactory NewObjectSpace;
};

// The bindings every interpreter initialised afterwards takes. Without them
// an interpreter has no general commands and no objects.
void SetScriptBindings(TScriptBindings bindings);
const TScriptBindings& ScriptBindings();

}  // namespace vnrun
