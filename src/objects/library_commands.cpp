#include "objects/library_commands.h"

#include <algorithm>

#include "objects/libraries/bregexp.h"
#include "objects/libraries/system_info.h"
#include "script/command_code.h"
#include "script/ruk_script.h"

namespace vnrun {

namespace {

constexpr int kResultSlots = 16;

std::string TextArg(TRukScript& s, const TScriptCommand& c, size_t i) {
  std::string text;
  s.EvalTextArgument(c.Arg(i), text);
  return text;
}

}  // namespace

void RegExpMatchCommand(TRukScript& s, const TScriptCommand& c) {
  const std::string pattern = TextArg(s, c, 1);
  const std::string text = TextArg(s, c, 2);
  const std::vector<std::string> items = MatchList(pattern, text);
  s.ClearResults();
  s.SetGameInt("ResultInt", 0, static_cast<int32_t>(items.size()));
  const int shown = std::min(static_cast<int>(items.size()), kResultSlots);
  for (int i = 0; i < shown; ++i) s.SetGameStr("ResultStr", i, items[static_cast<size_t>(i)]);
}

void RegExpSubstCommand(TRukScript& s, const TScriptCommand& c) {
  const std::string pattern = TextArg(s, c, 1);
  const std::string text = TextArg(s, c, 2);
  std::string result = SubstText(pattern, text);
  s.ClearResults();
  s.SetGameStr("ResultStr", 0, std::move(result));
}

void RegExpTransCommand(TRukScript& s, const TScriptCommand& c) {
  const std::string pattern = TextArg(s, c, 1);
  const std::string text = TextArg(s, c, 2);
  std::string result = TransText(pattern, text);
  s.ClearResults();
  s.SetGameStr("ResultStr", 0, std::move(result));
}

void SystemInfoCommand(TRukScript& s, const TScriptCommand& c) {
  const std::string query = TextArg(s, c, 1);
  std::string answer = ScriptSystemInfo(query);
  s.ClearResults();
  s.SetGameStr("ResultStr", 0, std::move(answer));
}

}  // namespace vnrun
