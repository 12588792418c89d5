/*
 * Keeps the regular-expression service and the line replacer in function-local statics, which are
 * built on first use. Whether a replacer is set is mirrored in an atomic flag, so the reader can
 * test it for each line without touching the function.
 */
#include "script/line_rewrite_hooks.h"

namespace vnrun {

namespace {

std::shared_ptr<TScriptRegExp>& RegExpSlot() {
  static std::shared_ptr<TScriptRegExp> slot;
  return slot;
}

TScriptLineReplacer& ReplacerSlot() {
  static TScriptLineReplacer slot;
  return slot;
}

}  // namespace

void SetScriptRegExp(std::shared_ptr<TScriptRegExp> regexp) { RegExpSlot() = std::move(regexp); }
TScriptRegExp* ScriptRegExp() { return RegExpSlot().get(); }

std::atomic<bool> hooks_detail::gLineReplacerSet{false};

// The flag is taken from the argument before the argument is moved into the slot.
void SetScriptLineReplacer(TScriptLineReplacer replacer) {
  hooks_detail::gLineReplacerSet.store(static_cast<bool>(replacer), std::memory_order_relaxed);
  ReplacerSlot() = std::move(replacer);
}
const TScriptLineReplacer& ScriptLineReplacer() { return ReplacerSlot(); }

}  // namespace vnrun
