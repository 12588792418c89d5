/*
 * Runs the info query: the text of argument 1 goes to ScriptSystemInfo, the result arrays are
 * cleared, and the answer becomes element 0 of ResultStr.
 */
#include "objects/library_commands.h"

#include "objects/libraries/system_info.h"
#include "script/command_code.h"
#include "script/ruk_script.h"

namespace vnrun {

namespace {

std::string TextArg(TRukScript& s, const TScriptCommand& c, size_t i) {
  std::string text;
  s.EvalTextArgument(c.Arg(i), text);
  return text;
}

}  // namespace

void SystemInfoCommand(TRukScript& s, const TScriptCommand& c) {
  const std::string query = TextArg(s, c, 1);
  std::string answer = ScriptSystemInfo(query);
  s.ClearResults();
  s.SetGameStr("ResultStr", 0, std::move(answer));
}

}  // namespace vnrun
