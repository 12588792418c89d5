// TDLLObject: the binding of one outside library. On Linux a game's
// "x.dll" is the shared library "x.so" beside it, opened by absolute path.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/shared_library.h"

namespace vnrun {

// Raised when a library the game names does not load or lacks an export;
// the message is the Shift-JIS text start-up shows, LoaderText the dynamic
// loader's own reason (for the player at a terminal).
class EDLLObjectError : public std::runtime_error {
 public:
  EDLLObjectError(const std::string& message, std::string loaderText)
      : std::runtime_error(message), loaderText_(std::move(loaderText)) {}
  const std::string& LoaderText() const { return loaderText_; }

 private:
  std::string loaderText_;
};

// "x.dll" (any letter case) becomes "x.so"; other names stay as they are.
std::string SharedLibraryName(std::string_view name);
// The absolute path of that shared library under the game folder (names
// resolve as every data name does), or empty when there is none.
std::string FindSharedLibrary(std::string_view name);

// "関数(name)の所得に失敗しました"
std::string MissingEntryMessage(std::string_view entry);

class TDLLObject {
 public:
  virtual ~TDLLObject() = default;
  TDLLObject() = default;
  TDLLObject(const TDLLObject&) = delete;
  TDLLObject& operator=(const TDLLObject&) = delete;

  // Only while nothing is loaded and when the shared library exists: loads
  // it and binds the entries. False when missing, when it does not load or
  // when ResolveEntries refuses.
  bool Load(std::string_view name);
  bool IsLoaded() const { return library_.IsOpen(); }
  const std::string& ModulePath() const { return modulePath_; }
  const std::string& LastError() const { return library_.LastError(); }

  template <class TFunction>
  bool GetEntry(TFunction& entry, const char* name) const {
    entry = reinterpret_cast<TFunction>(library_.Symbol(name));
    return entry != nullptr;
  }

 protected:
  virtual bool ResolveEntries() = 0;
  // Opens the library at an absolute path and takes its module path.
  bool OpenLibrary(const std::string& path);
  void CloseLibrary();

 private:
  TSharedLibrary library_;
  std::string modulePath_;
};

}  // namespace vnrun
