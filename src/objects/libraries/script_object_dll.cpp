/*
 * Wraps the plug-in object libraries a game names in its settings. TPluginBlock keeps the ObjectOP
 * parameter block in its fixed little-endian layout, and CutSJIS trims texts for it at character
 * boundaries. TScriptObjectDLL loads one library, binds its exports and pairs _DLLInitialize with
 * _DLLFinalize, while TScriptObjectClass holds one object handle of a loaded library.
 * TRukDLLCustomObject owns every loaded library with its keyword, kept index for index, and frees
 * them front to back.
 */
#include "objects/libraries/script_object_dll.h"

#include <cstdio>
#include <cstring>

#include "foundation/loose_files.h"
#include "foundation/sjis.h"
#include "foundation/sjis_utf8.h"
#include "foundation/system_data.h"
#include "objects/libraries/library_messages.h"
#include "script/split_top_level.h"

namespace vnrun {

std::string CutSJIS(std::string_view text, size_t maxBytes) {
  size_t end = 0;
  while (end < text.size()) {
    // A lead byte in the last position counts as one byte. With maxBytes 3, "a" followed by two
    // two-byte characters keeps 3 bytes, because the second pair would end at 5.
    const size_t step = (IsMBCSLeadByte(text[end]) && end + 1 < text.size()) ? 2 : 1;
    if (end + step > maxBytes) break;
    end += step;
  }
  return std::string(text.substr(0, end));
}

void TPluginBlock::SetInt(size_t slot, int32_t value) {
  // Bytes are stored low first whatever the host byte order, as the block layout requires; Int
  // reverses this.
  const auto v = static_cast<uint32_t>(value);
  uint8_t* p = bytes_.data() + slot * 4;
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

int32_t TPluginBlock::Int(size_t slot) const {
  const uint8_t* p = bytes_.data() + slot * 4;
  return static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24));
}

void TPluginBlock::SetText(size_t slot, std::string_view text) {
  uint8_t* p = bytes_.data() + kPluginTextOffset + slot * kPluginTextSize;
  std::memset(p, 0, kPluginTextSize);
  const std::string cut = CutSJIS(text, kPluginTextSize - 1);
  std::memcpy(p, cut.data(), cut.size());
}

std::string TPluginBlock::Text(size_t slot) const {
  const char* p = reinterpret_cast<const char*>(bytes_.data() + kPluginTextOffset + slot * kPluginTextSize);
  return std::string(p, strnlen(p, kPluginTextSize));
}

TScriptObjectDLL::TScriptObjectDLL(const std::string& path) {
  if (!OpenLibrary(path)) throw EDLLObjectError(std::string(library_msg::kObjectDLLNotFound) + path + ")", LastError());
  std::string missing;
  Bind(missing);
  if (!missing.empty()) {
    // LastError is read before CloseLibrary, so the message carries the reason the lookup failed.
    const std::string why = LastError();
    // Closed by the base without _DLLFinalize: it was never initialised.
    CloseLibrary();
    throw EDLLObjectError(MissingEntryMessage(missing), why);
  }
  // _DLLInitialize runs only once all seven exports are bound, and initialized_ follows it, so the
  // destructor finalizes only a library that was initialised.
  initialize_();
  initialized_ = true;
}

TScriptObjectDLL::~TScriptObjectDLL() {
  if (initialized_) finalize_();
  CloseLibrary();
}

void TScriptObjectDLL::Bind(std::string& missing) {
  // The checks stop at the first export not found, and missing names that export, in this fixed
  // order.
  if (!GetEntry(initialize_, "_DLLInitialize"))
    missing = "_DLLInitialize";
  else if (!GetEntry(finalize_, "_DLLFinalize"))
    missing = "_DLLFinalize";
  else if (!GetEntry(objectCreate_, "ObjectCreate"))
    missing = "ObjectCreate";
  else if (!GetEntry(objectDestroy_, "ObjectDestroy"))
    missing = "ObjectDestroy";
  else if (!GetEntry(objectInit_, "ObjectInit"))
    missing = "ObjectInit";
  else if (!GetEntry(objectTimeMove_, "ObjectTimeMove"))
    missing = "ObjectTimeMove";
  else if (!GetEntry(objectOP_, "ObjectOP"))
    missing = "ObjectOP";
}

bool TScriptObjectDLL::ResolveEntries() {
  std::string missing;
  Bind(missing);
  return missing.empty();
}

TScriptObjectClass::TScriptObjectClass(const TScriptObjectDLL& library)
    : library_(&library), handle_(library.ObjectCreate()) {}

TScriptObjectClass::~TScriptObjectClass() { library_->ObjectDestroy(handle_); }

int32_t TScriptObjectClass::OP(std::string_view command, TPluginBlock& block) {
  // An empty command answers 0, the same value ObjectOP gives for a command it does not know.
  if (command.empty()) return 0;
  char buffer[kPluginTextSize] = {};
  const std::string cut = CutSJIS(command, kPluginTextSize - 1);
  std::memcpy(buffer, cut.data(), cut.size());
  return library_->ObjectOP(handle_, buffer, block.Data());
}

TRukDLLCustomObject::TRukDLLCustomObject(const TSystemData& settings) {
  try {
    for (size_t i = 0; i < settings.DLLObjectName.size(); ++i) {
      const std::string_view name = TrimBlanks(settings.DLLObjectName[i]);
      const std::string path = FindSharedLibrary(name);
      // The note about a missing Linux build is printed only when the entry's name differs from
      // its shared-library name and ResolveLooseFile finds a file by the entry's own name.
      if (path.empty()) {
        // A game made for Windows ships only the Windows library.
        if (!name.empty() && SharedLibraryName(name) != name && !ResolveLooseFile(name).empty())
          std::fprintf(stderr, "vnrun: plug-in %s has no Linux build (%s); its objects cannot be made\n",
                       SJISToUTF8(name).c_str(), SJISToUTF8(SharedLibraryName(name)).c_str());
        continue;
      }
      libraries_.push_back(std::make_unique<TScriptObjectDLL>(path));
      // Keywords come from DLLObjectParam at the same index, so the two settings lists are read as
      // parallel. A name is pushed only after its library has loaded, which keeps names_ and
      // libraries_ aligned.
      names_.push_back(NormalizeName(TrimBlanks(settings.DLLObjectParam[i])));
      std::fprintf(stderr, "vnrun: running the game's plug-in %s for \"%s\" objects (native code, not confined)\n",
                   path.c_str(), SJISToUTF8(names_.back()).c_str());
    }
  } catch (...) {
    // A throwing constructor runs no destructor body, so the libraries loaded so far are freed
    // here in the destructor's front-first order before the error goes on.
    FreeAll();
    throw;
  }
}

TRukDLLCustomObject::~TRukDLLCustomObject() { FreeAll(); }

void TRukDLLCustomObject::FreeAll() {
  while (!libraries_.empty()) {
    libraries_.erase(libraries_.begin());
    names_.erase(names_.begin());
  }
}

int TRukDLLCustomObject::Find(std::string_view keyword) const {
  const std::string key = NormalizeName(keyword);
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == key) return static_cast<int>(i);
  return -1;
}

}  // namespace vnrun
