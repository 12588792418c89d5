// The general-command stage: its vocabularies in the order they are tried.
#include "objects/commands/general.h"

#include <algorithm>
#include <vector>

#include "script/ruk_script.h"

namespace vnrun {

namespace {

constexpr const TVocabulary<TGeneralCall>* kGeneralVocabularies[] = {
    &kGeneralVariablesVocabulary, &kGeneralTextVocabulary, &kGeneralWaitVocabulary, &kGeneralRegExpVocabulary};

// Every keyword of the stage, sorted: most statements that reach the stage
// are object commands, which one search sends on.
bool AnyGeneralKeyword(int32_t code) {
  static const std::vector<int32_t> codes = [] {
    std::vector<int32_t> all;
    for (const auto* v : kGeneralVocabularies)
      for (const auto& e : v->Entries) all.push_back(e.Code);
    std::sort(all.begin(), all.end());
    return all;
  }();
  return std::binary_search(codes.begin(), codes.end(), code);
}

}  // namespace

bool GeneralCommand(TRukScript& script, const TScriptCommand& command) {
  TEngine* engine = script.Engine();
  if (!engine || !AnyGeneralKeyword(command.Code)) return false;
  const TGeneralCall call{script, command, *engine};
  for (const TVocabulary<TGeneralCall>* v : kGeneralVocabularies) {
    const TCommandEntry<TGeneralCall>* e = v->Find(command.Code);
    if (e && e->Handler(call)) return true;
  }
  return false;
}

}  // namespace vnrun
