// Plug-in object libraries: the games's own object kinds, named in the game
// settings (DLLObject[0..15] = "library file,keyword") and called through
// the seven exports of plugin_abi.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "objects/libraries/dll_object.h"
#include "objects/libraries/plugin_abi.h"

namespace vnrun {

struct TSystemData;

// The bytes of a text cut to at most maxBytes without splitting a two-byte
// character.
std::string CutSJIS(std::string_view text, size_t maxBytes);

// The parameter block of one ObjectOP call, kept in its byte layout.
class TPluginBlock {
 public:
  void SetInt(size_t slot, int32_t value);
  int32_t Int(size_t slot) const;
  // Cut to 255 bytes at a character boundary, so the zero byte fits.
  void SetText(size_t slot, std::string_view text);
  // Up to the first zero byte, and never past the slot's 256 bytes.
  std::string Text(size_t slot) const;
  uint8_t* Data() { return bytes_.data(); }

 private:
  std::array<uint8_t, kPluginBlockSize> bytes_{};
};

// One plug-in library. Creating it loads the library, binds all seven
// exports and only then calls _DLLInitialize; a failure raises
// EDLLObjectError and leaves nothing loaded (no _DLLFinalize for a library
// that was never initialised).
class TScriptObjectDLL : public TDLLObject {
 public:
  // path: the absolute path of the shared library.
  explicit TScriptObjectDLL(const std::string& path);
  // _DLLFinalize, then the library is unloaded.
  ~TScriptObjectDLL() override;

  intptr_t ObjectCreate() const { return objectCreate_(); }
  void ObjectDestroy(intptr_t handle) const { objectDestroy_(handle); }
  int32_t ObjectInit(intptr_t handle) const { return objectInit_(handle); }
  int32_t ObjectOP(intptr_t handle, char* command, uint8_t* block) const { return objectOP_(handle, command, block); }

 protected:
  bool ResolveEntries() override;

 private:
  void Bind(std::string& missing);

  TDLLInitializeProc initialize_ = nullptr;
  TDLLFinalizeProc finalize_ = nullptr;
  TObjectCreateProc objectCreate_ = nullptr;
  TObjectDestroyProc objectDestroy_ = nullptr;
  TObjectInitProc objectInit_ = nullptr;
  TObjectTimeMoveProc objectTimeMove_ = nullptr;
  TObjectOPProc objectOP_ = nullptr;
  bool initialized_ = false;
};

// One object inside a plug-in: created with ObjectCreate, freed with
// ObjectDestroy. The library must outlive it.
class TScriptObjectClass {
 public:
  explicit TScriptObjectClass(const TScriptObjectDLL& library);
  ~TScriptObjectClass();
  TScriptObjectClass(const TScriptObjectClass&) = delete;
  TScriptObjectClass& operator=(const TScriptObjectClass&) = delete;

  int32_t Init() { return library_->ObjectInit(handle_); }
  // 0 without a call for an empty command; else the command word (cut to
  // 255 bytes) goes in a zero-filled 256-byte buffer and ObjectOP answers.
  int32_t OP(std::string_view command, TPluginBlock& block);
  intptr_t Handle() const { return handle_; }

 private:
  const TScriptObjectDLL* library_;
  intptr_t handle_;
};

// The loaded plug-ins and their keywords (lower case), in settings order.
class TRukDLLCustomObject {
 public:
  // Loads the plug-in of every DLLObject entry whose shared library exists,
  // naming each on standard error; entries without one are skipped (with one
  // line when only the Windows library is there). Raises EDLLObjectError
  // when a library that exists does not load or lacks an export (the ones
  // loaded before it are freed again).
  explicit TRukDLLCustomObject(const TSystemData& settings);
  // Frees library 0 first, then the next, until none is left.
  ~TRukDLLCustomObject();
  TRukDLLCustomObject(const TRukDLLCustomObject&) = delete;
  TRukDLLCustomObject& operator=(const TRukDLLCustomObject&) = delete;

  int Count() const { return static_cast<int>(libraries_.size()); }
  TScriptObjectDLL& Items(int i) { return *libraries_[static_cast<size_t>(i)]; }
  const std::string& Names(int i) const { return names_[static_cast<size_t>(i)]; }
  // The index of the library of a keyword (any letter case), or -1.
  int Find(std::string_view keyword) const;

 private:
  void FreeAll();
  std::vector<std::unique_ptr<TScriptObjectDLL>> libraries_;
  std::vector<std::string> names_;
};

}  // namespace vnrun
