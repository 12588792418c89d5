/*
 * Owns one dynamic-loader handle: Open makes the path absolute, loads it with every symbol bound
 * at load time and records the mapped file; Symbol looks up exports; Close, also run by the
 * destructor, unloads and forgets the path. Failures leave their reason in lastError_ instead of
 * throwing.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <system_error>

namespace vnrun {

TSharedLibrary::~TSharedLibrary() { Close(); }

bool TSharedLibrary::Open(const std::string& path) {
  if (handle_) {
    lastError_ = "a library is already open";
    return false;
  }
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec || path.empty()) {
    lastError_ = "bad library path: " + path;
    return false;
  }
  // RTLD_LOCAL keeps one game library's symbols from resolving another's.
  handle_ = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    lastError_ = why ? why : "dlopen failed";
    return false;
  }
  path_ = absolute.string();
  link_map* map = nullptr;
  // The link map names the object the loader really mapped; an empty name keeps the absolute path.
  if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && map->l_name[0]) path_ = map->l_name;
  lastError_.clear();
  return true;
}

void TSharedLibrary::Close() {
  if (handle_) dlclose(handle_);
  handle_ = nullptr;
  path_.clear();
}

void* TSharedLibrary::Symbol(const char* name) const {
  if (!handle_) return nullptr;
  // Clearing any pending error first makes the dlerror after a null dlsym belong to this lookup.
  dlerror();
  void* address = dlsym(handle_, name);
  if (!address) {
    const char* why = dlerror();
    lastError_ = why ? why : std::string("no export ") + name;
  }
  return address;
}

}  // namespace vnrun
