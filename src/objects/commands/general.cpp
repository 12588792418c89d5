// The general-command stage: its vocabularies in the order they are tried.
#include "objects/commands/general.h"

#include "script/ruk_script.h"

namespace vnrun {

bool GeneralCommand(TRukScript& script, const TScriptCommand& command) {
  TEngine* engine = script.Engine();
  if (!engine) return false;
  const TGeneralCall call{script, command, *engine};
  for (const TVocabulary<TGeneralCall>* v :
       {&kGeneralVariablesVocabulary, &kGeneralTextVocabulary, &kGeneralWaitVocabulary, &kGeneralRegExpVocabulary}) {
    const TCommandEntry<TGeneralCall>* e = v->Find(command.Code);
    if (e && e->Handler(call)) return true;
  }
  return false;
}

}  // namespace vnrun
