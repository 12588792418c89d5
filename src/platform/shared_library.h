// A shared library opened with the dynamic loader, closed when the object
// goes. The outside libraries a game brings (plug-in objects, the optional
// line replacer) are opened by absolute path only, so the loader never
// searches the system's library folders for a name the game chose.
#pragma once

#include <string>

namespace vnrun {

class TSharedLibrary {
 public:
  TSharedLibrary() = default;
  ~TSharedLibrary();
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // Opens the library at path (made absolute first); false with LastError()
  // when it does not load or something is already open.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  // The address of an exported symbol, or nullptr with LastError().
  void* Symbol(const char* name) const;

  // The file the loader actually mapped (after following links), or the
  // absolute path Open was given when the loader cannot tell.
  const std::string& Path() const { return path_; }
  const std::string& LastError() const { return lastError_; }

 private:
  void* handle_ = nullptr;
  std::string path_;
  mutable std::string lastError_;
};

}  // namespace vnrun
