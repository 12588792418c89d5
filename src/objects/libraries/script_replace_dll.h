// The optional line-replacement library: a game's "DLL\SCRREP.dll", on Linux
// the shared library "DLL/SCRREP.so", whose one export rewrites each script
// line in place while it is read:  void SRReplace(char* line)  with a
// 1024-byte zero-filled buffer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "objects/libraries/dll_object.h"

namespace vnrun {

inline constexpr size_t kScriptLineBufferSize = 1024;

class TScriptReplaceDLL : public TDLLObject {
 public:
  // A line of 1024 bytes or more does not fit the buffer and comes back
  // unchanged; the buffer is terminated after the call, whatever the
  // library left in it.
  std::string Replace(std::string_view line) const;

 protected:
  bool ResolveEntries() override;

 private:
  using TSRReplaceProc = void (*)(char* line);
  TSRReplaceProc replace_ = nullptr;
};

TScriptReplaceDLL* GScriptReplaceDLL();

// False when the library does not exist. A library that exists but does not
// load or lacks SRReplace counts as absent too, with one note on standard
// error. When it loads it becomes the script reader's line replacer.
bool LoadScriptReplaceDLL(std::string_view name);
void FreeScriptReplaceDLL();

}  // namespace vnrun
