/*
 * Holds at most one line-replacement library in a function-local binding and, while it is loaded,
 * passes each script line through its SRReplace export. Loading frees any earlier binding first,
 * and freeing unhooks the replacer before the library goes.
 */
#include "objects/libraries/script_replace_dll.h"

#include <cstdio>
#include <cstring>

#include "script/line_rewrite_hooks.h"

namespace vnrun {

namespace {

std::unique_ptr<TScriptReplaceDLL>& Binding() {
  static std::unique_ptr<TScriptReplaceDLL> binding;
  return binding;
}

}  // namespace

bool TScriptReplaceDLL::ResolveEntries() { return GetEntry(replace_, "SRReplace"); }

std::string TScriptReplaceDLL::Replace(std::string_view line) const {
  // A line of at most 1023 bytes leaves at least one zero byte after it in the zero-filled buffer.
  if (!replace_ || line.size() >= kScriptLineBufferSize) return std::string(line);
  char buffer[kScriptLineBufferSize] = {};
  std::memcpy(buffer, line.data(), line.size());
  replace_(buffer);
  buffer[kScriptLineBufferSize - 1] = '\0';
  return std::string(buffer);
}

TScriptReplaceDLL* GScriptReplaceDLL() { return Binding().get(); }

bool LoadScriptReplaceDLL(std::string_view name) {
  FreeScriptReplaceDLL();
  const std::string path = FindSharedLibrary(name);
  if (path.empty()) return false;
  auto binding = std::make_unique<TScriptReplaceDLL>();
  if (!binding->Load(name)) {
    // Load failing after the library opened means SRReplace was not found.
    const std::string why = binding->IsLoaded() ? "no SRReplace export" : binding->LastError();
    std::fprintf(stderr, "vnrun: line-replacement library %s not used: %s\n", path.c_str(), why.c_str());
    return false;
  }
  std::fprintf(stderr, "vnrun: running the game's line-replacement library %s (native code, not confined)\n",
               binding->ModulePath().c_str());
  Binding() = std::move(binding);
  const TScriptReplaceDLL* replacer = Binding().get();
  SetScriptLineReplacer([replacer](std::string_view line) { return replacer->Replace(line); });
  return true;
}

void FreeScriptReplaceDLL() {
  // The hook holds a raw pointer into the binding, so it is cleared before the binding is reset.
  if (Binding()) SetScriptLineReplacer({});
  Binding().reset();
}

}  // namespace vnrun
